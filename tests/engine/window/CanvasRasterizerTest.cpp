// The window's canvas rasterizer against the reference snapshot drawing: solid, transparent, scaled and
// point-sampled pictures, a nine-sliced frame, a radial fill and a rotated image (the triangle loop),
// clipping, text, group alpha and the canvases' order; and the texel-for-texel copy of a picture drawn at
// its own size.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "engine/core/Transform.h"
#include "engine/render/RenderTypes.h"
#include "engine/testing/UiScene.h"
#include "engine/testing/World.h"
#include "engine/uikit/CanvasGroup.h"
#include "engine/uikit/CanvasSnapshot.h"
#include "engine/uikit/RectClipMask.h"
#include "engine/uikit/UITypes.h"
#include "engine/window/CanvasRasterizer.h"

using namespace engine;

namespace {

// Largest and mean difference of any channel between the frame and a snapshot over black.
struct Difference {
    int largest = 0;
    double mean = 0.0;
    int over = 0;  // pixels differing by more than 24 in some channel
};

// Only red, green and blue are compared; the frame's own alpha is ignored. The frame must not be
// empty, because the mean divides by its area, and the snapshot must be of the same size.
Difference Compare(const FrameBuffer& frame, const Texture2D& snapshot) {
    Difference d;
    long long sum = 0;
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            // The frame stores its top row first while the snapshot counts y from the bottom, so
            // the row is flipped: in a 200-row frame, y 30 is read from row 169.
            const uint8_t* p = frame.Row(frame.height - 1 - y) + x * 4;
            const Color s = snapshot.GetPixel(x, y);
            // The snapshot was rendered over a clear background, so weighting each channel by
            // alpha gives its look over black. A white pixel at alpha 0.5 is expected as 128.
            const int want[3] = {static_cast<int>(std::lround(s.r * s.a * 255)),
                                 static_cast<int>(std::lround(s.g * s.a * 255)),
                                 static_cast<int>(std::lround(s.b * s.a * 255))};
            int worst = 0;
            for (int c = 0; c < 3; ++c) {
                int diff = std::abs(p[c] - want[c]);
                worst = std::max(worst, diff);
                sum += diff;
            }
            d.largest = std::max(d.largest, worst);
            // A pixel counts once however many of its channels are off, and a difference of
            // exactly 24 still passes.
            d.over += worst > 24 ? 1 : 0;
        }
    }
    d.mean = static_cast<double>(sum) / (3.0 * frame.width * frame.height);
    return d;
}

// Both sides must be at least 2, since the ramps divide by the side minus one. Red grows with x
// and green with y, so a flipped, swapped or shifted picture changes colour.
std::shared_ptr<Texture2D> Gradient(int w, int h, float alpha) {
    auto tex = std::make_shared<Texture2D>(w, h, "gradient");
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            tex->SetPixel(x, y, Color(x / float(w - 1), y / float(h - 1), 0.5f, alpha));
        }
    }
    tex->Apply();
    return tex;
}

std::shared_ptr<Sprite> SpriteOf(const std::shared_ptr<Texture2D>& tex, Vector4 border = Vector4(0.0f)) {
    return Sprite::Create(tex, {0, 0, float(tex->Width()), float(tex->Height())}, {0.5f, 0.5f}, 100.0f,
                          border);
}

