// Value-over-time curves: keyframes with tangents, Hermite interpolation between them, and wrap modes
// that say what the curve does before its first and after its last key.
#pragma once

#include <vector>

namespace engine {

// How a curve or a clip continues outside its keyed range. Once and Clamp are the same mode.
enum class WrapMode { Default = 0, Once = 1, Clamp = 1, Loop = 2, PingPong = 4, ClampForever = 8 };

struct Keyframe {
    float time = 0.0f;
    float value = 0.0f;
    // Slopes (value per second) arriving at and leaving the key; an infinite slope holds the value
    // until the next key (a step).
    float inTangent = 0.0f;
    float outTangent = 0.0f;

    Keyframe() = default;
    Keyframe(float t, float v, float in = 0.0f, float out = 0.0f)
        : time(t), value(v), inTangent(in), outTangent(out) {}
    friend bool operator==(const Keyframe& a, const Keyframe& b) {
        return a.time == b.time && a.value == b.value && a.inTangent == b.inTangent &&
               a.outTangent == b.outTangent;
    }
};

class AnimationCurve {
public:
    AnimationCurve() = default;
    explicit AnimationCurve(std::vector<Keyframe> keys);

    // A straight line from (timeStart, valueStart) to (timeEnd, valueEnd).
    static AnimationCurve Linear(float timeStart, float valueStart, float timeEnd, float valueEnd);
    static AnimationCurve Constant(float timeStart, float timeEnd, float value);

    // The value at `time`; 0 for a curve without keys.
    float Evaluate(float time) const;

    const std::vector<Keyframe>& Keys() const { return _keys; }
    // Replaces the keys, sorted by time.
    void SetKeys(std::vector<Keyframe> keys);
    // Inserts a key in time order; returns its index, or -1 when a key at that time exists.
    int AddKey(const Keyframe& key);
    int Length() const { return static_cast<int>(_keys.size()); }

    WrapMode preWrapMode = WrapMode::ClampForever;
    WrapMode postWrapMode = WrapMode::ClampForever;

    friend bool operator==(const AnimationCurve& a, const AnimationCurve& b) {
        return a._keys == b._keys && a.preWrapMode == b.preWrapMode && a.postWrapMode == b.postWrapMode;
    }

private:
    std::vector<Keyframe> _keys;
};

}  // namespace engine
