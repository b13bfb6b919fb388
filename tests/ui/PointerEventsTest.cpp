// The scripts' pointer listener (its events, double clicks, and passing clicks, presses, releases and drags
// on to what lies underneath), turning a preview by dragging, and nested scroll views. Driven by synthetic
// pointer input through the event system, with a recording component standing for "what lies underneath".
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/testing/UiScene.h"
#include "engine/testing/World.h"
#include "engine/uikit/Button.h"
#include "engine/uikit/EventHandlers.h"
#include "engine/uikit/PointerInput.h"
#include "engine/uikit/ScrollRect.h"
#include "ui/NestedScrollRect.h"
#include "ui/SpinWithMouse.h"
#include "ui/UIComponentTypes.h"
#include "ui/UIEventListener.h"

using namespace engine;

namespace {

// Writes the events it receives into a shared log as "<name>.<event>".
class Recorder : public Behaviour,
                 public PointerDownHandler,
                 public PointerUpHandler,
                 public PointerClickHandler,
                 public SubmitHandler,
                 public BeginDragHandler,
                 public DragHandler,
                 public EndDragHandler {
public:
    std::vector<std::string>* log = nullptr;
    std::string name;
    void Add(const char* what) { log->push_back(name + "." + what); }
    void OnPointerDown(PointerEventRecord&) override { Add("down"); }
    void OnPointerUp(PointerEventRecord&) override { Add("up"); }
    void OnPointerClick(PointerEventRecord&) override { Add("click"); }
    void OnSubmit(EventRecord&) override { Add("submit"); }
    void OnBeginDrag(PointerEventRecord&) override { Add("begin"); }
    void OnDrag(PointerEventRecord&) override { Add("drag"); }
    void OnEndDrag(PointerEventRecord&) override { Add("end"); }
};

struct ListenerScene {
    engine::testing::World world{engine::RegisterEngineTypes};
    engine::testing::UiScene ui{200, 200};
    std::vector<std::string> log;

    ListenerScene() { RegisterUIComponentTypes(); }

