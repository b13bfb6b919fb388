// The desktop window on SDL2: events to pointer input and player state, frames to an SDL texture.
#include "engine/window/DesktopWindow.h"

#include <SDL.h>

#include <map>

#include "engine/core/Debug.h"
#include "engine/core/Player.h"
#include "engine/core/Screen.h"
#include "engine/uikit/PointerInput.h"
#include "engine/window/SdlGlContext.h"

namespace engine {

// Owns the SDL window and turns its events into pointer input and player state, while finished
// frames are copied onto its surface. OpenWith sets up SDL and the window for either GL or
// processor drawing, and that choice is fixed for the window's life. PumpEvents drains the queue
// through HandleEvent, which converts SDL's top-down positions to the engine's bottom-up ones
// using the size UpdateSize last stored. Fingers take pointer ids from 0 up and mouse buttons take
// negative ids, so the two never collide.
struct DesktopWindow::Impl {
    SDL_Window* window = nullptr;
    bool gl = false;
    // SDL finger ids to pointer ids 0, 1, ...
    std::map<SDL_FingerID, int> fingers;
    bool minimised = false;

    ~Impl() {
        if (window != nullptr) {
            SDL_DestroyWindow(window);
            QuitVideo();
        }
    }

    // Stops the video subsystem; SDL itself goes with its last subsystem, so nothing it loaded stays.
    static void QuitVideo() {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) {
            SDL_Quit();
        }
    }

    // Returns the id a finger already holds, or on a press gives it the lowest free one. With ids
    // 0 and 2 held, a new finger gets 1. A move or release from a finger whose press was never
    // seen gets -100, which HandleEvent drops as negative.
    int FingerPointer(SDL_FingerID id, bool press) {
        auto it = fingers.find(id);
        if (it != fingers.end()) {
            return it->second;
        }
        if (!press) {
            return -100;
        }
        int next = 0;
        // The break skips the loop's increment, so `next` still names the free id when the loop
        // ends.
        for (bool taken = true; taken; ++next) {
            taken = false;
            for (const auto& [finger, pointer] : fingers) {
                taken = taken || pointer == next;
            }
            if (!taken) {
                break;
            }
        }
        fingers[id] = next;
        return next;
    }
};

namespace {

// Each button acts as its own pointer, so several can be held at once. Buttons other than right
// and middle, side buttons included, count as left.
int MousePointer(Uint8 button, PointerEventRecord::InputButton& which) {
    switch (button) {
        case SDL_BUTTON_RIGHT:
            which = PointerEventRecord::InputButton::Right;
            return -2;
        case SDL_BUTTON_MIDDLE:
            which = PointerEventRecord::InputButton::Middle;
            return -3;
        default:
            which = PointerEventRecord::InputButton::Left;
            return -1;
    }
}

}  // namespace

std::unique_ptr<DesktopWindow> DesktopWindow::Open(const std::string& title, int width, int height,
                                                   std::string* error) {
    return OpenWith(title, width, height, false, error);
}

std::unique_ptr<DesktopWindow> DesktopWindow::OpenForGL(const std::string& title, int width, int height,
                                                        std::string* error) {
    return OpenWith(title, width, height, true, error);
}

bool DesktopWindow::IsForGL() const {
    return _impl->gl;
}

std::unique_ptr<GlContext> DesktopWindow::CreateGlContext(std::string* error) {
    if (!_impl->gl) {
        if (error != nullptr) {
            *error = "the window was not opened for GL";
        }
        return nullptr;
    }
    return SdlGlContext::Create(_impl->window, error);
}

