// Scroll views driven by pointer drags (clamped and elastic, switched off), and drop-down lists opened,
// chosen from and closed with the pointer.
#include <gtest/gtest.h>

#include "engine/render/RenderTypes.h"
#include "engine/testing/UiScene.h"
#include "engine/testing/World.h"
#include "engine/uikit/Button.h"
#include "engine/uikit/Dropdown.h"
#include "engine/uikit/PointerInput.h"
#include "engine/uikit/ScrollRect.h"
#include "engine/uikit/Text.h"
#include "engine/uikit/Toggle.h"
#include "engine/uikit/UITypes.h"

using namespace engine;

namespace {

// A 100 × 100 view at (100, 100) scrolling a 300-high content vertically, with a button on the content.
struct ScrollScene {
    // The scene is 200 × 400, so a drag can end at y = 400, far above the view, which spans 50 to
    // 150.
    engine::testing::UiScene ui{200, 400};
    std::shared_ptr<ScrollRect> scroll;
    std::shared_ptr<RectTransform> content;
    std::shared_ptr<Button> button;
    int clicks = 0;

    ScrollScene() {
        auto view = ui.AddImage("view", {100, 100}, {100, 100}, Color::White());
        scroll = view->GetSceneObject()->AddComponent<ScrollRect>();
        auto c = SceneObject::Create("content");
        content = c->AddComponent<RectTransform>();
        c->GetTransform()->SetParent(view->GetTransform(), false);
        // Anchored to the view's whole top edge, the content takes the view's width (size delta 0)
        // and its own height of 300. With the pivot on its top edge, anchoredPosition.y is the
        // distance scrolled: 0 at the top end, 200 at the bottom end.
        content->SetAnchorMin({0, 1});
        content->SetAnchorMax({1, 1});
        content->SetPivot({0.5f, 1});
        content->SetSizeDelta({0, 300});
        content->SetAnchoredPosition({0, 0});
        // Counted from the content's lower left corner, at (50, -150) on screen, this centre lands
        // on (100, 100), the point where the tests press.
        auto item = ui.AddImage("item", {50, 250}, {80, 80}, Color::White(), c.get());
        button = item->GetSceneObject()->AddComponent<Button>();
        // The listener keeps a pointer to this scene, so a ScrollScene must stay where it was
        // constructed.
        button->onClick.AddListener([this] { ++clicks; });
        scroll->content = content;
        scroll->horizontal = false;
        // Without inertia the content rests where the drag leaves it, which lets the tests compare
        // exact positions.
        scroll->inertia = false;
        scroll->movementType = ScrollRect::MovementType::Clamped;
    }
};

TEST(ScrollRectTest, DraggingMovesTheContentInsideTheViewAndCancelsTheClick) {
    // Declared before the scene, so the scene's members are destroyed while the world still
    // exists.
    engine::testing::World world{engine::RegisterRenderTypes, engine::RegisterUITypes};
    ScrollScene s;
    world.Step();
    PointerInput::Press({100, 100});
    PointerInput::MoveTo({100, 130});  // past the drag threshold: the drag begins here
    PointerInput::MoveTo({100, 180});
    world.Step();
    EXPECT_TRUE(s.scroll->IsDragging());
    // Travel counts from where the drag began, not from the press: 180 - 130 = 50, not 80.
    EXPECT_FLOAT_EQ(s.content->AnchoredPosition().y, 50);
    // Clamped: the content's bottom stops at the view's bottom (300 - 100 = 200 of travel).
    PointerInput::MoveTo({100, 400});
    PointerInput::Release();
    world.Step();
    // The pointer's own travel is 400 - 130 = 270, which the clamp cuts to 200.
    EXPECT_FLOAT_EQ(s.content->AnchoredPosition().y, 200);
    EXPECT_FALSE(s.scroll->IsDragging());
    // The press landed on the button, but the gesture turned into a drag, so its release counts as
    // no click.
    EXPECT_EQ(s.clicks, 0);
    // The normalized y is 0 at the bottom end of the travel.
    EXPECT_NEAR(s.scroll->NormalizedPosition().y, 0.0f, 1e-5);
    // The wheel scrolls as well (up moves the content down).
    PointerInput::Scroll({100, 100}, {0, 30});
    world.Step();
    // One unit of wheel is one unit of travel here: 200 - 30 = 170.
    EXPECT_FLOAT_EQ(s.content->AnchoredPosition().y, 170);
}

TEST(ScrollRectTest, ADisabledScrollViewIgnoresDragsAlsoWhenForwarded) {
    engine::testing::World world{engine::RegisterRenderTypes, engine::RegisterUITypes};
    ScrollScene s;
    world.Step();
    s.scroll->SetEnabled(false);
    PointerInput::Press({100, 100});
    PointerInput::MoveTo({100, 180});
    PointerInput::Release();
    world.Step();
    EXPECT_FLOAT_EQ(s.content->AnchoredPosition().y, 0);
    // Calling the handlers directly bypasses the event system's dispatch, so the component itself
    // has to check that it is enabled.
    PointerEventRecord data(s.ui.eventSystem);
    data.position = {100, 100};
    s.scroll->OnBeginDrag(data);
    data.position = {100, 160};
    s.scroll->OnDrag(data);
    EXPECT_FLOAT_EQ(s.content->AnchoredPosition().y, 0);
    // Enabled again it scrolls.
    s.scroll->SetEnabled(true);
    data.position = {100, 100};
    s.scroll->OnBeginDrag(data);
    data.position = {100, 160};
    s.scroll->OnDrag(data);
    // A direct OnBeginDrag has no threshold to pass, so the whole 160 - 100 = 60 counts.
    EXPECT_FLOAT_EQ(s.content->AnchoredPosition().y, 60);
}

TEST(ScrollRectTest, ElasticContentStretchesPastTheEndAndSpringsBack) {
    engine::testing::World world{engine::RegisterRenderTypes, engine::RegisterUITypes};
    ScrollScene s;
    s.scroll->movementType = ScrollRect::MovementType::Elastic;
    world.Step();
    PointerInput::Press({100, 100});
    PointerInput::MoveTo({100, 80});
    PointerInput::MoveTo({100, 30});  // 50 below where the drag began: past the top end
    world.Step();
    float stretched = s.content->AnchoredPosition().y;
    // A rigid drag would give -50. The wide range only asks that the content yields and resists,
    // without fixing the formula.
    EXPECT_LT(stretched, -5.0f);
    EXPECT_GT(stretched, -50.0f);
    PointerInput::Release();
    // The spring works frame by frame after the release, so the test runs for 1.5 seconds and
    // accepts half a unit of remainder.
    world.StepSeconds(1.5);
    EXPECT_NEAR(s.content->AnchoredPosition().y, 0.0f, 0.5f);
}

// A drop-down at (100, 150) with a template of three 30-high items opening below it.
struct DropdownScene {
    engine::testing::UiScene ui{200, 300};
    // Members are initialised in declaration order: the drop-down is built into ui, and the
    // caption is read from the drop-down.
    std::shared_ptr<Dropdown> dropdown = engine::testing::BuildDropdown<Dropdown>(ui);
    std::shared_ptr<Text> caption = dropdown->captionText;
};

TEST(DropdownTest, OpensAListChoosesAnItemAndDestroysTheListAfterItsFade) {
    engine::testing::World world{engine::RegisterRenderTypes, engine::RegisterUITypes};
    DropdownScene d;
    std::vector<int> values;
    d.dropdown->onValueChanged.AddListener([&](int v) { values.push_back(v); });
    world.Step();
    EXPECT_EQ(d.caption->GetText(), "a");

    PointerInput::Click({100, 150});
    world.Step();
    ASSERT_TRUE(d.dropdown->IsExpanded());
    // This handle is kept past the list's destruction, so that IsNull can be asked about it later.
    auto list = d.dropdown->DropdownList();
    EXPECT_EQ(list->Name(), "Dropdown List");
    std::vector<std::string> texts;
    for (const auto& t : list->GetComponentsInChildren<Text>()) {
        texts.push_back(t->GetText());
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"a", "b", "c"}));

    // The second item lies 30 to 60 below the drop-down's bottom edge (135).
    world.Step(0.5);
    // The middle of the second item: 135 - 45 = 90.
    PointerInput::Click({100, 90});
    world.Step(0.05);
    EXPECT_EQ(values, (std::vector<int>{1}));
    // At 0.1 seconds after the click the list must still exist, and at 0.21 it must be gone.
    world.Step(0.05);
    EXPECT_EQ(d.caption->GetText(), "b");
    EXPECT_FALSE(IsNull(list));  // still fading
    world.Step(0.11);
    EXPECT_TRUE(IsNull(list));
    EXPECT_FALSE(d.dropdown->IsExpanded());
}

TEST(DropdownTest, APressOutsideTheOpenListClosesItWithoutChoosing) {
    engine::testing::World world{engine::RegisterRenderTypes, engine::RegisterUITypes};
    DropdownScene d;
    world.Step();
    PointerInput::Click({100, 150});
    world.Step();
    ASSERT_TRUE(d.dropdown->IsExpanded());
    world.Step(0.5);
    // The upper left corner of the 200 × 300 scene, clear of both the drop-down and its list.
    PointerInput::Click({10, 290});
    world.StepSeconds(0.3);
    EXPECT_FALSE(d.dropdown->IsExpanded());
    EXPECT_EQ(d.dropdown->Value(), 0);
    // Disabling an open drop-down destroys its list at once.
    PointerInput::Click({100, 150});
    world.Step();
    ASSERT_TRUE(d.dropdown->IsExpanded());
    auto list = d.dropdown->DropdownList();
    // No frame runs before the check, so the destruction has to happen inside SetEnabled, without
    // the fade.
    d.dropdown->SetEnabled(false);
    EXPECT_TRUE(IsNull(list));
}

}  // namespace
