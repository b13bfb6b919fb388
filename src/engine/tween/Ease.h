// Easing curves: how a tween's progress (0 to 1 over its duration) becomes the part of the way its
// value has gone. The set is the standard one of Robert Penner's equations plus linear; Back overshoots
// by 1.70158 (1.70158 × 1.525 for InOutBack), Elastic swings with a period of 0.3 of the duration (0.45
// for InOutElastic) and an amplitude of 1.
//
// The numbering is fixed: scripts pass eases as these numbers. `Unset` means the default, OutQuad.
#pragma once

namespace engine {

enum class Ease {
    Unset = 0,
    Linear = 1,
    InSine = 2,
    OutSine = 3,
    InOutSine = 4,
    InQuad = 5,
    OutQuad = 6,
    InOutQuad = 7,
    InCubic = 8,
    OutCubic = 9,
    InOutCubic = 10,
    InQuart = 11,
    OutQuart = 12,
    InOutQuart = 13,
    InQuint = 14,
    OutQuint = 15,
    InOutQuint = 16,
    InExpo = 17,
    OutExpo = 18,
    InOutExpo = 19,
    InCirc = 20,
    OutCirc = 21,
    InOutCirc = 22,
    InElastic = 23,
    OutElastic = 24,
    InOutElastic = 25,
    InBack = 26,
    OutBack = 27,
    InOutBack = 28,
    InBounce = 29,
    OutBounce = 30,
    InOutBounce = 31,
};

// The ease tweens use when none is set.
inline constexpr Ease kDefaultEase = Ease::OutQuad;

namespace detail {
// Every ease but the default one.
float EvaluateOtherEase(Ease ease, float t);
}  // namespace detail

// The eased value of progress `t` (0 to 1; 0 maps to 0 and 1 to 1 for every ease). Unknown values
// ease linearly. The default ease, which most tweens keep, is worked out inline.
inline float EvaluateEase(Ease ease, float t) {
    static_assert(kDefaultEase == Ease::OutQuad);
    if (ease == Ease::Unset || ease == Ease::OutQuad) {
        return -t * (t - 2.0f);
    }
    return detail::EvaluateOtherEase(ease, t);
}

}  // namespace engine
