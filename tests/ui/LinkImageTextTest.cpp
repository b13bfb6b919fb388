// The rich link text: space protection, links in their colour with one tappable box per line, inline
// pictures (still, animated with one time, with per-frame times, with too few times; shared stickers),
// their placement over the placeholder and the pools, malformed numbers, the matches of the three
// patterns, characters beyond ASCII, and long texts. Laid out with the fixed-metrics font (size 20:
// advance 10, ascent 16, line height 20; glyph boxes 8 × 14 one pixel after the pen).
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/core/Time.h"
#include "engine/render/Mesh.h"
#include "engine/testing/UiScene.h"
#include "engine/testing/World.h"
#include "engine/uikit/FixedFont.h"
#include "engine/uikit/PointerInput.h"
#include "ui/LinkImageText.h"
#include "ui/Sticker.h"
#include "ui/UIComponentTypes.h"

using namespace engine;

namespace {

const std::string kNbsp = "\xC2\xA0";

struct LinkScene {
    engine::testing::World world{engine::RegisterEngineTypes};
    engine::testing::UiScene ui{400, 300};
    std::shared_ptr<LinkImageText> text;
    // Sprites by name, for the loader; the names the loader was asked for.
    std::map<std::string, std::shared_ptr<Sprite>> sprites;
    std::vector<std::string> asked;
    std::vector<std::string> taps;

