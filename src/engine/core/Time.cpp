// Frame time, read from the current player.
#include "engine/core/Time.h"

#include <algorithm>

#include "engine/core/Player.h"

namespace engine {

// Reads and adjusts the time state that State() points at, so the same calls serve a player's
// values or the idle ones. The setters clamp what they store.
float Time::UnscaledDeltaTime() {
    return State().unscaledDeltaTime;
}
double Time::GameTime() {
    return State().time;
}
double Time::UnscaledTime() {
    return State().unscaledTime;
}
double Time::RealtimeSinceStartup() {
    Player* p = Player::Current();
    // This value comes from the player's own clock rather than the stored state, so it needs the
    // null check.
    return p != nullptr ? p->RealtimeSinceStartup() : 0.0;
}
double Time::TimeSinceLevelLoad() {
    return State().timeSinceLevelLoad;
}
float Time::TimeScale() {
    return State().timeScale;
}
void Time::SetTimeScale(float scale) {
    State().timeScale = std::max(0.0f, scale);
}
float Time::FixedDeltaTime() {
    return State().fixedDeltaTime;
}
void Time::SetFixedDeltaTime(float seconds) {
    // Keeps the step positive: 0 or -1 is stored as 0.0001.
    State().fixedDeltaTime = std::max(0.0001f, seconds);
}
float Time::MaximumDeltaTime() {
    return State().maximumDeltaTime;
}
void Time::SetMaximumDeltaTime(float seconds) {
    State().maximumDeltaTime = std::max(0.0001f, seconds);
}
bool Time::InFixedTimeStep() {
    return State().inFixedStep;
}

}  // namespace engine
