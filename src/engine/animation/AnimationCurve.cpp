// Curves: evaluation with wrap modes.
#include "engine/animation/AnimationCurve.h"

#include <algorithm>
#include <cmath>

namespace engine {

// Evaluates a list of keyframes at a given time. A time outside the keyed range is held at the end
// value or wrapped back into the range, then a binary search finds the two surrounding keys and a
// cubic Hermite formula blends their values and slopes. The searches in Evaluate and AddKey need
// the keys in ascending time order, which SetKeys and AddKey maintain.
AnimationCurve::AnimationCurve(std::vector<Keyframe> keys) {
    SetKeys(std::move(keys));
}

AnimationCurve AnimationCurve::Linear(float timeStart, float valueStart, float timeEnd, float valueEnd) {
    if (timeStart == timeEnd) {
        return AnimationCurve({Keyframe(timeStart, valueStart)});
    }
    float slope = (valueEnd - valueStart) / (timeEnd - timeStart);
    // Equal slopes at both ends make the Hermite blend a straight line: from (0, 0) to (2, 10) the
    // slope is 5 and time 1 gives 5.
    return AnimationCurve(
        {Keyframe(timeStart, valueStart, 0.0f, slope), Keyframe(timeEnd, valueEnd, slope, 0.0f)});
}

AnimationCurve AnimationCurve::Constant(float timeStart, float timeEnd, float value) {
    return AnimationCurve({Keyframe(timeStart, value), Keyframe(timeEnd, value)});
}

void AnimationCurve::SetKeys(std::vector<Keyframe> keys) {
    // Stable, so keys with equal times keep their given order; unlike AddKey, this accepts such
    // duplicates.
    std::stable_sort(keys.begin(), keys.end(),
                     [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
    _keys = std::move(keys);
}

int AnimationCurve::AddKey(const Keyframe& key) {
    auto it = std::lower_bound(_keys.begin(), _keys.end(), key.time,
                               [](const Keyframe& k, float t) { return k.time < t; });
    if (it != _keys.end() && it->time == key.time) {
        return -1;
    }
    int index = static_cast<int>(it - _keys.begin());
    _keys.insert(it, key);
    return index;
}

namespace {

// Maps `time` into [start, end] for a looping or ping-ponging side of the curve.
float WrapTime(float time, float start, float end, WrapMode mode) {
    float length = end - start;
    if (length <= 0.0f) {
        return start;
    }
    float local = time - start;
    if (mode == WrapMode::Loop) {
        float r = std::fmod(local, length);
        // fmod keeps the sign of its first argument. For the range 1 to 3 and time 0, r is -1,
        // becomes 1, and the result is 2.
        if (r < 0.0f) {
            r += length;
        }
        return start + r;
    }
    // Ping-pong: forward on even passes, backward on odd ones.
    float period = 2.0f * length;
    float r = std::fmod(local, period);
    if (r < 0.0f) {
        r += period;
    }
    // For the range 0 to 2 the period is 4, so time 3 is on the way back and maps to 1.
    return start + (r <= length ? r : period - r);
}

float Interpolate(const Keyframe& a, const Keyframe& b, float time) {
    float dt = b.time - a.time;
    if (dt <= 0.0f) {
        return a.value;
    }
    // An infinite slope on either side makes the segment a step; the formula below would otherwise
    // yield infinities or NaN.
    if (std::isinf(a.outTangent) || std::isinf(b.inTangent)) {
        return a.value;
    }
    float s = (time - a.time) / dt;
    float s2 = s * s;
    float s3 = s2 * s;
    float h00 = 2 * s3 - 3 * s2 + 1;
    float h10 = s3 - 2 * s2 + s;
    float h01 = -2 * s3 + 3 * s2;
    float h11 = s3 - s2;
    // Slopes are per second and s runs from 0 to 1, so dt scales them to the segment.
    return h00 * a.value + h10 * dt * a.outTangent + h01 * b.value + h11 * dt * b.inTangent;
}

bool Wraps(WrapMode mode) {
    return mode == WrapMode::Loop || mode == WrapMode::PingPong;
}

}  // namespace

float AnimationCurve::Evaluate(float time) const {
    if (_keys.empty()) {
        return 0.0f;
    }
    const Keyframe& first = _keys.front();
    const Keyframe& last = _keys.back();
    if (_keys.size() == 1) {
        return first.value;
    }
    if (time < first.time) {
        if (!Wraps(preWrapMode)) {
            return first.value;
        }
        time = WrapTime(time, first.time, last.time, preWrapMode);
    } else if (time > last.time) {
        if (!Wraps(postWrapMode)) {
            return last.value;
        }
        time = WrapTime(time, first.time, last.time, postWrapMode);
    }
    // Finds the first key strictly later than time, so a time exactly on a key starts the segment
    // that follows it, and the last key's time ends at end().
    auto it = std::upper_bound(_keys.begin(), _keys.end(), time,
                               [](float t, const Keyframe& k) { return t < k.time; });
    if (it == _keys.begin()) {
        return first.value;
    }
    if (it == _keys.end()) {
        return last.value;
    }
    return Interpolate(*(it - 1), *it, time);
}

}  // namespace engine