    // A text rectangle of `size` centred at (200, 150) (its local origin), upper-left aligned.
    explicit LinkScene(Vector2 size = {300, 100}) {
        RegisterUIComponentTypes();
        auto o = ui.Rect("chat", {200, 150}, size);
        text = o->AddComponent<LinkImageText>();
        text->SetFont(Font::Fixed());
        text->SetFontSize(20);
        for (int i = 100; i < 104; ++i) {
            AddSprite(std::to_string(i));
        }
        for (int i = 200; i < 202; ++i) {
            AddSprite(std::to_string(i));
        }
        LinkImageText::ImageTexthEvent = [this](const std::shared_ptr<Image>& image,
                                                const std::string& name) {
            asked.push_back(name);
            if (auto it = sprites.find(name); it != sprites.end()) {
                image->SetSprite(it->second);
            }
        };
        text->onHrefClick().AddListener([this](std::string target) { taps.push_back(std::move(target)); });
    }
    void AddSprite(const std::string& name) {
        sprites[name] = engine::testing::MakeSprite(
            2, 2, [](int, int) { return Color::White(); }, name);
    }
    static std::string Name(const std::shared_ptr<Image>& image) {
        return image->GetSprite() ? image->GetSprite()->Name() : "(none)";
    }
    const TextGenerator& Layout() const { return text->CachedTextGenerator(); }
    // A point inside character i's glyph, on the screen.
    Vector2 OnCharacter(int i) const {
        return Vector2(200, 150) + Layout().Characters()[i].cursorPos + Vector2(5, 5);
    }
    void Tap(const Vector2& at) {
        PointerInput::Click(at);
        world.Step();
    }
};

TEST(LinkImageTextTest, ALinkIsColouredKeepsItsSpacesAndIsTappedOnEitherLineWhenItWraps) {
    LinkScene s({150, 100});
    LinkImageText::LinkTexthEvent = [](const std::string& target) {
        return target == "item_1" ? std::string("#00FF00") : std::string("red");
    };
    s.text->SetText("hello world<a href=item_1>the sword</a>");
    EXPECT_EQ(s.text->GetText(), "hello" + kNbsp + "world<color=#00FF00>the" + kNbsp + "sword</color>");
    ASSERT_EQ(s.text->HrefInfos().size(), 1u);
    const auto& link = s.text->HrefInfos()[0];
    EXPECT_EQ(link.name, "item_1");
    // After "hello world<color=#00FF00>", 26 characters of four vertices; "the sword" is 9 characters.
    EXPECT_EQ(link.startIndex, 104);
    EXPECT_EQ(link.endIndex, 4 * 35 - 1);
    s.world.Step();

    // The tags draw nothing, the link's letters are green, the rest white.
    const auto& verts = s.Layout().Verts();
    for (int i = 11; i < 26; ++i) {
        EXPECT_EQ(verts[4 * i].position, verts[4 * i + 2].position) << "tag character " << i;
    }
    EXPECT_EQ(verts[4 * 26].color, Color(0, 1, 0, 1));
    EXPECT_EQ(verts[4 * 34].color, Color(0, 1, 0, 1));
    EXPECT_EQ(verts[0].color, Color::White());
    // 150 pixels hold "hello world" and "the "; "sword" goes on on the next line, in a box of its own.
    ASSERT_EQ(s.Layout().Lines().size(), 2u);
    EXPECT_EQ(s.Layout().Lines()[1].startCharIdx, 30);
    ASSERT_EQ(link.boxes.size(), 2u);
    EXPECT_TRUE(link.boxes[0].Contains(s.Layout().Characters()[27].cursorPos + Vector2(5, 5)));
    EXPECT_TRUE(link.boxes[1].Contains(s.Layout().Characters()[32].cursorPos + Vector2(5, 5)));

    s.Tap(s.OnCharacter(27));  // the "h" of "the"
    s.world.StepSeconds(1.0);
    s.Tap(s.OnCharacter(32));  // the "o" of "sword"
    s.world.StepSeconds(1.0);
    s.Tap(s.OnCharacter(1));  // "hello": no link
    EXPECT_EQ(s.taps, (std::vector<std::string>{"item_1", "item_1"}));
}

TEST(LinkImageTextTest, LinksAfterCharactersBeyondAsciiAndMalformedBytesStillLineUpWithTheirLetters) {
    LinkScene s({400, 100});
    // Two wide characters, a malformed byte (laid out as one replacement character), then the link.
    s.text->SetText("\xE4\xBD\xA0\xE5\xA5\xBD\xFF<a href=x>ab</a>");
    ASSERT_EQ(s.text->HrefInfos().size(), 1u);
    EXPECT_EQ(s.text->HrefInfos()[0].startIndex, 4 * (3 + 12));  // "<color=blue>" is 12 characters
    s.world.Step();
    EXPECT_EQ(s.Layout().Verts()[4 * 15].color, Color(0, 0, 1, 1));
    s.Tap(s.OnCharacter(16));
    EXPECT_EQ(s.taps, (std::vector<std::string>{"x"}));
}

TEST(LinkImageTextTest, PictureTagsAreStillOrAnimatedByTheirFrameList) {
    struct Case {
        std::string frame;
        bool animated;
        float constTime;  // 0 for per-frame times
        std::vector<float> ends;
        std::vector<std::string> sprites;
        // Seconds after the text was set, and the sprite shown then.
        std::vector<std::pair<double, std::string>> shows;
    };
    const Case cases[] = {
        {"1,0", false, 0, {}, {}, {{0.5, "100"}}},
        {"4,0.1",
         true,
         0.1f,
         {},
         {"100", "101", "102", "103"},
         {{0.05, "100"}, {0.15, "101"}, {0.45, "100"}}},
        {"3,0.1,0.2,0.3",
         true,
         0,
         {0.1f, 0.3f, 0.6f},
         {"100", "101", "102"},
         {{0.05, "100"}, {0.15, "101"}, {0.35, "102"}, {0.65, "100"}}},
        // Fewer times than frames plus one: every frame lasts the first time.
        {"4,0.1,0.2", true, 0.1f, {}, {"100", "101", "102", "103"}, {{0.25, "102"}, {0.35, "103"}}},
        // More frames than a picture loads are cut.
        {"500,0.1", true, 0.1f, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        LinkScene s;
        Time::SetMaximumDeltaTime(1.0f);
        s.text->SetText("hi <quad name=100 size=30 width=1 frame=" + c.frame + "/>");
        ASSERT_EQ(s.text->ImagesPool().size(), 1u);
        const auto image = s.text->ImagesPool()[0];
        EXPECT_TRUE(image->Enabled());
        EXPECT_FALSE(image->RaycastTarget());
        EXPECT_EQ(image->GetSceneObject()->Name(), "Image");
        EXPECT_EQ(image->GetRectTransform()->SizeDelta(), Vector2(30, 30));
        EXPECT_EQ(LinkScene::Name(image), "100");
        EXPECT_EQ(s.text->ImagesVertexIndex(), (std::vector<int>{4 * 3 + 3}));
        ASSERT_EQ(s.text->Stickers().size(), c.animated ? 1u : 0u);
        if (c.animated) {
            const Sticker& sticker = *s.text->Stickers().at(100);
            EXPECT_FLOAT_EQ(sticker.constFrameTime, c.constTime);
            EXPECT_EQ(sticker.images, (std::vector<std::shared_ptr<Image>>{image}));
            if (!c.sprites.empty()) {
                std::vector<std::string> names;
                for (const auto& sprite : sticker.sprites) {
                    names.push_back(sprite->Name());
                }
                EXPECT_EQ(names, c.sprites);
            } else {
                EXPECT_EQ(sticker.sprites.size(), static_cast<std::size_t>(LinkImageText::kMaxFrames));
            }
            ASSERT_EQ(sticker.frames.size(), c.ends.size());
            for (std::size_t i = 0; i < c.ends.size(); ++i) {
                EXPECT_NEAR(sticker.frames[i], c.ends[i], 1e-5f);
            }
        }
        double now = 0.0;
        for (const auto& [at, name] : c.shows) {
            s.world.StepSeconds(at - now, 0.05);
            now = at;
            EXPECT_EQ(LinkScene::Name(image), name) << "at " << at;
        }
    }
}

TEST(LinkImageTextTest, TwoPicturesWithTheSameIdShareOneStickerAndAnimateInStep) {
    LinkScene s;
    Time::SetMaximumDeltaTime(1.0f);
    s.text->SetText(
        "<quad name=200 size=20 width=1.5 frame=2,0.1/>and<quad name=200 size=20 width=1.5 frame=2,0.1/>");
    ASSERT_EQ(s.text->ImagesPool().size(), 2u);
    const auto a = s.text->ImagesPool()[0], b = s.text->ImagesPool()[1];
    EXPECT_NE(a, b);
    EXPECT_EQ(a->GetRectTransform()->SizeDelta(), Vector2(30, 20));
    ASSERT_EQ(s.text->Stickers().size(), 1u);
    EXPECT_EQ(s.text->Stickers().at(200)->images, (std::vector<std::shared_ptr<Image>>{a, b}));
    EXPECT_EQ(s.text->Stickers().at(200)->sprites.size(), 2u);
    // The next frame's sprite is loaded once, for the sticker.
    EXPECT_EQ(std::count(s.asked.begin(), s.asked.end(), "201"), 1);
    s.world.StepSeconds(0.15, 0.05);
    EXPECT_EQ(LinkScene::Name(a), "201");
    EXPECT_EQ(LinkScene::Name(b), "201");
    s.world.StepSeconds(0.1, 0.05);
    EXPECT_EQ(LinkScene::Name(a), "200");
    EXPECT_EQ(LinkScene::Name(b), "200");
}

TEST(LinkImageTextTest, APictureCoversItsPlaceholderWhichDrawsNothing) {
    LinkScene s;
    s.text->SetText("ab<quad name=100 size=30 width=2 frame=1,0/>cd");
    s.world.Step();
    // The generator's placeholder box, before the text collapsed it: bottom-left corner (x, y).
    const auto& verts = s.Layout().Verts();
    const Vector3 topLeft = verts[4 * 2].position, bottomLeft = verts[4 * 2 + 3].position;
    EXPECT_EQ(verts[4 * 2 + 1].position.x - topLeft.x, 60.0f);  // 30 × 2 wide
    const auto image = s.text->ImagesPool()[0];
    const Vector2 centre(bottomLeft.x + 30.0f, bottomLeft.y + 15.0f - 6.0f);
    EXPECT_EQ(image->GetRectTransform()->AnchoredPosition(), centre);
    // Anchored at the text's pivot: the anchored position is a point of the text's own space.
    EXPECT_EQ(Vector2(image->GetTransform()->LocalPosition()), centre);
    // In the mesh the placeholder's four corners meet at its top-left corner.
    const auto& mesh = s.text->GetMesh().Vertices();
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(mesh[4 * 2 + k], topLeft) << k;
    }
    // The letters around it are drawn where the layout put them.
    EXPECT_EQ(mesh[4 * 3 + 2], verts[4 * 3 + 2].position);
}

TEST(LinkImageTextTest, PicturesReuseThePoolAndAPictureOnALineCutOffIsHidden) {
    LinkScene s({300, 30});  // one line of 20 shows
    const std::string still = "<quad name=100 size=10 width=1 frame=1,0/>";
    const std::string moving = "<quad name=101 size=10 width=1 frame=2,0.1/>";
    s.text->SetText(still + moving);
    s.world.Step();
    ASSERT_EQ(s.text->ImagesPool().size(), 2u);
    const auto first = s.text->ImagesPool()[0], second = s.text->ImagesPool()[1];
    EXPECT_TRUE(first->Enabled() && second->Enabled());
    ASSERT_EQ(s.text->Stickers().size(), 1u);
    const Sticker* sticker = s.text->Stickers().at(101).get();

    // One picture now: the same first element, the second disabled; the sticker is cleared into the pool.
    s.text->SetText("x" + still);
    s.world.Step();
    EXPECT_EQ(s.text->ImagesPool(), (std::vector<std::shared_ptr<Image>>{first, second}));
    EXPECT_TRUE(first->Enabled());
    EXPECT_FALSE(second->Enabled());
    EXPECT_TRUE(s.text->Stickers().empty());
    ASSERT_EQ(s.text->StickersPool().size(), 1u);
    EXPECT_EQ(s.text->StickersPool()[0].get(), sticker);
    EXPECT_TRUE(sticker->images.empty() && sticker->sprites.empty());

    // An animated picture again takes the pooled sticker.
    s.text->SetText(moving);
    EXPECT_EQ(s.text->Stickers().at(101).get(), sticker);
    EXPECT_TRUE(s.text->StickersPool().empty());

    // A picture on the second line, which the rectangle cuts off, is not shown.
    s.text->SetText("a\n" + still);
    s.world.Step();
    EXPECT_EQ(s.Layout().Lines().size(), 1u);
    EXPECT_FALSE(first->Enabled());

    // A destroyed element leaves the pool; the next one is found among the children or made anew.
    DestroyImmediate(first->GetSceneObject()->Shared());
    DestroyImmediate(second->GetSceneObject()->Shared());
    s.text->SetText(still);
    ASSERT_EQ(s.text->ImagesPool().size(), 1u);
    EXPECT_FALSE(IsNull(s.text->ImagesPool()[0]));
    EXPECT_EQ(s.text->GetTransform()->ChildCount(), 1);
}

TEST(LinkImageTextTest, AnImageAmongTheChildrenServesAsTheFirstPicture) {
    LinkScene s;
    auto authored = s.ui.AddImage("emoji", {0, 0}, {10, 10}, Color::White(), s.text->GetSceneObject());
    s.text->SetText("<quad name=100 size=30 width=1 frame=1,0/>");
    EXPECT_EQ(s.text->ImagesPool(), (std::vector<std::shared_ptr<Image>>{authored}));
    EXPECT_EQ(LinkScene::Name(authored), "100");
}

TEST(LinkImageTextTest, AMalformedNumberFailsTheTextAfterItIsSet) {
    const std::pair<std::string, std::string> cases[] = {
        {"<quad name=100 size=30% width=1 frame=1,0/>", "30%"},
        {"<quad name=100 size=30 width=1% frame=1,0/>", "1%"},
        {"<quad name=100 size=30 width=1 frame=x,0.1/>", "x"},
        {"<quad name=100 size=30 width=1 frame=2.5,0.1/>", "2.5"},
        {"<quad name=100 size=30 width=1 frame=2,fast/>", "fast"},
        {"<quad name=smile size=30 width=1 frame=2,0.1/>", "smile"},
        {"<quad name=100 size=30 width=1 frame=2,1e999/>", "1e999"},
    };
    for (const auto& [value, bad] : cases) {
        LinkScene s;
        try {
            s.text->SetText("a b" + value);
            ADD_FAILURE() << value;
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find("\"" + bad + "\""), std::string::npos) << e.what();
        }
        EXPECT_EQ(s.text->GetText(), "a" + kNbsp + "b" + value);
    }
    // Not animated, the frame list is not read; a tiny frame time is taken as it is.
    LinkScene s;
    EXPECT_NO_THROW(s.text->SetText("<quad name=smile size=30 width=1 frame=fast/>"));
    EXPECT_NO_THROW(s.text->SetText("<quad name=100 size=30 width=1 frame=4,1e-30/>"));
    s.world.StepFrames(3);
    EXPECT_EQ(s.text->Stickers().at(100)->sprites.size(), 4u);
}

