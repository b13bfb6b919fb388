// The payload cipher: the XOR table of the release, AES-CFB128 through OpenSSL.
#include "net/codec/SocketEncryption.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cstring>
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

// Every byte XOR k, in 32-byte lanes aligned to 32 bytes (a lane that straddles two cache lines costs
// twice), four at a time. On x86-64 a second version for processors with AVX2 is chosen at load time;
// elsewhere the compiler maps each lane onto two of the target's vector registers (NEON, SSE2).
#if defined(__x86_64__)
__attribute__((target_clones("avx2", "default")))
#endif
void XorInPlace(std::uint8_t* p, std::size_t n, std::uint8_t k) {
    using Lane = std::uint8_t __attribute__((vector_size(32)));
    using Half = std::uint8_t __attribute__((vector_size(16)));
    constexpr std::size_t kLane = sizeof(Lane);
    std::size_t i = 0;
    // Up to the first aligned lane: single bytes to a 16-byte boundary (none for the start of an array,
    // which the allocator aligns), then one half lane.
    const auto misaligned = [&] { return (reinterpret_cast<std::uintptr_t>(p + i) & (kLane - 1)) != 0; };
    for (; i < n && (reinterpret_cast<std::uintptr_t>(p + i) & (sizeof(Half) - 1)) != 0; ++i) {
        p[i] ^= k;
    }
    if (misaligned() && i + sizeof(Half) <= n) {
        Half v;
        std::memcpy(&v, p + i, sizeof v);
        v ^= k;
        std::memcpy(p + i, &v, sizeof v);
        i += sizeof(Half);
    }
    // Built from the scalar in a register: filled through memory, it would be stored in halves and read
    // back whole, which stalls.
    const Lane key = Lane{} + k;
    for (; i + 4 * kLane <= n; i += 4 * kLane) {
        Lane a, b, c, d;
        std::memcpy(&a, p + i, kLane);
        std::memcpy(&b, p + i + kLane, kLane);
        std::memcpy(&c, p + i + 2 * kLane, kLane);
        std::memcpy(&d, p + i + 3 * kLane, kLane);
        a ^= key;
        b ^= key;
        c ^= key;
        d ^= key;
        std::memcpy(p + i, &a, kLane);
        std::memcpy(p + i + kLane, &b, kLane);
        std::memcpy(p + i + 2 * kLane, &c, kLane);
        std::memcpy(p + i + 3 * kLane, &d, kLane);
    }
    for (; i + kLane <= n; i += kLane) {
        Lane v;
        std::memcpy(&v, p + i, kLane);
        v ^= key;
        std::memcpy(p + i, &v, kLane);
    }
    for (; i < n; ++i) {
        p[i] ^= k;
    }
}

[[noreturn, gnu::cold]] void ThrowBadKeyIndex(int keyIndex) {
    throw std::out_of_range("SocketEncryption.DecryptXor: key index " + std::to_string(keyIndex) +
                            " is outside 0 to 254");
}

struct CipherFree {
    void operator()(EVP_CIPHER* c) const { EVP_CIPHER_free(c); }
};
struct ContextFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

// AES-128, -192 and -256 in CFB mode with a 128-bit feedback, fetched from OpenSSL once: a fetch at
// every initialisation would cost more than enciphering a message body.
const EVP_CIPHER* Cipher(int slot) {
    static const std::array<std::unique_ptr<EVP_CIPHER, CipherFree>, 3> ciphers = {
        std::unique_ptr<EVP_CIPHER, CipherFree>(EVP_CIPHER_fetch(nullptr, "AES-128-CFB", nullptr)),
        std::unique_ptr<EVP_CIPHER, CipherFree>(EVP_CIPHER_fetch(nullptr, "AES-192-CFB", nullptr)),
        std::unique_ptr<EVP_CIPHER, CipherFree>(EVP_CIPHER_fetch(nullptr, "AES-256-CFB", nullptr)),
    };
    return ciphers[static_cast<std::size_t>(slot)].get();
}

// One context per key length and thread, set up for its cipher once and given a new key and initialisation
// vector per call; null when OpenSSL cannot provide the cipher.
EVP_CIPHER_CTX* Context(int slot) {
    thread_local std::array<std::unique_ptr<EVP_CIPHER_CTX, ContextFree>, 3> contexts;
    auto& ctx = contexts[static_cast<std::size_t>(slot)];
    if (!ctx) {
        std::unique_ptr<EVP_CIPHER_CTX, ContextFree> fresh(EVP_CIPHER_CTX_new());
        const EVP_CIPHER* cipher = Cipher(slot);
        if (!fresh || cipher == nullptr ||
            EVP_EncryptInit_ex2(fresh.get(), cipher, nullptr, nullptr, nullptr) != 1) {
            return nullptr;
        }
        ctx = std::move(fresh);
    }
    return ctx.get();
}

}  // namespace

Bytes& DecryptXor(Bytes& bytes, int keyIndex) {
    if (keyIndex < 0 || keyIndex >= static_cast<int>(Codes().size())) {
        ThrowBadKeyIndex(keyIndex);
    }
    XorInPlace(bytes.data(), bytes.size(), Codes()[static_cast<std::size_t>(keyIndex)]);
    return bytes;
}

Bytes Encrypt(const Bytes& bytes, const Bytes& key, const Bytes& iv) {
    const int slot = key.size() == 16 ? 0 : key.size() == 24 ? 1 : key.size() == 32 ? 2 : -1;
    if (slot < 0) {
        throw std::invalid_argument("SocketEncryption.Encrypt: the key must have 16, 24 or 32 bytes");
    }
    if (iv.size() != 16) {
        throw std::invalid_argument("SocketEncryption.Encrypt: the initialisation vector must have 16 bytes");
    }
    EVP_CIPHER_CTX* ctx = Context(slot);
    if (ctx == nullptr || EVP_EncryptInit_ex2(ctx, nullptr, key.data(), iv.data(), nullptr) != 1) {
        throw std::runtime_error("SocketEncryption.Encrypt: the cipher failed");
    }
    // CFB is a stream mode, so OpenSSL adds no padding of its own: PKCS#7 is applied here. The output is
    // built in its final array, a slice at a time: each slice of the input is appended and enciphered in
    // place while it is still in the cache, so the input is neither copied whole first nor is the output
    // zero-filled before it is written.
    const std::size_t pad = 16 - bytes.size() % 16;
    Bytes out;
    out.reserve(bytes.size() + pad);
    constexpr std::size_t kSlice = 16 << 10;
    const std::uint8_t* in = bytes.data();
    std::size_t left = bytes.size();
    bool ok = true;
    while (ok) {
        const std::size_t n = std::min(left, kSlice);
        const std::size_t at = out.size();
        out.insert(out.end(), in, in + n);
        in += n;
        left -= n;
        if (left == 0) {
            out.insert(out.end(), pad, static_cast<std::uint8_t>(pad));
        }
        int written = 0;
        ok = EVP_EncryptUpdate(ctx, out.data() + at, &written, out.data() + at,
                               static_cast<int>(out.size() - at)) == 1 &&
             static_cast<std::size_t>(written) == out.size() - at;
        if (left == 0) {
            break;
        }
    }
    int tail = 0;
    std::uint8_t none[16];
    if (!ok || EVP_EncryptFinal_ex(ctx, none, &tail) != 1 || tail != 0) {
        throw std::runtime_error("SocketEncryption.Encrypt: the cipher failed");
    }
    return out;
}

}  // namespace SocketEncryption
