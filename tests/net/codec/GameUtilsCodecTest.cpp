// GameUtils: hex, Base64, digests, HMAC, the JSON value lookup and AuthCode tokens. The fixed tokens
// come from tests/net/codec/authcode_reference.py, an independent implementation of the same steps.
#include <gtest/gtest.h>

#include "engine/testing/World.h"
#include "net/codec/GameUtilsCodec.h"

namespace {

using GameUtils::Bytes;

// Checks the GameUtils codecs against fixed values, by round trips and with malformed input. B
// turns text into bytes for the HMAC and Base64 cases. The AuthCode tests first compare the rows
// of ReferenceTokens in both directions, then cover wrong keys, changed tokens, texts that come
// back as they are and tokens that cannot be decoded. Malformed Base64 makes GetBase64_Byte throw,
// whereas AuthCode answers with an empty string and usually an error line, which is why its tests
// hold a World.
Bytes B(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

TEST(GameUtils, HexDigestsAndHmacMatchPublishedValues) {
    // Each byte gives two lower-case digits with the leading zero kept: 0 becomes 00 and 171
    // becomes ab.
    EXPECT_EQ(GameUtils::GetStrX2({0, 171}), "00ab");
    EXPECT_EQ(GameUtils::GetStrX2({}), "");
    // The bytes are UTF-8, so the Chinese character takes three and the letter one.
    EXPECT_EQ(GameUtils::GetStrByte("中a"), (Bytes{0xE4, 0xB8, 0xAD, 'a'}));
    EXPECT_EQ(GameUtils::GetSHA256("abc"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(GameUtils::GetSHA256(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // RFC 4231, test cases 1 and 2.
    EXPECT_EQ(GameUtils::GetStrX2(GameUtils::GetHMACSHA256(B("Hi There"), Bytes(20, 0x0b))),
              "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7");
    EXPECT_EQ(GameUtils::GetStrX2(GameUtils::GetHMACSHA256(B("what do ya want for nothing?"), B("Jefe"))),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    // An empty key and an empty message are valid HMAC input, and the digest still has the 32
    // bytes of SHA-256.
    EXPECT_EQ(GameUtils::GetHMACSHA256({}, {}).size(), 32u);
}

TEST(GameUtils, Base64RoundTripsAndRefusesWhatIsNotBase64) {
    // Inputs of one, two and three bytes cover double, single and no padding. The last row needs
    // the slash of the standard alphabet.
    const std::vector<std::pair<Bytes, std::string>> cases = {
        {{}, ""}, {B("f"), "Zg=="}, {B("fo"), "Zm8="}, {B("foo"), "Zm9v"}, {{0, 1, 2, 0xFF}, "AAEC/w=="},
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(GameUtils::GetBase64(bytes), text);
        EXPECT_EQ(GameUtils::GetBase64_Byte(text), bytes) << text;
    }
    // The line break is skipped, so the groups on either side decode to "foo" and "bar" and are
    // joined.
    EXPECT_EQ(GameUtils::GetBase64_Byte("Zm9v\r\nYmFy"), B("foobar"));
    // Together these cover lengths that are no multiple of four, padding in the wrong place or too
    // long, and characters outside the standard alphabet, among them the URL-safe - and _.
    for (const char* bad : {"Z", "Zm9", "Zm=v", "Z===", "====", "Zm9v!A==", "Zm-_"}) {
        EXPECT_THROW(GameUtils::GetBase64_Byte(bad), std::invalid_argument) << bad;
    }
}

TEST(GameUtils, GetJsonFindsOnlyTheExactStringForm) {
    // Raw literals keep their backslashes, so the JSON really contains the two-character escapes.
    // The space after the colon of "Client" matters, because the lookup expects the opening quote
    // directly after the colon.
    const std::string json = R"({"Resource":"http:\/\/res.test\/a\/","ResVersion":1000010,)"
                             R"("Client": "x","Quote":"a\"b","Empty":"","Unicode":"中文"})";
    struct Case {
        const char* key;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"Resource", "http://res.test/a/"},  // escaped slashes come out plain
        {"ResVersion", ""},                  // a number is not found
        {"Client", ""},                      // nor a value after a space
        {"Quote", "a\\"},                    // an escaped quote ends the value
        {"Empty", ""},
        {"Unicode", "中文"},
        {"Missing", ""},
        {"resource", ""},  // keys are compared exactly
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GameUtils::GetJson(c.key, json), c.expected) << c.key;
    }
    EXPECT_EQ(GameUtils::GetJson("Resource", ""), "");
    // The value has no closing quote, and the answer is empty rather than the part that was
    // received.
    EXPECT_EQ(GameUtils::GetJson("Resource", R"({"Resource":"http:\/\/cut-o)"), "");
}

// One encoding call with its exact output. The current time is an argument of AuthCode, so the
// same inputs give the same token and the tests can compare whole strings.
struct Token {
    std::string text;
    std::string key;
    int64_t lifetime;
    int64_t now;
    std::string token;
};

// Printed by `python3 tests/net/codec/authcode_reference.py`.
const std::vector<Token>& ReferenceTokens() {
    // Built on the first call and shared afterwards. The rows include an empty text, a zero
    // lifetime, and a text and a key outside ASCII.
    static const std::vector<Token> tokens = {
        {"uid=10086&server=3", "kestrel-demo-key", 3600, 1700000000,
         "0061w5nCuXjDk0BbTsOtwozDpXTDmHrDrMKjwq3DvMOVwofCmMOzwo9TK1vCm2rCtV3CoMKGw4Z3wrp-"
         "aMKBw4HCscKpLzQrBcKfwr1NKQ4V"},
        {"a text with spaces, 中文 and ~!*()'", "another key", 86400, 1712345678,
         "7b52w4PCsxgZYTHCo8Oxwrxuw4bDmcKbYjbCp17DrsOFwrBYRj88BcKVw5Qlw6nCsAJ_"
         "ERQPR8OzOMK6ZWlYJgzCrcOJYXTCusOfXRbDm8Kcw"
         "oDCrMKkAE9dw698w7HDq8OWOU_DlVkSPXAmw5bDtCQZeTjDtFViw4rCoE3DjMK1w53CmMOiC8OqZQoPdXzCusOD"},
        {"", "k", 0, 1000000000, "db5cEQDCqxdkw7vCicOGw5rDq8KbMm7DpSbClHfDisOywq7DnMOcZ35mfQ"},
        {std::string(200, 'x'), "长的钥匙", 60, 1999999999,
         "562ew6HClAjDsGHCn8K0FUF6wqPDn8OlHSAcVMOvKGjDoMKTIMK0wrFLd3zCnMOdwqs2HG3CtcOWw7owCwXCtGXCpixbw5jCvMO"
         "YcSUkY2bCv33"
         "CvsOWwqzCuiN6wqjChkUVw5gWNcOvGMOFwq7ClcK3XcOmw4DDgGgXw7bCowMxCnfCjcKXScK-"
         "JyLDoQlWw443wpfCtmLCjcOiGxdbIy_Dn8O9S"
         "MOUw7w4MsKpw6jDvWXDiMKNwpXCijHDkhbCgn0tFsOkE0zCsS0_eWXDl8K4AsOzfG_DlcK4Km3CocOAT8Opw4TDsSR_woJ_"
         "woQUwrrCisO8EBx"
         "ydcKDTkLCncKqwrJaAn3Du8K4wpjCtMK3RBjDlDXDrcOtw4AiHMOSw6nCswFBwpl_"
         "VS8Tw4ccYMOAwqfCrxLCuhHCoMKsPcOUBRvDtcOpUMOYZ"
         "0cwLjLDnRHDsg"},
    };
    return tokens;
}

TEST(AuthCode, AgreesWithTheReferenceImplementationBothWays) {
    engine::testing::World world;
    for (const auto& t : ReferenceTokens()) {
        EXPECT_EQ(GameUtils::AuthCode(t.text, true, t.key, t.lifetime, t.now), t.token) << t.text;
        // The decoder's own time arguments play no part.
        EXPECT_EQ(GameUtils::AuthCode(t.token, false, t.key, 0, 0), t.text) << t.text;
        // This time lies 1000000 past the moment of encoding, while the longest lifetime in the
        // table is 86400, and the text must still come back.
        EXPECT_EQ(GameUtils::AuthCode(t.token, false, t.key, 99, t.now + 1000000), t.text) << t.text;
    }
    EXPECT_EQ(world.Log().Count(engine::LogType::Error), 0u);
}

TEST(AuthCode, RoundTripsWithTheSameKeyOnlyAndKeepsSpaces) {
    engine::testing::World world;
    const std::string text = "role 42 / 服务器 #7";
    std::string token = GameUtils::AuthCode(text, true, "key one", 600, 1720000000);
    // Texts of fifteen characters come back undecoded, so a token has to be longer than that to be
    // decoded at all. The change at index 10 further down relies on the length too.
    ASSERT_GE(token.size(), 16u);
    // Tokens carry - and _ where standard Base64 has + and /, and they drop the padding.
    EXPECT_EQ(token.find_first_of("=+/"), std::string::npos);
    EXPECT_EQ(GameUtils::AuthCode(token, false, "key one", 0, 1), text);
    EXPECT_EQ(GameUtils::AuthCode(token, false, "key two", 0, 1720000000), "");
    // A token made at another moment differs but decodes the same.
    std::string later = GameUtils::AuthCode(text, true, "key one", 600, 1720000001);
    EXPECT_NE(later, token);
    EXPECT_EQ(GameUtils::AuthCode(later, false, "key one", 0, 0), text);
    // A changed character breaks the checksum.
    std::string tampered = token;
    // Picks a letter that differs from the one in place, so the token is sure to change. Index 10
    // lies behind the four leading characters, inside the Base64 part.
    tampered[10] = tampered[10] == 'A' ? 'B' : 'A';
    EXPECT_EQ(GameUtils::AuthCode(tampered, false, "key one", 0, 0), "");
}

TEST(AuthCode, ShortAndQuotedTextsComeBackUnchanged) {
    engine::testing::World world;
    // The last two entries have exactly fifteen characters each, but the Chinese one takes 45
    // bytes in UTF-8, so the limit counts characters and not bytes.
    for (const std::string s : {"", "abc", "fifteen chars!!", "中文十五个字符中文十五个字符中"}) {
        EXPECT_EQ(GameUtils::AuthCode(s, false, "k", 0, 0), s) << s;
    }
    // This text has 26 characters and is still returned whole without an error line, so length
    // alone does not decide what is treated as a token.
    const std::string quoted = R"({"uid":"1234567890123456"})";
    EXPECT_EQ(GameUtils::AuthCode(quoted, false, "k", 0, 0), quoted);
    EXPECT_EQ(world.Log().Count(engine::LogType::Error), 0u);
}

TEST(AuthCode, BrokenTokensAnswerEmptyAndLogWhy) {
    engine::testing::World world;
    struct Case {
        const char* name;
        std::string token;
        const char* logged;  // start of the error line, or null for none
    };
    // The four leading characters are not part of the Base64: in the third row the bytes FF FE FD
    // are written as __79, directly after "abcd". A remainder one character longer than a multiple
    // of four cannot be Base64, which is what the second row uses.
    const std::vector<Case> cases = {
        {"not Base64", "abcd!!!!!!!!!!!!!!!!", "Kestrel.AuthCode:"},
        {"one character too many", "abcdAAAAAAAAAAAAA", "Kestrel.AuthCode:"},
        // Base64 of the bytes FF FE FD..., which are not UTF-8.
        {"not UTF-8", "abcd__79_Pv6-fj39vX08_Lx8O_u7ezr6uno5-bl5OPi4eDf3t3c29rZ2A", "Kestrel.AuthCode:"},
        {"deciphers to too little", "abcdAAAAAAAAAAAAAAAA", nullptr},
        // A valid checksum over "%zz" (authcode_reference.py): the final unescaping fails.
        {"broken escape", "0061JDByBMKAwp4sQEDDlAQGDsKUXcKPYWTDh1h7W8K-wobDucOXw65ETA",
         "Kestrel.AuthCode.s26:"},
        {"a megabyte of terminal escapes", "abcd" + std::string(1 << 20, '\x1b'), "Kestrel.AuthCode:"},
    };
    for (const auto& c : cases) {
        // The log is emptied for each row, because the count and the last entry read below must
        // belong to this row alone.
        world.Log().Clear();
        EXPECT_EQ(GameUtils::AuthCode(c.token, false, "k", 0, 0), "") << c.name;
        if (c.logged != nullptr) {
            // A fatal assertion, so that back() is not reached on an empty list.
            ASSERT_EQ(world.Log().Count(engine::LogType::Error), 1u) << c.name;
            const std::string line = world.Log().Entries().back().message;
            // Searching backwards from position 0 can match only at the start, which makes this a
            // prefix test.
            EXPECT_EQ(line.rfind(c.logged, 0), 0u) << c.name << ": " << line;
            // The line names the text being decoded, after a line feed: shortened, its control bytes
            // escaped.
            const std::size_t feed = line.find('\n');
            ASSERT_NE(feed, std::string::npos) << c.name;
            // The megabyte row would break this limit if its text were logged whole, and its 0x1B
            // bytes would fail the loop below if they were logged raw.
            EXPECT_LT(line.size(), 1024u) << c.name;
            for (std::size_t i = feed + 1; i < line.size(); ++i) {
                EXPECT_GE(static_cast<unsigned char>(line[i]), 0x20u)
                    << c.name << ": a raw control byte at " << i;
            }
        } else {
            EXPECT_EQ(world.Log().Count(engine::LogType::Error), 0u) << c.name;
        }
    }
}

}  // namespace
