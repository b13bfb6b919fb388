// Text layout.
#include "engine/uikit/TextGenerator.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/core/Utf8.h"
#include "engine/render/Texture2D.h"

namespace engine {
namespace {

// Turns a string into positioned, coloured quads, and measures the size it would like to have. The
// decoded text becomes one item per character, the items are broken into lines, and the lines are
// measured; Populate and both preferred-size functions share these steps through MakeLayout.
// Populate then places the lines in the rectangle and writes four vertices per character. Layout
// works in scaled pixels, and results are divided by the scale at the end. Markup keeps its items,
// so an index into the decoded string is also an index into items and character records.
enum class Kind { Glyph, Blank, Markup, Quad, Newline };

struct Item {
    char32_t c = 0;
    Kind kind = Kind::Glyph;
    int size = 0;  // pixels
    Color color;
    float advance = 0.0f;
    Font::Glyph glyph;
    float quadW = 0.0f, quadH = 0.0f;
};

struct Tag {
    enum Type {
        None,
        Bold,
        BoldEnd,
        Italic,
        ItalicEnd,
        ColorOpen,
        ColorEnd,
        SizeOpen,
        SizeEnd,
        QuadTag
    } type = None;
    Color color;
    float number = 0.0f;  // size, or the quad's size
    // A factor on the quad's height: size 20 with width 2 gives a quad 40 wide at scale 1.
    float quadWidth = 1.0f;
    bool hasNumber = false;
};

// Bounds the search for the closing '>'; a '<' without one in reach stays ordinary text.
constexpr std::size_t kMaxTagLength = 512;

// Characters, mostly of East Asian scripts, that a line may end after or start with even where
// there is no space.
bool IsWideBreakable(char32_t c) {
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x3FFFD);
}

// Accepts a value only if the whole string is a finite number, so "12px" fails. The output may be
// written even on failure.
bool ParseNumber(const std::string& s, float& out) {
    if (s.empty() || s.size() > 32) {
        return false;
    }
    char* end = nullptr;
    out = std::strtof(s.c_str(), &end);
    return end == s.c_str() + s.size() && std::isfinite(out);
}

std::string Unquote(std::string v) {
    // Strips only a matching pair; the length check keeps a lone quote from counting as both ends.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
        return v.substr(1, v.size() - 2);
    }
    return v;
}

bool NamedColor(const std::string& name, Color& out) {
    struct Named {
        const char* name;
        uint32_t rgba;
    };
    // Colours are packed with red in the highest byte and alpha in the lowest. Names are compared
    // exactly, so "Red" is not found.
    static const Named kNames[] = {
        {"black", 0x000000ff},    {"blue", 0x0000ffff},      {"brown", 0xa52a2aff},  {"cyan", 0x00ffffff},
        {"darkblue", 0x0000a0ff}, {"fuchsia", 0xff00ffff},   {"green", 0x008000ff},  {"grey", 0x808080ff},
        {"gray", 0x808080ff},     {"lightblue", 0xadd8e6ff}, {"lime", 0x00ff00ff},   {"magenta", 0xff00ffff},
        {"maroon", 0x800000ff},   {"navy", 0x000080ff},      {"olive", 0x808000ff},  {"orange", 0xffa500ff},
        {"purple", 0x800080ff},   {"red", 0xff0000ff},       {"silver", 0xc0c0c0ff}, {"teal", 0x008080ff},
        {"white", 0xffffffff},    {"yellow", 0xffff00ff},
    };
    for (const Named& n : kNames) {
        if (name == n.name) {
            out = Color::FromBytes(static_cast<uint8_t>(n.rgba >> 24), static_cast<uint8_t>(n.rgba >> 16),
                                   static_cast<uint8_t>(n.rgba >> 8), static_cast<uint8_t>(n.rgba));
            return true;
        }
    }
    return false;
}