TEST(LinkImageTextTest, ThePatternsMatchLazilyAcrossLinesAndOnlyWhatTheirClassesAllow) {
    struct Case {
        std::string in;
        std::string out;  // with "~" for a no-break space
        std::vector<std::string> links;
        int pictures;
    };
    const Case cases[] = {
        // Each link ends at its own closing tag.
        {"<a href=a>x</a> and <a href=b>y</a>",
         "<color=blue>x</color>~and~<color=blue>y</color>",
         {"a", "b"},
         0},
        // The link text may span lines; the target may not, nor be empty, nor hold '>'.
        {"<a href=a>x\ny</a>", "<color=blue>x\ny</color>", {"a"}, 0},
        {"<a href=a\nb>x</a>", "<a href=a\nb>x</a>", {}, 0},
        {"<a href=>x</a>", "<a href=>x</a>", {}, 0},
        {"<a href=a b>x y</a>", "<color=blue>x~y</color>", {"a b"}, 0},
        // Unclosed links stay text; spaces inside tag openings are kept, others protected.
        {"<a href=a>x y", "<a href=a>x~y", {}, 0},
        {"a <b>c d</b>", "a~<b>c~d</b>", {}, 0},
        // Pictures: digits are ASCII digits; the frame part ends at the first "/>".
        {"<quad name=1 size=10 width=1 frame=1,0/>", "<quad name=1 size=10 width=1 frame=1,0/>", {}, 1},
        {"<quad name=1 size=.5 width=1 frame=1,0/><quad name=2 size=10 width=1 frame=1,0/>",
         "<quad name=1 size=.5 width=1 frame=1,0/><quad name=2 size=10 width=1 frame=1,0/>",
         {},
         2},
        {"<quad name=1 size=\xEF\xBC\x91\xEF\xBC\x90 width=1 frame=1,0/>",
         "<quad name=1 size=\xEF\xBC\x91\xEF\xBC\x90 width=1 frame=1,0/>",
         {},
         0},
        {"<quad name=1 size=10 width=1 frame=1,0>", "<quad name=1 size=10 width=1 frame=1,0>", {}, 0},
        // A picture inside a link.
        {"<a href=i><quad name=1 size=10 width=1 frame=1,0/></a>",
         "<color=blue><quad name=1 size=10 width=1 frame=1,0/></color>",
         {"i"},
         1},
    };
    for (const Case& c : cases) {
        LinkScene s;
        s.text->SetText(c.in);
        std::string expected;
        for (char ch : c.out) {
            expected += ch == '~' ? kNbsp : std::string(1, ch);
        }
        EXPECT_EQ(s.text->GetText(), expected) << c.in;
        std::vector<std::string> links;
        for (const auto& h : s.text->HrefInfos()) {
            links.push_back(h.name);
        }
        EXPECT_EQ(links, c.links) << c.in;
        EXPECT_EQ(s.text->ImagesVertexIndex().size(), static_cast<std::size_t>(c.pictures)) << c.in;
    }
}