// Shared by Open and OpenForGL. The order matters: hints come before the video subsystem starts,
// GL attributes before the window is created, and the size is read once the window exists.
std::unique_ptr<DesktopWindow> DesktopWindow::OpenWith(const std::string& title, int width, int height,
                                                       bool gl, std::string* error) {
    // Touches stay touches and the mouse stays the mouse: neither is copied into the other.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    // Frames are drawn on the processor and copied into the window's own surface; no GPU renderer is
    // made behind it (a GPU device presents through FramePresenter instead).
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        // The message is taken before QuitVideo, which may shut SDL down and lose it.
        if (error != nullptr) {
            *error = SDL_GetError();
        }
        Impl::QuitVideo();
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    impl->gl = gl;
    if (gl) {
        // OpenGL ES 3.0 through EGL; the device draws into its own screen picture and copies it into the
        // window's buffer, so the window needs neither depth nor stencil.
        SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
        // SDL reads these attributes when it creates the window, so setting them later would not
        // affect this one.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    }
    impl->window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                                    height, SDL_WINDOW_RESIZABLE | (gl ? SDL_WINDOW_OPENGL : 0));
    // A plain window must also yield its surface now, so that a window which can't show frames
    // fails here. A GL window isn't asked, since SDL doesn't allow surface and GL drawing on the
    // same window.
    if (impl->window == nullptr || (!gl && SDL_GetWindowSurface(impl->window) == nullptr)) {
        if (error != nullptr) {
            *error = SDL_GetError();
        }
        return nullptr;
    }
    auto window = std::unique_ptr<DesktopWindow>(new DesktopWindow(std::move(impl)));
    // The window system may grant a size other than the one requested, so the real size is stored
    // and passed to Screen before the first frame.
    window->UpdateSize();
    return window;
}

DesktopWindow::DesktopWindow(std::unique_ptr<Impl> impl) : _impl(std::move(impl)) {}

// Defaulted in this file because unique_ptr can only delete Impl where its definition is complete.
DesktopWindow::~DesktopWindow() = default;

unsigned DesktopWindow::WindowId() const {
    return SDL_GetWindowID(_impl->window);
}

void DesktopWindow::UpdateSize() {
    int w = 0, h = 0;
    SDL_GetWindowSize(_impl->window, &w, &h);
    // A zero size is ignored and the last usable one stays, and Screen is told only about real
    // changes.
    if (w > 0 && h > 0 && (w != _width || h != _height)) {
        _width = w;
        _height = h;
        Screen::SetResolution(w, h);
    }
}

// Scales from the window's present size to the stored one, then flips y. The scale is 1 unless the
// window has been resized and the event not yet handled. In a 750-high window, a y of 100 from the
// top becomes 650 from the bottom.
Vector2 DesktopWindow::ToScreenPoint(float windowX, float windowY) const {
    int ww = 0, wh = 0;
    SDL_GetWindowSize(_impl->window, &ww, &wh);
    float sx = ww > 0 ? static_cast<float>(_width) / ww : 1.0f;
    float sy = wh > 0 ? static_cast<float>(_height) / wh : 1.0f;
    return Vector2(windowX * sx, static_cast<float>(_height) - windowY * sy);
}

void DesktopWindow::PumpEvents(Player& player) {
    SDL_Event event;
    // Takes everything queued, so all input that has arrived is applied before the frame goes on.
    while (SDL_PollEvent(&event) != 0) {
        HandleEvent(event, player);
    }
}