// The length of the tag starting at s[i] (a '<'), or 0 when there is none.
std::size_t ParseTag(const std::u32string& s, std::size_t i, Tag& tag) {
    std::size_t j = i + 1;
    std::string body;
    for (; j < s.size() && j - i <= kMaxTagLength; ++j) {
        char32_t c = s[j];
        if (c == '>') {
            break;
        }
        if (c == '<' || c == '\n') {
            // A second '<' means the first opened no tag. In "<<b>" the first sign is drawn and
            // the second starts the bold tag.
            return 0;
        }
        // Known tag names are plain ASCII, so a placeholder is enough to keep other characters
        // from matching.
        body += c < 0x80 ? static_cast<char>(c) : '?';
    }
    if (j >= s.size() || s[j] != '>') {
        return 0;
    }
    std::size_t length = j - i + 1;
    if (body == "b") {
        tag.type = Tag::Bold;
    } else if (body == "/b") {
        tag.type = Tag::BoldEnd;
    } else if (body == "i") {
        tag.type = Tag::Italic;
    } else if (body == "/i") {
        tag.type = Tag::ItalicEnd;
    } else if (body == "/color") {
        tag.type = Tag::ColorEnd;
    } else if (body == "/size") {
        tag.type = Tag::SizeEnd;
    } else if (body.rfind("color=", 0) == 0) {
        std::string v = Unquote(body.substr(6));
        // A '#' value is tried as an HTML colour first, then as a name. If neither works the whole
        // tag is shown as text.
        if (!(v.size() > 1 && v[0] == '#' && Color::TryParseHtml(v, tag.color)) &&
            !NamedColor(v, tag.color)) {
            return 0;
        }
        tag.type = Tag::ColorOpen;
    } else if (body.rfind("size=", 0) == 0) {
        // Zero and negative sizes are refused, which leaves the tag visible in the text.
        if (!ParseNumber(Unquote(body.substr(5)), tag.number) || tag.number <= 0) {
            return 0;
        }
        // The check on the fifth character keeps longer words such as "quadrant" from passing as a
        // quad tag.
        tag.type = Tag::SizeOpen;
    } else if (body.rfind("quad", 0) == 0 && (body.size() == 4 || body[4] == ' ' || body[4] == '/')) {
        std::string attrs = body.substr(4);
        if (!attrs.empty() && attrs.back() == '/') {
            attrs.pop_back();
        }
        std::size_t p = 0;
        // Splits at spaces and skips unknown or malformed attributes without rejecting the tag.
        // For "quad size=20 width=2/" the slash is dropped first, then the number becomes 20 and
        // the width factor 2. A quoted value containing a space is split too.
        while (p < attrs.size()) {
            while (p < attrs.size() && attrs[p] == ' ') {
                ++p;
            }
            std::size_t q = attrs.find(' ', p);
            std::string token = attrs.substr(p, q == std::string::npos ? std::string::npos : q - p);
            p = q == std::string::npos ? attrs.size() : q;
            std::size_t eq = token.find('=');
            if (token.empty() || eq == std::string::npos) {
                continue;
            }
            std::string key = token.substr(0, eq), value = Unquote(token.substr(eq + 1));
            float f = 0.0f;
            if (key == "size" && ParseNumber(value, f) && f >= 0) {
                tag.number = f;
                tag.hasNumber = true;
            } else if (key == "width" && ParseNumber(value, f) && f >= 0) {
                tag.quadWidth = f;
            }
        }
        tag.type = Tag::QuadTag;
    } else {
        return 0;
    }
    return length;
}

struct Line {
    int start = 0;
    int end = 0;  // exclusive
    float width = 0.0f;
    float ascent = 0.0f;
    float height = 0.0f;  // line height before spacing
};

struct Layout {
    std::vector<Item> items;
    std::vector<Line> lines;
    uint64_t atlasVersion = 0;
};

int PixelSize(int size, float scale) {
    // Size 14 at scale 1.5 asks for 21 pixels, before the font's own limits are applied.
    return Font::ClampSize(static_cast<int>(std::lround(size * scale)));
}

