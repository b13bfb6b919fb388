// Every ease against Robert Penner's published equations (written here in their original form with
// start 0, change 1 and duration 1), at the ends and on the way.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/tween/Ease.h"

using engine::Ease;

namespace {

// Steps through the Ease values from Linear to InOutBounce and compares engine::EvaluateEase with
// a second calculation done in double precision. Penner holds one formula per ease in a switch and
// passes the bounce cases to OutBounce and InBounce, the second being the first run backwards. The
// first test checks the two ends directly against 0 and 1 and goes through Penner only for four
// times in between. The second test pins some values as plain numbers, so those do not depend on
// the formulas here.
constexpr double PI = 3.14159265358979323846;

double OutBounce(double t, double b, double c, double d) {
    // Four parabolas of equal steepness follow one another. The later ones shift t to their own
    // lowest point and add the height there, so neighbours meet at 1. For t = 0.5 the second
    // applies: t becomes about -0.04545 and the result is 0.015625 + 0.75 = 0.765625.
    if ((t /= d) < (1 / 2.75)) {
        return c * (7.5625 * t * t) + b;
    } else if (t < (2 / 2.75)) {
        t -= (1.5 / 2.75);
        return c * (7.5625 * t * t + .75) + b;
    } else if (t < (2.5 / 2.75)) {
        t -= (2.25 / 2.75);
        return c * (7.5625 * t * t + .9375) + b;
    }
    t -= (2.625 / 2.75);
    return c * (7.5625 * t * t + .984375) + b;
}

double InBounce(double t, double b, double c, double d) {
    // Mirrored in both time and value. b goes in as 0 and is added here, so it counts once. For t
    // = 0.2, OutBounce(0.8) gives 0.94 and this returns 0.06.
    return c - OutBounce(d - t, 0, c, d) + b;
}

// Penner's equations, t: time, b: start, c: change, d: duration.
double Penner(Ease e, double t) {
    const double b = 0, c = 1, d = 1;
    // s is the overshoot of the Back eases. The Elastic cases overwrite it with a quarter of the
    // period p, which has no value until they set it.
    double s = 1.70158, p, a = c;
    switch (e) {
        case Ease::Linear:
            return c * t / d + b;
        case Ease::InSine:
            return -c * std::cos(t / d * (PI / 2)) + c + b;
        case Ease::OutSine:
            return c * std::sin(t / d * (PI / 2)) + b;
        case Ease::InOutSine:
            return -c / 2 * (std::cos(PI * t / d) - 1) + b;
        case Ease::InQuad:
            t /= d;
            return c * t * t + b;
        case Ease::OutQuad:
            t /= d;
            return -c * t * (t - 2) + b;
        case Ease::InOutQuad:
            // Dividing by half of d makes t run from 0 to 2, so t < 1 picks the first half. A time
            // of 0.75 becomes 1.5, then 0.5, and gives -0.5 * (0.5 * -1.5 - 1) = 0.875.
            t /= d / 2;
            if (t < 1)
                return c / 2 * t * t + b;
            t--;
            return -c / 2 * (t * (t - 2) - 1) + b;
        case Ease::InCubic:
            t /= d;
            return c * t * t * t + b;
        case Ease::OutCubic:
            t = t / d - 1;
            return c * (t * t * t + 1) + b;
        case Ease::InOutCubic:
            t /= d / 2;
            if (t < 1)
                return c / 2 * t * t * t + b;
            t -= 2;
            return c / 2 * (t * t * t + 2) + b;
        case Ease::InQuart:
            t /= d;
            return c * t * t * t * t + b;
        case Ease::OutQuart:
            t = t / d - 1;
            return -c * (t * t * t * t - 1) + b;
        case Ease::InOutQuart:
            t /= d / 2;
            if (t < 1)
                return c / 2 * t * t * t * t + b;
            t -= 2;
            return -c / 2 * (t * t * t * t - 2) + b;
        case Ease::InQuint:
            t /= d;
            return c * t * t * t * t * t + b;
        case Ease::OutQuint:
            t = t / d - 1;
            return c * (t * t * t * t * t + 1) + b;
        case Ease::InOutQuint:
            t /= d / 2;
            if (t < 1)
                return c / 2 * t * t * t * t * t + b;
            t -= 2;
            return c / 2 * (t * t * t * t * t + 2) + b;
        case Ease::InExpo:
            // The power alone would give 2^-10, about 0.001, at t = 0, so the start is answered
            // separately.
            return (t == 0) ? b : c * std::pow(2, 10 * (t / d - 1)) + b;
        case Ease::OutExpo:
            return (t == d) ? b + c : c * (-std::pow(2, -10 * t / d) + 1) + b;
        case Ease::InOutExpo:
            if (t == 0)
                return b;
            if (t == d)
                return b + c;
            t /= d / 2;
            if (t < 1)
                return c / 2 * std::pow(2, 10 * (t - 1)) + b;
            t--;
            return c / 2 * (-std::pow(2, -10 * t) + 2) + b;
        case Ease::InCirc:
            t /= d;
            return -c * (std::sqrt(1 - t * t) - 1) + b;
        case Ease::OutCirc:
            t = t / d - 1;
            return c * std::sqrt(1 - t * t) + b;
        case Ease::InOutCirc:
            t /= d / 2;
            if (t < 1)
                return -c / 2 * (std::sqrt(1 - t * t) - 1) + b;
            t -= 2;
            return c / 2 * (std::sqrt(1 - t * t) + 1) + b;
        case Ease::InElastic:
            if (t == 0)
                return b;
            if ((t /= d) == 1)
                return b + c;
            p = d * .3;
            s = p / 4;
            // Time now counts up to 0 at the end, where the power reaches 1. For an input of 0.5
            // it is -0.5: 2^-5 times a sine of 0.5, negated, gives -0.015625.
            t -= 1;
            return -(a * std::pow(2, 10 * t) * std::sin((t * d - s) * (2 * PI) / p)) + b;
        case Ease::OutElastic:
            if (t == 0)
                return b;
            if ((t /= d) == 1)
                return b + c;
            p = d * .3;
            s = p / 4;
            return a * std::pow(2, -10 * t) * std::sin((t * d - s) * (2 * PI) / p) + c + b;
        case Ease::InOutElastic:
            if (t == 0)
                return b;
            if ((t /= d / 2) == 2)
                return b + c;
            p = d * (.3 * 1.5);
            s = p / 4;
            if (t < 1) {
                t -= 1;
                return -.5 * (a * std::pow(2, 10 * t) * std::sin((t * d - s) * (2 * PI) / p)) + b;
            }
            t -= 1;
            return a * std::pow(2, -10 * t) * std::sin((t * d - s) * (2 * PI) / p) * .5 + c + b;
        case Ease::InBack:
            t /= d;
            return c * t * t * ((s + 1) * t - s) + b;
        case Ease::OutBack:
            t = t / d - 1;
            return c * (t * t * ((s + 1) * t + s) + 1) + b;
        case Ease::InOutBack:
            // Both halves use the widened s, so this comes before the split.
            s *= 1.525;
            t /= d / 2;
            if (t < 1)
                return c / 2 * (t * t * ((s + 1) * t - s)) + b;
            t -= 2;
            return c / 2 * (t * t * ((s + 1) * t + s) + 2) + b;
        case Ease::InBounce:
            return InBounce(t, b, c, d);
        case Ease::OutBounce:
            return OutBounce(t, b, c, d);
        case Ease::InOutBounce:
            if (t < d / 2)
                return InBounce(t * 2, 0, c, d) * .5 + b;
            return OutBounce(t * 2 - d, 0, c, d) * .5 + c * .5 + b;
        default:
            return -1;
    }
}

TEST(EaseTest, EveryEaseFollowsThePublishedEquation) {
    // Relies on the enum values being contiguous between these two; an ease placed outside the
    // range would not be tested.
    for (int e = static_cast<int>(Ease::Linear); e <= static_cast<int>(Ease::InOutBounce); ++e) {
        Ease ease = static_cast<Ease>(e);
        EXPECT_EQ(engine::EvaluateEase(ease, 0.0f), 0.0f) << e;
        EXPECT_NEAR(engine::EvaluateEase(ease, 1.0f), 1.0f, 1e-6) << e;
        // 0.5 is where the InOut eases change halves, and the other times fall on both sides of
        // it.
        for (double t : {0.2, 0.5, 0.75, 0.9}) {
            EXPECT_NEAR(engine::EvaluateEase(ease, static_cast<float>(t)), Penner(ease, t), 2e-5)
                << "ease " << e << " at " << t;
        }
    }
}

TEST(EaseTest, UnsetMeansTheDefaultAndMidpointsAreTheKnownValues) {
    EXPECT_EQ(engine::EvaluateEase(Ease::Unset, 0.5f), engine::EvaluateEase(engine::kDefaultEase, 0.5f));
    EXPECT_FLOAT_EQ(engine::EvaluateEase(Ease::OutQuad, 0.5f), 0.75f);
    EXPECT_FLOAT_EQ(engine::EvaluateEase(Ease::InOutCubic, 0.5f), 0.5f);
    EXPECT_NEAR(engine::EvaluateEase(Ease::InBack, 0.5f), -0.0876975f, 1e-6);  // Back dips below the start
    EXPECT_GT(engine::EvaluateEase(Ease::OutElastic, 0.2f), 1.0f);             // Elastic overshoots the end
}

}  // namespace
