// The screen: its size, its safe area and the sleep timeout.
#pragma once

#include "engine/core/Math.h"

namespace engine {

class Screen {
public:
    static constexpr int NeverSleep = -1;
    static constexpr int SystemSetting = -2;

    static int Width();
    static int Height();
    // Sets the size in pixels (the desktop window, or what a test wants the phone to report). The safe
    // area follows the size unless it was set explicitly.
    static void SetResolution(int width, int height);
    static float Dpi();
    static void SetDpi(float dpi);
    // The part of the screen not covered by cut-outs, in pixels from the bottom-left corner.
    static Rect SafeArea();
    static void SetSafeArea(const Rect& area);
    static int SleepTimeout();
    static void SetSleepTimeout(int timeout);
};

}  // namespace engine
