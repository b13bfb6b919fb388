// Awake, enable, start, disable, pause and quit as objects and behaviours are switched on and off.
#include <gtest/gtest.h>

#include "Recorder.h"
#include "engine/core/Player.h"
#include "engine/testing/World.h"

namespace engine {
namespace {

using testing::CallLog;
using testing::Recorder;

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
        auto r = std::make_shared<Recorder>();
        r->SetEnabled(c.behaviourEnabled);
        obj->Attach(r);
        EXPECT_EQ(*r->log, c.onAdd) << c.name;
        r->log->clear();
        world.Step(0.01);
        CallLog filtered;
        for (auto& e : *r->log) {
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
    parent->SetActive(false);
    auto r = child->AddComponent<Recorder>();
    EXPECT_FALSE(child->ActiveInHierarchy());
    EXPECT_TRUE(child->ActiveSelf());
    world.Step(0.01);
    EXPECT_TRUE(r->log->empty());

    parent->SetActive(true);
    EXPECT_EQ(*r->log, (CallLog{"R.Awake", "R.OnEnable"}));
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

TEST(Lifecycle, PauseAndQuitReachEveryBehaviour) {
    testing::World world;
    auto r = SceneObject::Create("o")->AddComponent<Recorder>();
    world.Step(0.01);
    r->log->clear();
    world.GetPlayer().SetPaused(true);
    world.GetPlayer().SetPaused(false);
    world.GetPlayer().Shutdown();
    EXPECT_EQ(*r->log, (CallLog{"R.Pause(true)", "R.Pause(false)", "R.Quit", "R.OnDisable", "R.OnDestroy"}));
    EXPECT_TRUE(IsNull(r));
}

}  // namespace
}  // namespace engine
