// The event system: ray casts nearest first with their filters, and the pointer input module's presses,
// clicks and click counts, enter and exit, selection, submit and scrolling, fed by synthetic input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/render/RenderTypes.h"
#include "engine/testing/UiScene.h"
#include "engine/testing/World.h"
#include "engine/uikit/Button.h"
#include "engine/uikit/CanvasGroup.h"
#include "engine/uikit/EventDispatch.h"
#include "engine/uikit/EventTrigger.h"
#include "engine/uikit/PointerInput.h"
#include "engine/uikit/RectClipMask.h"
#include "engine/uikit/Toggle.h"
#include "engine/uikit/UITypes.h"

using namespace engine;

namespace {

// Drives the event system in two ways: ray casts asked for directly at a point, and synthetic
// pointer input that is queued and then handled by the next world step. Hits come back as object
// names in the order the event system returns them, so a comparison checks order as well as
// membership. Events are written to a recorder's log through triggers attached to the objects
// under test, and the tests compare that log, or search it where other events may be mixed in.
// Input must be queued before the step that is meant to handle it.
std::vector<std::string> HitNames(const EventSystem& es, const Vector2& point) {
    PointerEventRecord data(const_cast<EventSystem*>(&es));
    data.position = point;
    std::vector<HitResult> results;
    es.RaycastAll(data, results);
    std::vector<std::string> names;
    for (const auto& r : results) {
        names.push_back(r.sceneObject->Name());
    }
    return names;
}

// Records the events an object receives, as "<object>:<event>".
struct Recorder {
    // Shared by all objects attached to this recorder, so the order of events between different
    // objects can be checked too.
    std::vector<std::string> log;

