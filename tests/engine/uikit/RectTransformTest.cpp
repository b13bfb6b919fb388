// Rect transforms: the rectangle and anchored position from anchors, pivot and size, and screen points
// brought into a rectangle's local space through an overlay and through a camera.
#include <gtest/gtest.h>

#include "engine/render/Camera.h"
#include "engine/render/RenderTypes.h"
#include "engine/testing/UiScene.h"
#include "engine/testing/World.h"
#include "engine/uikit/UITypes.h"

using namespace engine;

namespace {

struct RectCase {
    const char* name;
    Vector2 anchorMin, anchorMax, pivot, sizeDelta, anchored;
    Rect rect;        // expected, in the child's local space
    Vector2 localXY;  // expected local position (the parent is 200 × 100 with its pivot in the middle)
};

TEST(RectTransformTest, RectAndAnchoredPositionFollowAnchorsAndPivot) {
    engine::testing::World world{engine::RegisterRenderTypes, engine::RegisterUITypes};
    const RectCase cases[] = {
        {"point anchor in the middle",
         {0.5f, 0.5f},
         {0.5f, 0.5f},
         {0.5f, 0.5f},
         {40, 20},
         {10, 5},
         {-20, -10, 40, 20},
         {10, 5}},
        {"stretched with a margin",
         {0, 0},
         {1, 1},
         {0.5f, 0.5f},
         {-20, -10},
         {0, 0},
         {-90, -45, 180, 90},
         {0, 0}},
        {"top-right corner, pivot at its corner",
         {1, 1},
         {1, 1},
         {0, 0},
         {30, 30},
         {5, 5},
         {0, 0, 30, 30},
         {105, 55}},
        {"bottom edge stretched sideways",
         {0, 0},
         {1, 0},
         {0.5f, 0},
         {0, 12},
         {0, 3},
         {-100, 0, 200, 12},
         {0, -47}},
    };
    auto parent = SceneObject::Create("parent");
    auto prt = parent->AddComponent<RectTransform>();
    prt->SetSizeDelta({200, 100});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto child = SceneObject::Create("child");
        auto rt = child->AddComponent<RectTransform>();
        child->GetTransform()->SetParent(parent->GetTransform(), false);
        rt->SetAnchorMin(c.anchorMin);
        rt->SetAnchorMax(c.anchorMax);
        rt->SetPivot(c.pivot);
        rt->SetSizeDelta(c.sizeDelta);
        rt->SetAnchoredPosition(c.anchored);
        EXPECT_EQ(rt->GetRect(), c.rect);
        EXPECT_FLOAT_EQ(child->GetTransform()->LocalPosition().x, c.localXY.x);
        EXPECT_FLOAT_EQ(child->GetTransform()->LocalPosition().y, c.localXY.y);
        EXPECT_EQ(rt->AnchoredPosition(), c.anchored);
    }
}

TEST(RectTransformTest, StretchedChildFollowsItsParentsSize) {
    engine::testing::World world{engine::RegisterRenderTypes, engine::RegisterUITypes};
    auto parent = SceneObject::Create("parent");
    auto prt = parent->AddComponent<RectTransform>();
    prt->SetSizeDelta({200, 100});
    auto child = SceneObject::Create("child");
    auto rt = child->AddComponent<RectTransform>();
    child->GetTransform()->SetParent(parent->GetTransform(), false);
    rt->SetAnchorMin({0, 0});
    rt->SetAnchorMax({1, 1});
    rt->SetSizeDelta({-10, -10});
    prt->SetSizeDelta({300, 60});
    EXPECT_EQ(rt->GetRect().Size(), Vector2(290, 50));
    rt->SetSizeWithCurrentAnchors(RectTransform::Axis::Horizontal, 100);
    EXPECT_FLOAT_EQ(rt->GetRect().width, 100);
    EXPECT_FLOAT_EQ(rt->SizeDelta().x, -200);
}

TEST(RectTransformTest, ScreenPointIntoLocalSpaceOnAnOverlay) {
    engine::testing::World world{engine::RegisterRenderTypes, engine::RegisterUITypes};
    engine::testing::UiScene ui(400, 300);
    auto image = ui.AddImage("image", {100, 100}, {50, 40}, Color::White());
    RectTransform& rt = *image->GetRectTransform();
    Vector2 local;
    ASSERT_TRUE(RectTransformMath::ScreenPointToLocalPointInRectangle(rt, {110, 95}, nullptr, local));
    EXPECT_NEAR(local.x, 10, 1e-4);
    EXPECT_NEAR(local.y, -5, 1e-4);
    EXPECT_TRUE(RectTransformMath::RectangleContainsScreenPoint(rt, {124, 119}, nullptr));
    EXPECT_FALSE(RectTransformMath::RectangleContainsScreenPoint(rt, {126, 100}, nullptr));
    // The canvas follows a change of the screen size in its next update.
    Screen::SetResolution(800, 600);
    world.Step();
    EXPECT_EQ(RectTransform::Of(ui.root.get())->GetRect().Size(), Vector2(800, 600));
}

TEST(RectTransformTest, ScreenPointThroughACameraRoundTrips) {
    engine::testing::World world{engine::RegisterRenderTypes, engine::RegisterUITypes};
    engine::testing::UiScene ui(400, 300);
    auto camObject = SceneObject::Create("camera");
    auto camera = camObject->AddComponent<Camera>();
    camObject->GetTransform()->SetPosition({3, 2, -10});
    camObject->GetTransform()->SetEulerAngles({10, 20, 0});
    ui.canvas->renderMode = RenderMode::ScreenSpaceCamera;
    ui.canvas->worldCamera = camera;
    ui.canvas->planeDistance = 50;
    ui.canvas->UpdateRootPlacement();
    auto image = ui.AddImage("image", {300, 80}, {60, 60}, Color::White());
    RectTransform& rt = *image->GetRectTransform();
    Vector3 corners[4];
    rt.GetWorldCorners(corners);
    for (const Vector3& corner : corners) {
        Vector2 screen = RectTransformMath::WorldToScreenPoint(camera.get(), corner);
        Vector2 local;
        ASSERT_TRUE(RectTransformMath::ScreenPointToLocalPointInRectangle(rt, screen, camera.get(), local));
        Vector3 expected = rt.GetTransform()->InverseTransformPoint(corner);
        EXPECT_NEAR(local.x, expected.x, 1e-2);
        EXPECT_NEAR(local.y, expected.y, 1e-2);
    }
    // The camera canvas covers the camera's view: the image's centre shows at its screen place.
    Vector2 centreOnScreen =
        RectTransformMath::WorldToScreenPoint(camera.get(), rt.GetTransform()->Position());
    EXPECT_NEAR(centreOnScreen.x, 300, 0.05);
    EXPECT_NEAR(centreOnScreen.y, 80, 0.05);
}

}  // namespace
