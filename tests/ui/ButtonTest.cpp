// The client's buttons: click blocking and double clicks, the click sound, the press effect, the
// diverge effect with its delayed event, the inactive switch; the stand-alone press and diverge effect;
// the pulsing object. Driven by synthetic pointer input and the manual clock.
#include <gtest/gtest.h>

#include <vector>

#include "engine/Engine.h"
#include "engine/testing/UiScene.h"
#include "engine/testing/World.h"
#include "engine/uikit/CanvasGroup.h"
#include "engine/uikit/PointerInput.h"
#include "launch/host/TotalManager.h"
#include "ui/BrindleButton.h"
#include "ui/PulseScale.h"
#include "ui/UIButtonScale.h"
#include "ui/UIComponentTypes.h"

using namespace engine;
using Brindle::UI::BrindleButton;
using Brindle::UI::UIButtonScale;

namespace {

// Puts one button into a small UI and counts what its events and the sound hook report. The tests
// queue synthetic pointer input, step the manual clock so that the frame handles it, and then
// compare counters, scales and child objects. Time moves only through these steps, so the sums of
// the step lengths are the times being tested. The listeners capture the scene's address, so it
// has to stay where it was built. The tests of the other two components set up worlds of their
// own.
struct ButtonScene {
    engine::testing::World world{engine::RegisterEngineTypes};
    engine::testing::UiScene ui{200, 200};
    std::shared_ptr<Image> image;
    std::shared_ptr<BrindleButton> button;
    std::vector<int> sounds;
    int clicks = 0, doubles = 0, delays = 0;

