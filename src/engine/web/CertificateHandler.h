// The server-certificate check of HTTPS requests.
//
// Every HTTPS request of the web loader runs the standard validation of the TLS library: the server's
// chain must lead to a trusted root and its certificate must name the host that was asked for. There is
// no way to switch that off. A request may carry a handler as well; the handler is asked, once per new
// connection, with what the standard validation found for the server's certificate, and it may refuse
// the connection. A handler cannot accept a certificate that the standard validation refused.
#pragma once

#include <string>

namespace engine {

// What the standard validation found for one server certificate.
struct CertificateFindings {
    // The chain leads to a trusted root and every certificate in it is valid now.
    bool chainTrusted = false;
    // The certificate names the host of the request (DNS name or IP address).
    bool hostNameMatches = false;
    // The host the request asked for.
    std::string host;
    // Subject and issuer of the server certificate, in the one-line form of the TLS library.
    std::string subject;
    std::string issuer;
};

class CertificateHandler {
public:
    virtual ~CertificateHandler() = default;
    // True lets the handshake go on (only when the standard validation also passed).
    virtual bool ValidateCertificate(const CertificateFindings& findings) = 0;
};

}  // namespace engine
