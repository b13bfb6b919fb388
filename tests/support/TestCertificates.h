// Throwaway certificate authorities and server certificates, made with the OpenSSL API when a test runs
// (no private key is ever kept in the tree). Each authority signs one server certificate for the given
// names (by default the loopback address and "localhost"), valid from an hour ago for a day.
#pragma once

#include <string>
#include <vector>

namespace kestrel::testing {

struct TestPki {
    std::string caCertFile;      // PEM certificate of the authority
    std::string serverCertFile;  // PEM certificate of the server, signed by the authority
    std::string serverKeyFile;   // PEM private key of the server certificate

    // Writes the three files into `dir` (which must exist), named after `name`. `hosts` are the server
    // certificate's subject alternative names: IPv4 addresses become IP entries, the rest DNS entries.
    // Throws std::runtime_error when OpenSSL fails.
    static TestPki Create(const std::string& dir, const std::string& name,
                          const std::vector<std::string>& hosts = {"127.0.0.1", "localhost"});
};

}  // namespace kestrel::testing
