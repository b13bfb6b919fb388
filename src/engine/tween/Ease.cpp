// The easing equations.
#include "engine/tween/Ease.h"

#include <cmath>

namespace engine {
namespace {

// Maps a tween's progress `t`, from 0 to 1, to eased progress that runs from 0 to 1, apart from
// float rounding; the back and elastic curves leave that range on the way. A switch picks the
// equation, and the bounce and elastic shapes come from two helpers. Nothing here clamps `t`, so
// the caller must keep it in range: the circular curves would take the root of a negative number
// beyond 1.
constexpr float kPi = 3.14159265358979323846f;
// Sets the overshoot of the back curves: InBack dips to about -0.1 near t = 0.42.
constexpr float kBack = 1.70158f;

// Four parabolas of equal steepness, each shifted to its own centre and raised so that neighbours
// meet at 1. The second has its bottom at 0.75 and reaches 0.25 + 0.75 = 1 at both ends.
float OutBounce(float t) {
    if (t < 1.0f / 2.75f) {
        return 7.5625f * t * t;
    }
    if (t < 2.0f / 2.75f) {
        t -= 1.5f / 2.75f;
        return 7.5625f * t * t + 0.75f;
    }
    if (t < 2.5f / 2.75f) {
        t -= 2.25f / 2.75f;
        return 7.5625f * t * t + 0.9375f;
    }
    t -= 2.625f / 2.75f;
    return 7.5625f * t * t + 0.984375f;
}

// The quarter-period shift `s` puts the sine at -1 for t = 0, so the out curve starts at 0. At t =
// 1 it is still about 0.0005 above 1, hence the callers return both ends themselves.
float Elastic(float t, float period, bool out) {
    float s = period / 4.0f;
    if (out) {
        return std::pow(2.0f, -10.0f * t) * std::sin((t - s) * (2.0f * kPi) / period) + 1.0f;
    }
    t -= 1.0f;
    return -(std::pow(2.0f, 10.0f * t) * std::sin((t - s) * (2.0f * kPi) / period));
}

}  // namespace

float detail::EvaluateOtherEase(Ease ease, float t) {
    switch (ease) {
        case Ease::InSine:
            return 1.0f - std::cos(t * kPi / 2.0f);
        case Ease::OutSine:
            return std::sin(t * kPi / 2.0f);
        case Ease::InOutSine:
            return -0.5f * (std::cos(kPi * t) - 1.0f);
        case Ease::InQuad:
            return t * t;
        case Ease::InOutQuad:
            // Doubling gives each half its own 0 to 1 range: 0.25 becomes 0.5 and gives 0.125,
            // 0.75 becomes 1.5 and gives 0.875.
            t *= 2.0f;
            if (t < 1.0f) {
                return 0.5f * t * t;
            }
            t -= 1.0f;
            return -0.5f * (t * (t - 2.0f) - 1.0f);
        case Ease::InCubic:
            return t * t * t;
        case Ease::OutCubic:
            t -= 1.0f;
            return t * t * t + 1.0f;
        case Ease::InOutCubic:
            t *= 2.0f;
            if (t < 1.0f) {
                return 0.5f * t * t * t;
            }
            t -= 2.0f;
            return 0.5f * (t * t * t + 2.0f);
        case Ease::InQuart:
            return t * t * t * t;
        case Ease::OutQuart:
            t -= 1.0f;
            // An even power loses the sign of `t`, so the curve is negated, unlike the cubic and
            // quintic ones.
            return -(t * t * t * t - 1.0f);
        case Ease::InOutQuart:
            t *= 2.0f;
            if (t < 1.0f) {
                return 0.5f * t * t * t * t;
            }
            t -= 2.0f;
            return -0.5f * (t * t * t * t - 2.0f);
        case Ease::InQuint:
            return t * t * t * t * t;
        case Ease::OutQuint:
            t -= 1.0f;
            return t * t * t * t * t + 1.0f;
        case Ease::InOutQuint:
            t *= 2.0f;
            if (t < 1.0f) {
                return 0.5f * t * t * t * t * t;
            }
            t -= 2.0f;
            return 0.5f * (t * t * t * t * t + 2.0f);
        case Ease::InExpo:
            // The power alone would give about 0.001 at the start instead of 0.
            return t == 0.0f ? 0.0f : std::pow(2.0f, 10.0f * (t - 1.0f));
        case Ease::OutExpo:
            return t == 1.0f ? 1.0f : 1.0f - std::pow(2.0f, -10.0f * t);
        case Ease::InOutExpo:
            if (t == 0.0f || t == 1.0f) {
                return t;
            }
            t *= 2.0f;
            if (t < 1.0f) {
                return 0.5f * std::pow(2.0f, 10.0f * (t - 1.0f));
            }
            return 0.5f * (2.0f - std::pow(2.0f, -10.0f * (t - 1.0f)));
        case Ease::InCirc:
            return -(std::sqrt(1.0f - t * t) - 1.0f);
        case Ease::OutCirc:
            t -= 1.0f;
            return std::sqrt(1.0f - t * t);
        case Ease::InOutCirc:
            t *= 2.0f;
            if (t < 1.0f) {
                return -0.5f * (std::sqrt(1.0f - t * t) - 1.0f);
            }
            t -= 2.0f;
            return 0.5f * (std::sqrt(1.0f - t * t) + 1.0f);
        case Ease::InElastic:
            if (t == 0.0f || t == 1.0f) {
                return t;
            }
            return Elastic(t, 0.3f, false);
        case Ease::OutElastic:
            if (t == 0.0f || t == 1.0f) {
                return t;
            }
            return Elastic(t, 0.3f, true);
        case Ease::InOutElastic: {
            if (t == 0.0f || t == 1.0f) {
                return t;
            }
            const float p = 0.45f, s = p / 4.0f;
            // Now -1 to 1: the swing grows before 0 and fades after it, and both branches meet at
            // 0.5.
            t = t * 2.0f - 1.0f;
            if (t < 0.0f) {
                return -0.5f * std::pow(2.0f, 10.0f * t) * std::sin((t - s) * (2.0f * kPi) / p);
            }
            return 0.5f * std::pow(2.0f, -10.0f * t) * std::sin((t - s) * (2.0f * kPi) / p) + 1.0f;
        }
        case Ease::InBack:
            return t * t * ((kBack + 1.0f) * t - kBack);
        case Ease::OutBack:
            t -= 1.0f;
            return t * t * ((kBack + 1.0f) * t + kBack) + 1.0f;
        case Ease::InOutBack: {
            const float s = kBack * 1.525f;
            t *= 2.0f;
            if (t < 1.0f) {
                return 0.5f * (t * t * ((s + 1.0f) * t - s));
            }
            t -= 2.0f;
            return 0.5f * (t * t * ((s + 1.0f) * t + s) + 2.0f);
        }
        case Ease::InBounce:
            // The out curve turned round in both time and value.
            return 1.0f - OutBounce(1.0f - t);
        case Ease::OutBounce:
            return OutBounce(t);
        case Ease::InOutBounce:
            return t < 0.5f ? (1.0f - OutBounce(1.0f - 2.0f * t)) * 0.5f
                            : OutBounce(2.0f * t - 1.0f) * 0.5f + 0.5f;
        // OutQuad and Unset have no case in this switch, so this function returns `t` unchanged
        // for them too.
        case Ease::Linear:
        default:
            return t;
    }
}

}  // namespace engine
