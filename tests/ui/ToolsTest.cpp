// The frame-rate overlay and on-screen log, the object tools, the null test, canvas-group fades, the
// client's drop-down and invisible hit area, and the script host's single instance.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/core/Statics.h"
#include "engine/render/Mesh.h"
#include "engine/testing/UiScene.h"
#include "engine/testing/World.h"
#include "engine/tween/Tween.h"
#include "engine/uikit/Button.h"
#include "engine/uikit/CanvasSnapshot.h"
#include "engine/uikit/GUI.h"
#include "engine/uikit/PointerInput.h"
#include "launch/host/TotalManager.h"
#include "launch/paths/AssetDataPath.h"
#include "sdk/SDKManager.h"
#include "ui/BrindleDropDown.h"
#include "ui/BrindleEmptyImage.h"
#include "ui/BrindleTools.h"
#include "ui/ExtensionMethod.h"
#include "ui/FPS.h"
#include "ui/GameUtilsUI.h"
#include "ui/UIComponentTypes.h"

using namespace engine;

namespace {

TEST(FPSTest, AddContentKeepsTheLast26Lines) {
    engine::testing::World world{engine::RegisterEngineTypes};
    auto fps = SceneObject::Create("overlay")->AddComponent<FPS>();
    for (int i = 0; i < 30; ++i) {
        fps->AddContent("line " + std::to_string(i));
    }
    ASSERT_EQ(fps->_content.size(), 26u);
    EXPECT_EQ(fps->_content.front(), "line 4");
    EXPECT_EQ(fps->_content.back(), "line 29");
    EXPECT_EQ(fps->_contentStr.substr(0, 14), "line 4\nline 5\n");
    EXPECT_EQ(fps->_contentStr.substr(fps->_contentStr.size() - 7), "line 29");
}

// The flag governs drawing only. Content is accepted and the rate is measured while it is off, so
// the first frame after it is turned on can show both at once.
TEST(FPSTest, ShowsTheFrameRateAndContentOnlyWithTheLaunchFlag) {
    engine::testing::World world{engine::RegisterEngineTypes};
    Screen::SetResolution(800, 600);
    auto fps = SceneObject::Create("overlay")->AddComponent<FPS>();
    fps->AddContent("hello");
    // Frames of 0.125 s: the first half-second interval closes after six frames, 0.625 s after the start.
    world.StepFrames(6, 0.125);
    EXPECT_FLOAT_EQ(fps->Fps(), 6 / 0.625f);
    EXPECT_TRUE(GUI::DrawnLabels().empty());
    AssetDataPath::IsFps = true;
    // This frame falls inside the next half-second interval, so the label still shows the last
    // closed one: 6 / 0.625 = 9.60.
    world.Step(0.125);
    auto labels = GUI::DrawnLabels();
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ(labels[0].text, "fps:9.60");
    EXPECT_EQ(labels[0].position, Rect(10, 10, 120, 45));
    EXPECT_EQ(labels[0].style.fontSize, 30);
    EXPECT_EQ(labels[0].style.normal.textColor, Color::Red());
    EXPECT_EQ(labels[1].text, "hello");
    // The content takes the rest of the screen from its corner at (10, 40): 800 − 10 wide and 600
    // − 40 high.
    EXPECT_EQ(labels[1].position, Rect(10, 40, 790, 560));
}

// The first accepted line creates the "FPS" object that draws the log, so no overlay has to be set
// up beforehand. Both Log and the SDK event append to one static list.
TEST(FPSTest, TheOnScreenLogShowsNewestFirstWithTimes) {
    engine::testing::World world{engine::RegisterEngineTypes};
    RegisterUIComponentTypes();
    Screen::SetResolution(800, 600);
    FPS::Log("ignored");  // not while the on-screen log is off
    EXPECT_FALSE(SceneObject::Find("FPS"));
    FPS::IsScreenLog = true;
    world.StepFrames(10, 0.125);  // 1.25 s
    FPS::Log("x");
    auto overlay = SceneObject::Find("FPS");
    ASSERT_TRUE(overlay);
    ASSERT_TRUE(overlay->GetComponent<FPS>());
    world.StepFrames(6, 0.125);  // 2 s
    // The platform's "ScreenLog," events reach the same log through the SDK bridge.
    SDKManager::GetInstance()->JavaEvent("ScreenLog,y");
    // Each entry holds the message, the time and the gap since the entry before it, with at most
    // one decimal. 1.25 s prints as 1.2, and the first line's gap is that whole time. The second
    // line comes 0.75 s later and gets 0.8. The list is kept oldest first; only the drawn text
    // reverses it.
    EXPECT_EQ(FPS::_sLogs, (std::vector<std::string>{"x,1.2差1.2", "y,2差0.8"}));
    // While the on-screen log is on, the overlay drops content lines, and the log is the single
    // label drawn.
    overlay->GetComponent<FPS>()->AddContent("not shown");
    EXPECT_TRUE(overlay->GetComponent<FPS>()->_content.empty());
    world.Step(0.125);
    auto labels = GUI::DrawnLabels();
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(labels[0].text, "y,2差0.8\nx,1.2差1.2\n");
    EXPECT_EQ(labels[0].position, Rect(10, 10, 800, 600));
    // At most 101 lines stay.
    for (int i = 0; i < 150; ++i) {
        // With the two earlier lines this makes 152, well past the limit, so the oldest must give
        // way and the newest must stay at the back.
        FPS::Log("z" + std::to_string(i));
    }
    EXPECT_EQ(FPS::_sLogs.size(), FPS::kMaxLogLines);
    EXPECT_EQ(FPS::_sLogs.back().substr(0, 5), "z149,");
}

// The source has its own position, rotation and scale and the parent is moved away from the
// origin, so zero, identity and one can only come from resetting the copy's local values after it
// is attached.
TEST(BrindleToolsTest, AddChildAttachesACopyAtTheOriginWithTheParentsLayer) {
    engine::testing::World world{engine::RegisterEngineTypes};
    RegisterUIComponentTypes();
    auto parent = SceneObject::Create("parent");
    parent->SetLayer(5);
    parent->GetTransform()->SetPosition({10, 0, 0});
    auto source = SceneObject::Create("source");
    source->GetTransform()->SetLocalPosition({1, 2, 3});
    source->GetTransform()->SetLocalEulerAngles({0, 45, 0});
    source->GetTransform()->SetLocalScale({2, 2, 2});
    auto inner = SceneObject::Create("inner");
    inner->GetTransform()->SetParent(source->GetTransform(), false);
    auto copy = Brindle::UI::BrindleTools::AddChild(parent.get(), source.get());
    ASSERT_TRUE(copy);
    EXPECT_NE(copy, source);
    EXPECT_EQ(copy->GetTransform()->Parent(), parent->GetTransform());
    EXPECT_EQ(copy->GetTransform()->LocalPosition(), Vector3(0, 0, 0));
    // Compared as rotations, because a quaternion and its negative describe the same one.
    EXPECT_TRUE(Quat::SameRotation(copy->GetTransform()->LocalRotation(), Quat::Identity));
    EXPECT_EQ(copy->GetTransform()->LocalScale(), Vector3(1, 1, 1));
    EXPECT_EQ(copy->Layer(), 5);
    // Children of the source are copied along with it.
    EXPECT_TRUE(copy->GetTransform()->Find("inner"));
    EXPECT_EQ(source->GetTransform()->LocalPosition(), Vector3(1, 2, 3));  // the source is untouched
    // Without a parent the copy is made but stays where it is; without a source there is none.
    auto loose = Brindle::UI::BrindleTools::AddChild(nullptr, source.get());
    ASSERT_TRUE(loose);
    EXPECT_EQ(loose->GetTransform()->Parent(), nullptr);
    EXPECT_EQ(Brindle::UI::BrindleTools::AddChild(parent.get(), nullptr), nullptr);
}

// Destroying a transform removes its whole object, whereas destroying another component removes
// just that component. The test holds shared pointers throughout, so the raw pointers it passes
// again after teardown still refer to valid memory.
TEST(BrindleToolsTest, DestroyTakesTheObjectOutOfTheHierarchyAtOnce) {
    engine::testing::World world{engine::RegisterEngineTypes};
    auto parent = SceneObject::Create("parent");
    auto child = SceneObject::Create("child");
    child->GetTransform()->SetParent(parent->GetTransform(), false);
    auto other = SceneObject::Create("other");
    other->GetTransform()->SetParent(parent->GetTransform(), false);
    // Through its transform: gone from the parent at once, torn down at the end of the frame.
    Brindle::UI::BrindleTools::Destroy(child->GetTransform());
    EXPECT_TRUE(GameUtils::IsNull(child));
    // The count drops before any frame runs, so code that walks the children right after a Destroy
    // no longer meets the removed one.
    EXPECT_EQ(parent->GetTransform()->ChildCount(), 1);
    EXPECT_EQ(parent->GetTransform()->Find("child"), nullptr);
    // Any other object is destroyed itself.
    auto group = other->AddComponent<CanvasGroup>();
    Brindle::UI::BrindleTools::Destroy(group.get());
    EXPECT_TRUE(GameUtils::IsNull(group));
    EXPECT_FALSE(GameUtils::IsNull(other));
    world.Step();
    // Destroying what is already destroyed, or nothing, does nothing.
    std::size_t lines = world.Log().Entries().size();
    Brindle::UI::BrindleTools::Destroy(child.get());
    Brindle::UI::BrindleTools::Destroy(group.get());
    Brindle::UI::BrindleTools::Destroy(nullptr);
    world.Step();
    EXPECT_EQ(world.Log().Entries().size(), lines);
    EXPECT_EQ(parent->GetTransform()->ChildCount(), 1);
}

// Null here means absent or destroyed. A shared pointer that still holds a destroyed object counts
// as null from the Destroy call onward, before the frame has ended.
TEST(GameUtilsTest, IsNullTreatsDestroyedObjectsAsNull) {
    engine::testing::World world{engine::RegisterEngineTypes};
    auto alive = SceneObject::Create("alive");
    auto gone = SceneObject::Create("gone");
    Destroy(gone);
    // The cast selects the raw pointer overload, since a bare nullptr could also become a shared
    // pointer.
    EXPECT_TRUE(GameUtils::IsNull(static_cast<const Object*>(nullptr)));
    EXPECT_TRUE(GameUtils::IsNull(std::shared_ptr<SceneObject>()));
    EXPECT_FALSE(GameUtils::IsNull(alive));
    EXPECT_TRUE(GameUtils::IsNull(gone));
    world.Step();
    EXPECT_TRUE(GameUtils::IsNull(gone));  // still held, still null
}

// Repeated calls must give the same group and leave just one on the object, or two groups would
// both act on the panel's alpha.
TEST(ExtensionMethodTest, FadesThroughACachedCanvasGroupAddedWhenMissing) {
    engine::testing::World world{engine::RegisterEngineTypes};
    auto o = SceneObject::Create("panel");
    Transform* t = o->GetTransform();
    auto group = ExtensionMethod::GetCanvasGroup(t);
    ASSERT_TRUE(group);
    EXPECT_EQ(o->GetComponent<CanvasGroup>(), group);
    EXPECT_EQ(ExtensionMethod::GetCanvasGroup(t), group);
    EXPECT_EQ(o->GetComponents<CanvasGroup>().size(), 1u);
    // The arguments are the target alpha and then the duration: 0.25 reached in 0.5 s, which the
    // two steps of 0.25 s below cover.
    auto fade = ExtensionMethod::DOAlpha(t, 0.25f, 0.5f);
    ASSERT_TRUE(fade);
    fade->SetEase(Ease::Linear);
    world.StepSeconds(0.5, 0.25);
    EXPECT_FLOAT_EQ(group->alpha, 0.25f);
    // A cached group that was destroyed since is replaced rather than faded.
    DestroyImmediate(group.get());
    auto fresh = ExtensionMethod::GetCanvasGroup(t);
    ASSERT_TRUE(fresh);
    EXPECT_NE(fresh, group);
    EXPECT_FALSE(IsNull(fresh));
    // Without a transform there is nothing to fade, and the caller gets a null tween that it must
    // test before chaining calls such as SetEase.
    EXPECT_EQ(ExtensionMethod::DOAlpha(static_cast<Transform*>(nullptr), 0, 1), nullptr);
}

// The event comes when the list object goes away, not when an item is picked. By then the dropdown
// already reports itself closed, so a handler may rely on IsExpanded being false.
TEST(BrindleDropDownTest, RaisesItsEventWhenTheOpenListIsDestroyed) {
    engine::testing::World world{engine::RegisterEngineTypes};
    engine::testing::UiScene ui(200, 300);
    auto dropdown = engine::testing::BuildDropdown<Brindle::UI::BrindleDropDown>(ui);
    std::vector<int> events;
    dropdown->onDestroyList.AddListener([&](int v) {
        EXPECT_FALSE(dropdown->IsExpanded());
        events.push_back(v);
    });
    world.Step();
    PointerInput::Click({100, 150});
    world.Step();
    ASSERT_TRUE(dropdown->IsExpanded());
    // Held from here so that the list can still be tested for destruction after it has closed.
    auto list = dropdown->DropdownList();
    world.Step(0.5);
    PointerInput::Click({100, 90});
    world.Step(0.05);
    EXPECT_TRUE(events.empty());  // the list fades first
    world.StepSeconds(0.25, 0.05);
    // The event fires once and carries 0, although the chosen value is 1: a handler that needs the
    // selection has to read Value().
    EXPECT_EQ(events, (std::vector<int>{0}));
    EXPECT_TRUE(IsNull(list));
    EXPECT_EQ(dropdown->Value(), 1);
}

// Setting a colour and resizing would give an ordinary image something to draw, yet the mesh stays
// empty and the pixel at the centre stays clear. Hits depend on the rectangle alone: at 80 wide
// around 50 it covers 10 to 90, so (15, 15) is inside, while the first 60-wide one began at 20.
TEST(BrindleEmptyImageTest, DrawsNothingButTakesThePointer) {
    engine::testing::World world{engine::RegisterEngineTypes};
    engine::testing::UiScene ui(100, 100);
    auto area = ui.Rect("area", {50, 50}, {60, 60});
    auto image = area->AddComponent<Brindle::UI::BrindleEmptyImage>();
    auto button = area->AddComponent<Button>();
    int clicks = 0;
    button->onClick.AddListener([&] { ++clicks; });
    image->SetColor(Color::Red());
    RectTransform::Of(area.get())->SetSizeDelta({80, 80});
    world.Step();
    EXPECT_EQ(image->GetMesh().VertexCount(), 0);
    auto shot = CanvasSnapshot::Render(*ui.canvas, 100, 100);
    EXPECT_EQ(shot->GetPixel(50, 50).a, 0.0f);
    PointerInput::Click({15, 15});  // inside the enlarged rectangle
    world.Step();
    EXPECT_EQ(clicks, 1);
}

// The first GetInstance makes the object and its component, and later calls return the same one.
// Its object sits in the surviving scene, which is what keeps it through scene changes.
TEST(TotalManagerTest, OneHostSurvivesSceneChangesAndASecondIsRefused) {
    engine::testing::World world{engine::RegisterEngineTypes};
    auto host = TotalManager::GetInstance();
    EXPECT_EQ(TotalManager::GetInstance(), host);
    EXPECT_EQ(host->GetSceneObject()->Name(), "TotalManager");
    EXPECT_EQ(host->GetSceneObject()->GetScene(), &world.GetPlayer().SurvivingScene());
    auto other = SceneObject::Create("another");
    // The refusal is an exception out of AddComponent, so the failure line is reached only if a
    // second host was accepted.
    try {
        other->AddComponent<TotalManager>();
        ADD_FAILURE() << "a second host was made";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "单件实例错误");
    }
    std::vector<int> ids;
    // PlaySound is static and forwards the id to this hook on the single host. An empty hook makes
    // the call do nothing, so sounds may be requested before one is set.
    host->_soundPlay = [&](int id) { ids.push_back(id); };
    TotalManager::PlaySound(3);
    EXPECT_EQ(ids, (std::vector<int>{3}));
    host->_soundPlay = nullptr;
    TotalManager::PlaySound(4);  // no "SoundPlay": nothing happens
    EXPECT_EQ(ids.size(), 1u);
}

}  // namespace
