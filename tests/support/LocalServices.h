// The local web services (kestrel-devserver's library) running in the test's process on free loopback
// ports, over HTTP and over HTTPS with a certificate from a throwaway authority made for the test. The
// services' files (certificates, the static root) live in a temporary directory removed at the end.
//
//   kestrel::testing::LocalServices services;      // before or after the World, either way
//   engine::testing::World world;
//   services.TrustAuthority();                     // after the World: its reset clears trusted authorities
//   ServerConfig::LoginService = services.Server().HttpsUrl();
#pragma once

#include <memory>
#include <string>

#include "DevServer.h"
#include "TestCertificates.h"

namespace kestrel::testing {

class LocalServices {
public:
    // How the services treat a client's connection: one request each (so that every counted request
    // arrives on a connection of its own and stopping never waits for a kept connection), or kept open
    // for further requests as a real store and login service keep it (benchmarks of the client).
    enum class Connections { OnePerRequest, Kept };

    // Starts the services with `options`; ports, certificate and static root are filled in here (the
    // root is RootDir(), empty at first).
    explicit LocalServices(devserver::Options options = {},
                           Connections connections = Connections::OnePerRequest);
    ~LocalServices();
    LocalServices(const LocalServices&) = delete;
    LocalServices& operator=(const LocalServices&) = delete;

    devserver::DevServer& Server() { return *_server; }
    const TestPki& Pki() const { return _pki; }
    const std::string& RootDir() const { return _root; }
    // Writes a file below RootDir() (directories are made as needed).
    void WriteFile(const std::string& relativePath, const std::string& bytes) const;
    // Makes the web loader trust the services' authority.
    void TrustAuthority() const;

private:
    std::string _dir;
    std::string _root;
    TestPki _pki;
    std::unique_ptr<devserver::DevServer> _server;
};

}  // namespace kestrel::testing
