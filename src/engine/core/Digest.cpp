// Digests (OpenSSL) and hexadecimal text.
#include "engine/core/Digest.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace engine::digest {
namespace {

std::string DigestHex(const EVP_MD* md, std::string_view bytes, const char* name) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &n, md, nullptr) != 1) {
        throw std::runtime_error(std::string(name) + " failed");
    }
    return Hex(digest, n);
}

}  // namespace

std::string Hex(const std::uint8_t* bytes, std::size_t size) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        out.push_back(kDigits[bytes[i] >> 4]);
        out.push_back(kDigits[bytes[i] & 15]);
    }
    return out;
}

std::string Md5Hex(std::string_view bytes) {
    return DigestHex(EVP_md5(), bytes, "MD5");
}

std::string Sha256Hex(std::string_view bytes) {
    return DigestHex(EVP_sha256(), bytes, "SHA-256");
}

}  // namespace engine::digest
