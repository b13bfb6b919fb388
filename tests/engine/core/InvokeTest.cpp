// Delayed calls: once, repeating, cancellation, and their end with the behaviour.
#include <gtest/gtest.h>

#include "engine/core/Behaviour.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/testing/World.h"

namespace engine {
namespace {

// Steps a test world in 0.1 s frames and looks at the frames in which a delayed call ran, or at
// how often it did. Calls are queued on an otherwise empty behaviour under a name, which is also
// the key for asking about or cancelling them.
class Host : public Behaviour {};

TEST(Invoke, OnceAfterItsDelayAndRepeatingAtItsRate) {
    testing::World world;
    auto host = SceneObject::Create("h")->AddComponent<Host>();
    std::vector<int64_t> once, repeating;
    host->Invoke("once", 0.25, [&] { once.push_back(Time::FrameCount()); });
    host->InvokeRepeating("rep", 0.1, 0.2, [&] { repeating.push_back(Time::FrameCount()); });
    EXPECT_TRUE(host->IsInvoking("once"));
    world.StepFrames(8, 0.1);                    // frames at 0.1 … 0.8 s
    EXPECT_EQ(once, (std::vector<int64_t>{3}));  // due at 0.25, first frame at or after it is 0.3
    // First due at 0.1 s and then every 0.2 s, so at 0.1, 0.3, 0.5 and 0.7 s: frames 1, 3, 5 and 7
    // of the eight.
    EXPECT_EQ(repeating, (std::vector<int64_t>{1, 3, 5, 7}));
    EXPECT_FALSE(host->IsInvoking("once"));
    EXPECT_TRUE(host->IsInvoking("rep"));
}

TEST(Invoke, CancelByNameLeavesTheOthersAndDestroyCancelsAll) {
    testing::World world;
    auto obj = SceneObject::Create("h");
    auto host = obj->AddComponent<Host>();
    int a = 0, b = 0;
    host->InvokeRepeating("a", 0.0, 0.1, [&] { ++a; });
    host->InvokeRepeating("b", 0.0, 0.1, [&] { ++b; });
    world.Step(0.1);
    host->CancelInvoke("a");
    EXPECT_FALSE(host->IsInvoking("a"));
    EXPECT_TRUE(host->IsInvoking());
    world.StepFrames(2, 0.1);
    // With no delay and a rate of one frame length, each call runs once per step: a in the first
    // step only, b in all three.
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 3);
    Destroy(obj.get());
    world.StepFrames(3, 0.1);
    EXPECT_EQ(b, 3);  // a destroyed behaviour's calls stop at once
}

TEST(Invoke, DelayedCallsUseScaledTime) {
    testing::World world;
    auto host = SceneObject::Create("h")->AddComponent<Host>();
    Time::SetTimeScale(0.0f);
    bool called = false;
    host->Invoke("x", 0.1, [&] { called = true; });
    // At scale 0 the five frames add nothing to scaled time, so the whole 0.1 s is still left for
    // the one step at scale 1.
    world.StepFrames(5, 0.1);
    EXPECT_FALSE(called);
    Time::SetTimeScale(1.0f);
    world.Step(0.1);
    EXPECT_TRUE(called);
}

}  // namespace
}  // namespace engine
