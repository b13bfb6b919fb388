// The window's GL context.
#include "engine/window/SdlGlContext.h"

#include <SDL.h>

namespace engine {

// Ties one SDL GL context to a window it borrows: Create makes the pair, MakeCurrent binds it to
// the calling thread before drawing, Present swaps the buffers, and the destructor deletes the
// context but leaves the window open.
std::unique_ptr<SdlGlContext> SdlGlContext::Create(SDL_Window* window, std::string* error) {
    // SDL also makes the new context current, which the swap interval set below relies on.
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (context == nullptr) {
        if (error != nullptr) {
            *error = std::string("no OpenGL ES 3 context for the window: ") + SDL_GetError();
        }
        return nullptr;
    }
    // Frames are shown as they are drawn, without waiting for the display.
    SDL_GL_SetSwapInterval(0);
    return std::unique_ptr<SdlGlContext>(new SdlGlContext(window, context));
}

SdlGlContext::~SdlGlContext() {
    // Only this context is unbound; another one that is current stays so.
    if (SDL_GL_GetCurrentContext() == _context) {
        SDL_GL_MakeCurrent(_window, nullptr);
    }
    SDL_GL_DeleteContext(static_cast<SDL_GLContext>(_context));
}

bool SdlGlContext::MakeCurrent() {
    if (SDL_GL_GetCurrentContext() == _context) {
        return true;
    }
    // SDL returns 0 for success.
    return SDL_GL_MakeCurrent(_window, static_cast<SDL_GLContext>(_context)) == 0;
}

void SdlGlContext::DrawableSize(int& width, int& height) const {
    SDL_GL_GetDrawableSize(_window, &width, &height);
}

void SdlGlContext::Present() {
    SDL_GL_SwapWindow(_window);
}

std::string SdlGlContext::Description() const {
    return std::string("SDL ") + SDL_GetCurrentVideoDriver() + " window";
}

}  // namespace engine
