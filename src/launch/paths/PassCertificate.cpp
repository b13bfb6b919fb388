// The standard-validation rule for server certificates.
#include "launch/paths/PassCertificate.h"

// Accepts a certificate only when chain and host name both pass; the findings overload forwards
// here, so the rule exists once.
bool PassCertificate::ValidateCertificate(const Handshake& handshake) const {
    return handshake.chainTrusted && handshake.hostNameMatches;
}

std::string PassCertificate::RefusalReason(const Handshake& handshake) const {
    // The chain is tested first, so a certificate that fails both checks reports only the chain.
    if (!handshake.chainTrusted) {
        return "server certificate refused: its chain does not lead to a trusted root";
    }
    if (!handshake.hostNameMatches) {
        return "server certificate refused: it does not name the requested host";
    }
    return {};
}

bool PassCertificate::ValidateCertificate(const engine::CertificateFindings& findings) {
    return ValidateCertificate(Handshake{findings.chainTrusted, findings.hostNameMatches});
}
