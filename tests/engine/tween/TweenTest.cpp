// Tweens driven by the frame loop: timing in scaled time (the frame that makes a tween does not count),
// delay, relative mode, callbacks and their order, kill with and without completion, destroyed targets,
// per-axis and rotation tweens, canvas-group fades and plain floats. Steps of 0.25 s keep the sums exact.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/render/RenderTypes.h"
#include "engine/testing/World.h"
#include "engine/tween/Tween.h"
#include "engine/tween/TweenTypes.h"
#include "engine/tween/Tweens.h"
#include "engine/uikit/CanvasGroup.h"
#include "engine/uikit/UITypes.h"

using namespace engine;

namespace {

struct Fixture {
    engine::testing::World world{engine::RegisterRenderTypes, engine::RegisterUITypes,
                                 engine::RegisterTweenTypes};
    std::shared_ptr<SceneObject> object = SceneObject::Create("target");
    Transform& t = *object->GetTransform();
    std::vector<std::string> calls;

    void Record(Tween& tween) {
        tween.OnStart([this] { calls.push_back("start"); })
            .OnUpdate([this] { calls.push_back("update"); })
            .OnComplete([this] { calls.push_back("complete"); });
    }
};

TEST(TweenTest, MovesOverItsDurationInScaledTimeAndCallsBackInOrder) {
    Fixture f;
    auto tween = Tweens::Move(f.t, {10, 0, 0}, 1.0f);
    tween->SetEase(Ease::Linear);
    f.Record(*tween);
    f.world.Step(0.25);
    EXPECT_FLOAT_EQ(f.t.Position().x, 2.5f);
    f.world.Step(0.25);
    EXPECT_FLOAT_EQ(f.t.Position().x, 5.0f);
    // Half speed: two frames of 0.25 s make 0.25 s of the tween.
    Time::SetTimeScale(0.5f);
    f.world.Step(0.25);
    f.world.Step(0.25);
    EXPECT_FLOAT_EQ(f.t.Position().x, 7.5f);
    Time::SetTimeScale(1.0f);
    f.world.Step(0.25);
    EXPECT_EQ(f.t.Position(), Vector3(10, 0, 0));
    EXPECT_TRUE(tween->IsComplete());
    EXPECT_FALSE(tween->IsActive());
    EXPECT_EQ(f.calls, (std::vector<std::string>{"start", "update", "update", "update", "update", "update",
                                                 "complete"}));
    f.world.Step(0.25);
    EXPECT_EQ(f.calls.size(), 7u);  // a finished tween does nothing more
}

// Makes a tween from inside a frame's update.
class Maker final : public Behaviour {
public:
    std::shared_ptr<Tween> made;
    void Update() override {
        if (!made) {
            made = Tweens::MoveX(*GetTransform(), 10, 1.0f);
            made->SetEase(Ease::Linear);
        }
    }
};

TEST(TweenTest, TheFrameThatMakesATweenDoesNotCount) {
    Fixture f;
    auto maker = f.object->AddComponent<Maker>();
    f.world.Step(0.25);  // made during this frame's update: it starts at the start value
    ASSERT_TRUE(maker->made);
    EXPECT_TRUE(maker->made->HasStarted());
    EXPECT_FLOAT_EQ(f.t.Position().x, 0.0f);
    f.world.Step(0.25);
    EXPECT_FLOAT_EQ(f.t.Position().x, 2.5f);
}

TEST(TweenTest, DelayAndRelativeModeReadTheStartWhenTheTweenStarts) {
    Fixture f;
    f.t.SetPosition({5, 0, 0});
    auto tween = Tweens::Move(f.t, {10, 0, 0}, 1.0f);
    tween->SetEase(Ease::Linear).SetDelay(0.5f).SetRelative();
    f.Record(*tween);
    f.world.Step(0.25);
    EXPECT_TRUE(f.calls.empty());
    f.t.SetPosition({6, 0, 0});  // moved during the delay: the tween starts from here
    f.world.Step(0.25);
    EXPECT_EQ(f.calls, (std::vector<std::string>{"start", "update"}));
    EXPECT_FLOAT_EQ(f.t.Position().x, 6.0f);
    f.world.StepSeconds(0.5, 0.25);
    EXPECT_FLOAT_EQ(f.t.Position().x, 11.0f);
    f.world.StepSeconds(0.5, 0.25);
    EXPECT_FLOAT_EQ(f.t.Position().x, 16.0f);
    // A delay that ends within a frame lets the rest of the frame count.
    auto late = Tweens::MoveY(f.t, 4, 1.0f);
    late->SetEase(Ease::Linear).SetDelay(0.125f);
    f.world.Step(0.25);
    EXPECT_FLOAT_EQ(f.t.Position().y, 0.5f);
}

TEST(TweenTest, KillStopsWhereItIsOrJumpsToTheEnd) {
    struct Case {
        const char* name;
        bool complete;
        float delay;
        float expectedX;
        std::vector<std::string> expectedCalls;
    };
    const Case cases[] = {
        {"kill halfway", false, 0.0f, 5.0f, {"start", "update", "update"}},
        {"kill halfway, completing", true, 0.0f, 10.0f, {"start", "update", "update", "update", "complete"}},
        {"kill during the delay", false, 2.0f, 0.0f, {}},
        {"kill during the delay, completing", true, 2.0f, 10.0f, {"start", "update", "complete"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        auto tween = Tweens::Move(f.t, {10, 0, 0}, 1.0f);
        tween->SetEase(Ease::Linear).SetDelay(c.delay);
        f.Record(*tween);
        f.world.Step(0.25);
        f.world.Step(0.25);
        tween->Kill(c.complete);
        EXPECT_FALSE(tween->IsActive());
        f.world.Step(0.25);
        f.world.Step(2.0);
        EXPECT_FLOAT_EQ(f.t.Position().x, c.expectedX);
        EXPECT_EQ(f.calls, c.expectedCalls);
        tween->Kill(true);  // a second kill does nothing
        EXPECT_EQ(f.calls, c.expectedCalls);
    }
}

TEST(TweenTest, ATweenOfADestroyedTargetEndsWithoutCallbacks) {
    Fixture f;
    auto tween = Tweens::Scale(f.t, {2, 2, 2}, 1.0f);
    f.world.Step(0.25);
    f.Record(*tween);
    Destroy(f.object);
    f.world.Step(0.25);
    f.world.Step(1.0);
    EXPECT_FALSE(tween->IsActive());
    EXPECT_TRUE(f.calls.empty());
    // A target whose last owner lets go without destroying it is gone too; its tween's step reads nothing
    // of it (under the address sanitizer, a read would show).
    auto owner = std::make_shared<Object>("owner");
    float value = 0.0f;
    auto orphan =
        Tweener<float>::Create([&] { return value; }, [&](const float& v) { value = v; }, 1.0f, 1.0f, owner,
                               [](const float& a, const float& b, float t) { return a + (b - a) * t; },
                               [](const float& a, const float& b) { return a + b; });
    f.world.Step(0.25);
    EXPECT_GT(value, 0.0f);
    owner.reset();
    const float was = value;
    f.world.Step(0.25);
    EXPECT_FALSE(orphan->IsActive());
    EXPECT_EQ(value, was);
}

TEST(TweenTest, KillingATargetsTweensAndFailingCallbacks) {
    // A failing callback is logged while the tween goes on; killing by target stops all of its tweens.
    Fixture g;
    auto a = Tweens::LocalMoveX(g.t, 1, 1.0f);
    auto b = Tweens::LocalMoveZ(g.t, 1, 1.0f);
    b->OnUpdate([] { throw std::runtime_error("callback failed"); });
    g.world.Step(0.25);
    EXPECT_TRUE(g.world.Log().Contains("callback failed"));
    g.world.Step(0.25);
    EXPECT_TRUE(b->IsActive());
    EXPECT_GT(g.t.LocalPosition().z, 0.25f);
    Tweens::Kill(g.t);
    EXPECT_FALSE(a->IsActive());
    EXPECT_FALSE(b->IsActive());
}

TEST(TweenTest, ACallbackThatReplacesOrDropsItselfFinishesItsCall) {
    // Each callback gives its tween another callback of its own kind, or none, and then still reads what it
    // holds (a string, which under the address sanitizer shows a callback freed during its own call).
    Fixture f;
    auto tween = Tweens::LocalMoveX(f.t, 1, 1.0f);
    std::string update = "update";
    tween->OnUpdate([&f, &tween, update] {
        tween->OnUpdate([&f] { f.calls.push_back("second update"); });
        f.calls.push_back(update);
    });
    std::string complete = "complete";
    tween->OnComplete([&f, &tween, complete] {
        tween->OnComplete(nullptr);
        f.calls.push_back(complete);
    });
    f.world.Step(0.25);
    f.world.Step(0.25);
    tween->Kill(true);
    EXPECT_EQ(f.calls, (std::vector<std::string>{"update", "second update", "second update", "complete"}));
    // Killing the tween from its own callback lets go of the callback only once the call is over.
    auto killed = Tweens::LocalMoveX(f.t, 2, 1.0f);
    killed->OnUpdate([&f, &killed, update] {
        killed->Kill();
        f.calls.push_back(update);
    });
    f.world.Step(0.25);
    EXPECT_FALSE(killed->IsActive());
    EXPECT_EQ(f.calls.back(), "update");
    // A callback that lets go of the last handle to its tween and kills it still has its tween for the rest
    // of the call; the tween is freed once the runner's pass has ended its step.
    auto only = Tweens::LocalMoveX(f.t, 3, 1.0f);
    std::weak_ptr<Tween> watch = only;
    only->OnUpdate([&f, &only, raw = only.get()] {
        only.reset();
        raw->Kill();
        f.calls.push_back(raw->IsActive() ? "still active" : "ended in its call");
    });
    f.world.Step(0.25);
    EXPECT_EQ(f.calls.back(), "ended in its call");
    EXPECT_TRUE(watch.expired());
}

TEST(TweenTest, AxisTweensRunSideBySideAndRotationsTakeTheShortestWay) {
    Fixture f;
    auto x = Tweens::LocalMoveX(f.t, 8, 1.0f);
    auto y = Tweens::LocalMoveY(f.t, -4, 0.5f);
    auto s = Tweens::ScaleZ(f.t, 3, 0.5f);
    f.world.StepSeconds(1.0, 0.25);
    EXPECT_EQ(f.t.LocalPosition(), Vector3(8, -4, 0));
    EXPECT_EQ(f.t.LocalScale(), Vector3(1, 1, 3));

    // From 350 to 10 degrees of yaw: through 0, not through 180.
    f.t.SetLocalEulerAngles({0, 350, 0});
    auto r = Tweens::LocalRotate(f.t, {0, 10, 0}, 1.0f);
    r->SetEase(Ease::Linear);
    f.world.StepSeconds(0.5, 0.25);
    EXPECT_NEAR(Mathf::DeltaAngle(f.t.LocalEulerAngles().y, 0.0f), 0.0f, 1e-3);
    f.world.StepSeconds(0.5, 0.25);
    EXPECT_NEAR(f.t.LocalEulerAngles().y, 10.0f, 1e-3);
    // Relative rotation adds to the start angles; world rotation under a turned parent.
    auto parent = SceneObject::Create("parent");
    parent->GetTransform()->SetEulerAngles({0, 90, 0});
    f.t.SetParent(parent->GetTransform(), false);
    f.t.SetLocalRotation(Quat::Identity);
    auto w = Tweens::Rotate(f.t, {0, 30, 0}, 0.5f);
    w->SetRelative();
    f.world.StepSeconds(0.5, 0.25);
    EXPECT_NEAR(f.t.EulerAngles().y, 120.0f, 1e-3);
}

TEST(TweenTest, FadesCanvasGroupsAndTweensPlainFloats) {
    Fixture f;
    auto group = f.object->AddComponent<CanvasGroup>();
    auto fade = Tweens::Fade(*group, 0.0f, 0.5f);
    fade->SetEase(Ease::Linear);
    f.world.Step(0.25);
    EXPECT_FLOAT_EQ(group->alpha, 0.5f);
    f.world.Step(0.25);
    EXPECT_FLOAT_EQ(group->alpha, 0.0f);

    float value = 2.0f;
    std::vector<float> seen;
    auto number = Tweens::To([&] { return value; }, [&](float v) { value = v; }, 4.0f, 1.0f);
    number->SetEase(Ease::InQuad).OnUpdate([&] { seen.push_back(value); });
    f.world.StepSeconds(1.0, 0.25);
    EXPECT_EQ(seen, (std::vector<float>{2.125f, 2.5f, 3.125f, 4.0f}));
}

}  // namespace
