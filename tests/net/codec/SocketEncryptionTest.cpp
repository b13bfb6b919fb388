// SocketEncryption: the XOR with the release's table, and AES-CFB128 with PKCS#7 checked against the
// openssl command.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include <kestrel/ReleaseSettings.h>

#include "engine/testing/World.h"
#include "net/codec/SocketEncryption.h"

namespace {

using SocketEncryption::Bytes;

// Checks the two operations of SocketEncryption: DecryptXor, which combines an array in place with
// one byte picked from the release table, and Encrypt, which pads its input and enciphers it with
// AES. The XOR tests derive the expected bytes from the same table, first over all its indexes and
// then over many lengths. Encrypt is checked for output sizes and refused arguments, then against
// the openssl command. That comparison exchanges files in the World's root directory and needs
// openssl to be installed.
TEST(SocketEncryption, XorUsesTheReleaseTableAndIsItsOwnInverse) {
    const std::string_view table = release::SocketEncryption_Codes.Reveal();
    ASSERT_EQ(table.size(), 255u);
    const Bytes input = {0x00, 0x01, 0x7F, 0x80, 0xFF, 'a'};
    for (int index = 0; index < 255; ++index) {
        const auto k = static_cast<uint8_t>(table[static_cast<std::size_t>(index)]);
        Bytes bytes = input;
        Bytes& same = SocketEncryption::DecryptXor(bytes, index);
        // The returned reference is the argument itself, so callers get no separate copy.
        EXPECT_EQ(&same, &bytes);
        // Zero XOR k is k, so the zero input byte shows directly which table entry the index
        // selected.
        EXPECT_EQ(bytes[0], k) << index;
        EXPECT_EQ(bytes[4], static_cast<uint8_t>(0xFF ^ k)) << index;
        SocketEncryption::DecryptXor(bytes, index);
        EXPECT_EQ(bytes, input) << index;
    }
    Bytes empty;
    EXPECT_TRUE(SocketEncryption::DecryptXor(empty, 3).empty());
    // The last valid index is 254, which makes 255 the first one too high. A refused call must
    // leave the array as it was.
    for (int bad : {-1, 255, 1000}) {
        Bytes b = input;
        EXPECT_THROW(SocketEncryption::DecryptXor(b, bad), std::out_of_range) << bad;
        EXPECT_EQ(b, input);
    }
}

// Lengths around the widths the XOR works in (single bytes, 16- and 32-byte lanes, four lanes at a time),
// each against the byte-by-byte definition; several arrays of each length, so that their starts fall on
// different alignments.
TEST(SocketEncryption, XorOfEveryLengthMatchesTheBytewiseDefinition) {
    const std::string_view table = release::SocketEncryption_Codes.Reveal();
    const std::size_t lengths[] = {1, 15, 16, 17, 31, 32, 33, 48, 127, 128, 129, 160, 1000, 4099};
    for (std::size_t length : lengths) {
        // Finished arrays stay alive in here, so each further copy needs storage of its own
        // instead of reusing an address just freed.
        std::vector<Bytes> arrays;
        for (int copy = 0; copy < 4; ++copy) {
            Bytes input(length);
            for (std::size_t i = 0; i < length; ++i) {
                // The cast keeps the low eight bits: i = 2 in copy 1 gives 262 + 17 + 1 = 280,
                // stored as 24. Neighbouring bytes and the copies thus differ.
                input[i] = static_cast<uint8_t>(i * 131 + static_cast<std::size_t>(copy) * 17 + 1);
            }
            // The index wraps at the table size: length 1000 with copy 3 gives 1003 % 255 = 238.
            const int index = static_cast<int>((length + static_cast<std::size_t>(copy)) % 255);
            const auto k = static_cast<uint8_t>(table[static_cast<std::size_t>(index)]);
            Bytes expected = input;
            for (uint8_t& b : expected) {
                b = static_cast<uint8_t>(b ^ k);
            }
            arrays.push_back(input);
            SocketEncryption::DecryptXor(arrays.back(), index);
            EXPECT_EQ(arrays.back(), expected) << "length " << length << ", copy " << copy;
        }
    }
}

TEST(SocketEncryption, EncryptPadsToWholeBlocks) {
    const Bytes key(16, 0x2A), iv(16, 0x07);
    // Padding adds at least one byte, so 16 bytes of input grow to 32 and an empty input still
    // gives one full block.
    const std::vector<std::pair<std::size_t, std::size_t>> lengths = {
        {0, 16}, {1, 16}, {15, 16}, {16, 32}, {17, 32}};
    for (const auto& [in, out] : lengths) {
        EXPECT_EQ(SocketEncryption::Encrypt(Bytes(in, 'x'), key, iv).size(), out) << in;
    }
    // These are the other two AES key sizes. Padding follows the 16-byte block and not the key, so
    // five bytes still become 16.
    for (std::size_t keySize : {24u, 32u}) {
        EXPECT_EQ(SocketEncryption::Encrypt(Bytes(5, 'x'), Bytes(keySize, 1), iv).size(), 16u) << keySize;
    }
    // Bad sizes are refused even when there is nothing to encrypt: 15 bytes fit no AES key, and
    // the IV must fill a block.
    EXPECT_THROW(SocketEncryption::Encrypt({}, Bytes(15, 1), iv), std::invalid_argument);
    EXPECT_THROW(SocketEncryption::Encrypt({}, key, Bytes(8, 1)), std::invalid_argument);
}

std::string HexOf(const Bytes& b) {
    std::string out;
    // Two digits and the terminating null that snprintf writes.
    char buf[3];
    for (uint8_t v : b) {
        std::snprintf(buf, sizeof buf, "%02x", v);
        out += buf;
    }
    return out;
}

// The openssl command's CFB ciphertext of `plain` (which the test pads itself: CFB adds no padding).
Bytes OpensslCfb(const engine::testing::World& world, const char* cipher, const Bytes& plain,
                 const Bytes& key, const Bytes& iv) {
    const std::string in = world.Root() + "/plain.bin", out = world.Root() + "/cipher.bin";
    // The stream is a temporary, so the file is flushed and closed when this statement ends,
    // before openssl reads it.
    std::ofstream(in, std::ios::binary)
        .write(reinterpret_cast<const char*>(plain.data()), static_cast<std::streamsize>(plain.size()));
    const std::string command = std::string("openssl enc -") + cipher + " -K " + HexOf(key) + " -iv " +
                                HexOf(iv) + " -in " + in + " -out " + out;
    // The empty answer cannot equal a ciphertext, which has at least 16 bytes, so the caller's
    // comparison fails as well.
    if (std::system(command.c_str()) != 0) {
        ADD_FAILURE() << "openssl failed: " << command;
        return {};
    }
    std::ifstream f(out, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

TEST(SocketEncryption, EncryptAgreesWithTheOpensslCommand) {
    engine::testing::World world;
    const Bytes key = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                       0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
    const Bytes iv = {0xF0, 0xE1, 0xD2, 0xC3, 0xB4, 0xA5, 0x96, 0x87,
                      0x78, 0x69, 0x5A, 0x4B, 0x3C, 0x2D, 0x1E, 0x0F};
    Bytes key256 = key;
    // The second half is the 16-byte key reversed. It is read from key and not from key256, so
    // growing the vector cannot invalidate the source iterators.
    key256.insert(key256.end(), key.rbegin(), key.rend());
    // Short bodies, and bodies longer than the slices the cipher works through (16 KiB).
    for (std::size_t length : {0u, 5u, 16u, 37u, 16383u, 16384u, 16389u, 40000u}) {
        Bytes plain(length);
        for (std::size_t i = 0; i < length; ++i) {
            plain[i] = static_cast<uint8_t>(i * 7 + 3);
        }
        Bytes padded = plain;
        // The result runs from 1 to 16: length 37 gives 16 - 5 = 11, and length 16 gives a whole
        // extra block. Each added byte holds this count.
        const std::size_t pad = 16 - length % 16;
        padded.insert(padded.end(), pad, static_cast<uint8_t>(pad));
        EXPECT_EQ(SocketEncryption::Encrypt(plain, key, iv),
                  OpensslCfb(world, "aes-128-cfb", padded, key, iv))
            << length;
        EXPECT_EQ(SocketEncryption::Encrypt(plain, key256, iv),
                  OpensslCfb(world, "aes-256-cfb", padded, key256, iv))
            << length;
    }
}

}  // namespace
