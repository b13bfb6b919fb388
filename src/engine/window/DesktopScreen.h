// The desktop client's screen: every frame of the player, the window's events are taken before the
// frame's updates, and at the end of the frame the canvases are drawn into a frame buffer and handed to
// the presenter (the window). With the GL device, the device draws each frame in the render phase and
// shows it in the window itself. With a window comes the sound device, where one opens. Without a window (no
// display, or headless on purpose) the frames run as they are and nothing is drawn until a picture of the
// screen is asked for.
//
// Ownership: the client holds it for the player's run; it removes its frame hooks when it goes.
#pragma once

#include <memory>
#include <string>

#include "engine/window/CanvasRasterizer.h"
#include "engine/window/FrameBuffer.h"
#include "engine/window/FramePresenter.h"

namespace engine {

class DesktopAudio;
class DesktopWindow;
class GlesDevice;
class Player;

class DesktopScreen {
public:
    struct Options {
        std::string title = "Kestrel";
        int width = 1334;
        int height = 750;
        // No window even where a display exists.
        bool headless = false;
        // Draw with the OpenGL ES device (the cameras' 3D frames and the canvases): in the window's GL
        // context, or without a window in a surfaceless EGL context. Where neither can be had, the
        // canvases are drawn by the canvas rasterizer as without it.
        bool gpu = false;
    };

    // Opens the window (unless headless) and hooks into `player`'s frames. Without a window the screen
    // keeps the size the screen had, or `options`' size when it had none; `note` says why there is none.
    DesktopScreen(Player& player, const Options& options, std::string* note = nullptr);
    ~DesktopScreen();
    DesktopScreen(const DesktopScreen&) = delete;
    DesktopScreen& operator=(const DesktopScreen&) = delete;

    bool HasWindow() const { return _window != nullptr; }
    // The GL device that draws the frames, or null (the canvas rasterizer draws them).
    GlesDevice* Device() const { return _device.get(); }
    DesktopWindow* Window() { return _window.get(); }
    // Replaces where frames go (a GPU presenter, or a test's); null goes back to the window.
    void SetPresenter(FramePresenter* presenter) { _presenter = presenter; }

    // Draws the canvases as they are now into the frame buffer; with the GL device, reads its screen
    // (the last frame it drew) instead.
    const FrameBuffer& Draw();
    // The last frame drawn (drawn now when none was) as a PNG file at `path`; false with a log line when
    // it cannot be written.
    bool WriteSnapshot(const std::string& path);
    int64_t FramesPresented() const { return _framesPresented; }

private:
    void EndOfFrame();

    Player& _player;
    std::unique_ptr<DesktopWindow> _window;
    std::unique_ptr<DesktopAudio> _audio;
    // Declared after the window: it goes first, with its context.
    std::shared_ptr<GlesDevice> _device;
    FramePresenter* _presenter = nullptr;
    CanvasRasterizer _rasterizer;
    FrameBuffer _frame;
    bool _drawn = false;
    int64_t _framesPresented = 0;
    int _pumpHook = 0;
    int _drawHook = 0;
};

}  // namespace engine
