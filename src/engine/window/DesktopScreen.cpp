// The desktop screen: the window's events at the start of each frame, drawing and presenting at its end.
#include "engine/window/DesktopScreen.h"

#include <exception>

#include "engine/core/Debug.h"
#include "engine/core/Files.h"
#include "engine/core/Player.h"
#include "engine/core/Screen.h"
#include "engine/window/DesktopWindow.h"

namespace engine {

DesktopScreen::DesktopScreen(Player& player, const Options& options, std::string* note) : _player(player) {
    if (!options.headless) {
        std::string error;
        _window = DesktopWindow::Open(options.title, options.width, options.height, &error);
        if (!_window && note != nullptr) {
            *note = "no window (" + error + ")";
        }
    } else if (note != nullptr) {
        *note = "no window (headless)";
    }
    if (!_window && (Screen::Width() <= 0 || Screen::Height() <= 0)) {
        Screen::SetResolution(options.width, options.height);
    }
    if (_window) {
        _pumpHook = _player.AddHook(FramePhase::EarlyUpdate, [this] { _window->PumpEvents(_player); });
        // After the frame's deferred work, so the picture shows the frame's final state.
        _drawHook = _player.AddHook(
            FramePhase::FrameEnd, [this] { EndOfFrame(); }, 1000);
    }
}

DesktopScreen::~DesktopScreen() {
    if (_pumpHook != 0) {
        _player.RemoveHook(_pumpHook);
    }
    if (_drawHook != 0) {
        _player.RemoveHook(_drawHook);
    }
}

const FrameBuffer& DesktopScreen::Draw() {
    const int w = _window ? _window->Width() : Screen::Width();
    const int h = _window ? _window->Height() : Screen::Height();
    if (_frame.width != w || _frame.height != h) {
        _frame.Resize(w, h);
    }
    _rasterizer.DrawScreen(_frame);
    _drawn = true;
    return _frame;
}

void DesktopScreen::EndOfFrame() {
    // A minimised window shows nothing: the frame is not drawn.
    if (_player.IsPaused()) {
        return;
    }
    Draw();
    FramePresenter* presenter = _presenter != nullptr ? _presenter : _window.get();
    if (presenter != nullptr) {
        presenter->Present(_frame);
        ++_framesPresented;
    }
}

bool DesktopScreen::WriteSnapshot(const std::string& path) {
    if (!_drawn) {
        Draw();
    }
    try {
        files::WriteAtomic(path, _frame.EncodePNG());
    } catch (const std::exception& e) {
        Debug::LogError("DesktopScreen: cannot write the snapshot " + path + ": " + e.what());
        return false;
    }
    return true;
}

}  // namespace engine
