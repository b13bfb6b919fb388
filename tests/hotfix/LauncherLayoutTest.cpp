// The launcher window on screens of other shapes than its 1334 × 750 layout: a 4:3 screen (1000 × 750)
// and a wide phone (2400 × 1080). Every element drawn stays inside the screen, the version texts keep
// their place in the top-right corner and the message line and bar theirs at the bottom, at the
// canvas's scale; and a screen resized while the window shows moves them along.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "LauncherKit.h"
#include "engine/Engine.h"
#include "engine/uikit/Graphic.h"
#include "launch/texts/L.h"

using namespace launchertest;

namespace {

struct ScreenCase {
    int width, height;
    float scale;  // the canvas's scale factor: the smaller of width / 1334 and height / 750
};

const ScreenCase kScreens[] = {{1334, 750, 1.0f}, {1000, 750, 1000.0f / 1334.0f}, {2400, 1080, 1.44f}};

// The rectangle of an object in screen pixels (the window's canvas is an overlay).
engine::Rect OnScreen(const std::string& path) {
    engine::Vector3 c[4];
    engine::RectTransform::Of(Find(path))->GetWorldCorners(c);
    return {c[0].x, c[0].y, c[2].x - c[0].x, c[2].y - c[0].y};
}

// The paths below the window's root of every graphic that shows.
std::vector<std::string> ShownGraphics() {
    std::vector<std::string> out;
    HotFixWindow::_hotFixView->VisitHierarchy(
        [&](engine::SceneObject& o) {
            if (o.GetComponent<engine::Graphic>() == nullptr || &o == HotFixWindow::_hotFixView.get()) {
                return;
            }
            std::string path = o.Name();
            for (engine::Transform* t = o.GetTransform()->Parent();
                 t != nullptr && t != HotFixWindow::_hotFixView->GetTransform(); t = t->Parent()) {
                path = t->GetSceneObject()->Name() + "/" + path;
            }
            out.push_back(path);
        },
        false);
    return out;
}

void ExpectInsideTheScreen(const ScreenCase& screen) {
    const auto shown = ShownGraphics();
    ASSERT_FALSE(shown.empty());
    for (const auto& path : shown) {
        const engine::Rect r = OnScreen(path);
        EXPECT_GE(r.xMin(), -0.01f) << path;
        EXPECT_GE(r.yMin(), -0.01f) << path;
        EXPECT_LE(r.xMax(), static_cast<float>(screen.width) + 0.01f) << path;
        EXPECT_LE(r.yMax(), static_cast<float>(screen.height) + 0.01f) << path;
    }
}

using Show = void (*)();
struct PanelCase {
    const char* name;
    Show show;
};

const PanelCase kPanels[] = {
    {"message and bar",
     [] {
         HotFixWindow::ShowBubbleTips(L::Language(13) + " 40%", false);
         HotFixWindow::OnResLoading(0.4f);
         HotFixWindow::SetVersionValue(1000004, 1000020);
     }},
    {"one-key prompt",
     [] {
         HotFixWindow::ShowTipsOneKey(
             L::Language(2), [](bool) {}, false);
     }},
    {"two-key prompt",
     [] {
         HotFixWindow::ShowTipsTwoKey(
             L::Language(12, {"1.5MB"}), [](bool) {}, false);
     }},
    {"agreement", [] { HotFixWindow::ShowUserAgreementPanel([](bool) {}); }},
    {"permission", [] { HotFixWindow::ShowTipsPermissionPanel([](bool) {}); }},
};

TEST(LauncherLayoutTest, EveryPanelStaysInsideScreensOfOtherShapes) {
    for (const auto& screen : kScreens) {
        for (const auto& panel : kPanels) {
            SCOPED_TRACE(std::to_string(screen.width) + " x " + std::to_string(screen.height) + ", " +
                         panel.name);
            engine::testing::World world{engine::RegisterEngineTypes};
            UseClientResources();
            engine::Screen::SetResolution(screen.width, screen.height);
            panel.show();
            world.Step();
            ExpectInsideTheScreen(screen);
        }
    }
}

TEST(LauncherLayoutTest, CornersAndEdgesKeepTheirDistanceFromTheScreensEdges) {
    for (const auto& screen : kScreens) {
        SCOPED_TRACE(std::to_string(screen.width) + " x " + std::to_string(screen.height));
        engine::testing::World world{engine::RegisterEngineTypes};
        UseClientResources();
        engine::Screen::SetResolution(screen.width, screen.height);
        kPanels[0].show();
        world.Step();
        const float w = static_cast<float>(screen.width);
        const float h = static_cast<float>(screen.height);
        // At 1334 × 750 the version texts end 17 pixels from the right and the top edge.
        const engine::Rect local = OnScreen("LocalVersions");
        EXPECT_NEAR(w - local.xMax(), 17.0f * screen.scale, 0.01f);
        EXPECT_NEAR(h - local.yMax(), 17.0f * screen.scale, 0.01f);
        EXPECT_NEAR(OnScreen("NewVersions").yMax(), local.yMin(), 0.01f) << "the second line right below";
        // The message line and the bar keep their height above the bottom and stay centred.
        const engine::Rect text = OnScreen("MessagePanel/Text");
        EXPECT_NEAR(text.yMin(), 51.0f * screen.scale, 0.01f);
        EXPECT_NEAR(text.Center().x, w / 2, 0.01f);
        const engine::Rect bar = OnScreen("MessagePanel/Slider");
        EXPECT_NEAR(bar.yMin(), 20.0f * screen.scale, 0.01f);
        EXPECT_NEAR(bar.width, 1100.0f * screen.scale, 0.01f);
        // The marker rides the bar: at 40 % it stands 40 % along it.
        EXPECT_NEAR(OnScreen("MessagePanel/Dog_Img").Center().x, bar.xMin() + 0.4f * bar.width, 0.01f);
    }
}

TEST(LauncherLayoutTest, AScreenResizedWhileTheWindowShowsMovesItsElementsAlong) {
    engine::testing::World world{engine::RegisterEngineTypes};
    UseClientResources();
    kPanels[0].show();
    world.Step();
    const engine::Rect before = OnScreen("LocalVersions");
    engine::Screen::SetResolution(1000, 750);
    world.Step();
    ExpectInsideTheScreen(kScreens[1]);
    const engine::Rect after = OnScreen("LocalVersions");
    EXPECT_NEAR(1000.0f - after.xMax(), (1334.0f - before.xMax()) * kScreens[1].scale, 0.01f);
    EXPECT_NEAR(750.0f - after.yMax(), (750.0f - before.yMax()) * kScreens[1].scale, 0.01f);
    // Back to the layout's own size: everything where it was.
    engine::Screen::SetResolution(1334, 750);
    world.Step();
    const engine::Rect back = OnScreen("LocalVersions");
    EXPECT_NEAR(back.xMin(), before.xMin(), 0.01f);
    EXPECT_NEAR(back.yMin(), before.yMin(), 0.01f);
}

}  // namespace
