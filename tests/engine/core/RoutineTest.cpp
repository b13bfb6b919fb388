// Routines: each kind of wait, nesting, errors, and stopping with their behaviour.
#include <gtest/gtest.h>

#include "engine/core/AsyncOperation.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Player.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/testing/World.h"

namespace engine {
namespace {

// Starts coroutines on an empty behaviour in a fresh test world, steps the world in 0.1 s frames
// and compares the frame numbers in which their steps ran. StartCoroutine runs a routine at once
// up to its first real wait, and later steps of the world resume it, so a routine started after
// the first step makes its first mark in frame 1. Routines report through references to locals of
// the test. Some tests also follow the coroutine's own frame, through a local whose destructor
// sets a flag.
class Host : public Behaviour {};

// Records the frame in which each step of a routine ran.
struct Steps {
    std::vector<int64_t> frames;
    void Mark() { frames.push_back(Time::FrameCount()); }
};

struct WaitCase {
    const char* name;
    // Makes a new routine on each call. The lambdas in the table are coroutines themselves and
    // capture nothing: a capture would live in the lambda object, not in the coroutine's frame.
    // The Steps comes in as an argument instead.
    std::function<Routine(Steps&)> routine;
    float timeScale;
    // Frame in which the step after the wait runs; frames are 0.1 s apart, the routine starts in frame 1.
    int64_t resumeFrame;
};

TEST(Routine, EachWaitResumesInTheRightFrame) {
    const std::vector<WaitCase> cases = {
        {"next frame",
         [](Steps& s) -> Routine {
             s.Mark();
             co_await NextFrame{};
             s.Mark();
         },
         1.0f, 2},
        {"scaled seconds",
         [](Steps& s) -> Routine {
             s.Mark();
             // Started at 0.1 s, so due at 0.4 s, which is frame 4.
             co_await WaitForSeconds{0.3};
             s.Mark();
         },
         1.0f, 4},
        {"scaled seconds at half speed",
         [](Steps& s) -> Routine {
             s.Mark();
             // At half speed a frame adds 0.05 s of scaled time, so 0.3 s take six frames: 1 + 6 =
             // 7.
             co_await WaitForSeconds{0.3};
             s.Mark();
         },
         0.5f, 7},
        {"real seconds ignore the time scale",
         [](Steps& s) -> Routine {
             s.Mark();
             // Three frames of 0.1 s are enough here, whatever the scale: 1 + 3 = 4.
             co_await WaitForSecondsRealtime{0.3};
             s.Mark();
         },
         0.5f, 4},
        {"zero seconds still waits a frame",
         [](Steps& s) -> Routine {
             s.Mark();
             co_await WaitForSeconds{0};
             s.Mark();
         },
         1.0f, 2},
        // Started between frames, so the next end of a frame is frame 2's.
        {"end of frame",
         [](Steps& s) -> Routine {
             s.Mark();
             co_await EndOfFrame{};
             s.Mark();
         },
         1.0f, 2},
        {"condition",
         [](Steps& s) -> Routine {
             s.Mark();
             // The condition first holds in frame 5 and the routine goes on in that same frame,
             // not one later.
             co_await WaitUntil{[] { return Time::FrameCount() >= 5; }};
             s.Mark();
         },
         1.0f, 5},
    };
    for (const auto& c : cases) {
        testing::World world;
        Time::SetTimeScale(c.timeScale);
        auto host = SceneObject::Create("host")->AddComponent<Host>();
        Steps steps;
        world.Step(0.1);  // frame 1
        host->StartCoroutine(c.routine(steps));
        // Ten more frames go well past the latest expected one, 7, so a wait that ends too late
        // still shows its frame number.
        for (int i = 0; i < 10; ++i) {
            world.Step(0.1);
        }
        // Has to stop the test on failure, because the lines below index both marks.
        ASSERT_EQ(steps.frames.size(), 2u) << c.name;
        EXPECT_EQ(steps.frames[0], 1) << c.name;
        EXPECT_EQ(steps.frames[1], c.resumeFrame) << c.name;
    }
}

// Takes the shared pointer by value, so the coroutine's frame keeps the operation alive during the
// wait.
Routine AwaitOperation(std::shared_ptr<AsyncOperation> op, Steps& s) {
    co_await op;
    s.Mark();
}

TEST(Routine, WaitsForAnOperationAndContinuesAtOnceWhenItIsDone) {
    testing::World world;
    auto host = SceneObject::Create("host")->AddComponent<Host>();
    world.Step(0.1);
    auto pending = std::make_shared<AsyncOperation>();
    Steps s;
    host->StartCoroutine(AwaitOperation(pending, s));
    world.Step(0.1);
    world.Step(0.1);
    EXPECT_TRUE(s.frames.empty());
    // Completing does not resume the routine inside this call, or the mark would say 3; the next
    // step does.
    pending->Complete();  // between frames 3 and 4
    world.Step(0.1);
    EXPECT_EQ(s.frames, (std::vector<int64_t>{4}));

    auto done = std::make_shared<AsyncOperation>();
    done->Complete();
    Steps t;
    host->StartCoroutine(AwaitOperation(done, t));
    EXPECT_EQ(t.frames, (std::vector<int64_t>{4}));  // no wait at all
}

// Throws only after its second mark, so both ways of ending leave the same marks and one expected
// list serves for both.
Routine Child(Steps& s, bool fail) {
    s.Mark();
    co_await NextFrame{};
    s.Mark();
    if (fail) {
        throw std::runtime_error("child failed");
    }
}

// An exception that leaves the child comes out of the co_await here, so an ordinary try block
// catches it. Either way the parent goes on to its own marks.
Routine Parent(Steps& s, bool fail, std::string& caught) {
    try {
        co_await Child(s, fail);
    } catch (const std::exception& e) {
        caught = e.what();
    }
    s.Mark();
    co_await NextFrame{};
    s.Mark();
}

TEST(Routine, NestedRoutinesRunInlineAndPassTheirErrorsUp) {
    for (bool fail : {false, true}) {
        testing::World world;
        auto host = SceneObject::Create("host")->AddComponent<Host>();
        world.Step(0.1);
        Steps s;
        std::string caught;
        host->StartCoroutine(Parent(s, fail, caught));
        world.StepFrames(3, 0.1);
        // child starts in frame 1 and finishes in frame 2; the parent continues at once, then waits a frame
        EXPECT_EQ(s.frames, (std::vector<int64_t>{1, 2, 2, 3}));
        EXPECT_EQ(caught, fail ? "child failed" : "");
    }
}

// Lives as a local in a coroutine's frame. The flag shows that the frame was really destroyed, and
// not merely left suspended for good.
struct Guard {
    bool* destroyed;
    ~Guard() { *destroyed = true; }
};

// Never ends by itself: it ticks once when started and once more each time it is resumed, so ticks
// counts the frames it was alive in.
Routine Forever(int& ticks, bool& destroyed) {
    Guard g{&destroyed};
    for (;;) {
        ++ticks;
        co_await NextFrame{};
    }
}

TEST(Routine, DisablingOrDestroyingTheBehaviourStopsItAndDestroysItsLocals) {
    for (int how : {0, 1, 2}) {  // disable, deactivate the object, destroy
        testing::World world;
        auto obj = SceneObject::Create("host");
        auto host = obj->AddComponent<Host>();
        world.Step(0.1);
        int ticks = 0;
        bool destroyed = false;
        auto handle = host->StartCoroutine(Forever(ticks, destroyed));
        world.StepFrames(2, 0.1);
        // One tick inside StartCoroutine and one in each of the two steps.
        EXPECT_EQ(ticks, 3);
        EXPECT_TRUE(handle.IsRunning());
        if (how == 0) {
            host->SetEnabled(false);
        } else if (how == 1) {
            obj->SetActive(false);
        } else {
            Destroy(obj.get());
        }
        world.Step(0.1);
        EXPECT_TRUE(destroyed) << how;
        EXPECT_FALSE(handle.IsRunning()) << how;
        // Taken after the step, so the check below is only that the count no longer grows.
        int stoppedAt = ticks;
        if (how == 0) {
            host->SetEnabled(true);  // re-enabling does not bring a stopped routine back
        } else if (how == 1) {
            obj->SetActive(true);
        }
        world.StepFrames(3, 0.1);
        EXPECT_EQ(ticks, stoppedAt) << how;
    }
}

// The wait comes first so that the throw happens while the world steps and not inside
// StartCoroutine.
Routine Throws() {
    co_await NextFrame{};
    throw std::runtime_error("routine went wrong");
}

TEST(Routine, ErrorsAreLoggedAndStartingOnAnInactiveBehaviourIsRefused) {
    testing::World world;
    auto obj = SceneObject::Create("host");
    auto host = obj->AddComponent<Host>();
    world.Step(0.1);
    auto h = host->StartCoroutine(Throws());
    // The exception does not leave the step: it is logged, and the routine counts as ended.
    world.Step(0.1);
    EXPECT_FALSE(h.IsRunning());
    EXPECT_TRUE(world.Log().Contains(LogType::Exception, "Routine: routine went wrong"));

    host->SetEnabled(false);
    int ticks = 0;
    bool destroyed = false;
    // Calling Forever only creates the coroutine; its body runs once StartCoroutine accepts it. A
    // refusal still returns a handle, one that is not running.
    auto refused = host->StartCoroutine(Forever(ticks, destroyed));
    EXPECT_FALSE(refused.IsRunning());
    EXPECT_EQ(ticks, 0);
    EXPECT_FALSE(destroyed);  // the body never ran; its frame was released unstarted
    EXPECT_TRUE(world.Log().Contains(LogType::Error, "StartCoroutine"));
}

TEST(Routine, StopCoroutineStopsOnlyThatRoutine) {
    testing::World world;
    auto host = SceneObject::Create("host")->AddComponent<Host>();
    world.Step(0.1);
    int a = 0, b = 0;
    bool da = false, db = false;
    auto ha = host->StartCoroutine(Forever(a, da));
    auto hb = host->StartCoroutine(Forever(b, db));
    host->StopCoroutine(ha);
    world.StepFrames(2, 0.1);
    // Routine a ticked when it was started and was stopped before any step. Routine b ticked at
    // its start and in both steps, and its locals are still alive.
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 3);
    EXPECT_TRUE(da);
    EXPECT_FALSE(db);
}

// Each step of these routines logs "<frame> <what>".
using Log = std::vector<std::string>;
// The frame number is part of the entry, so one comparison of lists checks both the order and the
// frames.
void Mark(Log& log, const char* what) {
    log.push_back(std::to_string(Time::FrameCount()) + " " + what);
}

// From the second wait on, it waits again while the end-of-frame pass that resumed it is still
// under way. That wait belongs to the next frame: the marks fall in frames 2, 3 and 4, not all in
// 2.
Routine EndOfThreeFrames(Log& log) {
    for (int i = 0; i < 3; ++i) {
        co_await EndOfFrame{};
        Mark(log, "end");
    }
}

Routine EndInAChild(Log& log) {
    co_await EndOfFrame{};
    Mark(log, "child end");
}

// Resumed during frame 2, it enters a child that waits for the end of that same frame, so the wait
// begins mid-frame and in the inner routine. The parent continues as soon as the child returns,
// still in frame 2.
Routine NextFrameThenAChild(Log& log) {
    co_await NextFrame{};
    co_await EndInAChild(log);
    Mark(log, "after the child");
}

// When started from an end-of-frame step, its first mark falls in that frame and its wait lasts
// until the end of the next one.
Routine StartedAtTheEnd(Log& log) {
    Mark(log, "started");
    co_await EndOfFrame{};
    Mark(log, "started, end");
}

// Starts the other routine without awaiting it, so the two are independent and this one ends right
// away.
Routine StartsAnotherAtTheEnd(Host* host, Log& log) {
    co_await EndOfFrame{};
    Mark(log, "starter");
    host->StartCoroutine(StartedAtTheEnd(log));
}

// The end-of-frame pass runs only in frames where some routine waits for it: whichever way a routine came
// to wait (from an end-of-frame step, in a nested routine, when started from an end-of-frame step) it
// is resumed at the end of the right frame.
TEST(Routine, EveryWaitForTheEndOfTheFrameIsResumed) {
    struct Case {
        const char* name;
        std::function<Routine(Host*, Log&)> routine;
        Log expected;
    };
    const std::vector<Case> cases = {
        {"waits again from its end-of-frame step",
         [](Host*, Log& l) { return EndOfThreeFrames(l); },
         {"2 end", "3 end", "4 end"}},
        {"waits in a nested routine after a next-frame wait",
         [](Host*, Log& l) { return NextFrameThenAChild(l); },
         {"2 child end", "2 after the child"}},
        {"started from an end-of-frame step",
         [](Host* h, Log& l) { return StartsAnotherAtTheEnd(h, l); },
         {"2 starter", "2 started", "3 started, end"}},
    };
    for (const auto& c : cases) {
        testing::World world;
        auto host = SceneObject::Create("host")->AddComponent<Host>();
        world.Step(0.1);  // frame 1
        Log log;
        host->StartCoroutine(c.routine(host.get(), log));
        for (int i = 0; i < 5; ++i) {
            world.Step(0.1);
        }
        EXPECT_EQ(log, c.expected) << c.name;
        // Five more frames are enough for every routine of a case to finish, the one started by
        // another included, so none may still be counted.
        EXPECT_EQ(Player::Require().RunningRoutineCount(), 0) << c.name;
    }
}

}  // namespace
}  // namespace engine
