// The certificate handler of the client's HTTPS requests: a server certificate is accepted only when the
// standard validation succeeds, that is, its chain leads to a trusted root and it names the host that
// was asked for. A connection whose certificate fails is refused.
//
// The web layer runs the TLS library's peer and host verification on every HTTPS request
// (`StandardValidation()` says so: it cannot be turned off); a request that carries this handler
// (`AssetDataPath::PassCer`) is also asked, through engine::CertificateHandler, with what that
// verification found, and goes on with the handshake only when `ValidateCertificate()` accepts.
#pragma once

#include <string>

#include "engine/web/CertificateHandler.h"

// As a web request's certificate handler it answers the web layer's findings with the same rule.
class PassCertificate : public engine::CertificateHandler {
public:
    // What the standard validation found for one server certificate.
    struct Handshake {
        // The chain leads to a trusted root and every certificate in it is valid now.
        bool chainTrusted = false;
        // The certificate names the host of the request.
        bool hostNameMatches = false;
    };

    // True: requests that carry this handler verify the peer's chain and host name. There is no way to
    // turn it off.
    bool StandardValidation() const { return true; }

    // Accepts the certificate only when both checks passed.
    bool ValidateCertificate(const Handshake& handshake) const;
    bool ValidateCertificate(const engine::CertificateFindings& findings) override;

    // The reason a certificate is refused ("" when it is accepted), for the request's error text.
    std::string RefusalReason(const Handshake& handshake) const;
};
