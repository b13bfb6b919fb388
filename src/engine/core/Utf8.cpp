// UTF-8 decoding and encoding.
#include "engine/core/Utf8.h"

namespace engine::utf8 {

// Converts between UTF-8 bytes and code points. Decoding rests on DecodeAt, which reads one
// character and reports its status and length; the other decoders loop over the text and advance
// by that length. IsValid and Decode stop at the first refused character, while DecodeReplacing
// carries on past it. Encode goes the other way, choosing one to four bytes by the size of the
// code point.
Character DecodeAt(std::string_view text, std::size_t at) {
    const auto c = static_cast<unsigned char>(text[at]);
    Character ch;
    std::size_t more = 0;
    if (c < 0x80) {
        ch.codePoint = c;
        return ch;
    }
    if ((c & 0xE0) == 0xC0) {
        more = 1;
        ch.codePoint = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        more = 2;
        ch.codePoint = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        more = 3;
        ch.codePoint = c & 0x07;
    } else {
        ch.status = Status::Invalid;
        return ch;
    }
    // Checked before the loop so that text[at + k] stays in range: a three-byte character at index
    // 1 of a 3-byte text needs index 3, and 1 + 2 >= 3 reports it as truncated.
    if (at + more >= text.size()) {
        ch.status = Status::Truncated;
        return ch;
    }
    for (std::size_t k = 1; k <= more; ++k) {
        const auto d = static_cast<unsigned char>(text[at + k]);
        if ((d & 0xC0) != 0x80) {
            ch.status = Status::Invalid;
            return ch;
        }
        // Each continuation byte appends six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        ch.codePoint = (ch.codePoint << 6) | (d & 0x3F);
    }
    // Overlong forms, surrogates and values past the last code point are not UTF-8.
    static constexpr char32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
    // kMin[more] is the smallest code point that needs more + 1 bytes, so C0 80, which decodes to
    // 0, is refused for being below 0x80.
    if (ch.codePoint < kMin[more] || ch.codePoint > 0x10FFFF ||
        (ch.codePoint >= 0xD800 && ch.codePoint <= 0xDFFF)) {
        ch.status = Status::Invalid;
        return ch;
    }
    // Set only on success; refused characters keep length 1, so callers can step past them.
    ch.length = more + 1;
    return ch;
}

bool IsValid(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const Character ch = DecodeAt(text, i);
        if (ch.status != Status::Ok) {
            return false;
        }
        i += ch.length;
    }
    return true;
}

Status Decode(std::string_view text, std::u32string& out) {
    for (std::size_t i = 0; i < text.size();) {
        const Character ch = DecodeAt(text, i);
        if (ch.status != Status::Ok) {
            return ch.status;
        }
        // Appends to what the caller already had in `out`, and code points decoded before a bad
        // character stay there.
        out.push_back(ch.codePoint);
        i += ch.length;
    }
    return Status::Ok;
}

std::u32string DecodeReplacing(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const Character ch = DecodeAt(text, i);
        // Only one byte is skipped per refusal, so a text ending in E2 82 yields two U+FFFD: one
        // for the truncated start, one for the stray continuation byte.
        out.push_back(ch.status == Status::Ok ? ch.codePoint : U'\uFFFD');
        i += ch.length;
    }
    return out;
}

std::string Encode(std::u32string_view codePoints) {
    std::string out;
    out.reserve(codePoints.size());
    for (char32_t cp : codePoints) {
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            // U+00E9 becomes C3 A9: 0xC0 | 3, then 0x80 | 0x29.
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

}  // namespace engine::utf8
