// The canvas snapshot of a small window (a picture, a bar filled to one half, a line of text in the
// default font) compared with the expected picture checked in beside this test.
//
// Tolerance: every channel of at least 99.5% of the pixels within 8/255 of the expected picture, and no
// channel of any pixel more than 96/255 off (glyph edges may shift by a shade between FreeType builds;
// a missing or misplaced element changes far more). On failure the actual picture is written to
// <build>/test-output/ for inspection.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/core/Files.h"
#include "engine/render/RenderTypes.h"
#include "engine/testing/UiScene.h"
#include "engine/testing/World.h"
#include "engine/uikit/CanvasSnapshot.h"
#include "engine/uikit/Text.h"
#include "engine/uikit/UITypes.h"

using namespace engine;

namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 90;
constexpr float kPixelTolerance = 8.0f / 255.0f;
constexpr float kShareWithin = 0.995f;
constexpr float kWorstTolerance = 96.0f / 255.0f;

void BuildWindow(const engine::testing::UiScene& ui) {
    ui.AddImage("background", {80, 45}, {160, 90}, Color(0.10f, 0.12f, 0.20f, 1.0f));
    // A 4 × 4 checker picture, drawn 32 × 32.
    auto checker = engine::testing::MakeSprite(4, 4, [](int x, int y) {
        return (x + y) % 2 == 0 ? Color(1.0f, 0.8f, 0.2f, 1.0f) : Color(0.9f, 0.3f, 0.1f, 1.0f);
    });
    auto logo = ui.AddImage("logo", {28, 60}, {32, 32}, Color::White());
    logo->SetSprite(checker);
    // The bar: a grey track and a green fill at one half.
    ui.AddImage("track", {80, 20}, {140, 12}, Color(0.3f, 0.3f, 0.3f, 1.0f));
    auto fill = ui.AddImage("fill", {80, 20}, {140, 12}, Color(0.2f, 0.8f, 0.3f, 1.0f));
    fill->SetType(Image::Type::Filled);
    fill->SetFillMethod(Image::FillMethod::Horizontal);
    fill->SetFillAmount(0.5f);
    // A line of text.
    auto label = ui.Rect("label", {100, 60}, {110, 24});
    auto text = label->AddComponent<Text>();
    text->SetFontSize(16);
    text->SetAlignment(TextAlign::MiddleLeft);
    text->SetText("Loading 50%");
}

std::string ActualPath() {
    std::string dir = std::string(KESTREL_BINARY_DIR) + "/test-output";
    std::filesystem::create_directories(dir);
    return dir + "/launcher_window_actual.png";
}

TEST(CanvasSnapshotTest, SmallWindowMatchesTheExpectedPicture) {
    engine::testing::World world{engine::RegisterRenderTypes, engine::RegisterUITypes};
    engine::testing::UiScene ui(kWidth, kHeight);
    BuildWindow(ui);
    world.Step();
    std::string png = CanvasSnapshot::RenderPNG(*ui.canvas, kWidth, kHeight);
    auto actual = Texture2D::Decode(png);
    ASSERT_TRUE(actual);

    std::string expectedPath =
        std::string(KESTREL_SOURCE_DIR) + "/tests/engine/uikit/data/launcher_window.png";
    auto bytes = files::ReadAll(expectedPath);
    auto writeActual = [&] { std::ofstream(ActualPath(), std::ios::binary) << png; };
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
            Color a = actual->GetPixel(x, y), e = expected->GetPixel(x, y);
            float d = 0.0f;
            for (int c = 0; c < 4; ++c) {
                d = std::max(d, std::fabs(a[c] - e[c]));
            }
            worst = std::max(worst, d);
            within += d <= kPixelTolerance ? 1 : 0;
        }
    }
    float share = static_cast<float>(within) / (kWidth * kHeight);
    bool ok = share >= kShareWithin && worst <= kWorstTolerance;
    if (!ok) {
        writeActual();
    }
    EXPECT_TRUE(ok) << share * 100 << "% of the pixels within tolerance, worst channel off by " << worst * 255
                    << "/255; the actual picture is at " << ActualPath();
}

TEST(CanvasSnapshotTest, PictureShowsEachElementWhereItWasPlaced) {
    // Independent of the expected file: the elements of the window are where they were put.
    engine::testing::World world{engine::RegisterRenderTypes, engine::RegisterUITypes};
    engine::testing::UiScene ui(kWidth, kHeight);
    BuildWindow(ui);
    auto shot = CanvasSnapshot::Render(*ui.canvas, kWidth, kHeight);
    auto near = [](const Color& c, const Color& e) {
        return std::fabs(c.r - e.r) < 0.02f && std::fabs(c.g - e.g) < 0.02f && std::fabs(c.b - e.b) < 0.02f;
    };
    EXPECT_TRUE(near(shot->GetPixel(2, 2), Color(0.10f, 0.12f, 0.20f)));
    EXPECT_TRUE(near(shot->GetPixel(30, 20), Color(0.2f, 0.8f, 0.3f)));   // the filled half
    EXPECT_TRUE(near(shot->GetPixel(130, 20), Color(0.3f, 0.3f, 0.3f)));  // the empty half
    EXPECT_TRUE(near(shot->GetPixel(13, 45), Color(1.0f, 0.8f, 0.2f)));   // the checker's first square
    EXPECT_TRUE(near(shot->GetPixel(21, 45), Color(0.9f, 0.3f, 0.1f)));
    // Some pixels of the text's row are lit by glyphs, none below the bar.
    int lit = 0;
    for (int x = 46; x < 155; ++x) {
        lit += shot->GetPixel(x, 60).r > 0.5f ? 1 : 0;
    }
    EXPECT_GT(lit, 10);
}

}  // namespace
