// The canvas snapshot of a chat line (a name, a link in its colour, an inline picture over its placeholder,
// more text, in the default font) compared with the expected picture checked in beside this test, and
// the same line checked where it matters without the file: the link's letters in the link colour, the
// picture's squares where the placeholder was.
//
// Tolerance as for the toolkit's own snapshot: every channel of at least 99.5% of the pixels within 8/255
// of the expected picture, and no channel of any pixel more than 96/255 off. On failure the actual
// picture is written to <build>/test-output/ for inspection.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "engine/Engine.h"
#include "engine/core/Files.h"
#include "engine/testing/UiScene.h"
#include "engine/testing/World.h"
#include "engine/uikit/CanvasSnapshot.h"
#include "ui/LinkImageText.h"
#include "ui/UIComponentTypes.h"

using namespace engine;

namespace {

constexpr int kWidth = 240;
constexpr int kHeight = 40;
const Color kBackground(0.08f, 0.08f, 0.12f, 1.0f);
const Color kLink(1.0f, 0.8f, 0.0f, 1.0f);
const Color kSquareA(0.2f, 0.8f, 1.0f, 1.0f);
const Color kSquareB(0.9f, 0.2f, 0.5f, 1.0f);

std::shared_ptr<LinkImageText> BuildChatLine(const engine::testing::UiScene& ui) {
    RegisterUIComponentTypes();
    ui.AddImage("background", {120, 20}, {240, 40}, kBackground);
    auto sticker = engine::testing::MakeSprite(
        2, 2, [](int x, int y) { return (x + y) % 2 == 0 ? kSquareA : kSquareB; }, "100");
    LinkImageText::LinkTexthEvent = [](const std::string&) { return std::string("#FFCC00"); };
    LinkImageText::ImageTexthEvent = [sticker](const std::shared_ptr<Image>& image, const std::string& name) {
        if (name == "100") {
            image->SetSprite(sticker);
        }
    };
    auto text = ui.Rect("line", {120, 20}, {232, 32})->AddComponent<LinkImageText>();
    text->SetFontSize(16);
    text->SetAlignment(TextAlign::MiddleLeft);
    text->SetText("Ann: <a href=item_1>the sword</a> <quad name=100 size=20 width=1 frame=1,0/> nice");
    return text;
}

std::string ActualPath() {
    std::string dir = std::string(KESTREL_BINARY_DIR) + "/test-output";
    std::filesystem::create_directories(dir);
    return dir + "/chat_line_actual.png";
}

bool Near(const Color& a, const Color& b, float within) {
    return std::fabs(a.r - b.r) <= within && std::fabs(a.g - b.g) <= within && std::fabs(a.b - b.b) <= within;
}

TEST(LinkTextSnapshotTest, ChatLineMatchesTheExpectedPicture) {
    engine::testing::World world{engine::RegisterEngineTypes};
    engine::testing::UiScene ui(kWidth, kHeight);
    BuildChatLine(ui);
    world.Step();
    const std::string png = CanvasSnapshot::RenderPNG(*ui.canvas, kWidth, kHeight);
    auto actual = Texture2D::Decode(png);
    ASSERT_TRUE(actual);
    auto writeActual = [&] { std::ofstream(ActualPath(), std::ios::binary) << png; };

    const std::string expectedPath = std::string(KESTREL_SOURCE_DIR) + "/tests/ui/data/chat_line.png";
    auto bytes = files::ReadAll(expectedPath);
    if (!bytes) {
        writeActual();
        FAIL() << "no expected picture at " << expectedPath << "; the actual one is at " << ActualPath();
    }
    auto expected = Texture2D::Decode(*bytes);
    ASSERT_TRUE(expected);
    ASSERT_EQ(expected->Width(), kWidth);
    ASSERT_EQ(expected->Height(), kHeight);
    int within = 0;
    float worst = 0.0f;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const Color a = actual->GetPixel(x, y), e = expected->GetPixel(x, y);
            float d = 0.0f;
            for (int c = 0; c < 4; ++c) {
                d = std::max(d, std::fabs(a[c] - e[c]));
            }
            worst = std::max(worst, d);
            within += d <= 8.0f / 255.0f ? 1 : 0;
        }
    }
    const float share = static_cast<float>(within) / (kWidth * kHeight);
    const bool ok = share >= 0.995f && worst <= 96.0f / 255.0f;
    if (!ok) {
        writeActual();
    }
    EXPECT_TRUE(ok) << share * 100 << "% of the pixels within tolerance, worst channel off by " << worst * 255
                    << "/255; the actual picture is at " << ActualPath();
}

TEST(LinkTextSnapshotTest, TheLinkIsDrawnInItsColourAndThePictureOverItsPlaceholder) {
    engine::testing::World world{engine::RegisterEngineTypes};
    engine::testing::UiScene ui(kWidth, kHeight);
    auto text = BuildChatLine(ui);
    world.Step();
    auto shot = CanvasSnapshot::Render(*ui.canvas, kWidth, kHeight);

    // The picture: 20 × 20 around the anchored position of its element (the text's centre is at (120, 20)).
    const auto image = text->ImagesPool().at(0);
    const Vector2 centre = Vector2(120, 20) + image->GetRectTransform()->AnchoredPosition();
    int squares = 0;
    for (int dy = -8; dy <= 8; dy += 4) {
        for (int dx = -8; dx <= 8; dx += 4) {
            const Color c = shot->GetPixel(static_cast<int>(centre.x) + dx, static_cast<int>(centre.y) + dy);
            squares += Near(c, kSquareA, 0.05f) || Near(c, kSquareB, 0.05f) ? 1 : 0;
        }
    }
    EXPECT_EQ(squares, 25);

    // The link's letters: some pixels inside its box are the link colour, none of the name's.
    const Rect box = text->HrefInfos().at(0).boxes.at(0);
    auto count = [&](float x0, float x1) {
        int n = 0;
        for (int y = static_cast<int>(20 + box.yMin()); y < static_cast<int>(20 + box.yMax()); ++y) {
            for (int x = static_cast<int>(120 + x0); x < static_cast<int>(120 + x1); ++x) {
                n += Near(shot->GetPixel(x, y), kLink, 0.1f) ? 1 : 0;
            }
        }
        return n;
    };
    EXPECT_GT(count(box.xMin(), box.xMax()), 20);
    EXPECT_EQ(count(-116, box.xMin() - 8), 0);
}

}  // namespace