// Turns the text into items (one per character) with their styles and glyphs.
void BuildItems(const std::u32string& s, const TextGenerationSettings& st, Font& font,
                std::vector<Item>& items) {
    items.clear();
    items.reserve(s.size());
    // The element's own colour and size sit at the bottom of these stacks. End tags are accepted
    // only above that entry, so back() is always valid.
    std::vector<Color> colors{st.color};
    std::vector<int> sizes{st.fontSize};
    // Counters rather than flags, so nested bold tags need as many end tags. A bold font style
    // starts at 1, which lets a "</b>" in the text switch it off.
    int bold = (st.fontStyle == FontStyle::Bold || st.fontStyle == FontStyle::BoldAndItalic) ? 1 : 0;
    int italic = (st.fontStyle == FontStyle::Italic || st.fontStyle == FontStyle::BoldAndItalic) ? 1 : 0;
    auto style = [&] {
        return bold > 0 ? (italic > 0 ? FontStyle::BoldAndItalic : FontStyle::Bold)
                        : (italic > 0 ? FontStyle::Italic : FontStyle::Normal);
    };
    std::size_t i = 0;
    while (i < s.size()) {
        char32_t c = s[i];
        int px = PixelSize(sizes.back(), st.scaleFactor);
        if (st.richText && c == '<') {
            Tag tag;
            std::size_t len = ParseTag(s, i, tag);
            bool valid = len > 0;
            if (valid) {
                // An end tag with nothing to close is not markup; it falls through and is drawn as
                // text.
                switch (tag.type) {
                    case Tag::BoldEnd:
                        valid = bold > 0;
                        break;
                    case Tag::ItalicEnd:
                        valid = italic > 0;
                        break;
                    case Tag::ColorEnd:
                        valid = colors.size() > 1;
                        break;
                    case Tag::SizeEnd:
                        valid = sizes.size() > 1;
                        break;
                    default:
                        break;
                }
            }
            if (valid) {
                Color here = colors.back();
                // Each character of the tag gets an item without advance, which keeps item and
                // string indices equal. For a quad tag the first character carries the whole quad.
                for (std::size_t k = 0; k < len; ++k) {
                    Item it;
                    it.c = s[i + k];
                    it.kind = Kind::Markup;
                    it.size = px;
                    it.color = here;
                    if (k == 0 && tag.type == Tag::QuadTag) {
                        // Without a size attribute the quad takes the current text size.
                        float h =
                            (tag.hasNumber ? tag.number : static_cast<float>(sizes.back())) * st.scaleFactor;
                        h = std::min(h, static_cast<float>(Font::kMaxSize) * 4.0f);
                        it.kind = Kind::Quad;
                        it.quadH = h;
                        it.quadW = std::min(h * tag.quadWidth, static_cast<float>(Font::kMaxSize) * 16.0f);
                        it.advance = it.quadW;
                    }
                    items.push_back(it);
                }
                switch (tag.type) {
                    case Tag::Bold:
                        ++bold;
                        break;
                    case Tag::BoldEnd:
                        --bold;
                        break;
                    case Tag::Italic:
                        ++italic;
                        break;
                    case Tag::ItalicEnd:
                        --italic;
                        break;
                    case Tag::ColorOpen:
                        // The tag's alpha is multiplied by the element's, so fading the element
                        // fades coloured parts too: 0.5 in the tag and 0.5 on the element give
                        // 0.25.
                        colors.push_back(
                            Color(tag.color.r, tag.color.g, tag.color.b, tag.color.a * st.color.a));
                        break;
                    case Tag::ColorEnd:
                        colors.pop_back();
                        break;
                    case Tag::SizeOpen:
                        // Stored unscaled, since PixelSize applies the scale when the size is
                        // used.
                        sizes.push_back(std::clamp(static_cast<int>(std::lround(tag.number)), Font::kMinSize,
                                                   Font::kMaxSize));
                        break;
                    case Tag::SizeEnd:
                        sizes.pop_back();
                        break;
                    default:
                        break;
                }
                i += len;
                continue;
            }
        }
        Item it;
        it.c = c;
        it.size = px;
        it.color = colors.back();
        if (c == '\n') {
            it.kind = Kind::Newline;
        } else if (c == '\t') {
            it.kind = Kind::Blank;
            // A tab is a fixed four spaces wide and does not align to columns.
            it.advance = font.GetGlyph(' ', px, style()).advance * 4.0f;
        } else if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
            // Other control characters keep their item but take no width.
            it.kind = Kind::Blank;
        } else {
            it.glyph = font.GetGlyph(c, px, style());
            it.advance = it.glyph.advance;
            // A glyph with no area in the atlas, as a space may have, moves the pen but draws
            // nothing.
            it.kind = it.glyph.atlasRect.width > 0 ? Kind::Glyph : Kind::Blank;
        }
        items.push_back(it);
        ++i;
    }
}

