// Digests (OpenSSL) and hexadecimal text.
#include "engine/core/Digest.h"

#include <openssl/evp.h>

#include <array>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace engine::digest {
namespace {

struct DigestFree {
    void operator()(EVP_MD* md) const { EVP_MD_free(md); }
};

// The algorithms are fetched from OpenSSL once, and each thread keeps per algorithm a context started
// once beside the one it hashes with: every bundle and update file name is hashed, and at the length of a
// name, fetching an algorithm, making a context or starting one costs more than the hashing. Copying the
// started context is the cheapest way to begin.
class ThreadDigest {
public:
    explicit ThreadDigest(const EVP_MD* md) : _started(EVP_MD_CTX_new()), _work(EVP_MD_CTX_new()) {
        _ready = md != nullptr && _started != nullptr && _work != nullptr &&
                 EVP_DigestInit_ex2(_started.get(), md, nullptr) == 1;
    }

    // The thread's context, begun for the algorithm; nullptr when OpenSSL refuses.
    EVP_MD_CTX* Begin() {
        return _ready && EVP_MD_CTX_copy_ex(_work.get(), _started.get()) == 1 ? _work.get() : nullptr;
    }

private:
    struct ContextFree {
        void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
    };
    std::unique_ptr<EVP_MD_CTX, ContextFree> _started;
    std::unique_ptr<EVP_MD_CTX, ContextFree> _work;
    bool _ready = false;
};

const EVP_MD* Md5() {
    static const std::unique_ptr<EVP_MD, DigestFree> md(EVP_MD_fetch(nullptr, "MD5", nullptr));
    return md.get();
}
const EVP_MD* Sha256() {
    static const std::unique_ptr<EVP_MD, DigestFree> md(EVP_MD_fetch(nullptr, "SHA256", nullptr));
    return md.get();
}

// The digest of `first` followed by `second`, each hashed where it is.
std::string DigestHex(ThreadDigest& digest, std::string_view first, std::string_view second,
                      const char* name) {
    EVP_MD_CTX* ctx = digest.Begin();
    unsigned char bytes[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (ctx == nullptr || EVP_DigestUpdate(ctx, first.data(), first.size()) != 1 ||
        (!second.empty() && EVP_DigestUpdate(ctx, second.data(), second.size()) != 1) ||
        EVP_DigestFinal_ex(ctx, bytes, &n) != 1) {
        throw std::runtime_error(std::string(name) + " failed");
    }
    return Hex(bytes, n);
}

}  // namespace

std::string Hex(const std::uint8_t* bytes, std::size_t size) {
    // The two digits of every byte value, so that each byte is one read and one two-byte write: for the
    // digest of a file name, writing the text is a noticeable part of the work.
    static constexpr auto kPairs = [] {
        constexpr char kDigits[] = "0123456789abcdef";
        std::array<std::array<char, 2>, 256> pairs{};
        for (std::size_t b = 0; b < pairs.size(); ++b) {
            pairs[b] = {kDigits[b >> 4], kDigits[b & 15]};
        }
        return pairs;
    }();
    std::string out(size * 2, '\0');
    char* p = out.data();
    for (std::size_t i = 0; i < size; ++i) {
        std::memcpy(p + 2 * i, kPairs[bytes[i]].data(), 2);
    }
    return out;
}

std::string Md5Hex(std::string_view bytes, std::string_view more) {
    thread_local ThreadDigest md5(Md5());
    return DigestHex(md5, bytes, more, "MD5");
}

std::string Sha256Hex(std::string_view bytes) {
    thread_local ThreadDigest sha256(Sha256());
    return DigestHex(sha256, bytes, {}, "SHA-256");
}

}  // namespace engine::digest
