// The fixed-metrics font: every glyph's size follows from the pixel size alone, so tests can compute
// where each character lands (see Font::Fixed for the figures).
#pragma once

#include "engine/uikit/Font.h"

namespace engine {

class FixedFont final : public Font {
public:
    FixedFont() : Font("Fixed") {}

    float Ascent(int size) override;
    float Descent(int size) override;
    float LineHeight(int size) override;

    // Wide East Asian characters advance by the full size.
    static bool IsWide(char32_t c);
    static float Advance(char32_t c, int size);

protected:
    Bitmap Render(char32_t character, int size, FontStyle style) override;
    bool Has(char32_t) override { return true; }
};

}  // namespace engine
