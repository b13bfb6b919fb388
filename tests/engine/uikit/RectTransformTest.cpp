// Rect transforms: the rectangle and anchored position from anchors, pivot and size, rectangles that
// follow their parent's rectangle when it changes, the corner offsets, and screen points brought into a
// rectangle's local space through an overlay and through a camera.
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

std::shared_ptr<SceneObject> RectChild(const std::string& name, const SceneObject& parent) {
    auto child = SceneObject::Create(name);
    child->AddComponent<RectTransform>();
    child->GetTransform()->SetParent(parent.GetTransform(), false);
    return child;
}

// The rectangle in its parent's local space.
Rect RectInParent(const RectTransform& rt) {
    Rect r = rt.GetRect();
    Vector3 at = rt.GetTransform()->LocalPosition();
    return {r.x + at.x, r.y + at.y, r.width, r.height};
}

struct ResizeCase {
    const char* name;
    Vector2 anchorMin, anchorMax, pivot, sizeDelta, anchored;
    Rect inParent;  // expected once the parent has grown from 200 × 100 to 400 × 300 (pivot in the middle)
};

TEST(RectTransformTest, ChildrenFollowTheirParentsRectangleWhenItIsResized) {
    engine::testing::World world{engine::RegisterRenderTypes, engine::RegisterUITypes};
    const ResizeCase cases[] = {
        {"top-right corner", {1, 1}, {1, 1}, {1, 1}, {30, 20}, {-5, -5}, {165, 125, 30, 20}},
        {"bottom-left corner", {0, 0}, {0, 0}, {0, 0}, {30, 20}, {5, 5}, {-195, -145, 30, 20}},
        {"centre", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {40, 20}, {10, 5}, {-10, -5, 40, 20}},
        {"stretched along the top", {0, 1}, {1, 1}, {0.5f, 1}, {-20, 30}, {0, -4}, {-190, 116, 380, 30}},
        {"stretched down the left", {0, 0}, {0, 1}, {0, 0.5f}, {50, -10}, {8, 0}, {-192, -145, 50, 290}},
        {"stretched both ways", {0, 0}, {1, 1}, {0.5f, 0.5f}, {-20, -10}, {5, 0}, {-185, -145, 380, 290}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto parent = SceneObject::Create("parent");
        auto prt = parent->AddComponent<RectTransform>();
        prt->SetSizeDelta({200, 100});
        auto rt = RectTransform::Of(RectChild("child", *parent).get());
        rt->SetAnchorMin(c.anchorMin);
        rt->SetAnchorMax(c.anchorMax);
        rt->SetPivot(c.pivot);
        rt->SetSizeDelta(c.sizeDelta);
        rt->SetAnchoredPosition(c.anchored);
        prt->SetSizeDelta({400, 300});
        EXPECT_EQ(RectInParent(*rt), c.inParent);
        // What was authored stays as authored.
        EXPECT_EQ(rt->AnchorMin(), c.anchorMin);
        EXPECT_EQ(rt->AnchorMax(), c.anchorMax);
        EXPECT_EQ(rt->Pivot(), c.pivot);
        EXPECT_EQ(rt->SizeDelta(), c.sizeDelta);
        EXPECT_EQ(rt->AnchoredPosition(), c.anchored);
    }
}

TEST(RectTransformTest, AResizeReachesEveryLevelAndAMovedPivotCarriesTheChildren) {
    engine::testing::World world{engine::RegisterRenderTypes, engine::RegisterUITypes};
    auto root = SceneObject::Create("root");
    auto rootRect = root->AddComponent<RectTransform>();
    rootRect->SetSizeDelta({200, 100});
    auto panel = RectChild("panel", *root);
    auto panelRect = RectTransform::Of(panel.get());
    panelRect->SetAnchorMin({0, 0});
    panelRect->SetAnchorMax({1, 1});
    panelRect->SetSizeDelta({-20, -20});
    auto badge = RectTransform::Of(RectChild("badge", *panel).get());
    badge->SetAnchorMin({1, 1});
    badge->SetAnchorMax({1, 1});
    badge->SetSizeDelta({10, 10});
    badge->SetAnchoredPosition({-5, -5});
    // A child without a rectangle is no anchored element: it keeps its local position.
    auto plain = SceneObject::Create("plain");
    plain->GetTransform()->SetParent(panel->GetTransform(), false);
    plain->GetTransform()->SetLocalPosition({7, 8, 0});

    rootRect->SetSizeDelta({600, 400});
    Vector3 corners[4];
    badge->GetWorldCorners(corners);
    // The panel spans 580 × 380 around the root's centre; the badge sits 5 in from its top-right corner.
    EXPECT_EQ(corners[0], Vector3(280, 180, 0));
    EXPECT_EQ(corners[2], Vector3(290, 190, 0));
    EXPECT_EQ(plain->GetTransform()->LocalPosition(), Vector3(7, 8, 0));

    // The panel's pivot to its lower-left corner: the panel keeps its anchored position, now seen from
    // the root's lower-left corner, so its rectangle starts there; the badge follows the panel's corner.
    panelRect->SetPivot({0, 0});
    EXPECT_EQ(panelRect->AnchoredPosition(), Vector2(0, 0));
    EXPECT_EQ(RectInParent(*panelRect), Rect(-300, -200, 580, 380));
    badge->GetWorldCorners(corners);
    EXPECT_EQ(corners[2], Vector3(280, 180, 0));
    EXPECT_EQ(badge->AnchoredPosition(), Vector2(-5, -5));
}

TEST(RectTransformTest, OffsetsMoveOneCornerOnly) {
    engine::testing::World world{engine::RegisterRenderTypes, engine::RegisterUITypes};
    auto parent = SceneObject::Create("parent");
    auto prt = parent->AddComponent<RectTransform>();
    prt->SetSizeDelta({200, 100});
    auto rt = RectTransform::Of(RectChild("child", *parent).get());
    rt->SetAnchorMin({0, 0});
    rt->SetAnchorMax({1, 1});
    rt->SetPivot({0.25f, 0.75f});
    rt->SetSizeDelta({-20, -10});
    rt->SetAnchoredPosition({5, 0});
    // The corners seen from the corner anchors: left and bottom margins, right and top margins.
    EXPECT_EQ(rt->OffsetMin(), Vector2(10, 7.5f));
    EXPECT_EQ(rt->OffsetMax(), Vector2(-10, -2.5f));
    rt->SetOffsetMin({20, 10});
    EXPECT_EQ(RectInParent(*rt), Rect(-80, -40, 170, 87.5f));
    rt->SetOffsetMax({-30, -20});
    EXPECT_EQ(RectInParent(*rt), Rect(-80, -40, 150, 70));
    EXPECT_EQ(rt->OffsetMin(), Vector2(20, 10));
    EXPECT_EQ(rt->OffsetMax(), Vector2(-30, -20));
}

TEST(RectTransformTest, CopiesStandWhereTheOriginalsStand) {
    engine::testing::World world{engine::RegisterRenderTypes, engine::RegisterUITypes};
    auto root = SceneObject::Create("root");
    auto rootRect = root->AddComponent<RectTransform>();
    rootRect->SetSizeDelta({400, 300});
    auto corner = RectTransform::Of(RectChild("corner", *root).get());
    corner->SetAnchorMin({1, 0});
    corner->SetAnchorMax({1, 0});
    corner->SetSizeDelta({20, 20});
    corner->SetAnchoredPosition({-15, 15});
    // The copy is made with the defaults and given its fields afterwards: its root grows from the default
    // size to 400 × 300 after the corner's position is known, which must not move the corner.
    auto copy = Instantiate(*root);
    auto copied = RectTransform::Of(copy->GetTransform()->GetChild(0)->GetSceneObject());
    EXPECT_EQ(copied->AnchoredPosition(), Vector2(-15, 15));
    EXPECT_EQ(copied->GetTransform()->LocalPosition(), corner->GetTransform()->LocalPosition());
    RectTransform::Of(copy.get())->SetSizeDelta({200, 300});
    EXPECT_EQ(RectInParent(*copied), Rect(75, -145, 20, 20));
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