bool Draws(const Item& it) {
    return it.kind == Kind::Glyph || it.kind == Kind::Quad;
}

void MeasureLine(Line& line, const std::vector<Item>& items, Font& font, int basePx) {
    int maxPx = 0;
    float quadH = 0.0f;
    float width = 0.0f, trailing = 0.0f;
    for (int k = line.start; k < line.end; ++k) {
        const Item& it = items[k];
        if (it.kind == Kind::Glyph || it.kind == Kind::Blank) {
            maxPx = std::max(maxPx, it.size);
        }
        if (it.kind == Kind::Quad) {
            quadH = std::max(quadH, it.quadH);
        }
        width += it.advance;
        // Collects the advance since the last drawn item, so blanks at the line end do not shift
        // aligned text. Two letters of 10 and two spaces of 5 add up to 30, of which 10 is
        // trailing, leaving a width of 20.
        trailing = Draws(it) ? 0.0f : trailing + it.advance;
    }
    // Lines with only a newline, markup or quads have no character size to go by and use the base
    // size.
    if (maxPx == 0) {
        maxPx = basePx;
    }
    line.width = width - trailing;
    line.ascent = std::max(font.Ascent(maxPx), quadH);
    // A quad taller than the ascent adds only the excess: with ascent 12, line height 16 and a
    // quad of 20, the height becomes 24.
    line.height = font.LineHeight(maxPx) + std::max(0.0f, quadH - font.Ascent(maxPx));
}

// Breaks the items into lines; `wrapWidth` < 0 means no wrapping.
void BreakLines(Layout& layout, Font& font, int basePx, float wrapWidth) {
    auto& items = layout.items;
    int n = static_cast<int>(items.size());
    int start = 0;
    float x = 0.0f;
    int lastBreak = -1;  // a line may end after this item
    bool visible = false;
    // Closes the line before `end` and resets the state, so the next line starts exactly where
    // this one stopped.
    auto endLine = [&](int end) {
        Line line;
        line.start = start;
        line.end = end;
        layout.lines.push_back(line);
        start = end;
        x = 0.0f;
        lastBreak = -1;
        visible = false;
    };
    for (int i = 0; i < n; ++i) {
        const Item& it = items[i];
        if (it.kind == Kind::Newline) {
            endLine(i + 1);
            continue;
        }
        bool wide = it.kind == Kind::Glyph && IsWideBreakable(it.c);
        // Only drawn items can overflow, so spaces may hang past the edge. Requiring something
        // visible on the line gives each wrapped line at least one drawn item, without which a
        // very narrow width would never advance. The small tolerance absorbs float error.
        if (wrapWidth >= 0.0f && Draws(it) && visible && x + it.advance > wrapWidth + 0.01f) {
            // A wide character may start the next line itself; anything else goes back to the last
            // place a line may end, or breaks where it overflows when the line has none.
            int breakAt = (!wide && lastBreak >= start) ? lastBreak + 1 : i;
            endLine(breakAt);
            // The loop's increment resumes at the new line's first item, so characters moved down
            // are measured again. With advances of 10 and a width of 45, "aa bbb" overflows at the
            // second b, breaks after the space and resumes at the first b.
            i = breakAt - 1;
            continue;
        }
        x += it.advance;
        visible = visible || Draws(it);
        if (it.c == ' ' || it.c == '\t' || wide) {
            lastBreak = i;
        }
    }
    // Empty text still gets one line, and a final newline opens an empty one: "a\n" has two lines.
    if (start < n || layout.lines.empty() || (n > 0 && items[n - 1].kind == Kind::Newline)) {
        endLine(n);
    }
    for (Line& line : layout.lines) {
        MeasureLine(line, items, font, basePx);
    }
}

