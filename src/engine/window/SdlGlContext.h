// The desktop window's OpenGL ES 3.0 context (SDL2): the GL device draws in it and shows each frame by
// swapping the window's buffers.
//
// Ownership: made by DesktopWindow::CreateGlContext for a window opened for GL; the window must outlive
// it (the device that holds the context goes before the window).
#pragma once

#include <memory>
#include <string>

#include "engine/gles/GlContext.h"

struct SDL_Window;

namespace engine {

class SdlGlContext final : public GlContext {
public:
    // A context for `window` (opened with SDL_WINDOW_OPENGL); null with SDL's reason in `error`.
    static std::unique_ptr<SdlGlContext> Create(SDL_Window* window, std::string* error = nullptr);
    ~SdlGlContext() override;
    SdlGlContext(const SdlGlContext&) = delete;
    SdlGlContext& operator=(const SdlGlContext&) = delete;

    bool MakeCurrent() override;
    bool HasWindow() const override { return true; }
    void DrawableSize(int& width, int& height) const override;
    void Present() override;
    std::string Description() const override;

private:
    SdlGlContext(SDL_Window* window, void* context) : _window(window), _context(context) {}

    SDL_Window* _window;
    void* _context;
};

}  // namespace engine
