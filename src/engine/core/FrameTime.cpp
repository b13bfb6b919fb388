// The player's time.
#include "engine/core/FrameTime.h"

#include <algorithm>

namespace engine {

FrameTime::FrameTime(double startClock) {
    _state.startClock = startClock;
    _state.lastClock = startClock;
}

void FrameTime::Advance(double now) {
    // A clock that reads earlier than last time gives a delta of zero, so time never runs
    // backwards.
    const double raw = std::max(0.0, now - _state.lastClock);
    _state.lastClock = now;
    _state.unscaledDeltaTime = static_cast<float>(raw);
    // The clamp comes before the scale: 0.5 s at scale 2 gives 2/3 s, while unscaled time still
    // gains 0.5 s.
    _state.deltaTime =
        static_cast<float>(std::min(raw, static_cast<double>(_state.maximumDeltaTime)) * _state.timeScale);
    _state.time += _state.deltaTime;
    _state.unscaledTime += raw;
    _state.timeSinceLevelLoad += _state.deltaTime;
    _state.frameCount += 1;
}

}  // namespace engine
