// The order of one frame, checked frame by frame against a table of expected callbacks.
#include <gtest/gtest.h>

#include "Recorder.h"
#include "engine/core/Application.h"
#include "engine/core/Player.h"
#include "engine/core/TypeRegistry.h"
#include "engine/testing/World.h"

namespace engine {
namespace {

using testing::CallLog;
using testing::Recorder;

// The routine keeps a reference to the recorder across its waits, so the recorder must outlive it.
// Starting it runs the part up to the first wait at once, which is why "routine:first" directly
// follows "Start" in the table.
Routine RecordingRoutine(Recorder& r) {
    r.Record("routine:first");
    co_await NextFrame{};
    r.Record("routine:next");
    co_await EndOfFrame{};
    r.Record("routine:end");
}

TEST(FrameOrder, EveryPhaseInTheDocumentedOrder) {
    testing::World world;
    auto log = std::make_shared<CallLog>();
    Player& player = world.GetPlayer();
    auto hook = [&](FramePhase phase, const char* name) {
        // The log is captured as a shared pointer and the name as a pointer to a literal, so the
        // hook stays valid after this helper's arguments are gone.
        player.AddHook(phase, [log, name] { log->push_back(std::string("hook.") + name); });
    };
    hook(FramePhase::EarlyUpdate, "EarlyUpdate");
    hook(FramePhase::PhysicsStep, "PhysicsStep");
    hook(FramePhase::Tweens, "Tweens");
    hook(FramePhase::PostLateUpdate, "PostLateUpdate");
    hook(FramePhase::Render, "Render");
    hook(FramePhase::FrameEnd, "FrameEnd");

    auto obj = SceneObject::Create("obj");
    auto r = std::make_shared<Recorder>();
    // The log and the handlers are set before Attach because attaching wakes the component at
    // once; a log set later would miss Awake and OnEnable.
    r->log = log;
    r->onStart = [](Recorder& self) {
        self.StartCoroutine(RecordingRoutine(self));
        // With a delay of 0 the call still waits for its place in the frame: it comes after Update
        // in the same first frame, not during Start.
        self.Invoke("inv", 0.0, [&self] { self.Record("invoke"); });
    };
    int updates = 0;
    r->onUpdate = [&](Recorder& self) {
        // The third update is the one in the third frame, which matches the third row of the
        // table.
        if (++updates == 3) {
            Destroy(self.GetSceneObject());
        }
    };
    obj->Attach(r);

    // Adding the component to an active object wakes it at once.
    const CallLog onAdd = {"R.Awake", "R.OnEnable"};
    // Each frame runs 0.02 s: exactly one fixed step.
    const std::vector<CallLog> frames = {
        {"hook.EarlyUpdate", "R.Start", "R.routine:first", "R.FixedUpdate", "hook.PhysicsStep", "R.Update",
         "R.invoke", "hook.Tweens", "R.LateUpdate", "hook.PostLateUpdate", "hook.Render", "R.OnGUI",
         "hook.FrameEnd"},
        {"hook.EarlyUpdate", "R.FixedUpdate", "hook.PhysicsStep", "R.Update", "R.routine:next", "hook.Tweens",
         "R.LateUpdate", "hook.PostLateUpdate", "hook.Render", "R.OnGUI", "R.routine:end", "hook.FrameEnd"},
        // Destroyed in Update: no further callbacks of the frame, teardown at its end.
        {"hook.EarlyUpdate", "R.FixedUpdate", "hook.PhysicsStep", "R.Update", "hook.Tweens",
         "hook.PostLateUpdate", "hook.Render", "R.OnDisable", "R.OnDestroy", "hook.FrameEnd"},
        {"hook.EarlyUpdate", "hook.PhysicsStep", "hook.Tweens", "hook.PostLateUpdate", "hook.Render",
         "hook.FrameEnd"},
    };

    EXPECT_EQ(*log, onAdd);
    // The rows depend on each other, since the routine and the update count carry over from frame
    // to frame. They must run in this order, with the log cleared before each.
    for (std::size_t i = 0; i < frames.size(); ++i) {
        log->clear();
        world.Step(0.02);
        EXPECT_EQ(*log, frames[i]) << "frame " << i + 1;
    }
}

TEST(FrameOrder, UpdatesRunInCreationOrderAndFixedStepsFollowTime) {
    testing::World world;
    auto log = std::make_shared<CallLog>();
    std::vector<std::shared_ptr<Recorder>> keep;
    for (const char* name : {"A", "B", "C"}) {
        auto obj = SceneObject::Create(name);
        auto r = std::make_shared<Recorder>();
        r->tag = name;
        r->log = log;
        obj->Attach(r);
        keep.push_back(r);
    }
    // This frame takes waking and starting out of the way. Its 0.02 s is used up by one fixed
    // step, so no remainder is carried into the 0.05 s frame.
    world.Step(0.02);
    log->clear();
    // 0.05 s holds two fixed steps of 0.02 (the remainder carries to the next frame).
    world.Step(0.05);
    CallLog updates, fixed;
    for (const auto& e : *log) {
        // The dot in the suffix matters: "A.FixedUpdate" and "A.LateUpdate" also end in "Update",
        // but not in ".Update".
        if (e.ends_with(".Update")) {
            updates.push_back(e);
        }
        if (e.ends_with(".FixedUpdate")) {
            fixed.push_back(e);
        }
    }
    EXPECT_EQ(updates, (CallLog{"A.Update", "B.Update", "C.Update"}));
    // Each fixed step goes through all three objects before the next step begins, so the order is
    // A, B, C twice and not A, A, B, B, C, C.
    EXPECT_EQ(fixed, (CallLog{"A.FixedUpdate", "B.FixedUpdate", "C.FixedUpdate", "A.FixedUpdate",
                              "B.FixedUpdate", "C.FixedUpdate"}));
    log->clear();
    world.Step(0.01);  // 0.01 + 0.01 carried: one more step
    EXPECT_EQ(std::count(log->begin(), log->end(), "A.FixedUpdate"), 1);
}

TEST(FrameOrder, AnExceptionInOneCallbackDoesNotStopTheOthers) {
    testing::World world;
    auto log = std::make_shared<CallLog>();
    auto a = SceneObject::Create("a")->AddComponent<Recorder>();
    a->tag = "A";
    a->log = log;
    // This object is created first, so its exception comes before B's update in the frame and
    // would stop it if it escaped the callback.
    a->onUpdate = [](Recorder&) { throw std::runtime_error("boom in update"); };
    auto b = SceneObject::Create("b")->AddComponent<Recorder>();
    b->tag = "B";
    b->log = log;
    world.Step(0.02);
    world.Step(0.02);
    EXPECT_EQ(std::count(log->begin(), log->end(), "B.Update"), 2);
    // The throwing component keeps its own later callbacks too: the exception ends one call, not
    // the component's frame.
    EXPECT_EQ(std::count(log->begin(), log->end(), "A.LateUpdate"), 2);
    EXPECT_TRUE(world.Log().Contains(LogType::Exception, "boom in update"));
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

// Overrides its callbacks privately, so the player cannot see them from the type; they must still run.
class PrivateCallbacks : public Behaviour {
public:
    int updates = 0, lateUpdates = 0;

private:
    void Update() override { ++updates; }
    void LateUpdate() override { ++lateUpdates; }
};

class UpdateOnly : public Behaviour {
public:
    int updates = 0;
    void Update() override { ++updates; }
};

TEST(FrameOrder, BehavioursAddedEveryWayGetTheirCallbacks) {
    testing::World world;
    // Adding a component by name needs the type to be registered first; the other ways of adding
    // used below do not go through the name.
    TypeBuilder<UpdateOnly, Behaviour>("Test.UpdateOnly");
    auto o = SceneObject::Create("o");
    auto priv = o->AddComponent<PrivateCallbacks>();
    auto direct = o->AddComponent<UpdateOnly>();
    // The lookup by name yields a base pointer. The cast gives null if another type was created,
    // and the assertion then stops the test before the pointer is used.
    auto byName = std::dynamic_pointer_cast<UpdateOnly>(o->AddComponent("Test.UpdateOnly"));
    ASSERT_TRUE(byName);
    auto attached = std::make_shared<UpdateOnly>();
    o->Attach(attached);
    world.StepFrames(3, 0.02);
    // Exactly 3 after three frames: a missed callback would give less, and a component entered
    // twice would give more.
    EXPECT_EQ(priv->updates, 3);
    EXPECT_EQ(priv->lateUpdates, 3);
    EXPECT_EQ(direct->updates, 3);
    EXPECT_EQ(byName->updates, 3);
    EXPECT_EQ(attached->updates, 3);
    // Checked at compile time. A type whose overrides are visible has exactly its own bit set,
    // while the private type below must still have the late update bit, or its callback would be
    // skipped.
    static_assert(detail::CallbacksOf<UpdateOnly>() == kCallbackUpdate);
    static_assert(detail::CallbacksOf<PrivateCallbacks>() & kCallbackLateUpdate);
}

TEST(FrameOrder, RunHandsTheWaitBetweenFramesToTheIdleWaitAndKeepsThePace) {
    testing::World world;
    Player& player = world.GetPlayer();
    // Ten frames per second puts the frame times 0.1 s apart, the step that all the expected times
    // below rest on.
    Application::SetTargetFrameRate(10);
    const double start = world.Clock().Now();
    std::vector<double> untils;
    int framesAtWait = 0;
    int64_t frames = 0;
    player.AddHook(FramePhase::FrameEnd, [&] { ++frames; });
    // Returns at once, as an idle wait with nothing to do for long may: the loop still waits for the
    // next frame's time rather than running frames back to back.
    player.SetIdleWait([&](Clock& clock, double until) {
        untils.push_back(until - start);
        // Overwritten at each wait, so after the run it holds the number of frames finished before
        // the last wait.
        framesAtWait = static_cast<int>(frames);
        EXPECT_LT(clock.Now(), until) << "the wait comes before the next frame's time";
        // A way out for a loop that keeps calling the wait without getting on: after more than 100
        // calls the run is asked to quit, so the test fails instead of hanging.
        if (untils.size() > 100) {
            player.RequestQuit();
        }
    });
    // Frames at 0, 0.1, ... 0.4 s: the one at 0.4 s is the first past the limit.
    EXPECT_EQ(player.Run(0.35), 5);
    ASSERT_EQ(untils.size(), 4u) << "one wait between each two frames";
    for (std::size_t i = 0; i < untils.size(); ++i) {
        // The expected ends are 0.1, 0.2, 0.3 and 0.4 s after the start. The tolerance allows for
        // rounding in sums of 0.1.
        EXPECT_NEAR(untils[i], 0.1 * static_cast<double>(i + 1), 1e-9);
    }
    EXPECT_EQ(framesAtWait, 4);
    EXPECT_NEAR(world.Clock().Now() - start, 0.4, 1e-9);

    // Without the idle wait the loop has to keep the pace itself. The list is cleared so that any
    // further call to the old function would show.
    player.SetIdleWait(nullptr);
    untils.clear();
    // The limit counts from this call, at 0.4 s on the test's clock. Frames run at 0.4, 0.5 and
    // 0.6 s, and the last is the first one past 0.15 s.
    EXPECT_EQ(player.Run(0.15), 3);
    EXPECT_TRUE(untils.empty());
    EXPECT_NEAR(world.Clock().Now() - start, 0.6, 1e-9);
}

}  // namespace
}  // namespace engine
