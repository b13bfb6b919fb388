// A GL context the device draws in: made current before the device's calls, showing the screen at the
// end of each frame. The surfaceless EGL context has no window (frames stay in the device's screen
// picture); a window's context shows them.
#pragma once

#include <string>

namespace engine {

class GlContext {
public:
    virtual ~GlContext() = default;
    // Makes the context current on the calling thread; false when it cannot be.
    virtual bool MakeCurrent() = 0;
    // True when the context draws into a window (its default framebuffer is shown by Present).
    virtual bool HasWindow() const = 0;
    // The window's drawable size in pixels (0 × 0 without one).
    virtual void DrawableSize(int& width, int& height) const = 0;
    // Shows the default framebuffer (swaps buffers); nothing without a window.
    virtual void Present() = 0;
    // What the context runs on, for logs.
    virtual std::string Description() const = 0;
};

}  // namespace engine
