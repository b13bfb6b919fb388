// Frame time, read from the current player. Without a player every value is its initial value.
#pragma once

#include <cstdint>

#include "engine/core/FrameTime.h"

namespace engine {

class Player;

class Time {
public:
    // Scaled seconds of the last frame (clamped to MaximumDeltaTime, times TimeScale); inside a fixed
    // step, the fixed step. Inline, like FrameCount: per-frame code of every kind reads them.
    static float DeltaTime() {
        const TimeState& s = *s_state;
        return s.inFixedStep ? s.fixedDeltaTime : s.deltaTime;
    }
    // Seconds of the last frame, unscaled and unclamped.
    static float UnscaledDeltaTime();
    // Scaled seconds since the player started, at the start of this frame.
    static double GameTime();
    // Unscaled seconds since the player started, at the start of this frame.
    static double UnscaledTime();
    // Seconds since the player started, read from its clock now (also between and inside frames).
    static double RealtimeSinceStartup();
    // Scaled seconds since the last scene load.
    static double TimeSinceLevelLoad();
    // Frames started since the player started (the first frame is 1).
    static int64_t FrameCount() { return s_state->frameCount; }

    static float TimeScale();
    // Values below 0 are taken as 0.
    static void SetTimeScale(float scale);
    static float FixedDeltaTime();
    static void SetFixedDeltaTime(float seconds);
    static float MaximumDeltaTime();
    static void SetMaximumDeltaTime(float seconds);
    static bool InFixedTimeStep();

private:
    friend class Player;
    // The current player's time while a player exists (it points here from its construction to its
    // destruction), else the idle values; never null. Main thread only, like the player.
    static inline TimeState s_idle{};
    static inline TimeState* s_state = &s_idle;
    static TimeState& State() { return *s_state; }
};

}  // namespace engine
