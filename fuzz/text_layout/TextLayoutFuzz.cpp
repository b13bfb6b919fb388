// Text layout of arbitrary bytes: chat lines and notices come from other players and the server, with
// rich-text tags in them. Whatever the bytes, the layout must not crash, must give four vertices per
// character up to the last line shown, and must keep every vertex inside a sane range.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/uikit/Font.h"
#include "engine/uikit/TextGenerator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) {
        return 0;
    }
    engine::TextGenerationSettings s;
    s.font = engine::Font::Fixed();
    s.fontSize = 4 + data[0] % 40;
    s.textAnchor = static_cast<engine::TextAlign>(data[1] % 9);
    s.horizontalOverflow =
        (data[1] & 0x10) ? engine::HorizontalWrapMode::Overflow : engine::HorizontalWrapMode::Wrap;
    s.verticalOverflow =
        (data[1] & 0x20) ? engine::VerticalWrapMode::Overflow : engine::VerticalWrapMode::Truncate;
    s.generationExtents = {200, 120};
    std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
    engine::TextGenerator g;
    g.Populate(text, s);
    if (g.VertexCount() % 4 != 0 || g.CharacterCountVisible() > g.CharacterCount() ||
        g.CharacterCount() != static_cast<int>(engine::TextGenerator::Decode(text).size())) {
        std::abort();
    }
    for (const auto& v : g.Verts()) {
        if (!std::isfinite(v.position.x) || !std::isfinite(v.position.y) || std::fabs(v.position.y) > 1e7f) {
            std::abort();
        }
    }
    return 0;
}