    // A transparent 80 × 80 area at the middle of the screen (added later: drawn, and hit, above earlier
    // ones) carrying a listener whose functions write "<name>.<field>" into the log.
    std::shared_ptr<UIEventListener> Listener(const std::string& name, bool passEvent, bool passDrag) {
        auto image = ui.AddImage(name, {100, 100}, {80, 80}, Color(1, 1, 1, 0));
        auto l = UIEventListener::Get(image->GetSceneObject()->Shared());
        l->IsPassEvent = passEvent;
        l->IsPassDragEvent = passDrag;
        auto v = [this, name](const char* what) {
            return [this, name, what](const std::shared_ptr<SceneObject>& go) {
                EXPECT_EQ(go->Name(), name);
                log.push_back(name + "." + what);
            };
        };
        auto p = [this, name](const char* what) {
            return [this, name, what](const std::shared_ptr<SceneObject>& go, const PointerEventRecord& e) {
                EXPECT_EQ(go->Name(), name);
                log.push_back(name + "." + what + "@" + std::to_string(static_cast<int>(e.position.x)));
            };
        };
        l->onClick = v("onClick");
        l->onDoubleClick = v("onDoubleClick");
        l->onDown = p("onDown");
        l->onUp = p("onUp");
        l->onEnter = v("onEnter");
        l->onExit = v("onExit");
        l->onSelect = v("onSelect");
        l->onUpdateSelect = v("onUpdateSelect");
        l->onDeSelect = v("onDeSelect");
        l->onDragStart = p("onDragStart");
        l->onDrag = p("onDrag");
        l->onDragEnd = p("onDragEnd");
        l->onDrop = v("onDrop");
        l->onScroll = p("onScroll");
        l->onMove = v("onMove");
        return l;
    }
    std::shared_ptr<Recorder> Underneath(const std::string& name) {
        auto image = ui.AddImage(name, {100, 100}, {120, 120}, Color::White());
        auto r = image->GetSceneObject()->AddComponent<Recorder>();
        r->log = &log;
        r->name = name;
        return r;
    }
    // Only the entries that start with one of the prefixes.
    std::vector<std::string> Of(std::initializer_list<std::string> prefixes) const {
        std::vector<std::string> out;
        for (const auto& e : log) {
            for (const auto& p : prefixes) {
                if (e.rfind(p, 0) == 0) {
                    out.push_back(e);
                }
            }
        }
        return out;
    }
    void Click(const Vector2& at = {100, 100}, double dt = 0.05) {
        PointerInput::Click(at);
        world.Step(dt);
    }
};

using Log = std::vector<std::string>;

TEST(UIEventListenerTest, EveryEventReachesItsFunctionWithTheObjectAndTheRecord) {
    ListenerScene s;
    auto l = s.Listener("pad", false, false);
    s.world.Step();
    PointerInput::MoveTo({100, 100});
    s.world.Step();
    PointerInput::Press({100, 100});
    s.world.Step();
    PointerInput::MoveTo({115, 100});  // past the drag threshold
    s.world.Step();
    PointerInput::Release({120, 100});
    s.world.Step();
    PointerInput::Scroll({120, 100}, {0, 1});
    s.world.Step();
    PointerInput::MoveTo({190, 190});
    s.world.Step();
    // A drag that ends on the object and began on it is a click; the drop needs a drag from elsewhere.
    EXPECT_EQ(s.log,
              (Log{"pad.onEnter", "pad.onDown@100", "pad.onDragStart@115", "pad.onDrag@115", "pad.onDrag@120",
                   "pad.onUp@120", "pad.onClick", "pad.onDragEnd@120", "pad.onScroll@120", "pad.onExit"}));

    s.log.clear();
    auto source = s.ui.AddImage("source", {20, 20}, {30, 30}, Color::White());
    auto recorder = source->GetSceneObject()->AddComponent<Recorder>();
    recorder->log = &s.log;
    recorder->name = "source";
    PointerInput::Press({20, 20});
    s.world.Step();
    PointerInput::MoveTo({40, 40});
    s.world.Step();
    PointerInput::Release({100, 100});
    s.world.Step();
    EXPECT_EQ(s.Of({"pad."}), (Log{"pad.onEnter", "pad.onDrop"}));
    EXPECT_EQ(s.Of({"source.end"}), (Log{"source.end"}));

    // Selection, its per-frame update, navigation, and the end of the selection.
    s.log.clear();
    s.ui.eventSystem->SetSelectedSceneObject(l->GetSceneObject()->Shared());
    s.world.Step();
    PointerInput::Navigate(MoveDirection::Left);
    s.world.Step();
    s.ui.eventSystem->SetSelectedSceneObject(nullptr);
    EXPECT_EQ(s.log, (Log{"pad.onSelect", "pad.onUpdateSelect", "pad.onUpdateSelect", "pad.onMove",
                          "pad.onDeSelect"}));

    // Without functions the same input runs through quietly.
    auto blank = SceneObject::Create("blank")->AddComponent<UIEventListener>();
    PointerEventRecord record(s.ui.eventSystem);
    AxisEventRecord axis(s.ui.eventSystem);
    EXPECT_NO_THROW({
        blank->OnPointerClick(record);
        blank->OnPointerDown(record);
        blank->OnBeginDrag(record);
        blank->OnDrag(record);
        blank->OnEndDrag(record);
        blank->OnScroll(record);
        blank->OnSelect(record);
        blank->OnMove(axis);
    });
}

TEST(UIEventListenerTest, ADoubleClickCallsOnClickTwiceAndOnDoubleClickOnceAfterTheSecond) {
    ListenerScene s;
    s.Listener("pad", false, false);
    s.world.Step();
    s.Click({100, 100}, 0.1);
    s.Click({100, 100}, 0.1);  // 0.1 s later: click count 2
    s.world.StepSeconds(1.0, 0.1);
    s.Click({100, 100}, 0.1);  // long after: a single click again
    EXPECT_EQ(s.Of({"pad.onClick", "pad.onDoubleClick"}),
              (Log{"pad.onClick", "pad.onClick", "pad.onDoubleClick", "pad.onClick"}));
}

TEST(UIEventListenerTest, APassingListenerOverAButtonCallsOnClickThenPressesTheButton) {
    ListenerScene s;
    auto image = s.ui.AddImage("button", {100, 100}, {120, 60}, Color::White());
    auto button = image->GetSceneObject()->AddComponent<Button>();
    button->onClick.AddListener([&s] { s.log.push_back("button.onClick"); });
    s.Listener("pad", true, false);
    s.world.Step();
    s.Click();
    EXPECT_EQ(s.Of({"pad.onClick", "button"}), (Log{"pad.onClick", "button.onClick"}));
    // Without passing, the listener swallows the click.
    s.log.clear();
    UIEventListener::Get(SceneObject::Find("Canvas/pad"))->IsPassEvent = false;
    s.world.StepSeconds(1.0);
    s.Click();
    EXPECT_EQ(s.Of({"pad.onClick", "button"}), (Log{"pad.onClick"}));
}

TEST(UIEventListenerTest, PressesReleasesAndClicksGoToTheFirstObjectBelowEveryPassingListener) {
    ListenerScene s;
    s.Underneath("panel");
    s.Listener("lower", true, false);
    s.Listener("upper", true, false);
    s.world.Step();
    s.Click();
    // The upper listener takes the input; the lower one is looked through, the panel gets all three.
    EXPECT_EQ(s.Of({"upper.onDown", "upper.onUp", "upper.onClick", "lower", "panel"}),
              (Log{"upper.onDown@100", "panel.down", "upper.onUp@100", "panel.up", "upper.onClick",
                   "panel.submit"}));
}

TEST(UIEventListenerTest, APassingListenerAboveNothingButPassingListenersPassesNothing) {
    ListenerScene s;
    s.Listener("lower", true, true);
    s.Listener("upper", true, true);
    s.world.Step();
    s.Click();
    PointerInput::Press({100, 100});
    s.world.Step();
    PointerInput::MoveTo({130, 100});
    s.world.Step();
    PointerInput::Release();
    s.world.Step();
    EXPECT_TRUE(s.Of({"lower"}).empty());
    // The click, and the press, drag and release on the same object, which is a click too.
    EXPECT_EQ(s.Of({"upper.onClick"}), (Log{"upper.onClick", "upper.onClick"}));
    EXPECT_EQ(s.Of({"upper.onDrag"}),
              (Log{"upper.onDragStart@130", "upper.onDrag@130", "upper.onDragEnd@130"}));
}

TEST(UIEventListenerTest, DragsPassedOnNeverComeBackToADragPassingListener) {
    // The listener passes drags but not clicks, so the ray cast finds its own object first; a second
    // drag-passing listener below would hand the drag back. Both are looked through, once per movement.
    ListenerScene s;
    s.Underneath("list");
    s.Listener("lower", false, true);
    s.Listener("upper", false, true);
    s.world.Step();
    PointerInput::Press({100, 100});
    s.world.Step();
    PointerInput::MoveTo({115, 100});
    s.world.Step();
    PointerInput::MoveTo({125, 100});
    s.world.Step();
    PointerInput::Release();
    s.world.Step();
    EXPECT_EQ(s.Of({"upper.onDrag", "lower", "list"}),
              (Log{"upper.onDragStart@115", "list.begin", "upper.onDrag@115", "list.drag", "upper.onDrag@125",
                   "list.drag", "upper.onDragEnd@125"}));
    // The drag's end and the clicks are not passed: the list saw no press, release or end.
    EXPECT_TRUE(s.Of({"list.down", "list.up", "list.end", "list.submit"}).empty());
}

TEST(UIEventListenerTest, GetReturnsTheListenerOfAnObjectAndDestroyingItReleasesItsFunctions) {
    ListenerScene s;
    auto o = SceneObject::Create("o");
    auto l = UIEventListener::Get(o);
    EXPECT_EQ(UIEventListener::Get(o), l);
    EXPECT_EQ(o->GetComponents<UIEventListener>().size(), 1u);
    EXPECT_THROW(UIEventListener::Get(nullptr), std::invalid_argument);

    auto held = std::make_shared<int>(1);
    std::weak_ptr<int> watch = held;
    l->onClick = [held](const std::shared_ptr<SceneObject>&) {};
    held.reset();
    DestroyImmediate(l);
    EXPECT_TRUE(watch.expired());
}

TEST(SpinWithMouseTest, EachDragTurnsTheTargetAboutItsUpAxisByMinusHalfSpeedDegreesPerPixel) {
    engine::testing::World world{engine::RegisterEngineTypes};
    engine::testing::UiScene ui{200, 200};
    auto spin = ui.AddImage("preview", {100, 100}, {100, 100}, Color(0, 0, 0, 0))
                    ->GetSceneObject()
                    ->AddComponent<SpinWithMouse>();
    auto model = SceneObject::Create("model");
    Transform* target = model->GetTransform();
    const Quaternion tilted = Quat::Euler(20, 0, 0);
    target->SetLocalRotation(tilted);

    PointerEventRecord drag(ui.eventSystem);
    drag.delta = {10, 7};  // vertical movement is ignored
    spin->OnDrag(drag);    // no target yet
    EXPECT_EQ(target->LocalRotation(), tilted);

    spin->SetTarget(target->SharedAs<Transform>());
    spin->OnDrag(drag);
    // About the parent's up axis, in front of the rotation it had.
    const Quaternion expected = Quat::AngleAxis(-3.5f, Vec::Up) * tilted;
    EXPECT_NEAR(std::fabs(Quat::Dot(target->LocalRotation(), expected)), 1.0f, 1e-6f);
    EXPECT_GT(Quat::Angle(target->LocalRotation(), tilted * Quat::AngleAxis(-3.5f, Vec::Up)), 0.1f);

    spin->Active = false;
    spin->OnDrag(drag);
    EXPECT_NEAR(std::fabs(Quat::Dot(target->LocalRotation(), expected)), 1.0f, 1e-6f);

    // Through the pointer: 12 and then 10 pixels to the right turn by -0.35 × 22 degrees.
    spin->Active = true;
    target->SetLocalRotation(Quat::Identity);
    world.Step();
    PointerInput::Press({100, 100});
    world.Step();
    PointerInput::MoveTo({112, 140});
    world.Step();
    PointerInput::MoveTo({122, 100});
    world.Step();
    PointerInput::Release();
    world.Step();
    EXPECT_NEAR(Quat::EulerAngles(target->LocalRotation()).y, 360.0f - 7.7f, 1e-3f);
}

// A horizontal pager (200 × 200 over a content of 600 × 200) holding a vertical list (its own 200 × 200
// view over a content of 200 × 600) with the nested component.
struct PagerScene {
    engine::testing::World world{engine::RegisterEngineTypes};
    engine::testing::UiScene ui{200, 200};
    std::shared_ptr<ScrollRect> pager, list;
    std::shared_ptr<NestedScrollRect> nested;

