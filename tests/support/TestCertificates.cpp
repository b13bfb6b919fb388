// Throwaway certificate authorities and server certificates for HTTPS tests.
#include "TestCertificates.h"

#include <arpa/inet.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace kestrel::testing {
namespace {

// Makes a self-signed authority, lets it sign a server certificate, and writes both certificates
// and the server's key as PEM files. Create drives the helpers: NewKey and NewCert make the parts,
// AddExtension completes them, and WritePem stores them. The names and extensions must be in place
// before X509_sign, because the signature covers them. Check turns a failure into an exception,
// and the smart pointers with this deleter then free what was already made.
struct Deleter {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
    void operator()(X509* p) const { X509_free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Deleter>;
using Cert = std::unique_ptr<X509, Deleter>;

void Check(bool ok, const char* what) {
    if (!ok) {
        throw std::runtime_error(std::string("TestPki: ") + what + " failed");
    }
}

Key NewKey() {
    Key key(EVP_EC_gen("P-256"));
    Check(key != nullptr, "key generation");
    return key;
}

// The context names issuer and subject because values such as "hash" and "keyid:always" are
// computed from those certificates. X509_add_ext stores a copy, so the extension made here is
// freed afterwards.
void AddExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    Check(ext != nullptr, "certificate extension");
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

Cert NewCert(const std::string& commonName, EVP_PKEY* key) {
    Cert cert(X509_new());
    Check(cert != nullptr, "certificate");
    // The field counts from zero, so 2 means X.509 version 3, the version that allows extensions.
    X509_set_version(cert.get(), 2);
    unsigned char serial[16];
    RAND_bytes(serial, sizeof serial);
    // Clearing the top bit keeps the random serial number within 127 bits: a first byte of 0xF3
    // becomes 0x73.
    serial[0] &= 0x7F;
    BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
    BN_free(bn);
    // Both offsets are seconds from now. A start in the past keeps the certificate valid for a
    // clock that runs slightly behind.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
    X509_set_pubkey(cert.get(), key);
    // The name belongs to the certificate and is edited in place, so it is not freed here.
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("Kestrel tests"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
    return cert;
}

// Writes the certificate when there is one, otherwise the key, without a passphrase. The file is
// closed before the result is checked, so a failure does not leave it open.
void WritePem(const std::string& path, X509* cert, EVP_PKEY* key) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    Check(f != nullptr, "opening the output file");
    bool ok = cert != nullptr ? PEM_write_X509(f, cert) == 1
                              : PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    std::fclose(f);
    Check(ok, "writing PEM");
}

}  // namespace

TestPki TestPki::Create(const std::string& dir, const std::string& name,
                        const std::vector<std::string>& hosts) {
    Key caKey = NewKey();
    Cert ca = NewCert(name + " authority", caKey.get());
    // Issuer and subject are the same name, which makes this the root of the chain.
    X509_set_issuer_name(ca.get(), X509_get_subject_name(ca.get()));
    AddExtension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    // This identifier must exist before the server certificate is made, whose authority key
    // identifier is taken from it.
    AddExtension(ca.get(), ca.get(), NID_subject_key_identifier, "hash");
    Check(X509_sign(ca.get(), caKey.get(), EVP_sha256()) > 0, "signing the authority");

    Key serverKey = NewKey();
    Cert server = NewCert(hosts.empty() ? name : hosts.front(), serverKey.get());
    // A verifier finds the authority by this name, so it must equal the authority's subject.
    X509_set_issuer_name(server.get(), X509_get_subject_name(ca.get()));
    AddExtension(server.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE");
    AddExtension(server.get(), ca.get(), NID_key_usage, "critical,digitalSignature,keyEncipherment");
    AddExtension(server.get(), ca.get(), NID_ext_key_usage, "serverAuth");
    AddExtension(server.get(), ca.get(), NID_authority_key_identifier, "keyid:always");
    std::string sans;
    for (const std::string& h : hosts) {
        in_addr probe{};
        sans += (sans.empty() ? "" : ",") +
                std::string(inet_pton(AF_INET, h.c_str(), &probe) == 1 ? "IP:" : "DNS:") + h;
    }
    // With no hosts the extension is left out altogether.
    if (!sans.empty()) {
        AddExtension(server.get(), ca.get(), NID_subject_alt_name, sans);
    }
    // The signing key is the authority's, not the server's own.
    Check(X509_sign(server.get(), caKey.get(), EVP_sha256()) > 0, "signing the server certificate");

    TestPki pki;
    pki.caCertFile = dir + "/" + name + "-ca.pem";
    pki.serverCertFile = dir + "/" + name + "-server.pem";
    pki.serverKeyFile = dir + "/" + name + "-server-key.pem";
    WritePem(pki.caCertFile, ca.get(), nullptr);
    WritePem(pki.serverCertFile, server.get(), nullptr);
    WritePem(pki.serverKeyFile, nullptr, serverKey.get());
    return pki;
}

}  // namespace kestrel::testing
