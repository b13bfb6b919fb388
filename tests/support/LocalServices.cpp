// The local web services for tests.
#include "LocalServices.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "engine/web/WebRequest.h"

namespace kestrel::testing {

// Builds a private directory, certificates and a running server, and takes them down again in
// reverse. The directory comes first because the static root and the PEM files lie in it, and the
// options must be complete before they are moved into the server.
LocalServices::LocalServices(devserver::Options options, Connections connections) {
    std::string pattern = (std::filesystem::temp_directory_path() / "kestrel-services-XXXXXX").string();
    // mkdtemp replaces the X characters in the buffer itself, so the pattern holds the real name
    // afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("LocalServices: cannot create a temporary directory");
    }
    _dir = pattern;
    _root = _dir + "/root";
    std::filesystem::create_directories(_root);
    _pki = TestPki::Create(_dir, "devserver");
    // Port 0 lets the system pick a free port, so tests running side by side do not collide.
    options.httpPort = 0;
    options.httpsPort = 0;
    options.certFile = _pki.serverCertFile;
    options.keyFile = _pki.serverKeyFile;
    options.rootDir = _root;
    options.keepConnections = connections == Connections::Kept;
    _server = std::make_unique<devserver::DevServer>(std::move(options));
    _server->Start();
}

LocalServices::~LocalServices() {
    // The server goes first, while its files still exist. The error_code overload then keeps a
    // failed removal from throwing out of the destructor.
    _server.reset();
    std::error_code ec;
    std::filesystem::remove_all(_dir, ec);
}

void LocalServices::WriteFile(const std::string& relativePath, const std::string& bytes) const {
    // The path has to be relative: joining an absolute one would drop _root.
    std::filesystem::path path = std::filesystem::path(_root) / relativePath;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

void LocalServices::TrustAuthority() const {
    engine::WebRequest::AddTrustedAuthorityFile(_pki.caCertFile);
}

}  // namespace kestrel::testing
