// The payload cipher and the file-name digest next to the plainest use of the same operation on the same
// bytes: DecryptXor beside memcpy, Encrypt beside OpenSSL's AES-128-CFB through EVP (cipher fetched once,
// one context re-keyed per message, output into a new array as Encrypt's is), GetMD5HashFromString beside
// OpenSSL's MD5 through EVP (digest fetched once, one context) written as the same 32 hexadecimal digits.
// Each pair runs on the same sizes; bench/pairs.txt names the pairs and their goals.
#include <benchmark/benchmark.h>

#include <openssl/evp.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "launch/config/ServerConfig.h"
#include "net/codec/SocketEncryption.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Pattern(std::size_t n) {
    Bytes b(n);
    std::uint32_t x = 2463534242u;
    for (auto& v : b) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        v = static_cast<std::uint8_t>(x);
    }
    return b;
}

void SetBytes(benchmark::State& state, std::size_t n) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n));
}

// Sizes: a message body, a block that stays in the caches, and one that does not.
void Sizes(benchmark::internal::Benchmark* b) {
    b->Arg(256)->Arg(64 << 10)->Arg(1 << 20)->Arg(64 << 20);
}

// ---- the XOR of the payload cipher, in place, beside memcpy ----

// Short inputs take turns through a ring of arrays of 64 KiB in all: worked on back to back in place, one
// array would make each call wait for the stores of the one before.
std::vector<Bytes> Ring(std::size_t n) {
    return std::vector<Bytes>(std::max<std::size_t>(1, (64 << 10) / n), Pattern(n));
}

void BM_DecryptXor(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    std::vector<Bytes> ring = Ring(n);
    std::size_t at = 0;
    for (auto _ : state) {
        Bytes& bytes = ring[at];
        at = at + 1 == ring.size() ? 0 : at + 1;
        SocketEncryption::DecryptXor(bytes, 7);
        benchmark::DoNotOptimize(bytes.data());
        benchmark::ClobberMemory();
    }
    SetBytes(state, n);
}
BENCHMARK(BM_DecryptXor)->Apply(Sizes);

void BM_Memcpy(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const std::vector<Bytes> from = Ring(n);
    std::vector<Bytes> to = Ring(n);
    std::size_t at = 0;
    for (auto _ : state) {
        std::memcpy(to[at].data(), from[at].data(), n);
        benchmark::DoNotOptimize(to[at].data());
        benchmark::ClobberMemory();
        at = at + 1 == to.size() ? 0 : at + 1;
    }
    SetBytes(state, n);
}
BENCHMARK(BM_Memcpy)->Apply(Sizes);

// ---- AES-128-CFB with PKCS#7 padding, beside OpenSSL on the padded bytes ----

const Bytes kKey = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                    0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
const Bytes kIv = {0xF0, 0xE1, 0xD2, 0xC3, 0xB4, 0xA5, 0x96, 0x87,
                   0x78, 0x69, 0x5A, 0x4B, 0x3C, 0x2D, 0x1E, 0x0F};

void BM_Encrypt(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const Bytes plain = Pattern(n);
    for (auto _ : state) {
        Bytes out = SocketEncryption::Encrypt(plain, kKey, kIv);
        benchmark::DoNotOptimize(out.data());
    }
    SetBytes(state, n);
}
BENCHMARK(BM_Encrypt)->Apply(Sizes);

void BM_OpensslAes128Cfb(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    Bytes padded = Pattern(n);
    const std::size_t pad = 16 - n % 16;
    padded.insert(padded.end(), pad, static_cast<std::uint8_t>(pad));
    EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, "AES-128-CFB", nullptr);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    if (cipher == nullptr || ctx == nullptr ||
        EVP_EncryptInit_ex2(ctx, cipher, nullptr, nullptr, nullptr) != 1) {
        state.SkipWithError("no AES-128-CFB");
        return;
    }
    for (auto _ : state) {
        // A new array, as Encrypt answers one (left uninitialised: the cipher writes all of it).
        std::unique_ptr<std::uint8_t[]> out(new std::uint8_t[padded.size()]);
        int a = 0;
        int b = 0;
        if (EVP_EncryptInit_ex2(ctx, nullptr, kKey.data(), kIv.data(), nullptr) != 1 ||
            EVP_EncryptUpdate(ctx, out.get(), &a, padded.data(), static_cast<int>(padded.size())) != 1 ||
            EVP_EncryptFinal_ex(ctx, out.get() + a, &b) != 1) {
            state.SkipWithError("AES-128-CFB failed");
            break;
        }
        benchmark::DoNotOptimize(out.get());
        benchmark::ClobberMemory();
    }
    EVP_CIPHER_CTX_free(ctx);
    EVP_CIPHER_free(cipher);
    SetBytes(state, n);
}
BENCHMARK(BM_OpensslAes128Cfb)->Apply(Sizes);

// ---- MD5 as 32 lower-case hexadecimal digits, beside OpenSSL's MD5 ----

// Sizes: a file name, a text, a block in the caches, a file that is not.
void DigestSizes(benchmark::internal::Benchmark* b) {
    b->Arg(24)->Arg(1 << 10)->Arg(64 << 10)->Arg(64 << 20);
}

void BM_GetMD5HashFromString(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const Bytes b = Pattern(n);
    const std::string text(b.begin(), b.end());
    for (auto _ : state) {
        std::string hex = ServerConfig::GetMD5HashFromString(text);
        benchmark::DoNotOptimize(hex.data());
    }
    SetBytes(state, n);
}
BENCHMARK(BM_GetMD5HashFromString)->Apply(DigestSizes);

void BM_OpensslMd5(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const Bytes b = Pattern(n);
    const std::string text(b.begin(), b.end());
    EVP_MD* md = EVP_MD_fetch(nullptr, "MD5", nullptr);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    if (md == nullptr || ctx == nullptr) {
        state.SkipWithError("no MD5");
        return;
    }
    static constexpr char kDigits[] = "0123456789abcdef";
    for (auto _ : state) {
        unsigned char digest[16];
        if (EVP_DigestInit_ex2(ctx, md, nullptr) != 1 ||
            EVP_DigestUpdate(ctx, text.data(), text.size()) != 1 ||
            EVP_DigestFinal_ex(ctx, digest, nullptr) != 1) {
            state.SkipWithError("MD5 failed");
            break;
        }
        std::string hex(32, '\0');
        for (int i = 0; i < 16; ++i) {
            hex[2 * i] = kDigits[digest[i] >> 4];
            hex[2 * i + 1] = kDigits[digest[i] & 15];
        }
        benchmark::DoNotOptimize(hex.data());
    }
    EVP_MD_CTX_free(ctx);
    EVP_MD_free(md);
    SetBytes(state, n);
}
BENCHMARK(BM_OpensslMd5)->Apply(DigestSizes);

}  // namespace

BENCHMARK_MAIN();
