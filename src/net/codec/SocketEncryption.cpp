// The payload cipher: the XOR table of the release, AES-CFB128 through OpenSSL.
#include "net/codec/SocketEncryption.h"

#include <openssl/evp.h>

#include <array>
#include <memory>
#include <stdexcept>
#include <string>

#include <kestrel/ReleaseSettings.h>

namespace SocketEncryption {
namespace {

static_assert(release::SocketEncryption_Codes.size() == 255, "the XOR key table has 255 entries");

// The key table of DecryptXor, filled once from the release setting.
const std::array<std::uint8_t, 255>& Codes() {
    static const std::array<std::uint8_t, 255> _codes = [] {
        std::array<std::uint8_t, 255> table{};
        std::string_view bytes = release::SocketEncryption_Codes.Reveal();
        for (std::size_t i = 0; i < table.size(); ++i) {
            table[i] = static_cast<std::uint8_t>(bytes[i]);
        }
        return table;
    }();
    return _codes;
}

}  // namespace

Bytes& DecryptXor(Bytes& bytes, int keyIndex) {
    if (keyIndex < 0 || keyIndex >= static_cast<int>(Codes().size())) {
        throw std::out_of_range("SocketEncryption.DecryptXor: key index " + std::to_string(keyIndex) +
                                " is outside 0 to 254");
    }
    const std::uint8_t k = Codes()[static_cast<std::size_t>(keyIndex)];
    for (std::uint8_t& b : bytes) {
        b ^= k;
    }
    return bytes;
}

Bytes Encrypt(const Bytes& bytes, const Bytes& key, const Bytes& iv) {
    const EVP_CIPHER* cipher = key.size() == 16   ? EVP_aes_128_cfb128()
                               : key.size() == 24 ? EVP_aes_192_cfb128()
                               : key.size() == 32 ? EVP_aes_256_cfb128()
                                                  : nullptr;
    if (cipher == nullptr) {
        throw std::invalid_argument("SocketEncryption.Encrypt: the key must have 16, 24 or 32 bytes");
    }
    if (iv.size() != 16) {
        throw std::invalid_argument("SocketEncryption.Encrypt: the initialisation vector must have 16 bytes");
    }
    // CFB is a stream mode, so OpenSSL adds no padding of its own: PKCS#7 is applied here.
    Bytes padded = bytes;
    const std::size_t pad = 16 - bytes.size() % 16;
    padded.insert(padded.end(), pad, static_cast<std::uint8_t>(pad));

    struct Free {
        void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
    };
    std::unique_ptr<EVP_CIPHER_CTX, Free> ctx(EVP_CIPHER_CTX_new());
    Bytes out(padded.size() + 16);
    int n = 0;
    int tail = 0;
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), cipher, nullptr, key.data(), iv.data()) != 1 ||
        EVP_EncryptUpdate(ctx.get(), out.data(), &n, padded.data(), static_cast<int>(padded.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), out.data() + n, &tail) != 1) {
        throw std::runtime_error("SocketEncryption.Encrypt: the cipher failed");
    }
    out.resize(static_cast<std::size_t>(n + tail));
    return out;
}

}  // namespace SocketEncryption
