// The desktop window (SDL2): it is the screen of the desktop client. Its drawable size is the screen
// size (Screen::SetResolution follows it); mouse presses, moves, releases and wheel turns, and touches,
// reach the pointer input module as synthetic pointer input (the mouse as pointer -1, each finger as
// 0, 1, ...); minimising and restoring it pause and resume the player; closing it asks the player to quit.
// It presents frames by copying them into the window's own surface (FramePresenter).
//
//   auto window = engine::DesktopWindow::Open("Kestrel", 1334, 750, &error);   // null without a display
//   window->PumpEvents(player);            // once per frame, before the frame's updates
//   window->Present(frame);                // after drawing
//
// Ownership: the client holds the window; SDL's video subsystem is started by Open and stopped when the
// last window goes. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "engine/core/Math.h"
#include "engine/window/FramePresenter.h"

union SDL_Event;

namespace engine {

class GlContext;
class Player;

class DesktopWindow final : public FramePresenter {
public:
    // Opens a resizable window of `width` × `height` pixels; null (with the reason in `error`) when
    // there is no display or the video driver cannot start.
    static std::unique_ptr<DesktopWindow> Open(const std::string& title, int width, int height,
                                               std::string* error = nullptr);
    // The same, for drawing with OpenGL ES 3 (CreateGlContext) instead of presenting pictures.
    static std::unique_ptr<DesktopWindow> OpenForGL(const std::string& title, int width, int height,
                                                    std::string* error = nullptr);
    // The GL context of a window opened for GL; null (with the reason) for others or when SDL cannot
    // make one. The context must go before the window.
    std::unique_ptr<GlContext> CreateGlContext(std::string* error = nullptr);
    bool IsForGL() const;
    ~DesktopWindow() override;
    DesktopWindow(const DesktopWindow&) = delete;
    DesktopWindow& operator=(const DesktopWindow&) = delete;

    // Takes every waiting window event and turns it into pointer input, pause, resume, quit or a new
    // screen size.
    void PumpEvents(Player& player);
    // Handles one event (PumpEvents calls it for each; tests hand it synthetic ones).
    void HandleEvent(const SDL_Event& event, Player& player);
    // Shows `frame` in a window opened with Open; a window opened for GL shows what its context draws.
    void Present(const FrameBuffer& frame) override;

    // The drawable size in pixels.
    int Width() const { return _width; }
    int Height() const { return _height; }
    // The window's id in SDL's events.
    unsigned WindowId() const;
    // A window point (pixels from the top-left corner, in window coordinates) as a screen point (pixels
    // from the bottom-left corner of the drawable area).
    Vector2 ToScreenPoint(float windowX, float windowY) const;

    struct Impl;

private:
    explicit DesktopWindow(std::unique_ptr<Impl> impl);
    static std::unique_ptr<DesktopWindow> OpenWith(const std::string& title, int width, int height, bool gl,
                                                   std::string* error);
    void UpdateSize();

    std::unique_ptr<Impl> _impl;
    int _width = 0;
    int _height = 0;
};

}  // namespace engine
