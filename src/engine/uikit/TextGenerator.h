// Lays out a text in a rectangle: rich-text tags, word wrapping, truncation, alignment, and one quad of
// four vertices (top-left, top-right, bottom-right, bottom-left) for every character of the text, in the
// text's order. Characters that draw nothing (spaces, line feeds, the characters of rich-text tags) get
// a quad of zero size at the pen; the first character of a "<quad .../>" tag gets a placeholder box of
// the tag's size, drawn transparent. Characters on lines cut off by truncation get no vertices, so the
// vertex count is four times the number of characters up to the last line shown.
//
// Rich-text tags: <b> </b> <i> </i> <color=#RRGGBB[AA] or name> </color> <size=N> </size> and
// <quad name=... size=N width=F .../>. A tag that is malformed or closes nothing is shown as text.
// Line breaks may fall after a space or tab and before or after a wide East Asian character; a word
// longer than the line is broken where it overflows. No-break spaces (U+00A0) never break a line.
//
// Positions are in the rectangle's local space (the pivot at the origin), y up.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Math.h"
#include "engine/uikit/Font.h"
#include "engine/uikit/VertexHelper.h"

namespace engine {

enum class TextAlign {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
};
enum class HorizontalWrapMode { Wrap, Overflow };
enum class VerticalWrapMode { Truncate, Overflow };

struct TextGenerationSettings {
    std::shared_ptr<Font> font;
    int fontSize = 14;
    FontStyle fontStyle = FontStyle::Normal;
    Color color = Color::White();
    float lineSpacing = 1.0f;
    bool richText = true;
    TextAlign textAnchor = TextAlign::UpperLeft;
    HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;
    VerticalWrapMode verticalOverflow = VerticalWrapMode::Truncate;
    // The rectangle's size and pivot.
    Vector2 generationExtents{0.0f};
    Vector2 pivot{0.5f, 0.5f};
    // Screen pixels per canvas unit: glyphs are rendered at fontSize × scaleFactor pixels.
    float scaleFactor = 1.0f;
};

struct UILineInfo {
    int startCharIdx = 0;
    float height = 0.0f;  // distance to the next line's top
    float topY = 0.0f;
};

struct UICharInfo {
    Vector2 cursorPos{0.0f};  // the pen on the baseline
    float charWidth = 0.0f;
};

class TextGenerator {
public:
    // Lays out `text` (UTF-8). False when there is no font.
    bool Populate(std::string_view text, const TextGenerationSettings& settings);

    const std::vector<UIVertex>& Verts() const { return _verts; }
    int VertexCount() const { return static_cast<int>(_verts.size()); }
    // Lines shown (after truncation) and every character of the text.
    const std::vector<UILineInfo>& Lines() const { return _lines; }
    const std::vector<UICharInfo>& Characters() const { return _chars; }
    int CharacterCount() const { return static_cast<int>(_chars.size()); }
    int CharacterCountVisible() const { return VertexCount() / 4; }
    // The atlas version the texture coordinates were computed for.
    uint64_t AtlasVersion() const { return _atlasVersion; }

    // The width of the longest line without wrapping, and the height of the wrapped text.
    static float PreferredWidth(std::string_view text, const TextGenerationSettings& settings);
    static float PreferredHeight(std::string_view text, const TextGenerationSettings& settings);

    // UTF-8 to code points (malformed bytes become U+FFFD) and back.
    static std::u32string Decode(std::string_view utf8);
    static std::string Encode(std::u32string_view text);

private:
    std::vector<UIVertex> _verts;
    std::vector<UILineInfo> _lines;
    std::vector<UICharInfo> _chars;
    uint64_t _atlasVersion = 0;
};

}  // namespace engine
