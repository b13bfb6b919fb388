// The player's time: each frame's scaled and unscaled delta (the scaled one clamped to the maximum
// delta), game and unscaled time, time since the level loaded, the frame count, and the fixed steps that
// game time makes due. engine::Time reads it.
#pragma once

#include <cstdint>

namespace engine {

struct TimeState {
    float deltaTime = 0.0f;
    float unscaledDeltaTime = 0.0f;
    double time = 0.0;
    double unscaledTime = 0.0;
    double timeSinceLevelLoad = 0.0;
    double fixedTime = 0.0;
    int64_t frameCount = 0;
    float timeScale = 1.0f;
    float fixedDeltaTime = 0.02f;
    float maximumDeltaTime = 1.0f / 3.0f;
    bool inFixedStep = false;
    double startClock = 0.0;
    double lastClock = 0.0;
};

class FrameTime {
public:
    // Floating-point slack when comparing accumulated times.
    static constexpr double kSlack = 1e-9;

    explicit FrameTime(double startClock);

    // Starts a frame at clock reading `now`.
    void Advance(double now);
    // Runs `step` once per fixed step that game time has made due (at most 64 in a frame: a longer
    // backlog is dropped rather than spiralling), with the fixed-step flag set around it.
    template <class F>
    void RunFixedSteps(F&& step) {
        const double fixed = _state.fixedDeltaTime;
        if (fixed <= 0.0) {
            return;
        }
        int guard = 0;
        while (_state.fixedTime + fixed <= _state.time + kSlack && guard < kMaxFixedSteps) {
            ++guard;
            _state.fixedTime += fixed;
            _state.inFixedStep = true;
            step();
            _state.inFixedStep = false;
        }
        if (guard == kMaxFixedSteps) {
            _state.fixedTime = _state.time;
        }
    }
    // Whether game time has reached `at`.
    bool Reached(double at) const { return _state.time + kSlack >= at; }
    double RealtimeSinceStartup(double now) const { return now - _state.startClock; }

    TimeState& State() { return _state; }
    const TimeState& State() const { return _state; }

private:
    static constexpr int kMaxFixedSteps = 64;
    TimeState _state;
};

}  // namespace engine
