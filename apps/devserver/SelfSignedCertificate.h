// A certificate for the loopback address, made when the devserver starts (`--self-signed`): a throwaway
// authority signs a server certificate for "127.0.0.1" and "localhost", valid from an hour ago for 30
// days. Only the authority's certificate leaves the process, written to a file that a client is told to
// trust (`kestrel --trust FILE`); the keys live in memory and die with the server.
#pragma once

#include <openssl/ssl.h>

#include <memory>
#include <string>

namespace devserver {

class SelfSignedCertificate {
public:
    // Makes the authority and the server certificate; throws std::runtime_error when OpenSSL fails.
    static SelfSignedCertificate Create();

    // The authority's certificate as PEM text.
    std::string AuthorityPem() const;
    // Puts the server certificate and its key into `ctx`; throws std::runtime_error on failure.
    void Use(SSL_CTX* ctx) const;

private:
    std::shared_ptr<X509> _authority;
    std::shared_ptr<X509> _server;
    std::shared_ptr<EVP_PKEY> _serverKey;
};

}  // namespace devserver
