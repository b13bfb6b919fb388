// The engine's UTF-8 decoder and digests, which every text and name path shares.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/core/Digest.h"
#include "engine/core/Utf8.h"

namespace {

using engine::utf8::Status;

TEST(Utf8, RefusesWhatIsNotUtf8AndSaysWhy) {
    struct Case {
        std::string bytes;
        Status status;
    };
    const Case cases[] = {
        {"a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80", Status::Ok},  // 1 to 4 bytes
        {"\x80", Status::Invalid},                              // a continuation first
        {"\xF8\x88\x80\x80\x80", Status::Invalid},              // no such lead byte
        {"\xC3(", Status::Invalid},                             // a continuation missing
        {"\xC0\xAF", Status::Invalid},                          // overlong
        {"\xED\xA0\x80", Status::Invalid},                      // a surrogate
        {"\xF4\x90\x80\x80", Status::Invalid},                  // past U+10FFFF
        {"ab\xE4\xB8", Status::Truncated},                      // cut off at the end
    };
    for (const Case& c : cases) {
        std::u32string out;
        EXPECT_EQ(engine::utf8::Decode(c.bytes, out), c.status) << c.bytes;
        EXPECT_EQ(engine::utf8::IsValid(c.bytes), c.status == Status::Ok) << c.bytes;
    }
    std::u32string out;
    ASSERT_EQ(engine::utf8::Decode("a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80", out), Status::Ok);
    EXPECT_EQ(out, U"a\u00E9\u4E2D\U0001F600");
    EXPECT_EQ(engine::utf8::Encode(out), "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80");
}

TEST(Utf8, ReplacingReadsEachRefusedByteAsTheReplacementCharacter) {
    EXPECT_EQ(engine::utf8::DecodeReplacing("a\xC0\xAF"
                                            "b\xE4\xB8"),
              U"a\uFFFD\uFFFDb\uFFFD\uFFFD");
}

TEST(Digest, LowerCaseHexOfMd5AndSha256) {
    EXPECT_EQ(engine::digest::Md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(engine::digest::Sha256Hex("abc"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    const std::uint8_t bytes[] = {0x00, 0x0f, 0xa5, 0xff};
    EXPECT_EQ(engine::digest::Hex(bytes, 4), "000fa5ff");
    // Every byte value, against two digits printed one byte at a time.
    std::uint8_t all[256];
    std::string expected;
    for (int b = 0; b < 256; ++b) {
        all[b] = static_cast<std::uint8_t>(b);
        char two[3];
        std::snprintf(two, sizeof two, "%02x", b);
        expected += two;
    }
    EXPECT_EQ(engine::digest::Hex(all, 256), expected);
    EXPECT_EQ(engine::digest::Hex(all, 0), "");
}

}  // namespace
