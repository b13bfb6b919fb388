// A surfaceless EGL context for OpenGL ES 3.0: Mesa's surfaceless platform, no window or display
// server needed (tests, CI, headless and snapshot runs). Its frames are drawn into the device's own
// targets and read back from there.
//
// Ownership: the device that draws in it holds it. The EGL display is shared by every context of the
// process and stays initialised until the process ends.
#pragma once

#include <memory>
#include <string>

#include "engine/gles/GlContext.h"

namespace engine {

class EglContext final : public GlContext {
public:
    // A new context; null with the reason in `error` when EGL, the surfaceless platform or an ES 3
    // context cannot be had.
    static std::unique_ptr<EglContext> CreateSurfaceless(std::string* error = nullptr);
    // Initialises the process's surfaceless EGL display (once) and keeps it to the end, with the GL driver
    // it loads: a window library that terminates its own display when its last window closes then does
    // not unload the driver, which the next window or headless device would load again. False when
    // there is no such display.
    static bool HoldDisplay();
    ~EglContext() override;
    EglContext(const EglContext&) = delete;
    EglContext& operator=(const EglContext&) = delete;

    bool MakeCurrent() override;
    bool HasWindow() const override { return false; }
    void DrawableSize(int& width, int& height) const override {
        width = 0;
        height = 0;
    }
    void Present() override {}
    std::string Description() const override { return _description; }

private:
    EglContext() = default;

    void* _display = nullptr;
    void* _context = nullptr;
    std::string _description;
};

}  // namespace engine
