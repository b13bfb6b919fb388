// The canvases drawn by the GL device over a 3D scene: a half-transparent panel with a picture, a filled
// bar, a clipped strip and a line of text over the lit showcase, against a committed reference.
#include <gtest/gtest.h>

#include "../gles/GlesPictures.h"
#include "engine/render/ShowcaseScene.h"
#include "engine/testing/UiScene.h"
#include "engine/uikit/RectClipMask.h"

namespace engine::gltest {
namespace {

using CanvasOverScene = GlesTest;

TEST_F(CanvasOverScene, TheUiDrawsOverTheLitScene) {
    ShowcaseScene::Build();
    testing::UiScene ui(kWidth, kHeight);
    ui.AddImage("panel", {128, 40}, {220, 60}, Color(0.05f, 0.08f, 0.15f, 0.7f));
    auto checker = testing::MakeSprite(4, 4, [](int x, int y) {
        return (x + y) % 2 == 0 ? Color(1.0f, 0.8f, 0.2f, 1.0f) : Color(0.9f, 0.3f, 0.1f, 1.0f);
    });
    auto logo = ui.AddImage("logo", {44, 40}, {40, 40}, Color::White());
    logo->SetSprite(checker);
    ui.AddImage("track", {150, 24}, {150, 10}, Color(0.3f, 0.3f, 0.3f, 1.0f));
    auto fill = ui.AddImage("fill", {150, 24}, {150, 10}, Color(0.2f, 0.8f, 0.3f, 1.0f));
    fill->SetType(Image::Type::Filled);
    fill->SetFillMethod(Image::FillMethod::Horizontal);
    fill->SetFillAmount(0.6f);
    auto label = ui.Rect("label", {150, 50}, {150, 22});
    auto text = label->AddComponent<Text>();
    text->SetFontSize(15);
    text->SetColor(Color::White());
    text->SetAlignment(TextAlign::MiddleLeft);
    text->SetText("Loading 60%");
    // A strip clipped by its parent's mask to the right half of the screen.
    auto clip = ui.Rect("clip", {192, 170}, {128, 20});
    clip->AddComponent<RectClipMask>();
    ui.AddImage("strip", {64, 10}, {240, 20}, Color(0.9f, 0.2f, 0.6f, 1.0f), clip.get());

    auto picture = Frame();
    ASSERT_TRUE(picture);
    EXPECT_TRUE(MatchesReference(*picture, "ui-over-scene", 8, 60));
    // The panel lets the scene through: its pixels are neither the scene's nor the panel's colour.
    Color sky = picture->GetPixel(128, 150);
    EXPECT_GT(sky.b, 0.6f);  // open sky above the panel
    Color strip = picture->GetPixel(200, 170);
    EXPECT_NEAR(strip.r, 0.9f, 0.02f);
    Color clipped = picture->GetPixel(100, 170);  // the strip's left end, outside the mask
    EXPECT_LT(clipped.r, 0.7f);
}

}  // namespace
}  // namespace engine::gltest