    ButtonScene() {
        RegisterUIComponentTypes();
        // The hook records the ids in the order they are asked for, and no sound has to be played.
        TotalManager::GetInstance()->_soundPlay = [this](int id) { sounds.push_back(id); };
        image = ui.AddImage("button", {100, 100}, {60, 30}, Color::White());
        button = image->GetSceneObject()->AddComponent<BrindleButton>();
        button->OnClick().AddListener([this](const std::shared_ptr<BrindleButton>& b) {
            EXPECT_EQ(b, button);
            ++clicks;
        });
        button->OnDoubleClick().AddListener([this](const std::shared_ptr<BrindleButton>&) { ++doubles; });
        button->OnDelay().AddListener([this](const std::shared_ptr<BrindleButton>&) { ++delays; });
        // One frame passes before the first input, so the tests start from a scene that has
        // already run.
        world.Step();
    }
    Transform& T() { return *image->GetTransform(); }
    // Press and release fall into the same frame; dt is how far the clock moves in it.
    void Click(double dt = 0.05) {
        PointerInput::Click({100, 100});
        world.Step(dt);
    }
};

// The button takes a click, refuses another for a while and then takes one again. Here it is still
// blocked 0.2 s after the accepted click and free at 0.55 s. The double-click event is not subject
// to that block.
TEST(BrindleButtonTest, ASecondClickWithinTheDelayIsBlockedButTheDoubleClickArrives) {
    ButtonScene s;
    s.Click();
    EXPECT_EQ(s.clicks, 1);
    EXPECT_EQ(s.sounds, (std::vector<int>{50005}));
    EXPECT_FALSE(s.button->CanClick());
    s.Click(0.2);  // 0.2 s after the first: the pointer reports a click count of 2
    EXPECT_EQ(s.clicks, 1);
    // A blocked click is silent too.
    EXPECT_EQ(s.sounds.size(), 1u);
    EXPECT_EQ(s.doubles, 1);
    s.world.StepSeconds(0.35, 0.05);  // 0.55 s after the accepted click
    EXPECT_TRUE(s.button->CanClick());
    s.Click();
    EXPECT_EQ(s.clicks, 2);
    EXPECT_EQ(s.sounds.size(), 2u);
    // The third click comes late enough to count as a single one.
    EXPECT_EQ(s.doubles, 1);
}

// Ids of zero and below mean silence, yet the click itself is still reported.
TEST(BrindleButtonTest, OnlyAPositiveSoundIdAsksForASound) {
    for (int id : {50005, 7, 0, -1}) {
        ButtonScene s;
        s.button->soundId = id;
        s.Click();
        EXPECT_EQ(s.clicks, 1) << id;
        EXPECT_EQ(s.sounds, id > 0 ? std::vector<int>{id} : std::vector<int>{}) << id;
    }
    // Without a script host nothing is asked and nothing fails.
    ButtonScene s;
    // The hook belongs to this object, so the sound request now finds no receiver.
    DestroyImmediate(SceneObject::Find("TotalManager"));
    s.Click();
    EXPECT_EQ(s.clicks, 1);
    EXPECT_TRUE(s.sounds.empty());
}

// The release arrives before the shrink has run. The effect has to finish shrinking to 0.97 and
// only then grow back, or the button would stay small.
TEST(BrindleButtonTest, AQuickTapWithThePressEffectNeverLeavesTheTargetShrunk) {
    ButtonScene s;
    s.button->_showPressed = true;
    PointerInput::Click({100, 100});  // pressed and released in one frame
    s.world.Step(0.05);
    s.world.Step(0.1);
    // At 0.15 s the shrink is under way, so the scale lies between 1 and 0.97.
    float halfway = s.T().LocalScale().x;
    EXPECT_LT(halfway, 1.0f);
    EXPECT_GT(halfway, 0.97f);
    s.world.StepSeconds(0.1, 0.05);  // the shrink is done; the release follows at once
    s.world.Step(0.05);
    EXPECT_GT(s.T().LocalScale().x, 0.97f);
    s.world.StepSeconds(0.3, 0.05);
    // The comparison is exact, so the effect must end on its target value and not merely near it.
    EXPECT_EQ(s.T().LocalScale(), Vector3(1, 1, 1));
    // Another second shows that no leftover animation moves the scale again.
    s.world.StepSeconds(1.0, 0.05);
    EXPECT_EQ(s.T().LocalScale(), Vector3(1, 1, 1));

    // Held down it stays at the pressed scale, and comes back when released.
    PointerInput::Press({100, 100});
    s.world.StepSeconds(0.5, 0.05);
    EXPECT_EQ(s.T().LocalScale(), Vector3(0.97f, 0.97f, 0.97f));
    PointerInput::Release();
    s.world.StepSeconds(0.25, 0.05);
    EXPECT_EQ(s.T().LocalScale(), Vector3(1, 1, 1));
}

TEST(BrindleButtonTest, TheDivergeCopyIsGoneWhenTheDelayedEventArrives) {
    ButtonScene s;
    s.button->_showDiverge = true;
    s.image->GetTransform()->SetLocalScale({1.0f, 1.0f, 1.0f});
    Transform* parent = s.T().Parent();
    // The copy is added as the last child, so the old count is also its index.
    int children = parent->ChildCount();
    s.Click();
    ASSERT_EQ(parent->ChildCount(), children + 1);
    // Holding a shared pointer keeps the C++ object readable after its destruction in the scene,
    // which IsNull then reports.
    auto copy = parent->GetChild(children)->GetSceneObject()->Shared();
    EXPECT_EQ(copy->Name(), "button");
    EXPECT_TRUE(IsNull(copy->GetComponent<BrindleButton>()));  // the copy does not react
    EXPECT_EQ(s.clicks, 1);
    // The steps add up to 0.05 + 0.7 = 0.75 s here and to 0.85 s below, so the copy must vanish
    // and the event must arrive between those two times.
    s.world.StepSeconds(0.7, 0.05);  // 0.75 s after the click
    EXPECT_EQ(s.delays, 0);
    ASSERT_FALSE(IsNull(copy));
    EXPECT_LT(copy->GetComponent<CanvasGroup>()->alpha, 0.5f);
    EXPECT_GT(copy->GetTransform()->LocalScale().y, 1.2f);
    EXPECT_EQ(s.T().LocalScale(), Vector3(1, 1, 1));  // the button itself does not grow
    s.world.StepSeconds(0.1, 0.05);                   // 0.85 s
    EXPECT_EQ(s.delays, 1);
    EXPECT_TRUE(IsNull(copy));
    EXPECT_EQ(parent->ChildCount(), children);
}

TEST(BrindleButtonTest, AnInactiveButtonIgnoresPressDivergeClickAndDoubleClick) {
    ButtonScene s;
    s.button->isActive = false;
    s.button->_showPressed = true;
    s.button->_showDiverge = true;
    int children = s.T().Parent()->ChildCount();
    s.Click();
    s.Click();
    PointerEventRecord data(s.ui.eventSystem);
    data.clickCount = 2;
    // The handlers are also called directly with a click count of 2, so the button itself has to
    // refuse, however the event reaches it.
    s.button->OnPointerDown(data);
    s.button->OnPointerClick(data);
    s.world.StepSeconds(1.0, 0.05);
    // The counters only go up, so a sum of zero means that none of the events came.
    EXPECT_EQ(s.clicks + s.doubles + s.delays, 0);
    EXPECT_TRUE(s.sounds.empty());
    EXPECT_EQ(s.T().LocalScale(), Vector3(1, 1, 1));
    EXPECT_EQ(s.T().Parent()->ChildCount(), children);
}

// Two things could leave the button blocked: a delay routine stopped by disabling, and a listener
// that throws. Neither may do so.
TEST(BrindleButtonTest, ReEnablingUnblocksAndAFailingListenerDoesNotBlockForever) {
    ButtonScene s;
    s.Click();
    ASSERT_FALSE(s.button->CanClick());
    s.button->SetEnabled(false);  // stops the click-delay routine
    s.button->SetEnabled(true);
    EXPECT_TRUE(s.button->CanClick());

    // This listener is added after the counting one, which therefore still counts the click.
    s.button->OnClick().AddListener(
        [](const std::shared_ptr<BrindleButton>&) { throw std::runtime_error("bad"); });
    s.world.Step(1.0);
    s.Click();
    EXPECT_TRUE(s.world.Log().Contains("BrindleButton.OnClick: "));
    EXPECT_EQ(s.sounds.size(), 2u);  // the sound still plays
    // The delay still runs out after the exception, so the button becomes free again.
    s.world.StepSeconds(0.6, 0.05);
    EXPECT_TRUE(s.button->CanClick());
    // Scripts empty every event at once.
    s.button->RemoveAllListeners();
    s.world.Step(1.0);
    s.Click();
    // The click is accepted, but no listener is left to count it: the two counted are the first
    // one and the one with the exception.
    EXPECT_EQ(s.clicks, 2);
}

// The event depends on the diverge effect alone. With only the press effect on, the object shrinks
// and returns but raises nothing.
TEST(UIButtonScaleTest, RaisesItsEventWhenTheDivergeCopyHasGrownAndNeverWithoutIt) {
    for (bool diverge : {true, false}) {
        SCOPED_TRACE(diverge);
        engine::testing::World world{engine::RegisterEngineTypes};
        RegisterUIComponentTypes();
        engine::testing::UiScene ui(200, 200);
        auto image = ui.AddImage("effect", {100, 100}, {60, 30}, Color::White());
        auto effect = image->GetSceneObject()->AddComponent<UIButtonScale>();
        effect->showDiverge = diverge;
        effect->showPressed = true;
        int events = 0;
        effect->onDelayClick().AddListener([&] { ++events; });
        world.Step();
        int children = image->GetTransform()->Parent()->ChildCount();
        PointerInput::Click({100, 100});
        world.Step(0.05);
        EXPECT_EQ(image->GetTransform()->Parent()->ChildCount(), children + (diverge ? 1 : 0));
        // This reaches 0.75 s, just before the event is due; the next step reaches 0.85 s, when
        // event and removal are both over.
        world.StepSeconds(0.7, 0.05);
        EXPECT_EQ(events, 0);
        world.StepSeconds(0.1, 0.05);
        EXPECT_EQ(events, diverge ? 1 : 0);
        EXPECT_EQ(image->GetTransform()->Parent()->ChildCount(), children);
        EXPECT_EQ(image->GetTransform()->LocalScale(), Vector3(1, 1, 1));  // pressed and back
    }
}

// The object grows from its starting size to the large one by 0.7 s, is small at 1.4 s, large at
// 2.1 s and small again at 2.8 s.
TEST(PulseScaleTest, AlternatesBetweenItsTwoSizesEvery0_7Seconds) {
    engine::testing::World world{engine::RegisterEngineTypes};
    auto o = SceneObject::Create("pulse");
    // It is inactive while the scale is set, so the pulse starts from 0.2 and not from the default
    // size.
    o->SetActive(false);
    o->GetTransform()->SetLocalScale({0.2f, 0.2f, 0.2f});
    o->AddComponent<PulseScale>();
    o->SetActive(true);  // created: the first growth starts
    // The small size keeps z at 1: only width and height pulse.
    const Vector3 big(1, 1, 1), small(0.5f, 0.5f, 1);
    // 20 frames of 0.035 s make 0.7 s.
    for (int phase = 0; phase < 4; ++phase) {
        world.StepFrames(10, 0.035);
        Vector3 mid = o->GetTransform()->LocalScale();
        world.StepFrames(10, 0.035);
        Vector3 end = o->GetTransform()->LocalScale();
        EXPECT_EQ(end, phase % 2 == 0 ? big : small) << phase;
        // The first phase starts at 0.2, outside the range between the two sizes, so its middle is
        // not checked.
        if (phase > 0) {
            EXPECT_GT(mid.x, 0.5f);
            EXPECT_LT(mid.x, 1.0f);
        }
    }
}

}  // namespace
