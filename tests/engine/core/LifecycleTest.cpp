// Awake, enable, start, disable, pause and quit as objects and behaviours are switched on and off.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Recorder.h"
#include "engine/core/Player.h"
#include "engine/testing/World.h"

namespace engine {
namespace {

using testing::CallLog;
using testing::Recorder;

// Switches objects and behaviours on and off, destroys them or shuts the player down, and compares
// what a recording behaviour logged with the expected list. Waking, enabling and disabling are
// logged inside the call that causes them, while start and update need a step of the world, so the
// log is often cleared in between to look at each part alone. A table case holds the two switches
// set before the behaviour is attached, then the log expected right after attaching and after one
// frame.
struct Case {
    const char* name;
    bool objectActive;
    bool behaviourEnabled;
    CallLog onAdd;
    CallLog firstFrame;
};

TEST(Lifecycle, AddingToInactiveObjectsAndDisabledBehaviours) {
    const std::vector<Case> cases = {
        {"active and enabled", true, true, {"R.Awake", "R.OnEnable"}, {"R.Start", "R.Update"}},
        {"disabled behaviour wakes but neither enables nor starts", true, false, {"R.Awake"}, {}},
        {"inactive object does not wake", false, true, {}, {}},
    };
    for (const auto& c : cases) {
        testing::World world;
        auto obj = SceneObject::Create("o");
        obj->SetActive(c.objectActive);
        // Made by hand instead of with AddComponent, so that the enabled flag is already set when
        // Attach decides whether to wake and enable it.
        auto r = std::make_shared<Recorder>();
        r->SetEnabled(c.behaviourEnabled);
        obj->Attach(r);
        EXPECT_EQ(*r->log, c.onAdd) << c.name;
        r->log->clear();
        world.Step(0.01);
        CallLog filtered;
        for (auto& e : *r->log) {
            // The other per-frame callbacks are dropped, so that a case has to list only the start
            // and the update.
            if (e != "R.LateUpdate" && e != "R.OnGUI" && e != "R.FixedUpdate") {
                filtered.push_back(e);
            }
        }
        EXPECT_EQ(filtered, c.firstFrame) << c.name;
    }
}

TEST(Lifecycle, ActivationReachesChildrenAndStartWaitsForTheFirstEnabledFrame) {
    testing::World world;
    auto parent = SceneObject::Create("parent");
    auto child = SceneObject::Create("child");
    child->GetTransform()->SetParent(parent->GetTransform());
    // Inactive before the recorder is added, so the child is active by its own flag but not in the
    // hierarchy, and the recorder does not even wake.
    parent->SetActive(false);
    auto r = child->AddComponent<Recorder>();
    EXPECT_FALSE(child->ActiveInHierarchy());
    EXPECT_TRUE(child->ActiveSelf());
    world.Step(0.01);
    EXPECT_TRUE(r->log->empty());

    parent->SetActive(true);
    EXPECT_EQ(*r->log, (CallLog{"R.Awake", "R.OnEnable"}));
    // Disabled again before a frame has run, so its start is still pending. The next step must not
    // run it; the first step after enabling does, and Awake is not repeated.
    r->SetEnabled(false);
    EXPECT_EQ(r->log->back(), "R.OnDisable");
    world.Step(0.01);
    EXPECT_EQ(std::count(r->log->begin(), r->log->end(), "R.Start"), 0);
    r->SetEnabled(true);
    world.Step(0.01);
    EXPECT_EQ(std::count(r->log->begin(), r->log->end(), "R.Start"), 1);
    EXPECT_EQ(std::count(r->log->begin(), r->log->end(), "R.Awake"), 1);

    // Deactivating the parent disables the child's behaviour without destroying it.
    r->log->clear();
    parent->SetActive(false);
    EXPECT_EQ(*r->log, (CallLog{"R.OnDisable"}));
    world.Step(0.01);
    EXPECT_EQ(*r->log, (CallLog{"R.OnDisable"}));
}

// A Start that destroys behaviours still waiting to start (at once, so that they are freed in the
// middle of the start pass) or disables one: those do not start, the others still do, in order.
TEST(Lifecycle, AStartThatRemovesOthersWaitingToStartLeavesTheRestToStart) {
    testing::World world;
    auto log = std::make_shared<CallLog>();
    std::vector<std::shared_ptr<SceneObject>> objects;
    std::vector<Recorder*> recorders;
    for (const char* name : {"a", "b", "c", "d", "e"}) {
        objects.push_back(SceneObject::Create(name));
        Recorder* r = objects.back()->AddComponent<Recorder>().get();
        // Awake and OnEnable already ran inside AddComponent and went to the recorder's own list
        // under "R". From here on the five write to one list, which makes their order comparable.
        r->tag = name;
        r->log = log;
        recorders.push_back(r);
    }
    SceneObject* b = objects[1].get();
    SceneObject* d = objects[3].get();
    Recorder* e = recorders[4];
    recorders[0]->onStart = [b, d](Recorder&) {
        DestroyImmediate(b);
        DestroyImmediate(d);
    };
    // c starts after a, when e is still waiting for its own start.
    recorders[2]->onStart = [e](Recorder&) { e->SetEnabled(false); };
    // Drops the test's own references to b and d; otherwise the vector would keep both alive
    // through the DestroyImmediate calls and nothing would be freed during the pass.
    objects[1].reset();
    objects[3].reset();
    log->clear();
    world.Step(0.01);
    EXPECT_EQ(std::count(log->begin(), log->end(), "b.Start"), 0);
    EXPECT_EQ(std::count(log->begin(), log->end(), "d.Start"), 0);
    EXPECT_EQ(std::count(log->begin(), log->end(), "e.Start"), 0);
    const CallLog starts = [&] {
        CallLog out;
        std::copy_if(log->begin(), log->end(), std::back_inserter(out),
                     [](const std::string& s) { return s.find(".Start") != std::string::npos; });
        return out;
    }();
    EXPECT_EQ(starts, (CallLog{"a.Start", "c.Start"}));
    // The disabled one starts in the first frame it is enabled.
    log->clear();
    e->SetEnabled(true);
    world.Step(0.01);
    EXPECT_EQ(std::count(log->begin(), log->end(), "e.Start"), 1);
}

TEST(Lifecycle, PauseAndQuitReachEveryBehaviour) {
    testing::World world;
    auto r = SceneObject::Create("o")->AddComponent<Recorder>();
    world.Step(0.01);
    r->log->clear();
    world.GetPlayer().SetPaused(true);
    world.GetPlayer().SetPaused(false);
    world.GetPlayer().Shutdown();
    // Quit comes while the behaviour is still enabled, then it is disabled and destroyed. The
    // shared pointer r keeps the C++ object, so its log can still be read although IsNull reports
    // it as gone.
    EXPECT_EQ(*r->log, (CallLog{"R.Pause(true)", "R.Pause(false)", "R.Quit", "R.OnDisable", "R.OnDestroy"}));
    EXPECT_TRUE(IsNull(r));
}

}  // namespace
}  // namespace engine