TEST(LinkImageTextTest, LongTextsAndManyTagsAreProcessedWhole) {
    LinkScene s({400, 300});
    s.text->SetVerticalOverflow(VerticalWrapMode::Truncate);
    std::string many;
    for (int i = 0; i < 1000; ++i) {
        many += "<a href=" + std::to_string(i) + ">n</a>";
    }
    s.text->SetText(many);
    EXPECT_EQ(s.text->HrefInfos().size(), 1000u);
    EXPECT_EQ(s.text->HrefInfos()[999].name, "999");
    EXPECT_EQ(s.text->HrefInfos()[999].startIndex, 4 * (999 * 21 + 12));
    s.world.Step();
    // Links on lines that are cut off have no boxes.
    EXPECT_FALSE(s.text->HrefInfos()[0].boxes.empty());
    EXPECT_TRUE(s.text->HrefInfos()[999].boxes.empty());

    // 100,000 characters of unclosed openings: no link, every tag opening kept.
    std::string openings;
    while (openings.size() < 100000) {
        openings += "<a href=x <quad name=";
    }
    s.text->SetText(openings);
    EXPECT_TRUE(s.text->HrefInfos().empty());
    EXPECT_TRUE(s.text->ImagesVertexIndex().empty());
    s.world.Step();

    std::string pictures;
    for (int i = 0; i < 1000; ++i) {
        pictures += "<quad name=100 size=10 width=1 frame=2,0.1/>";
    }
    s.text->SetText(pictures);
    EXPECT_EQ(s.text->ImagesPool().size(), 1000u);
    EXPECT_EQ(s.text->Stickers().at(100)->images.size(), 1000u);
    s.world.Step();
}

}  // namespace