void DesktopWindow::HandleEvent(const SDL_Event& event, Player& player) {
    PointerEventRecord::InputButton button = PointerEventRecord::InputButton::Left;
    switch (event.type) {
        case SDL_QUIT:
            player.RequestQuit();
            break;
        case SDL_WINDOWEVENT:
            // The event queue is shared by all SDL windows in the process, so events for others
            // are skipped.
            if (event.window.windowID != WindowId()) {
                break;
            }
            switch (event.window.event) {
                case SDL_WINDOWEVENT_CLOSE:
                    player.RequestQuit();
                    break;
                case SDL_WINDOWEVENT_MINIMIZED:
                    _impl->minimised = true;
                    player.SetPaused(true);
                    break;
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_MAXIMIZED:
                    // The player is resumed only if minimising paused it; restoring from a
                    // maximised state leaves a pause set elsewhere alone.
                    if (_impl->minimised) {
                        _impl->minimised = false;
                        player.SetPaused(false);
                    }
                    UpdateSize();
                    break;
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                case SDL_WINDOWEVENT_RESIZED:
                    UpdateSize();
                    break;
                default:
                    break;
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            // Mouse events that SDL makes up from touches are skipped, because the finger cases
            // already report them and a tap would count twice.
            if (event.button.which == SDL_TOUCH_MOUSEID) {
                break;
            }
            const int pointer = MousePointer(event.button.button, button);
            const Vector2 at =
                ToScreenPoint(static_cast<float>(event.button.x), static_cast<float>(event.button.y));
            if (event.type == SDL_MOUSEBUTTONDOWN) {
                // The pointer is moved first so that it is already at the spot when the press
                // arrives, even if no motion event came before.
                PointerInput::MoveTo(at, pointer);
                PointerInput::Press(at, pointer, button);
            } else {
                PointerInput::Release(at, pointer);
            }
            break;
        }
        case SDL_MOUSEMOTION: {
            if (event.motion.which == SDL_TOUCH_MOUSEID) {
                break;
            }
            const Vector2 at =
                ToScreenPoint(static_cast<float>(event.motion.x), static_cast<float>(event.motion.y));
            // The left pointer doubles as the hover pointer and follows every motion. The right
            // and middle pointers move only while their button is held, which keeps their drags
            // going.
            PointerInput::MoveTo(at, -1);
            if ((event.motion.state & SDL_BUTTON_RMASK) != 0) {
                PointerInput::MoveTo(at, -2);
            }
            if ((event.motion.state & SDL_BUTTON_MMASK) != 0) {
                PointerInput::MoveTo(at, -3);
            }
            break;
        }
        case SDL_MOUSEWHEEL: {
            if (event.wheel.which == SDL_TOUCH_MOUSEID) {
                break;
            }
            int mx = 0, my = 0;
            // The wheel position is taken from SDL's current mouse state, then converted like any
            // other mouse position.
            SDL_GetMouseState(&mx, &my);
            PointerInput::Scroll(
                ToScreenPoint(static_cast<float>(mx), static_cast<float>(my)),
                Vector2(static_cast<float>(event.wheel.x), static_cast<float>(event.wheel.y)), -1);
            break;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            // Only a finger going down may claim a new id.
            const int pointer = _impl->FingerPointer(event.tfinger.fingerId, event.type == SDL_FINGERDOWN);
            if (pointer < 0) {
                break;
            }
            // Finger positions are fractions of the window.
            const Vector2 at(event.tfinger.x * static_cast<float>(_width),
                             static_cast<float>(_height) * (1.0f - event.tfinger.y));
            // The y fraction is measured from the top, so 0.25 in a 750-high window lands at 562.5
            // from the bottom.
            if (event.type == SDL_FINGERDOWN) {
                PointerInput::Press(at, pointer);
            } else if (event.type == SDL_FINGERMOTION) {
                PointerInput::MoveTo(at, pointer);
            } else {
                PointerInput::Release(at, pointer);
                // Forgotten only after the release has used the id, which the next finger down may
                // then take.
                _impl->fingers.erase(event.tfinger.fingerId);
            }
            break;
        }
        default:
            break;
    }
}

void DesktopWindow::Present(const FrameBuffer& frame) {
    // A GL window is shown by its device, and an empty frame has no pixels to wrap.
    if (_impl->gl || frame.width <= 0 || frame.height <= 0) {
        return;
    }
    // The window's surface is made anew after a resize; a frame of another size is scaled into it.
    SDL_Surface* target = SDL_GetWindowSurface(_impl->window);
    // Wraps the frame's pixels without copying them, so `frame` must stay alive until the surface
    // is freed. The const_cast only satisfies SDL's signature, as the surface is used purely as a
    // source. Rows are tightly packed at width * 4 bytes.
    SDL_Surface* source =
        SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(frame.pixels.data()), frame.width,
                                           frame.height, 32, frame.width * 4, SDL_PIXELFORMAT_RGBA32);
    if (target == nullptr || source == nullptr) {
        Debug::LogError(std::string("DesktopWindow.Present: ") + SDL_GetError());
        if (source != nullptr) {
            // Frees only the wrapper; the pixels still belong to the frame.
            SDL_FreeSurface(source);
        }
        return;
    }
    // SDL would otherwise blend by alpha, and translucent pixels would let the previous frame show
    // through.
    SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
    // Equal sizes take the plain copy; the scaled one covers a frame drawn before a resize or one
    // supplied at another size.
    const int rc = source->w == target->w && source->h == target->h
                       ? SDL_BlitSurface(source, nullptr, target, nullptr)
                       : SDL_BlitScaled(source, nullptr, target, nullptr);
    SDL_FreeSurface(source);
    // If the copy failed, the short circuit skips the window update, so SDL_GetError still
    // describes the copy's failure.
    if (rc != 0 || SDL_UpdateWindowSurface(_impl->window) != 0) {
        Debug::LogError(std::string("DesktopWindow.Present: ") + SDL_GetError());
    }
}

}  // namespace engine
