// Curves: interpolation between keys, steps, and what each wrap mode does outside the keyed range; clips
// keep one curve per path, type and property.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/animation/AnimationClip.h"

namespace engine {
namespace {

// Checks curve evaluation between and beyond keys, and the bookkeeping of a clip that owns several
// curves. The tests use real numbers worked out by hand, since the cubic between two keys depends
// on both values and both tangents. A curve keeps its keys sorted by time and refuses a second key
// at the same time. Wrap modes fold an outside time back into the keyed range before the same
// evaluation runs. A clip takes its length from its longest curve until a length is set
// explicitly.
TEST(AnimationCurve, InterpolatesWithTangentsAndSteps) {
    AnimationCurve line = AnimationCurve::Linear(0, 0, 2, 4);
    EXPECT_FLOAT_EQ(line.Evaluate(0.5f), 1.0f);
    EXPECT_FLOAT_EQ(line.Evaluate(2.0f), 4.0f);

    AnimationCurve flat({Keyframe(0, 0), Keyframe(1, 1)});  // zero tangents: ease in and out
    EXPECT_FLOAT_EQ(flat.Evaluate(0.5f), 0.5f);
    // With zero tangents the cubic is 3t² - 2t³: at 0.25 that is 0.1875 - 0.03125 = 0.15625, where
    // a straight line would give 0.25.
    EXPECT_FLOAT_EQ(flat.Evaluate(0.25f), 0.15625f);

    float inf = std::numeric_limits<float>::infinity();
    // Infinite tangents on both sides of the span hold the left value until the next key's time is
    // reached.
    AnimationCurve step({Keyframe(0, 3, 0, inf), Keyframe(1, 7, inf, 0)});
    EXPECT_EQ(step.Evaluate(0.99f), 3.0f);
    EXPECT_EQ(step.Evaluate(1.0f), 7.0f);

    EXPECT_EQ(AnimationCurve().Evaluate(1.0f), 0.0f);
    // A lone key gives its value at any distance, while a curve without keys gives 0.
    EXPECT_EQ(AnimationCurve({Keyframe(5, 2)}).Evaluate(-10.0f), 2.0f);
    AnimationCurve unsorted({Keyframe(1, 10), Keyframe(0, 0)});
    EXPECT_EQ(unsorted.Keys().front().time, 0.0f);
    EXPECT_EQ(unsorted.AddKey(Keyframe(1, 3)), -1) << "a key at an existing time is refused";
    EXPECT_EQ(unsorted.AddKey(Keyframe(0.5f, 3)), 1);
}

TEST(AnimationCurve, WrapModesOutsideTheKeys) {
    struct Case {
        WrapMode mode;
        float time;
        float value;
    };
    // A line from (1, 0) to (3, 4).
    const std::vector<Case> post = {
        {WrapMode::ClampForever, 10.0f, 4.0f}, {WrapMode::Clamp, 3.5f, 4.0f},
        {WrapMode::Loop, 3.5f, 1.0f},          {WrapMode::Loop, 5.0f, 0.0f},
        {WrapMode::PingPong, 3.5f, 3.0f},      {WrapMode::PingPong, 5.5f, 1.0f},
    };
    // The range is 2 long with slope 2. Loop at 3.5 is 0.5 past the end, so it reads time 1.5,
    // value 1; PingPong runs back to 2.5, value 3.
    for (const auto& c : post) {
        AnimationCurve curve = AnimationCurve::Linear(1, 0, 3, 4);
        curve.postWrapMode = c.mode;
        EXPECT_NEAR(curve.Evaluate(c.time), c.value, 1e-5) << static_cast<int>(c.mode) << " at " << c.time;
    }
    AnimationCurve curve = AnimationCurve::Linear(1, 0, 3, 4);
    curve.preWrapMode = WrapMode::Loop;
    // Looping before the first key wraps from the end: 0.5 lies 0.5 before the start, so it reads
    // time 2.5.
    EXPECT_NEAR(curve.Evaluate(0.5f), 3.0f, 1e-5);
    curve.preWrapMode = WrapMode::ClampForever;
    EXPECT_EQ(curve.Evaluate(-3.0f), 0.0f);
}

TEST(AnimationClip, OneCurvePerPathTypeAndPropertyAndTheLengthFromTheKeys) {
    AnimationClip clip("walk");
    clip.SetCurve("Leg", "Transform", "localPosition.y", AnimationCurve::Linear(0, 0, 1, 1));
    // Same path, type and property, so this replaces the curve of length 1.
    clip.SetCurve("Leg", "Transform", "localPosition.y", AnimationCurve::Linear(0, 0, 2, 1));
    clip.SetCurve("Arm", "Transform", "localPosition.y", AnimationCurve::Linear(0, 0, 1.5f, 1));
    EXPECT_EQ(clip.Curves().size(), 2u);
    EXPECT_FLOAT_EQ(clip.Length(), 2.0f);
    clip.SetCurve("Leg", "Transform", "localPosition.y", AnimationCurve());
    EXPECT_EQ(clip.Curves().size(), 1u) << "an empty curve removes it";
    EXPECT_FLOAT_EQ(clip.Length(), 1.5f);
    clip.SetLength(4);
    EXPECT_FLOAT_EQ(clip.Length(), 4.0f);
    auto copy = std::dynamic_pointer_cast<AnimationClip>(clip.CloneObject());
    EXPECT_EQ(copy->Curves(), clip.Curves());
}

}  // namespace
}  // namespace engine