bool MakeLayout(const std::u32string& s, const TextGenerationSettings& st, float wrapWidth, Layout& layout) {
    if (!st.font) {
        return false;
    }
    Font& font = *st.font;
    // A glyph that makes the atlas start afresh invalidates the places of the glyphs before it.
    for (int attempt = 0; attempt < 3; ++attempt) {
        uint64_t before = font.AtlasVersion();
        BuildItems(s, st, font, layout.items);
        // Tried again while building the items changes the atlas version. The third result is kept
        // regardless, so glyphs that keep resetting the atlas cannot loop for ever.
        if (font.AtlasVersion() == before || attempt == 2) {
            break;
        }
    }
    layout.atlasVersion = font.AtlasVersion();
    layout.lines.clear();
    BreakLines(layout, font, PixelSize(st.fontSize, st.scaleFactor), wrapWidth);
    return true;
}

}  // namespace

std::u32string TextGenerator::Decode(std::string_view u) {
    return utf8::DecodeReplacing(u);
}

std::string TextGenerator::Encode(std::u32string_view text) {
    return utf8::Encode(text);
}

bool TextGenerator::Populate(std::string_view text, const TextGenerationSettings& st) {
    // Cleared before anything can fail, so a call without a font leaves no vertices, lines or
    // characters from the previous text.
    _verts.clear();
    _lines.clear();
    _chars.clear();
    Layout layout;
    // A scale of zero or less counts as 1, which also protects the divisions by it below.
    float scale = st.scaleFactor > 0.0f ? st.scaleFactor : 1.0f;
    TextGenerationSettings s = st;
    s.scaleFactor = scale;
    Vector2 extents = st.generationExtents * scale;
    // A zero width still wraps, down to one drawn item per line; only a negative value turns
    // wrapping off.
    float wrap = st.horizontalOverflow == HorizontalWrapMode::Wrap ? std::max(0.0f, extents.x) : -1.0f;
    if (!MakeLayout(Decode(text), s, wrap, layout)) {
        return false;
    }
    _atlasVersion = layout.atlasVersion;
    Font& font = *st.font;
    const auto& items = layout.items;
    const auto& lines = layout.lines;

    // How many lines fit.
    std::size_t shown = lines.size();
    float blockHeight = 0.0f;
    {
        float top = 0.0f;
        for (std::size_t k = 0; k < lines.size(); ++k) {
            // The first line that does not fit hides itself and all after it, even if it is the
            // very first. With lines of 16, spacing 1 and a height of 40, the third would end at
            // 48, so two are shown and the block is 32 high.
            if (st.verticalOverflow == VerticalWrapMode::Truncate &&
                top + lines[k].height > extents.y + 0.01f) {
                shown = k;
                break;
            }
            blockHeight = top + lines[k].height;
            top += lines[k].height * st.lineSpacing;
        }
    }

    int anchor = static_cast<int>(st.textAnchor);
    // Relies on the enum listing left, centre and right for the upper, middle and lower rows in
    // turn: value 4 gives column 1, row 1, the centre.
    int column = anchor % 3, row = anchor / 3;
    // Positions are relative to the pivot: a width of 100 with pivot 0.5 runs from -50 to 50.
    Rect rect(-st.pivot.x * extents.x, -st.pivot.y * extents.y, extents.x, extents.y);
    float blockTop = rect.yMax();
    if (row == 1) {
        // A block taller than the rectangle makes this negative, so it sticks out about equally
        // above and below.
        blockTop -= std::round((extents.y - blockHeight) * 0.5f);
    } else if (row == 2) {
        blockTop -= extents.y - blockHeight;
    }
    float atlasW = static_cast<float>(std::max(1, font.Atlas()->Width()));
    float atlasH = static_cast<float>(std::max(1, font.Atlas()->Height()));
    float inv = 1.0f / scale;

    _chars.resize(items.size());
    float top = blockTop;
    // Hidden lines are walked as well: their characters get cursor positions, but no line record
    // and no vertices.
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const Line& line = lines[k];
        float x = rect.xMin();
        if (column == 1) {
            x += (extents.x - line.width) * 0.5f;
        } else if (column == 2) {
            x += extents.x - line.width;
        }
        // The line start and baseline are snapped to whole pixels; advances within the line are
        // added unrounded.
        x = std::round(x);
        float baseline = std::round(top - line.ascent);
        if (k < shown) {
            UILineInfo info;
            info.startCharIdx = line.start;
            info.height = line.height * st.lineSpacing * inv;
            info.topY = top * inv;
            _lines.push_back(info);
        }
        for (int i = line.start; i < line.end; ++i) {
            const Item& it = items[i];
            _chars[i].cursorPos = Vector2(x, baseline) * inv;
            _chars[i].charWidth = it.advance * inv;
            if (k < shown) {
                UIVertex q[4];
                // Starts as a quad of no area, which blanks, markup and newlines keep. That way
                // the quads of the shown lines still match their characters by index.
                float x0 = x, y0 = baseline, x1 = x, y1 = baseline;
                Vector2 uv0(0.0f), uv1(0.0f);
                if (it.kind == Kind::Glyph) {
                    x0 = x + it.glyph.box.x;
                    y0 = baseline + it.glyph.box.y;
                    x1 = x0 + it.glyph.box.width;
                    y1 = y0 + it.glyph.box.height;
                    const Rect& a = it.glyph.atlasRect;
                    uv0 = {a.x / atlasW, a.y / atlasH};
                    uv1 = {(a.x + a.width) / atlasW, (a.y + a.height) / atlasH};
                } else if (it.kind == Kind::Quad) {
                    x1 = x + it.quadW;
                    y1 = baseline + it.quadH;
                }
                // Corners run top left, top right, bottom right, bottom left, with y growing
                // upwards; the texture coordinates must keep the same order.
                q[0].position = Vector3(x0 * inv, y1 * inv, 0.0f);
                q[0].uv0 = {uv0.x, uv1.y};
                q[1].position = Vector3(x1 * inv, y1 * inv, 0.0f);
                q[1].uv0 = {uv1.x, uv1.y};
                q[2].position = Vector3(x1 * inv, y0 * inv, 0.0f);
                q[2].uv0 = {uv1.x, uv0.y};
                q[3].position = Vector3(x0 * inv, y0 * inv, 0.0f);
                q[3].uv0 = {uv0.x, uv0.y};
                for (auto& v : q) {
                    v.color = it.color;
                    _verts.push_back(v);
                }
            }
            x += it.advance;
        }
        top -= line.height * st.lineSpacing;
    }
    return true;
}

