// The fixed-metrics font.
#include "engine/uikit/FixedFont.h"

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

// Computes metrics and glyph boxes from the pixel size by arithmetic alone, with no font data.
// Render takes its width from Advance, gives blank characters an advance but no picture, and fills
// the box of the others with full coverage.
bool IsBlank(char32_t c) {
    return c <= 0x20 || c == 0xA0 || c == 0x3000 || (c >= 0x7F && c < 0xA0);
}

}  // namespace

bool FixedFont::IsWide(char32_t c) {
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

float FixedFont::Advance(char32_t c, int size) {
    size = ClampSize(size);
    return IsWide(c) ? static_cast<float>(size) : std::max(1.0f, std::round(size * 0.5f));
}

float FixedFont::Ascent(int size) {
    return std::round(ClampSize(size) * 0.8f);
}

float FixedFont::Descent(int size) {
    // Taken as the remainder so that ascent and descent add up to the size despite rounding: 13
    // gives 10 and 3.
    return static_cast<float>(ClampSize(size)) - Ascent(size);
}

float FixedFont::LineHeight(int size) {
    return static_cast<float>(ClampSize(size));
}

Font::Bitmap FixedFont::Render(char32_t character, int size, FontStyle) {
    Bitmap out;
    out.found = true;
    out.advance = Advance(character, size);
    if (IsBlank(character)) {
        return out;
    }
    // At size 20 a narrow character advances 10 and gets a box 8 wide and 14 high. At size 1 the
    // width would be -1, so it is held at 1.
    out.width = std::max(1, static_cast<int>(out.advance) - 2);
    out.height = std::max(1, static_cast<int>(std::round(size * 0.7f)));
    out.left = 1;
    out.top = out.height;
    out.coverage.assign(static_cast<std::size_t>(out.width) * out.height, 255);
    return out;
}

}  // namespace engine
