// Making the loopback certificate.
#include "SelfSignedCertificate.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace devserver {
namespace {

// Turns a failed OpenSSL call into an exception that names the step. The message is built only on
// failure.
void Check(bool ok, const char* what) {
    if (!ok) {
        throw std::runtime_error(std::string("kestrel-devserver: making the self-signed certificate: ") +
                                 what + " failed");
    }
}

std::shared_ptr<EVP_PKEY> NewKey() {
    // The shared_ptr owns the key from here on, so it is freed on each way out, also when a later
    // Check throws.
    std::shared_ptr<EVP_PKEY> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    Check(key != nullptr, "key generation");
    return key;
}

// Builds one extension from OpenSSL's configuration text and appends it to `cert`. "hash" is
// computed from the public key of `cert`, and "keyid" is copied from the key identifier of
// `issuer`, so both must be in place before the call.
void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    Check(ext != nullptr, "a certificate extension");
    // The certificate stores its own copy, so this one is still ours to free.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

std::shared_ptr<X509> NewCert(const char* commonName, EVP_PKEY* key) {
    std::shared_ptr<X509> cert(X509_new(), X509_free);
    Check(cert != nullptr, "a certificate");
    // The field counts from zero: 2 means X.509 version 3, the first with extensions.
    X509_set_version(cert.get(), 2);
    unsigned char serial[16];
    Check(RAND_bytes(serial, sizeof serial) == 1, "a serial number");
    // With the top bit clear the serial fits in 16 bytes of DER. A first byte of 0xF3 becomes
    // 0x73; left as it was, the encoding would need a zero byte in front to stay positive.
    serial[0] &= 0x7F;
    BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
    BN_free(bn);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 30L * 24 * 3600);
    // Only the public half goes into the certificate.
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("kestrel-devserver"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName),
                               -1, -1, 0);
    return cert;
}

}  // namespace

SelfSignedCertificate SelfSignedCertificate::Create() {
    auto authorityKey = NewKey();
    auto authority = NewCert("kestrel-devserver loopback authority", authorityKey.get());
    // Issuer and subject are the same name, which makes the authority a root.
    X509_set_issuer_name(authority.get(), X509_get_subject_name(authority.get()));
    // A path length of 0 lets the authority sign server certificates but no further authority.
    AddExtension(authority.get(), authority.get(), NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
    AddExtension(authority.get(), authority.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    AddExtension(authority.get(), authority.get(), NID_subject_key_identifier, "hash");
    // Signing comes last because the signature covers the names, dates and extensions; a change
    // after it would make the signature invalid.
    Check(X509_sign(authority.get(), authorityKey.get(), EVP_sha256()) > 0, "signing the authority");

    SelfSignedCertificate out;
    out._serverKey = NewKey();
    out._server = NewCert("127.0.0.1", out._serverKey.get());
    // A client finds the signer by this name, so it must equal the authority's subject.
    X509_set_issuer_name(out._server.get(), X509_get_subject_name(authority.get()));
    AddExtension(out._server.get(), authority.get(), NID_basic_constraints, "critical,CA:FALSE");
    AddExtension(out._server.get(), authority.get(), NID_key_usage,
                 "critical,digitalSignature,keyEncipherment");
    AddExtension(out._server.get(), authority.get(), NID_ext_key_usage, "serverAuth");
    AddExtension(out._server.get(), authority.get(), NID_authority_key_identifier, "keyid:always");
    // Clients match the host they connect to against these entries; an address needs an IP entry,
    // as a DNS one does not match it.
    AddExtension(out._server.get(), authority.get(), NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    Check(X509_sign(out._server.get(), authorityKey.get(), EVP_sha256()) > 0,
          "signing the server certificate");
    // The authority's key is dropped here: nothing else can ever be signed with it.
    out._authority = std::move(authority);
    return out;
}

std::string SelfSignedCertificate::AuthorityPem() const {
    BIO* bio = BIO_new(BIO_s_mem());
    Check(bio != nullptr && PEM_write_bio_X509(bio, _authority.get()) == 1, "writing the authority");
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    // `data` points into the BIO's own memory, so the text is copied before the BIO is freed.
    std::string pem(data, static_cast<std::size_t>(length));
    BIO_free(bio);
    return pem;
}

void SelfSignedCertificate::Use(SSL_CTX* ctx) const {
    // The certificate goes in first, so that OpenSSL compares the key with it and refuses a pair
    // that does not match. The context takes its own references and may outlive this object.
    Check(SSL_CTX_use_certificate(ctx, _server.get()) == 1, "using the certificate");
    Check(SSL_CTX_use_PrivateKey(ctx, _serverKey.get()) == 1, "using the key");
}

}  // namespace devserver
