// The certificate handler of the client's HTTPS requests: a server certificate is accepted only when the
// standard validation succeeds, that is, its chain leads to a trusted root and it names the host that
// was asked for. A connection whose certificate fails is refused.
//
// The web layer asks `StandardValidation()` to decide whether to run the TLS library's peer and host
// verification for a request (it is always on), and `ValidateCertificate()` with what that verification
// found to decide whether to go on with the handshake.
#pragma once

#include <string>

class PassCertificate {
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

    // The reason a certificate is refused ("" when it is accepted), for the request's error text.
    std::string RefusalReason(const Handshake& handshake) const;
};
