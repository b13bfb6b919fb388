// The hashed file names of bundles and update files, and the bundle cipher of the script bundles.
#include <gtest/gtest.h>

#include <kestrel/ReleaseSettings.h>

#include "bundles/ABDLManager.h"
#include "bundles/GameUtilsBundles.h"
#include "engine/testing/World.h"
#include "launch/paths/AssetDataPath.h"

namespace {

// Pins exact digests for hashed names and checks the bundle cipher, a repeating 33-byte XOR,
// against hand-worked positions, edge cases and a plain byte loop. Range supplies predictable
// input, and the expected bytes come from the revealed key. The cipher tests share the static
// AssetDataPath::KeyMaJia, whose length sets how many bytes are skipped when the flag is true, so
// it must be assigned before such a call.
TEST(ABDLManager, TheHashedNameIsTheMd5OfTheLowerCasedName) {
    EXPECT_EQ(ABDLManager::GetStringByMd5("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(ABDLManager::GetStringByMd5("ABC"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(ABDLManager::GetStringByMd5(""), "d41d8cd98f00b204e9800998ecf8427e");
    // The name keeps its directory and extension; the key of a repackaged release is lower-cased with it.
    EXPECT_EQ(ABDLManager::GetStringByMd5("Script/Lua.bytes"),
              ABDLManager::GetStringByMd5("script/lua.bytes"));
    EXPECT_NE(ABDLManager::GetStringByMd5("script/lua.bytes"), ABDLManager::GetStringByMd5("script/lua"));
    EXPECT_EQ(ABDLManager::GetStringByMd5("AB"
                                          "Version"),
              ABDLManager::GetStringByMd5("abversion"));
}

GameUtils::Bytes Range(std::size_t n, int start = 0) {
    GameUtils::Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) {
        // The cast wraps modulo 256: with start 0, index 37 gives 259, stored as 3. As 7 is odd,
        // values repeat only after 256 bytes, so a shifted read shows up.
        b[i] = static_cast<std::uint8_t>(start + static_cast<int>(i) * 7);
    }
    return b;
}

TEST(GameUtils, DecipheringStartsTheKeyAtTheFirstByteAfterThePrefix) {
    engine::testing::World world;
    std::string_view key = release::BundleCipherKey.Reveal();
    // Stops the test here on another length, since the positions below assume a period of 33.
    ASSERT_EQ(key.size(), 33u);
    AssetDataPath::KeyMaJia = "abcde";
    GameUtils::Bytes file = Range(80);
    GameUtils::Bytes out = GameUtils::ABDecryption(file, true);
    ASSERT_EQ(out.size(), 75u);
    EXPECT_EQ(out[0], file[5] ^ static_cast<std::uint8_t>(key[0]));
    // Output 33 begins the second round of the key (33 % 33 = 0) and reads input 5 + 33 = 38.
    EXPECT_EQ(out[33], file[38] ^ static_cast<std::uint8_t>(key[0]));
    EXPECT_EQ(out[40], file[45] ^ static_cast<std::uint8_t>(key[7]));
    // KeyMaJia still holds five characters, so the flag alone makes the difference.
    GameUtils::Bytes plain = GameUtils::ABDecryption(file, false);
    ASSERT_EQ(plain.size(), 80u) << "without the repackaging flag nothing is skipped";
    EXPECT_EQ(plain[5], file[5] ^ static_cast<std::uint8_t>(key[5]));
    EXPECT_EQ(file, Range(80)) << "the input is not changed";
}

TEST(GameUtils, CipherEdgeCases) {
    engine::testing::World world;
    std::string_view key = release::BundleCipherKey.Reveal();
    GameUtils::Bytes zeros(33, 0);
    GameUtils::Bytes k = GameUtils::ABDecryption(zeros, false);
    EXPECT_EQ(std::string(k.begin(), k.end()), key) << "33 zero bytes decipher to the key itself";

    GameUtils::Bytes original = Range(100, 3);
    // XOR with the same key byte twice restores the input; the flag stays false because a skipped
    // prefix would shorten it.
    EXPECT_EQ(GameUtils::ABDecryption(GameUtils::ABDecryption(original, false), false), original)
        << "enciphering is the same operation";

    AssetDataPath::KeyMaJia = "键ab";  // three characters, five bytes
    // 10 - 3 leaves 7; counting bytes would leave 5.
    EXPECT_EQ(GameUtils::ABDecryption(Range(10), true).size(), 7u) << "the prefix counts characters";
    EXPECT_TRUE(GameUtils::ABDecryption(Range(3), true).empty()) << "no longer than the prefix: nothing";
    AssetDataPath::KeyMaJia = "";
    EXPECT_EQ(GameUtils::ABDecryption(Range(10), true).size(), 10u) << "an ordinary release skips nothing";
}

TEST(GameUtils, LongInputsDecipherByteForByteAsTheRuleSays) {
    engine::testing::World world;
    std::string_view key = release::BundleCipherKey.Reveal();
    AssetDataPath::KeyMaJia = "abc";
    // Around the block length of the fast path (33 x 64 bytes), with and without the prefix.
    for (std::size_t size : {2111u, 2112u, 2113u, 2115u, 6343u, 70000u}) {
        for (bool isMaJia : {false, true}) {
            const GameUtils::Bytes file = Range(size, 7);
            const std::size_t skip = isMaJia ? 3 : 0;
            GameUtils::Bytes expected(size - skip);
            for (std::size_t i = 0; i < expected.size(); ++i) {
                // The key index follows the output position, not the file position, so the key
                // starts at its first byte even after a skip. With 2115 bytes and the prefix,
                // exactly 2112 remain, one whole block.
                expected[i] =
                    static_cast<std::uint8_t>(file[skip + i] ^ static_cast<std::uint8_t>(key[i % 33]));
            }
            EXPECT_EQ(GameUtils::ABDecryption(file, isMaJia), expected)
                << size << " bytes, prefix " << isMaJia;
        }
    }
}

}  // namespace
