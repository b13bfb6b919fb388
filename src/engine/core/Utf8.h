// UTF-8 of the engine: one decoder of characters that every text path shares. A character is refused
// when its first byte starts no sequence, a continuation byte is missing or wrong, it is an overlong
// form, a surrogate, or beyond U+10FFFF.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace engine::utf8 {

enum class Status { Ok, Invalid, Truncated };

struct Character {
    char32_t codePoint = 0;
    std::size_t length = 1;  // bytes taken (1 for a refused character)
    Status status = Status::Ok;
};

// The character that starts at byte `at` of `text` (at < text.size()).
Character DecodeAt(std::string_view text, std::size_t at);
bool IsValid(std::string_view text);
// The code points of `text`; on bytes that are not UTF-8, stops with the status of the first bad character.
Status Decode(std::string_view text, std::u32string& out);
// The code points of `text`, each refused byte read as U+FFFD (text that players and tools write).
std::u32string DecodeReplacing(std::string_view text);
std::string Encode(std::u32string_view codePoints);

}  // namespace engine::utf8
