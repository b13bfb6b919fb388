// The desktop screen: the window's events at the start of each frame, drawing and presenting at its end.
#include "engine/window/DesktopScreen.h"

#include <cstring>
#include <exception>

#include "engine/core/Debug.h"
#include "engine/core/Files.h"
#include "engine/core/Player.h"
#include "engine/core/Screen.h"
#include "engine/gles/EglContext.h"
#include "engine/gles/GlContext.h"
#include "engine/gles/GlesDevice.h"
#include "engine/render/RenderDevice.h"
#include "engine/render/Texture2D.h"
#include "engine/window/DesktopAudio.h"
#include "engine/window/DesktopWindow.h"

namespace engine {

// Picks how frames are drawn and shown, then ties that choice to the player's frame hooks. It
// tries a GL window with a GL device first, then a plain window drawn on the processor, then no
// window, where a surfaceless GL device may still be made. Event pumping runs early in each frame
// and EndOfFrame runs late; both hooks exist only when there is a window. Draw fills the shared
// frame buffer that the presenter and WriteSnapshot read.
DesktopScreen::DesktopScreen(Player& player, const Options& options, std::string* note) : _player(player) {
    std::string gpuError;
    if (!options.headless) {
        std::string error;
        if (options.gpu) {
            EglContext::HoldDisplay();
            _window = DesktopWindow::OpenForGL(options.title, options.width, options.height, &gpuError);
            if (auto context = _window ? _window->CreateGlContext(&gpuError) : nullptr) {
                _device = GlesDevice::Create(std::move(context), &gpuError);
            }
            // A window opened for GL can't take processor-drawn frames, so without a device it is
            // dropped and the plain window below gets its turn.
            if (!_device) {
                _window.reset();
            }
        }
        if (!_window) {
            _window = DesktopWindow::Open(options.title, options.width, options.height, &error);
        }
        if (!_window && note != nullptr) {
            *note = "no window (" + error + ")";
        }
    } else if (note != nullptr) {
        *note = "no window (headless)";
    }
    if (!_window && (Screen::Width() <= 0 || Screen::Height() <= 0)) {
        Screen::SetResolution(options.width, options.height);
    }
    // Reached when headless or when no window opened. If the plain window did open, no device is
    // made, because its frames come from the rasterizer.
    if (options.gpu && !_device && !_window) {
        _device = GlesDevice::CreateHeadless(&gpuError);
    }
    if (_device) {
        RenderDevice::SetCurrent(_device);
    } else if (options.gpu) {
        Debug::LogWarning("DesktopScreen: no GL device, the canvases are drawn on the processor: " +
                          gpuError);
    }
    if (_window) {
        std::string audioError;
        _audio = DesktopAudio::Open(&audioError);
        if (!_audio) {
            Debug::Log("DesktopScreen: no sound (" + audioError + ")");
        }
        // Both hooks capture `this`, so the destructor has to remove them before the object goes.
        _pumpHook = _player.AddHook(FramePhase::EarlyUpdate, [this] { _window->PumpEvents(_player); });
        // After the frame's deferred work, so the picture shows the frame's final state.
        _drawHook = _player.AddHook(
            FramePhase::FrameEnd, [this] { EndOfFrame(); }, 1000);
    }
}

DesktopScreen::~DesktopScreen() {
    // The current device is cleared only if it is still this one; a device set later by someone
    // else stays.
    if (_device && &RenderDevice::Current() == _device.get()) {
        RenderDevice::SetCurrent(nullptr);
    }
    // An id of 0 means the hook was never added, as happens without a window.
    if (_pumpHook != 0) {
        _player.RemoveHook(_pumpHook);
    }
    if (_drawHook != 0) {
        _player.RemoveHook(_drawHook);
    }
}

const FrameBuffer& DesktopScreen::Draw() {
    if (_device) {
        // If the read fails, the frame buffer keeps its earlier contents and `_drawn` stays as it
        // was.
        if (auto picture = _device->ReadPixels(nullptr)) {
            _frame.Resize(picture->Width(), picture->Height());
            const auto& rows = picture->RawData();
            const std::size_t stride = static_cast<std::size_t>(picture->Width()) * 4;
            // The device's rows run from the bottom; the frame's from the top.
            for (int y = 0; y < picture->Height(); ++y) {
                // Row 0 of a 750-row frame comes from source row 749, at four bytes per pixel.
                std::memcpy(_frame.Row(y),
                            rows.data() + static_cast<std::size_t>(picture->Height() - 1 - y) * stride,
                            stride);
            }
            _drawn = true;
        }
        return _frame;
    }
    const int w = _window ? _window->Width() : Screen::Width();
    const int h = _window ? _window->Height() : Screen::Height();
    // The size is compared on every draw, so the buffer follows a window resize and is otherwise
    // reused.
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
    if (_device) {
        // The device drew and showed the frame in the render phase.
        ++_framesPresented;
        return;
    }
    Draw();
    // A presenter set from outside wins over the window. With neither, the frame is drawn but not
    // counted as presented.
    FramePresenter* presenter = _presenter != nullptr ? _presenter : _window.get();
    if (presenter != nullptr) {
        presenter->Present(_frame);
        ++_framesPresented;
    }
}

bool DesktopScreen::WriteSnapshot(const std::string& path) {
    // With a device, EndOfFrame never fills the frame buffer, so the picture is read back for each
    // snapshot. Without one, the last drawn frame is reused.
    if (!_drawn || _device) {
        Draw();
    }
    try {
        // Encoding and writing both report failure by exception, which becomes a log line and
        // false here.
        files::WriteAtomic(path, _frame.EncodePNG());
    } catch (const std::exception& e) {
        Debug::LogError("DesktopScreen: cannot write the snapshot " + path + ": " + e.what());
        return false;
    }
    return true;
}

}  // namespace engine
