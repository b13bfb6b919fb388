// Digests (OpenSSL) and hexadecimal text.
#include "engine/core/Digest.h"

#include <openssl/evp.h>

#include <memory>
#include <stdexcept>

namespace engine::digest {
namespace {

struct DigestFree {
    void operator()(EVP_MD* md) const { EVP_MD_free(md); }
};
struct ContextFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

// The algorithms are fetched from OpenSSL once and each thread keeps one context: every bundle and update
// file name is hashed, and fetching an algorithm and making a context cost more than hashing a name.
const EVP_MD* Md5() {
    static const std::unique_ptr<EVP_MD, DigestFree> md(EVP_MD_fetch(nullptr, "MD5", nullptr));
    return md.get();
}
const EVP_MD* Sha256() {
    static const std::unique_ptr<EVP_MD, DigestFree> md(EVP_MD_fetch(nullptr, "SHA256", nullptr));
    return md.get();
}
EVP_MD_CTX* Context() {
    thread_local const std::unique_ptr<EVP_MD_CTX, ContextFree> ctx(EVP_MD_CTX_new());
    return ctx.get();
}

// The digest of `first` followed by `second`, each hashed where it is.
std::string DigestHex(const EVP_MD* md, std::string_view first, std::string_view second, const char* name) {
    EVP_MD_CTX* ctx = Context();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (ctx == nullptr || md == nullptr || EVP_DigestInit_ex2(ctx, md, nullptr) != 1 ||
        EVP_DigestUpdate(ctx, first.data(), first.size()) != 1 ||
        (!second.empty() && EVP_DigestUpdate(ctx, second.data(), second.size()) != 1) ||
        EVP_DigestFinal_ex(ctx, digest, &n) != 1) {
        throw std::runtime_error(std::string(name) + " failed");
    }
    return Hex(digest, n);
}

}  // namespace

std::string Hex(const std::uint8_t* bytes, std::size_t size) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out(size * 2, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        out[2 * i] = kDigits[bytes[i] >> 4];
        out[2 * i + 1] = kDigits[bytes[i] & 15];
    }
    return out;
}

std::string Md5Hex(std::string_view bytes, std::string_view more) {
    return DigestHex(Md5(), bytes, more, "MD5");
}

std::string Sha256Hex(std::string_view bytes) {
    return DigestHex(Sha256(), bytes, {}, "SHA-256");
}

}  // namespace engine::digest
