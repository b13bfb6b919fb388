// Ed25519 signatures of version files through OpenSSL.
#include "hotfix/HotFixSignature.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>
#include <optional>
#include <stdexcept>

#include "engine/core/Digest.h"

namespace HotFixSignature {
namespace {

// Signs and checks byte strings with Ed25519 keys, and creates such keys, turning OpenSSL's binary
// values into the hexadecimal and PEM text used outside. Verify reports a failure as text, while
// signing and the key functions throw. Sign and PublicKeyOf both load their key through
// ReadPrivateKey, and both ways to a public key end in RawPublic. The deleters here let unique_ptr
// release OpenSSL's objects on every return and throw.
struct KeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
struct BioFree {
    void operator()(BIO* b) const { BIO_free(b); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;

std::string Hex(const unsigned char* bytes, std::size_t n) {
    return engine::digest::Hex(bytes, n);
}

// Decodes exactly `bytes` bytes, so a text that is too short or too long is refused before any
// digit is read. Both letter cases are accepted.
std::optional<std::string> FromHex(std::string_view hex, std::size_t bytes) {
    if (hex.size() != bytes * 2) {
        return std::nullopt;
    }
    auto value = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    std::string out;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        int hi = value(hex[i]);
        int lo = value(hex[i + 1]);
        if (hi < 0 || lo < 0) {
            return std::nullopt;
        }
        // Two digits make one byte, high half first: "4f" gives 4 * 16 + 15 = 79.
        out.push_back(static_cast<char>(hi * 16 + lo));
    }
    return out;
}

Key ReadPrivateKey(std::string_view pem) {
    // The BIO reads straight from the caller's memory without copying it, so `pem` must stay alive
    // until the key is parsed.
    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    Key key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    // PEM can hold other key types, such as RSA, that parse without error, so the type is checked
    // as well.
    if (!key || EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519) {
        throw std::runtime_error("the signing key is not an Ed25519 private key in PEM form");
    }
    return key;
}

std::string RawPublic(EVP_PKEY* key) {
    unsigned char raw[32];
    std::size_t n = sizeof raw;
    // `n` goes in as the buffer's capacity and comes back as the length written.
    if (EVP_PKEY_get_raw_public_key(key, raw, &n) != 1 || n != sizeof raw) {
        throw std::runtime_error("cannot read the public half of the signing key");
    }
    return Hex(raw, n);
}

}  // namespace

std::string SignatureName(const std::string& storeName) {
    return storeName + ".sig";
}

std::string Verify(std::string_view bytes, std::string_view signatureFile, std::string_view publicKeyHex) {
    auto publicKey = FromHex(publicKeyHex, 32);
    if (!publicKey) {
        return "the public key of the release settings is not 64 hexadecimal digits";
    }
    // Sign ends its text with a line feed, and FromHex wants exactly 128 characters, so line ends
    // are cut first. Only the local view shrinks.
    while (!signatureFile.empty() && (signatureFile.back() == '\n' || signatureFile.back() == '\r')) {
        signatureFile.remove_suffix(1);
    }
    auto signature = FromHex(signatureFile, 64);
    if (!signature) {
        return "the signature file is not 128 hexadecimal digits";
    }
    Key key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                        reinterpret_cast<const unsigned char*>(publicKey->data()), 32));
    std::unique_ptr<EVP_MD_CTX, CtxFree> ctx(EVP_MD_CTX_new());
    // No digest is named because Ed25519 does its own hashing; OpenSSL refuses a separate one. For
    // the same reason the whole message goes through a single call, not through updates.
    if (!key || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
        return "the public key of the release settings is not an Ed25519 key";
    }
    // The result is 1 for a match, 0 for a mismatch and possibly negative for other errors, so
    // only a comparison with 1 may count as success.
    int ok = EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature->data()), 64,
                              reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    return ok == 1 ? std::string{} : std::string("the signature does not match the file");
}

std::string Sign(std::string_view bytes, std::string_view privateKeyPem) {
    Key key = ReadPrivateKey(privateKeyPem);
    std::unique_ptr<EVP_MD_CTX, CtxFree> ctx(EVP_MD_CTX_new());
    unsigned char signature[64];
    std::size_t n = sizeof signature;
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(ctx.get(), signature, &n, reinterpret_cast<const unsigned char*>(bytes.data()),
                       bytes.size()) != 1 ||
        n != sizeof signature) {
        throw std::runtime_error("cannot sign with the signing key");
    }
    // 64 bytes become 128 digits, 129 characters with the line feed.
    return Hex(signature, n) + "\n";
}

KeyPair GenerateKeyPair() {
    EVP_PKEY* raw = nullptr;
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(
        EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr), &EVP_PKEY_CTX_free);
    if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 || EVP_PKEY_keygen(ctx.get(), &raw) != 1) {
        throw std::runtime_error("cannot generate an Ed25519 key pair");
    }
    // From here the generated key is owned and freed on every path, including the throw below.
    Key key(raw);
    std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) {
        throw std::runtime_error("cannot write the private key");
    }
    char* data = nullptr;
    // `data` points into the BIO's own buffer and has no terminating zero, so the text is copied
    // by length while `bio` still exists.
    long len = BIO_get_mem_data(bio.get(), &data);
    return KeyPair{std::string(data, static_cast<std::size_t>(len)), RawPublic(key.get())};
}

std::string PublicKeyOf(std::string_view privateKeyPem) {
    Key key = ReadPrivateKey(privateKeyPem);
    return RawPublic(key.get());
}

}  // namespace HotFixSignature
