// The screen settings.
#include "engine/core/Screen.h"

#include <optional>

#include "engine/core/Statics.h"

namespace engine {
namespace {

// Holds one process-wide set of screen values, created on first use, which the static getters and
// setters read and write. A reset registered during static initialisation assigns a fresh state,
// which also drops any explicit safe area.
struct ScreenState {
    int width = 1280;
    int height = 720;
    float dpi = 96.0f;
    std::optional<Rect> safeArea;
    int sleepTimeout = Screen::SystemSetting;
};

ScreenState& State() {
    static ScreenState s;
    return s;
}

StaticReset g_reset{[] { State() = ScreenState{}; }};

}  // namespace

int Screen::Width() {
    return State().width;
}
int Screen::Height() {
    return State().height;
}
void Screen::SetResolution(int width, int height) {
    State().width = width;
    State().height = height;
}
float Screen::Dpi() {
    return State().dpi;
}
void Screen::SetDpi(float dpi) {
    State().dpi = dpi;
}
Rect Screen::SafeArea() {
    auto& s = State();
    // Computed on each call, so the defaults give (0, 0, 1280, 720) and a later SetResolution
    // shows up here at once.
    return s.safeArea ? *s.safeArea : Rect(0, 0, static_cast<float>(s.width), static_cast<float>(s.height));
}
void Screen::SetSafeArea(const Rect& area) {
    State().safeArea = area;
}
int Screen::SleepTimeout() {
    return State().sleepTimeout;
}
void Screen::SetSleepTimeout(int timeout) {
    State().sleepTimeout = timeout;
}

}  // namespace engine
