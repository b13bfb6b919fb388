// Text layout with the fixed-metrics font (size 20: advance 10, wide characters 20, ascent 16, line
// height 20, glyph boxes 8 × 14 starting one pixel after the pen), and the FreeType default font.
#include <gtest/gtest.h>

#include <string>

#include "engine/render/RenderTypes.h"
#include "engine/render/Texture2D.h"
#include "engine/testing/World.h"
#include "engine/uikit/FixedFont.h"
#include "engine/uikit/Font.h"
#include "engine/uikit/TextGenerator.h"
#include "engine/uikit/UITypes.h"

using namespace engine;

namespace {

// A rectangle of `w` × `h` whose top-left corner is the origin (pivot top-left).
TextGenerationSettings Settings(float w, float h, TextAlign anchor = TextAlign::UpperLeft) {
    TextGenerationSettings s;
    s.font = Font::Fixed();
    s.fontSize = 20;
    s.textAnchor = anchor;
    s.generationExtents = {w, h};
    s.pivot = {0, 1};
    return s;
}

// Top-left and bottom-right corners of character i's quad.
Vector3 TL(const TextGenerator& g, int i) {
    return g.Verts()[4 * i].position;
}
Vector3 BR(const TextGenerator& g, int i) {
    return g.Verts()[4 * i + 2].position;
}
bool Degenerate(const TextGenerator& g, int i) {
    for (int k = 1; k < 4; ++k) {
        if (g.Verts()[4 * i + k].position != g.Verts()[4 * i].position) {
            return false;
        }
    }
    return true;
}

TEST(TextLayoutTest, EveryCharacterYieldsOneQuadInOrder) {
    engine::testing::World world{engine::RegisterRenderTypes, engine::RegisterUITypes};
    TextGenerator g;
    const std::string text = "a<color=red>b</color> c\n";
    ASSERT_TRUE(g.Populate(text, Settings(400, 100)));
    ASSERT_EQ(g.VertexCount(), 4 * static_cast<int>(text.size()));
    // 'a' at the pen: box one pixel in, 8 wide, 14 high above the baseline 16 below the top.
    EXPECT_EQ(TL(g, 0), Vector3(1, -2, 0));
    EXPECT_EQ(BR(g, 0), Vector3(9, -16, 0));
    // The tag's characters take no room and draw nothing; 'b' follows 'a' directly, in red.
    for (int i = 1; i <= 11; ++i) {
        EXPECT_TRUE(Degenerate(g, i)) << i;
    }
    EXPECT_EQ(TL(g, 12), Vector3(11, -2, 0));
    EXPECT_EQ(g.Verts()[4 * 12].color, Color::Red());
    EXPECT_EQ(g.Verts()[0].color, Color::White());
    // The space and the line feed are zero-size quads at the pen; 'c' comes after the space.
    int space = 21, c = 22, feed = 23;
    EXPECT_TRUE(Degenerate(g, space));
    EXPECT_EQ(TL(g, space), Vector3(20, -16, 0));
    EXPECT_EQ(TL(g, c), Vector3(31, -2, 0));
    EXPECT_TRUE(Degenerate(g, feed));
    // The quad's vertices run top-left, top-right, bottom-right, bottom-left.
    EXPECT_EQ(g.Verts()[1].position, Vector3(9, -2, 0));
    EXPECT_EQ(g.Verts()[3].position, Vector3(1, -16, 0));
}

struct WrapCase {
    const char* name;
    std::u32string text;
    float width;
    std::vector<int> lineStarts;  // index of the first character of each line
};

TEST(TextLayoutTest, WrapsAtSpacesAndEastAsianCharactersButNotAtNoBreakSpaces) {
    engine::testing::World world{engine::RegisterRenderTypes, engine::RegisterUITypes};
    const WrapCase cases[] = {
        {"words move to the next line whole", U"aa bb cc", 45, {0, 3, 6}},
        {"a no-break space keeps the words together", U"aa\u00A0bb", 45, {0, 4}},
        {"a word longer than the line breaks where it overflows", U"abcdefg", 45, {0, 4}},
        {"wide characters break anywhere", U"中文字", 45, {0, 2}},
        {"a wide character may start a line after latin letters", U"x ab中", 45, {0, 4}},
        {"line feeds always break", U"a\nb", 400, {0, 2}},
        {"a space at the end of a line does not wrap", U"aaaa ", 40, {0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TextGenerator g;
        ASSERT_TRUE(g.Populate(TextGenerator::Encode(c.text), Settings(c.width, 1000)));
        ASSERT_EQ(g.Lines().size(), c.lineStarts.size());
        for (std::size_t i = 0; i < c.lineStarts.size(); ++i) {
            EXPECT_EQ(g.Lines()[i].startCharIdx, c.lineStarts[i]);
            EXPECT_FLOAT_EQ(g.Lines()[i].topY, -20.0f * static_cast<float>(i));
        }
    }
}

TEST(TextLayoutTest, TruncationDropsTheVerticesOfLinesThatDoNotFit) {
    engine::testing::World world{engine::RegisterRenderTypes, engine::RegisterUITypes};
    TextGenerator g;
    auto s = Settings(40, 50);  // two lines of 20 fit, the third does not
    ASSERT_TRUE(g.Populate("aaa bbb ccc", s));
    EXPECT_EQ(g.Lines().size(), 2u);
    EXPECT_EQ(g.VertexCount(), 4 * 8);  // "aaa " and "bbb "
    EXPECT_EQ(g.CharacterCount(), 11);
    s.verticalOverflow = VerticalWrapMode::Overflow;
    ASSERT_TRUE(g.Populate("aaa bbb ccc", s));
    EXPECT_EQ(g.VertexCount(), 4 * 11);
    // A rectangle lower than one line shows nothing.
    ASSERT_TRUE(g.Populate("aaa", Settings(40, 19)));
    EXPECT_EQ(g.VertexCount(), 0);
    // Without wrapping everything stays on one line.
    s = Settings(40, 50);
    s.horizontalOverflow = HorizontalWrapMode::Overflow;
    ASSERT_TRUE(g.Populate("aaa bbb ccc", s));
    EXPECT_EQ(g.Lines().size(), 1u);
    EXPECT_FLOAT_EQ(TextGenerator::PreferredWidth("aaa bbb ccc", s), 110);
    EXPECT_FLOAT_EQ(TextGenerator::PreferredHeight("aaa bbb ccc", Settings(40, 50)), 60);
}

TEST(TextLayoutTest, AlignsLinesAndTheBlockInTheRectangle) {
    engine::testing::World world{engine::RegisterRenderTypes, engine::RegisterUITypes};
    struct Case {
        TextAlign anchor;
        Vector3 topLeftOfA;
    };
    // "ab" is 20 wide and one line of 20 high in a 100 × 40 rectangle whose top-left is the origin.
    const Case cases[] = {
        {TextAlign::UpperLeft, {1, -2, 0}},    {TextAlign::UpperCenter, {41, -2, 0}},
        {TextAlign::UpperRight, {81, -2, 0}},  {TextAlign::MiddleCenter, {41, -12, 0}},
        {TextAlign::LowerRight, {81, -22, 0}},
    };
    for (const auto& c : cases) {
        TextGenerator g;
        ASSERT_TRUE(g.Populate("ab", Settings(100, 40, c.anchor)));
        EXPECT_EQ(TL(g, 0), c.topLeftOfA) << static_cast<int>(c.anchor);
    }
    // Trailing spaces do not push a right-aligned line to the left.
    TextGenerator g;
    ASSERT_TRUE(g.Populate("ab  ", Settings(100, 40, TextAlign::UpperRight)));
    EXPECT_EQ(TL(g, 0), Vector3(81, -2, 0));
}

TEST(TextLayoutTest, RichTextTagsSizesAndQuadPlaceholders) {
    engine::testing::World world{engine::RegisterRenderTypes, engine::RegisterUITypes};
    TextGenerator g;
    // A quad tag: its first character is a transparent box of the tag's size, the rest take no room.
    const std::string quad = "<quad name=100 size=30 width=1.5 frame=1,0/>";
    ASSERT_TRUE(g.Populate(quad + "x", Settings(400, 100)));
    int n = static_cast<int>(quad.size());
    ASSERT_EQ(g.VertexCount(), 4 * (n + 1));
    EXPECT_EQ(BR(g, 0).x - TL(g, 0).x, 45);
    EXPECT_EQ(TL(g, 0).y - BR(g, 0).y, 30);
    EXPECT_EQ(g.Verts()[0].uv0, Vector2(0, 0));
    for (int i = 1; i < n; ++i) {
        EXPECT_TRUE(Degenerate(g, i));
    }
    EXPECT_EQ(TL(g, n).x, 46);  // the pen moved past the placeholder
    // The line is as high as the placeholder needs: the baseline sits 30 below the top.
    EXPECT_EQ(BR(g, 0).y, -30);

    ASSERT_TRUE(g.Populate("<size=40>a</size>a", Settings(400, 100)));
    EXPECT_EQ(TL(g, 9).y - BR(g, 9).y, 28);
    EXPECT_EQ(TL(g, 17).y - BR(g, 17).y, 14);

    // Malformed or unmatched tags are text: every one of their characters draws.
    for (const char* literal : {"<color=nope>", "</b>", "<size=abc>", "<b"}) {
        ASSERT_TRUE(g.Populate(literal, Settings(400, 100)));
        EXPECT_FALSE(Degenerate(g, 0)) << literal;
    }
    // Without rich text every tag is text.
    auto s = Settings(400, 100);
    s.richText = false;
    ASSERT_TRUE(g.Populate("<b>", s));
    EXPECT_FALSE(Degenerate(g, 1));
}

TEST(TextLayoutTest, DecodesUtf8AndReplacesMalformedBytes) {
    EXPECT_EQ(TextGenerator::Decode("a\xC3\xA9中\xF0\x9F\x98\x80"), U"a\u00E9中\U0001F600");
    EXPECT_EQ(TextGenerator::Decode("\xC3"), U"\uFFFD");
    EXPECT_EQ(TextGenerator::Decode("\xC0\xAF"), U"\uFFFD\uFFFD");            // an overlong '/'
    EXPECT_EQ(TextGenerator::Decode("\xED\xA0\x80"), U"\uFFFD\uFFFD\uFFFD");  // a surrogate
    EXPECT_EQ(TextGenerator::Encode(U"a\u00E9中\U0001F600"), "a\xC3\xA9中\xF0\x9F\x98\x80");
}

TEST(TextLayoutTest, DefaultFontHasRealGlyphMetrics) {
    engine::testing::World world{engine::RegisterRenderTypes, engine::RegisterUITypes};
    auto font = Font::Default();
    ASSERT_EQ(font->Name(), "DejaVuSans.ttf");
    EXPECT_FALSE(world.Log().Contains(LogType::Error, "Font"));
    const auto& w = font->GetGlyph('W', 20);
    const auto& i = font->GetGlyph('i', 20);
    EXPECT_TRUE(w.found);
    EXPECT_GT(w.advance, i.advance);
    EXPECT_GT(w.box.width, 10);
    EXPECT_GT(font->Ascent(20), 14);
    EXPECT_GT(font->LineHeight(20), font->Ascent(20));
    // A glyph's picture is in the atlas as coverage.
    const auto& a = font->GetGlyph('A', 40);
    EXPECT_GT(a.atlasRect.width, 0);
    // DejaVu has no Chinese glyphs: the fallback font draws them.
    ASSERT_TRUE(font->Fallback());
    EXPECT_TRUE(font->HasCharacter(U'中'));
    EXPECT_TRUE(font->GetGlyph(U'中', 20).found);
    // Sizes outside the range are clamped rather than rendered huge.
    EXPECT_EQ(font->GetGlyph('A', 100000).advance, font->GetGlyph('A', Font::kMaxSize).advance);
}

TEST(TextLayoutTest, TheAtlasGrowsAndKeepsGlyphsInPlace) {
    engine::testing::World world{engine::RegisterRenderTypes, engine::RegisterUITypes};
    auto font = Font::Fixed();
    auto first = font->GetGlyph('a', 100);
    uint64_t version = font->AtlasVersion();
    int height = font->Atlas()->Height();
    for (char32_t c = 'b'; c <= 'z'; ++c) {
        font->GetGlyph(c, 100);
    }
    EXPECT_GT(font->AtlasVersion(), version);
    EXPECT_GT(font->Atlas()->Height(), height);
    EXPECT_EQ(font->GetGlyph('a', 100).atlasRect, first.atlasRect);
    // The glyph's pixels are still there.
    const Rect& r = first.atlasRect;
    EXPECT_EQ(font->Atlas()->GetPixel(static_cast<int>(r.x), static_cast<int>(r.y)).a, 1.0f);
}

}  // namespace