TEST(CanvasRasterizerTest, DrawsWhatTheSnapshotDrawsForEveryKindOfMesh) {
    engine::testing::World world{engine::RegisterRenderTypes, engine::RegisterUITypes};
    engine::testing::UiScene ui(320, 200);
    ui.AddImage("solid", {40, 40}, {60, 50}, Color(0.9f, 0.2f, 0.1f, 1.0f));
    ui.AddImage("glass", {70, 60}, {60, 50}, Color(0.1f, 0.4f, 1.0f, 0.5f));
    auto scaled = ui.AddImage("scaled", {160, 50}, {90, 70}, Color::White());
    scaled->SetSprite(SpriteOf(Gradient(16, 8, 1.0f)));
    auto tinted = ui.AddImage("tinted", {260, 50}, {70, 60}, Color(1.0f, 0.8f, 0.6f, 0.7f));
    tinted->SetSprite(SpriteOf(Gradient(24, 24, 0.6f)));
    auto point = ui.AddImage("point", {40, 140}, {48, 48}, Color::White());
    // Each of the 4 by 4 texels covers 12 by 12 pixels, and neighbours are black and white, so
    // blending or a misplaced edge gives a large difference.
    point->SetSprite(engine::testing::MakeSprite(
        4, 4, [](int x, int y) { return (x + y) % 2 ? Color::White() : Color::Black(); }));
    auto sliced = ui.AddImage("sliced", {120, 140}, {90, 60}, Color::White());
    // The borders leave a 14 by 14 texel middle that still carries the gradient, so unlike the
    // ring below it cannot be drawn as one colour.
    sliced->SetSprite(SpriteOf(Gradient(30, 30, 1.0f), Vector4(8, 8, 8, 8)));
    sliced->SetType(Image::Type::Sliced);
    // A frame whose middle is one colour, stretched far (drawn as a plain fill) and tinted.
    auto ring = std::make_shared<Texture2D>(12, 12, "ring");
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 12; ++x) {
            const bool edge = x < 2 || y < 2 || x > 9 || y > 9;
            ring->SetPixel(x, y, edge ? Color(1.0f, 0.9f, 0.2f, 1.0f) : Color(0.1f, 0.2f, 0.5f, 0.8f));
        }
    }
    ring->Apply();
    auto framed = ui.AddImage("framed", {250, 100}, {110, 40}, Color(0.9f, 1.0f, 0.9f, 1.0f));
    // The coloured edge is 2 texels wide but the border is 4, so texels 4 to 7 each way, the whole
    // middle slice, share one colour.
    framed->SetSprite(SpriteOf(ring, Vector4(4, 4, 4, 4)));
    framed->SetType(Image::Type::Sliced);
    auto radial = ui.AddImage("radial", {200, 140}, {60, 60}, Color(0.2f, 1.0f, 0.3f, 1.0f));
    radial->SetType(Image::Type::Filled);
    radial->SetFillMethod(Image::FillMethod::Radial360);
    // 0.62 of a turn is 223.2 degrees, so the fill ends on a slanted edge past the half turn.
    radial->SetFillAmount(0.62f);
    auto rotated = ui.AddImage("rotated", {270, 140}, {40, 40}, Color(1.0f, 1.0f, 0.0f, 1.0f));
    rotated->GetTransform()->SetLocalRotation(Quat::Euler(0, 0, 30));
    // A clipped group at half alpha with a text in it.
    auto clipper = ui.Rect("clip", {160, 100}, {120, 24});
    clipper->AddComponent<RectClipMask>();
    clipper->AddComponent<CanvasGroup>()->alpha = 0.5f;
    // At 200 by 30 inside a 120 by 24 parent, it overhangs by 40 pixels left and right and 3 above
    // and below, which the mask has to cut.
    auto wide = ui.AddImage("wide", {60, 12}, {200, 30}, Color(1, 1, 1, 1), clipper.get());
    auto label = ui.Rect("label", {60, 12}, {120, 24}, clipper.get())->AddComponent<Text>();
    label->SetText("Kestrel 42");
    label->SetFontSize(18);
    label->SetColor(Color(0.0f, 0.0f, 0.0f, 1.0f));
    (void)wide;
    world.Step();

    FrameBuffer frame;
    frame.Resize(320, 200);
    CanvasRasterizer().DrawScreen(frame);
    auto reference = CanvasSnapshot::Render(*ui.canvas, 320, 200, Color::Clear());
    Difference d = Compare(frame, *reference);
    // The two limits complement each other: a 12 by 12 patch wrong by 255 in all channels moves
    // the mean by only about 0.57, yet adds 144 pixels to the count.
    EXPECT_LT(d.mean, 0.6) << "largest " << d.largest;
    EXPECT_LT(d.over, 40) << "pixels far off; largest " << d.largest;
    // Something was drawn at all: the solid red image's centre.
    const uint8_t* red = frame.Row(200 - 1 - 30) + 20 * 4;
    // The sampled pixel (20, 30) lies in the red image but left of the half-transparent blue one,
    // which starts at x 40. Unmixed red is about 230 and green 51; under the blue, red would drop
    // to about 128.
    EXPECT_GT(red[0], 200);
    EXPECT_LT(red[1], 80);
}

TEST(CanvasRasterizerTest, APictureAtItsOwnSizeIsCopiedTexelForTexelAndLaterCanvasesDrawOnTop) {
    engine::testing::World world{engine::RegisterRenderTypes, engine::RegisterUITypes};
    engine::testing::UiScene ui(64, 32);
    auto tex = Gradient(64, 32, 1.0f);
    auto full = ui.AddImage("full", {32, 16}, {64, 32}, Color::White());
    full->SetSprite(SpriteOf(tex));
    // A second root canvas sorted above the first, covering its left half.
    auto top = SceneObject::Create("Top");
    top->AddComponent<RectTransform>();
    auto topCanvas = top->AddComponent<Canvas>();
    topCanvas->sortingOrder = 5;
    auto cover = SceneObject::Create("cover");
    auto rt = cover->AddComponent<RectTransform>();
    cover->GetTransform()->SetParent(top->GetTransform(), false);
    rt->SetAnchorMin({0, 0});
    rt->SetAnchorMax({0.5f, 1});
    // With no size delta the anchors alone set the size: 0 to 0.5 of 64 pixels, columns 0 to 31.
    // The texel comparison therefore starts at column 32.
    rt->SetSizeDelta({0, 0});
    rt->SetAnchoredPosition({0, 0});
    cover->AddComponent<Image>()->SetColor(Color(0, 0, 1, 1));
    world.Step();

    FrameBuffer frame;
    frame.Resize(64, 32);
    CanvasRasterizer().DrawScreen(frame);
    int mismatches = 0;
    for (int y = 0; y < 32; ++y) {
        for (int x = 32; x < 64; ++x) {
            const uint8_t* p = frame.Row(31 - y) + x * 4;
            // The texture's bytes start at the bottom row, four to a texel, so y is used directly
            // here and flipped only for the frame.
            const uint8_t* t = tex->RawData().data() + (y * 64 + x) * 4;
            mismatches += (p[0] != t[0] || p[1] != t[1] || p[2] != t[2]) ? 1 : 0;
        }
    }
    EXPECT_EQ(mismatches, 0) << "every texel lands on its pixel unchanged";
    // The gradient has red near 20 and blue near 128 in this column, so 0 and 255 can only come
    // from the cover.
    const uint8_t* left = frame.Row(10) + 5 * 4;
    EXPECT_EQ(left[0], 0);
    EXPECT_EQ(left[2], 255) << "the canvas sorted later covers the first";
}

}  // namespace
