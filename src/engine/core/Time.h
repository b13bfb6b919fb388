// Frame time, read from the current player. Without a player every value is its initial value.
#pragma once

#include <cstdint>

namespace engine {

class Time {
public:
    // Scaled seconds of the last frame (clamped to MaximumDeltaTime, times TimeScale); inside a fixed
    // step, the fixed step.
    static float DeltaTime();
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
    static int64_t FrameCount();

    static float TimeScale();
    // Values below 0 are taken as 0.
    static void SetTimeScale(float scale);
    static float FixedDeltaTime();
    static void SetFixedDeltaTime(float seconds);
    static float MaximumDeltaTime();
    static void SetMaximumDeltaTime(float seconds);
    static bool InFixedTimeStep();
};

}  // namespace engine