    // Adds a trigger with one entry for each kind in the table. The listeners hold a pointer to
    // this recorder, so it must stay alive and in place for as long as the triggers can fire. The
    // object's name is read once here; a later rename would not show in the log.
    std::shared_ptr<EventTrigger> Attach(SceneObject& o) {
        auto trigger = o.AddComponent<EventTrigger>();
        std::string name = o.Name();
        const std::pair<EventTriggerType, const char*> kinds[] = {
            {EventTriggerType::PointerEnter, "enter"},
            {EventTriggerType::PointerExit, "exit"},
            {EventTriggerType::PointerDown, "down"},
            {EventTriggerType::PointerUp, "up"},
            {EventTriggerType::PointerClick, "click"},
            {EventTriggerType::BeginDrag, "begin-drag"},
            {EventTriggerType::Drag, "drag"},
            {EventTriggerType::EndDrag, "end-drag"},
            {EventTriggerType::Drop, "drop"},
            {EventTriggerType::Scroll, "scroll"},
            {EventTriggerType::Select, "select"},
            {EventTriggerType::Deselect, "deselect"},
            {EventTriggerType::UpdateSelected, "update-selected"},
            {EventTriggerType::Submit, "submit"},
            {EventTriggerType::Move, "move"},
        };
        for (const auto& [type, label] : kinds) {
            EventTrigger::Entry entry;
            entry.eventID = type;
            std::string line = name + ":" + label;
            entry.callback.AddListener([this, line](EventRecord& d) {
                // One listener body serves every kind, and only pointer events carry a click
                // count, hence the cast. The count is appended to clicks alone: a second quick
                // click on T is logged as "T:click2", while a press stays "T:down".
                if (auto* p = dynamic_cast<PointerEventRecord*>(&d); p && line.ends_with(":click")) {
                    log.push_back(line + std::to_string(p->clickCount));
                } else {
                    log.push_back(line);
                }
            });
            trigger->triggers.push_back(std::move(entry));
        }
        return trigger;
    }
};

// A covers 50 to 150 on both axes, B 70 to 130, and C, placed relative to A's corner, 80 to 120.
// All of them and D hold (100, 100), but only A holds (60, 60). Within the root canvas the order
// is the reverse of drawing: B comes after A and its child C, so it is hit before them.
TEST(EventSystemTest, RaycastFindsEveryGraphicUnderThePointNearestFirst) {
    engine::testing::World world{engine::RegisterRenderTypes, engine::RegisterUITypes};
    engine::testing::UiScene ui(200, 200);
    auto a = ui.AddImage("A", {100, 100}, {100, 100}, Color::White());
    ui.AddImage("C", {50, 50}, {40, 40}, Color::White(), a->GetSceneObject());  // child of A, drawn after it
    ui.AddImage("B", {100, 100}, {60, 60}, Color::White());
    // A nested canvas with its own sorting above the root canvas's order comes first.
    auto overlay = ui.Rect("Overlay", {100, 100}, {200, 200});
    auto nested = overlay->AddComponent<Canvas>();
    nested->overrideSorting = true;
    nested->sortingOrder = 5;
    overlay->AddComponent<GraphicHitTester>();
    ui.AddImage("D", {100, 100}, {10, 10}, Color::White(), overlay.get());
    ui.AddImage("off", {190, 190}, {10, 10}, Color::White());
    world.Step();
    EXPECT_EQ(HitNames(*ui.eventSystem, {100, 100}), (std::vector<std::string>{"D", "B", "C", "A"}));
    EXPECT_EQ(HitNames(*ui.eventSystem, {60, 60}), (std::vector<std::string>{"A"}));
    // The overlay's rectangle covers this point, but it has no graphic of its own and so gives no
    // hit.
    EXPECT_TRUE(HitNames(*ui.eventSystem, {5, 195}).empty());
}

TEST(EventSystemTest, RaycastFiltersSkipWhatMayNotBeHit) {
    engine::testing::World world{engine::RegisterRenderTypes, engine::RegisterUITypes};
    engine::testing::UiScene ui(200, 200);
    auto panel = ui.Rect("panel", {100, 100}, {100, 100});
    auto group = panel->AddComponent<CanvasGroup>();
    auto inside = ui.AddImage("inside", {50, 50}, {100, 100}, Color::White(), panel.get());
    auto plain = ui.AddImage("plain", {100, 100}, {20, 20}, Color::White());
    world.Step();
    EXPECT_EQ(HitNames(*ui.eventSystem, {100, 100}), (std::vector<std::string>{"plain", "inside"}));

    // Each object is taken out by a different filter: the plain image by its own flag, the inside
    // image by the group on its parent. No step follows, here or further down, so ray casts must
    // see such changes at once and not on the next frame.
    plain->SetRaycastTarget(false);
    group->blocksRaycasts = false;
    EXPECT_TRUE(HitNames(*ui.eventSystem, {100, 100}).empty());
    // A group that ignores its parents' groups takes hits again.
    auto own = inside->GetSceneObject()->AddComponent<CanvasGroup>();
    own->ignoreParentGroups = true;
    EXPECT_EQ(HitNames(*ui.eventSystem, {100, 100}), (std::vector<std::string>{"inside"}));
    // A clipping mask limits hits to its rectangle; a disabled one does not.
    group->blocksRaycasts = true;
    auto maskObject = ui.Rect("mask", {100, 60}, {200, 40});
    // Passing true keeps the image where it is on screen, 50 to 150 on both axes, while its parent
    // changes. The mask spans 40 to 80 vertically, so (100, 65) lies in both rectangles and (100,
    // 100) only in the image.
    inside->GetTransform()->SetParent(maskObject->GetTransform(), true);
    auto mask = maskObject->AddComponent<RectClipMask>();
    EXPECT_EQ(HitNames(*ui.eventSystem, {100, 65}), (std::vector<std::string>{"inside"}));
    EXPECT_TRUE(HitNames(*ui.eventSystem, {100, 100}).empty());
    mask->SetEnabled(false);
    EXPECT_EQ(HitNames(*ui.eventSystem, {100, 100}), (std::vector<std::string>{"inside"}));
}

TEST(EventSystemTest, APressAndReleaseOverTheSameObjectClicks) {
    engine::testing::World world{engine::RegisterRenderTypes, engine::RegisterUITypes};
    engine::testing::UiScene ui(200, 200);
    Recorder rec;
    auto target = ui.AddImage("T", {100, 100}, {50, 50}, Color::White());
    auto other = ui.AddImage("O", {20, 20}, {20, 20}, Color::White());
    rec.Attach(*target->GetSceneObject());
    rec.Attach(*other->GetSceneObject());
    world.Step();

    // Press and release are both handled within the one step that follows. The pointer was not
    // over T before, so the enter comes ahead of the press.
    PointerInput::Click({100, 100});
    world.Step();
    EXPECT_EQ(rec.log, (std::vector<std::string>{"T:enter", "T:down", "T:up", "T:click1"}));

    // Moved away while pressed and released elsewhere: a drag that drops on the other object, no click.
    rec.log.clear();
    // The pointer still rests on T from the click before, so no second enter is logged. The
    // release is far from the press, about 113 units away, which makes it a drag. The up and the
    // end of the drag go to T, where the press began; only the drop goes to O.
    PointerInput::Press({100, 100});
    PointerInput::Release({20, 20});
    world.Step();
    EXPECT_EQ(rec.log, (std::vector<std::string>{"T:down", "T:exit", "O:enter", "T:begin-drag", "T:drag",
                                                 "T:up", "O:drop", "T:end-drag"}));

    // A move shorter than the drag threshold is no drag, and the click still counts.
    world.Step(1.0);
    rec.log.clear();
    PointerInput::Press({100, 100});
    // The move is (5, 3), about 5.8 units, and ends inside T, which reaches to 125. The release
    // without a position happens where the pointer is. The log opens with O's exit because the
    // drag left the pointer there.
    PointerInput::MoveTo({105, 103});
    PointerInput::Release();
    world.Step();
    EXPECT_EQ(rec.log, (std::vector<std::string>{"O:exit", "T:enter", "T:down", "T:up", "T:click1"}));
}

TEST(EventSystemTest, AnObjectDestroyedUnderThePointerIsLeftBehind) {
    engine::testing::World world{engine::RegisterRenderTypes, engine::RegisterUITypes};
    engine::testing::UiScene ui(200, 200);
    Recorder rec;
    auto window = ui.Rect("Window", {100, 100}, {100, 100});
    rec.Attach(*ui.AddImage("T", {50, 50}, {50, 50}, Color::White(), window.get())->GetSceneObject());
    rec.Attach(*ui.AddImage("O", {20, 20}, {20, 20}, Color::White())->GetSceneObject());
    world.Step();
    PointerInput::Click({100, 100});
    world.Step();
    // An assertion that stops the test: the rest means nothing unless the pointer is really
    // resting on T when the window goes.
    ASSERT_EQ(rec.log, (std::vector<std::string>{"T:enter", "T:down", "T:up", "T:click1"}));

    // The window closes under the pointer (torn down at the end of the frame), and nothing but the pointer's
    // own record still refers to it; the next press is elsewhere.
    rec.log.clear();
    Destroy(window.get());
    window.reset();
    world.Step();
    PointerInput::Click({20, 20});
    world.Step();
    // The list starts with O's enter and holds no exit for T: an object that is gone gets no
    // farewell event, and the pointer's stale record must not disturb the next press.
    EXPECT_EQ(rec.log, (std::vector<std::string>{"O:enter", "O:down", "O:up", "O:click1"}));
}

TEST(EventSystemTest, ClickCountRisesForQuickPressesOnTheSameObject) {
    engine::testing::World world{engine::RegisterRenderTypes, engine::RegisterUITypes};
    engine::testing::UiScene ui(200, 200);
    Recorder rec;
    auto a = ui.AddImage("A", {50, 100}, {40, 40}, Color::White());
    auto b = ui.AddImage("B", {150, 100}, {40, 40}, Color::White());
    rec.Attach(*a->GetSceneObject());
    rec.Attach(*b->GetSceneObject());
    world.Step();
    // Returns the click lines in order, dropping the enter, down and up lines between them, and
    // empties the log for the next use.
    auto clicks = [&] {
        std::vector<std::string> out;
        for (const auto& line : rec.log) {
            if (line.find(":click") != std::string::npos) {
                out.push_back(line);
            }
        }
        rec.log.clear();
        return out;
    };
    PointerInput::Click({50, 100});
    world.Step(0.1);
    PointerInput::Click({50, 100});
    world.Step(0.1);
    PointerInput::Click({50, 100});
    world.Step(0.1);
    world.Step(0.5);  // a pause: the next press starts counting again
    PointerInput::Click({50, 100});
    world.Step(0.1);
    // Only 0.1 s after the last click on A, so it is the change of object and not the time that
    // sets the count back to 1.
    PointerInput::Click({150, 100});  // another object starts counting again
    world.Step(0.1);
    EXPECT_EQ(clicks(),
              (std::vector<std::string>{"A:click1", "A:click2", "A:click3", "A:click1", "B:click1"}));
}

TEST(EventSystemTest, PressSelectsAndSubmitReachesTheSelectedObject) {
    engine::testing::World world{engine::RegisterRenderTypes, engine::RegisterUITypes};
    engine::testing::UiScene ui(200, 200);
    auto image = ui.AddImage("button", {100, 100}, {50, 50}, Color::White());
    auto button = image->GetSceneObject()->AddComponent<Button>();
    // Counts what the button itself reports, apart from the recorder's trigger on the same object,
    // which gets the same events.
    int clicks = 0;
    button->onClick.AddListener([&] { ++clicks; });
    Recorder rec;
    rec.Attach(*image->GetSceneObject());
    world.Step();
    PointerInput::Click({100, 100});
    world.Step();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(ui.eventSystem->CurrentSelectedSceneObject().get(), image->GetSceneObject());
    world.Step();  // the selected object hears from the event system every frame
    // Neither call gives a position: submit and navigation go to whatever is selected. The submit
    // runs the button's click handler, which takes the count from 1 to 2, and the navigation
    // arrives as a move event.
    PointerInput::Submit();
    PointerInput::Navigate(MoveDirection::Up);
    world.Step();
    EXPECT_EQ(clicks, 2);
    EXPECT_NE(std::find(rec.log.begin(), rec.log.end(), "button:update-selected"), rec.log.end());
    EXPECT_NE(std::find(rec.log.begin(), rec.log.end(), "button:move"), rec.log.end());
    // A press on nothing deselects.
    rec.log.clear();
    PointerInput::Click({5, 5});
    world.Step();
    EXPECT_EQ(ui.eventSystem->CurrentSelectedSceneObject(), nullptr);
    EXPECT_NE(std::find(rec.log.begin(), rec.log.end(), "button:deselect"), rec.log.end());
    // A button that is not interactable (here through a group) does not click.
    image->GetSceneObject()->AddComponent<CanvasGroup>()->interactable = false;
    PointerInput::Click({100, 100});
    world.Step();
    EXPECT_EQ(clicks, 2);
}

TEST(EventSystemTest, ToggleFlipsOnClickAndShowsItsCheckMark) {
    engine::testing::World world{engine::RegisterRenderTypes, engine::RegisterUITypes};
    engine::testing::UiScene ui(200, 200);
    auto box = ui.AddImage("box", {100, 100}, {30, 30}, Color::White());
    auto mark = ui.AddImage("mark", {15, 15}, {20, 20}, Color::White(), box->GetSceneObject());
    // The mark lies over the middle of the box, right where the clicks land; without this it would
    // be the nearest hit instead of the box.
    mark->SetRaycastTarget(false);
    auto toggle = box->GetSceneObject()->AddComponent<Toggle>();
    toggle->graphic = mark;
    // Sets the starting state without raising the change event. The alpha check below runs before
    // any frame, so the mark has to be hidden at once.
    toggle->SetIsOnWithoutNotify(false);
    std::vector<bool> values;
    toggle->onValueChanged.AddListener([&](bool on) { values.push_back(on); });
    EXPECT_EQ(mark->RenderAlpha(), 0.0f);
    PointerInput::Click({100, 100});
    world.Step();
    PointerInput::Click({100, 100});
    // Two clicks take the toggle on and off again, and each reports its new value once. The longer
    // step leaves time for the mark to disappear before its alpha is read.
    world.Step(0.5);
    EXPECT_EQ(values, (std::vector<bool>{true, false}));
    EXPECT_EQ(mark->RenderAlpha(), 0.0f);
    // Setting the value from code shows the mark without a further step.
    toggle->SetIsOn(true);
    EXPECT_EQ(mark->RenderAlpha(), 1.0f);
}

TEST(EventSystemTest, ScrollGoesToTheFirstScrollHandlerUpTheHierarchy) {
    engine::testing::World world{engine::RegisterRenderTypes, engine::RegisterUITypes};
    engine::testing::UiScene ui(200, 200);
    auto panel = ui.Rect("panel", {100, 100}, {100, 100});
    Recorder rec;
    // The panel has a handler but no graphic, and the child a graphic but no handler. The ray cast
    // can only find the child, so the scroll reaches the panel by climbing from the hit object to
    // its parent.
    rec.Attach(*panel);
    ui.AddImage("child", {50, 50}, {50, 50}, Color::White(), panel.get());
    world.Step();
    PointerInput::Scroll({100, 100}, {0, 1});
    world.Step();
    EXPECT_NE(std::find(rec.log.begin(), rec.log.end(), "panel:scroll"), rec.log.end());
}

TEST(EventSystemTest, ExecuteSkipsDisabledHandlersAndLogsFailures) {
    engine::testing::World world{engine::RegisterRenderTypes, engine::RegisterUITypes};
    engine::testing::UiScene ui(200, 200);
    auto o = ui.Rect("o", {100, 100}, {10, 10});
    auto button = o->AddComponent<Button>();
    auto trigger = o->AddComponent<EventTrigger>();
    EventTrigger::Entry entry;
    entry.eventID = EventTriggerType::PointerClick;
    entry.callback.AddListener([](EventRecord&) { throw std::runtime_error("listener failed"); });
    trigger->triggers.push_back(std::move(entry));
    int clicks = 0;
    button->onClick.AddListener([&] { ++clicks; });
    PointerEventRecord data(ui.eventSystem);
    // Calls the dispatcher directly, with no queued input and no step. It returns true when a
    // handler took the event, even though one listener throws; the exception ends up in the log
    // and does not reach the caller.
    EXPECT_TRUE(EventDispatch::Execute(o.get(), data, EventDispatch::pointerClickHandler));
    EXPECT_EQ(clicks, 1);  // the failing trigger did not stop the button
    EXPECT_TRUE(world.Log().Contains(LogType::Exception, "listener failed"));
    button->SetEnabled(false);
    trigger->SetEnabled(false);
    // With both components disabled nothing is left to take the event, so the result is false. The
    // handler lookup below must agree and not offer a disabled component as a target.
    EXPECT_FALSE(EventDispatch::Execute(o.get(), data, EventDispatch::pointerClickHandler));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(EventDispatch::GetEventHandler<PointerClickHandler>(o.get()), nullptr);
}

}  // namespace
