// Quoting outside input in log lines: escapes for every kind of byte, the cut at the limit without
// splitting a character or an escape, and the length note.
#include <gtest/gtest.h>

#include "engine/core/Debug.h"

namespace engine {
namespace {

TEST(DebugQuote, ControlBytesBackslashesAndBrokenUtf8AreEscapedReadableTextIsKept) {
    struct Case {
        const char* name;
        std::string in;
        std::string out;
    };
    const std::vector<Case> cases = {
        {"plain", "token=abc-123", "token=abc-123"},
        {"line breaks and tabs", "a\nb\r\nc\td", "a\\nb\\r\\nc\\td"},
        {"a forged log line", "ok\n[error] fake", "ok\\n[error] fake"},
        {"terminal escape", "\x1b[2Jgone", "\\x1B[2Jgone"},
        {"zero and DEL", std::string("a\0b\x7f", 4), "a\\x00b\\x7F"},
        {"backslash", "C:\\x41", "C:\\\\x41"},
        {"Chinese text stays", "云端报错", "云端报错"},
        {"C1 control (CSI)",
         "\xC2\x9B"
         "31m",
         "\\u{9B}31m"},
        {"invalid UTF-8", "\xFF\xC0\xAF\xED\xA0\x80", "\\xFF\\xC0\\xAF\\xED\\xA0\\x80"},
        {"truncated sequence", "ab\xE4\xBA", "ab\\xE4\\xBA"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Debug::Quote(c.in), c.out) << c.name;
    }
}

TEST(DebugQuote, LongInputIsCutAtTheLimitBeforeACharacterWithItsLength) {
    const std::string megabyte(1 << 20, 'k');
    const std::string quoted = Debug::Quote(megabyte);
    EXPECT_EQ(quoted, std::string(Debug::kQuoteBytes, 'k') + "...(1048576 bytes)");
    EXPECT_EQ(Debug::Quote("abcdef", 6), "abcdef") << "exactly at the limit: nothing cut";
    EXPECT_EQ(Debug::Quote("abcdefg", 6), "abcdef...(7 bytes)");
    // "云" is three bytes: a limit inside it leaves it out whole.
    EXPECT_EQ(Debug::Quote("ab云", 4), "ab...(5 bytes)");
    EXPECT_EQ(Debug::Quote("ab云", 5), "ab云");
    // The limit counts what is written: escapes take their room, and one is never split.
    EXPECT_EQ(Debug::Quote("\x01\x01\x01", 9), "\\x01\\x01...(3 bytes)");
}

}  // namespace
}  // namespace engine