float TextGenerator::PreferredWidth(std::string_view text, const TextGenerationSettings& st) {
    Layout layout;
    float scale = st.scaleFactor > 0.0f ? st.scaleFactor : 1.0f;
    TextGenerationSettings s = st;
    s.scaleFactor = scale;
    // Laid out without wrapping, so only newlines in the text end a line and the widest one
    // decides.
    if (!MakeLayout(Decode(text), s, -1.0f, layout)) {
        return 0.0f;
    }
    float w = 0.0f;
    for (const Line& line : layout.lines) {
        w = std::max(w, line.width);
    }
    return w / scale;
}

float TextGenerator::PreferredHeight(std::string_view text, const TextGenerationSettings& st) {
    Layout layout;
    float scale = st.scaleFactor > 0.0f ? st.scaleFactor : 1.0f;
    TextGenerationSettings s = st;
    s.scaleFactor = scale;
    float wrap = st.horizontalOverflow == HorizontalWrapMode::Wrap
                     ? std::max(0.0f, st.generationExtents.x * scale)
                     : -1.0f;
    if (!MakeLayout(Decode(text), s, wrap, layout)) {
        return 0.0f;
    }
    float h = 0.0f;
    for (std::size_t k = 0; k < layout.lines.size(); ++k) {
        // Spacing applies between lines, not below the last: three lines of 20 at spacing 1.5 give
        // 30 + 30 + 20 = 80, the same as the block height in Populate.
        h += k + 1 < layout.lines.size() ? layout.lines[k].height * st.lineSpacing : layout.lines[k].height;
    }
    return h / scale;
}

}  // namespace engine
