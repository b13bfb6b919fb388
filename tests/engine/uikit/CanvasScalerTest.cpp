// Canvas scalers: the scale factor by screen match mode, and the canvas (with what is anchored to its
// corners) following the screen through the scaler.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/render/RenderTypes.h"
#include "engine/testing/UiScene.h"
#include "engine/testing/World.h"
#include "engine/uikit/CanvasScaler.h"
#include "engine/uikit/UITypes.h"

using namespace engine;

namespace {

// Checks the scale factor first as plain arithmetic, then through a live canvas. Each row of the
// table feeds a bare scaler one mode, match value and screen, and compares the factor it returns.
// The second test resizes the screen between two frames and measures the canvas and an anchored
// rectangle afterwards.
struct ScaleCase {
    const char* name;
    CanvasScaler::ScreenMatchMode mode;
    float match;
    Vector2 screen;
    float scale;
};

TEST(CanvasScalerTest, ScaleFactorByMatchMode) {
    using Mode = CanvasScaler::ScreenMatchMode;
    // Against the 1334 by 750 reference, a 2668 by 750 screen has ratios 2 and 1; halfway gives
    // their geometric mean, about 1.414, not 1.5. Expand takes the smaller ratio whatever the
    // match value: for 2400 by 1080, 1.44 rather than about 1.80. A zero width yields 1, not 0.
    const ScaleCase cases[] = {
        {"the height, a narrower screen", Mode::MatchWidthOrHeight, 1.0f, {1000, 750}, 1.0f},
        {"the height, a wide phone", Mode::MatchWidthOrHeight, 1.0f, {2400, 1080}, 1.44f},
        {"the width", Mode::MatchWidthOrHeight, 0.0f, {2668, 750}, 2.0f},
        {"halfway", Mode::MatchWidthOrHeight, 0.5f, {2668, 750}, std::sqrt(2.0f)},
        {"expand, a narrower screen", Mode::Expand, 1.0f, {1000, 750}, 1000.0f / 1334.0f},
        {"expand, a wide phone", Mode::Expand, 0.0f, {2400, 1080}, 1.44f},
        {"expand, a taller screen", Mode::Expand, 0.5f, {1334, 1500}, 1.0f},
        {"expand, no screen", Mode::Expand, 0.5f, {0, 750}, 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto scaler = std::make_shared<CanvasScaler>();
        scaler->referenceResolution = {1334, 750};
        scaler->screenMatchMode = c.mode;
        scaler->matchWidthOrHeight = c.match;
        EXPECT_NEAR(scaler->ScaleFor(c.screen.x, c.screen.y), c.scale, 1e-5f);
    }
}

TEST(CanvasScalerTest, AnExpandingCanvasKeepsItsCornersOnTheScreensCorners) {
    engine::testing::World world{engine::RegisterRenderTypes, engine::RegisterUITypes};
    engine::testing::UiScene ui(1334, 750);
    auto scaler = ui.root->AddComponent<CanvasScaler>();
    scaler->screenMatchMode = CanvasScaler::ScreenMatchMode::Expand;
    auto corner = ui.Rect("corner", {0, 0}, {20, 10});
    auto rt = RectTransform::Of(corner.get());
    rt->SetAnchorMin({1, 1});
    rt->SetAnchorMax({1, 1});
    // With anchors and pivot all at (1, 1), the anchored position is the offset of the rectangle's
    // top-right corner from the canvas's.
    rt->SetPivot({1, 1});
    rt->SetAnchoredPosition({-4, -4});
    world.Step();
    // The first frame ran at scale 1, so only a scaler that reacts to a later resize passes.
    Screen::SetResolution(1000, 750);
    world.Step();
    // The width decides: the canvas is 1334 wide and taller than 750.
    const float scale = 1000.0f / 1334.0f;
    const Vector2 canvas = RectTransform::Of(ui.root.get())->GetRect().Size();
    EXPECT_NEAR(canvas.x, 1334.0f, 1e-2f);
    EXPECT_NEAR(canvas.y, 750.0f / scale, 1e-2f);
    Vector3 c[4];
    rt->GetWorldCorners(c);
    // 4 canvas units in from the top-right corner, 20 wide, at the canvas's scale.
    EXPECT_NEAR(c[2].x, 1000.0f - 4.0f * scale, 1e-3f);
    EXPECT_NEAR(c[2].y, 750.0f - 4.0f * scale, 1e-3f);
    EXPECT_NEAR(c[2].x - c[0].x, 20.0f * scale, 1e-3f);
}

}  // namespace