    explicit PagerScene(bool withPager = true) {
        SceneObject* parent = ui.root.get();
        if (withPager) {
            auto pagerImage = ui.AddImage("pager", {100, 100}, {200, 200}, Color::White());
            auto pagerContent = ui.Rect("pagerContent", {300, 100}, {600, 200}, pagerImage->GetSceneObject());
            pager = Scroll(pagerImage->GetSceneObject(), pagerContent.get(), true);
            parent = pagerContent.get();
        }
        auto listImage = ui.AddImage("list", {100, 100}, {200, 200}, Color::White(), parent);
        auto listContent = ui.Rect("listContent", {100, 100}, {200, 600}, listImage->GetSceneObject());
        list = Scroll(listImage->GetSceneObject(), listContent.get(), false);
        nested = listImage->GetSceneObject()->AddComponent<NestedScrollRect>();
        nested->thisIsUpAndDown = true;
        world.Step();
    }
    static std::shared_ptr<ScrollRect> Scroll(SceneObject* o, SceneObject* content, bool sideways) {
        auto s = o->AddComponent<ScrollRect>();
        s->content = RectTransform::Of(content)->SharedAs<RectTransform>();
        s->horizontal = sideways;
        s->vertical = !sideways;
        s->movementType = ScrollRect::MovementType::Unrestricted;
        s->inertia = false;
        return s;
    }
    Vector2 PagerAt() const { return pager->content->AnchoredPosition(); }
    Vector2 ListAt() const { return list->content->AnchoredPosition(); }
    void Drag(std::initializer_list<Vector2> path) {
        PointerInput::Press({100, 100});
        world.Step();
        for (const Vector2& p : path) {
            PointerInput::MoveTo(p);
            world.Step();
        }
        PointerInput::Release();
        world.Step();
    }
};

TEST(NestedScrollRectTest, OnlyTheScrollViewWhoseDirectionMatchesTheDragMoves) {
    PagerScene s;
    ASSERT_EQ(s.nested->thisScrollRect, s.list);
    ASSERT_EQ(s.nested->anotherScrollRect, s.pager);
    const Vector2 pager0 = s.PagerAt(), list0 = s.ListAt();

    // Sideways, a little upwards: the pager follows (from where the drag began, past the threshold), the
    // list stays.
    s.Drag({{70, 110}, {40, 120}, {10, 125}});
    EXPECT_NEAR(s.PagerAt().x - pager0.x, -60.0f, 0.01f);
    EXPECT_EQ(s.ListAt(), list0);
    EXPECT_TRUE(s.pager->Enabled());
    EXPECT_TRUE(s.list->Enabled());

    // Upwards, a little sideways: the list follows, the pager stays.
    const Vector2 pager1 = s.PagerAt();
    s.Drag({{105, 120}, {110, 150}, {112, 180}});
    EXPECT_NEAR(s.ListAt().y - list0.y, 60.0f, 0.01f);
    EXPECT_EQ(s.PagerAt(), pager1);
    // After the drag both scroll again.
    EXPECT_TRUE(s.pager->Enabled());
    EXPECT_TRUE(s.list->Enabled());
}

TEST(NestedScrollRectTest, TheAngleFromUpDecidesWhichScrollViewIsOn) {
    PagerScene s;
    struct Case {
        Vector2 delta;
        bool sideways;
    };
    // Between 45 and 135 degrees from up, exclusive, is sideways.
    const Case cases[] = {{{10, 0}, true},   {{-10, 1}, true},    {{10, -9}, true}, {{0, 10}, false},
                          {{10, 10}, false}, {{-10, -10}, false}, {{1, -10}, false}};
    for (bool upAndDown : {true, false}) {
        s.nested->thisIsUpAndDown = upAndDown;
        for (const Case& c : cases) {
            PointerEventRecord e(s.ui.eventSystem);
            e.delta = c.delta;
            s.nested->OnDrag(e);
            const bool ownOn = c.sideways != upAndDown;
            EXPECT_EQ(s.list->Enabled(), ownOn) << c.delta.x << "," << c.delta.y << " " << upAndDown;
            EXPECT_EQ(s.pager->Enabled(), !ownOn) << c.delta.x << "," << c.delta.y << " " << upAndDown;
        }
        PointerEventRecord end(s.ui.eventSystem);
        s.nested->OnEndDrag(end);
        EXPECT_TRUE(s.list->Enabled() && s.pager->Enabled());
    }
}

TEST(NestedScrollRectTest, WithoutAnOuterScrollViewItLeavesItsOwnAlone) {
    PagerScene s(false);
    EXPECT_EQ(s.nested->anotherScrollRect, nullptr);
    const Vector2 list0 = s.ListAt();
    s.Drag({{130, 100}, {140, 130}});
    EXPECT_NEAR(s.ListAt().y - list0.y, 30.0f, 0.01f);
    EXPECT_TRUE(s.list->Enabled());
}

}  // namespace
