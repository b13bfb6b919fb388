// Surfaceless EGL contexts.
#include "engine/gles/EglContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstring>

namespace engine {
namespace {

// Creates OpenGL ES 3 contexts that need no window or surface, on Mesa's surfaceless EGL platform.
// CreateSurfaceless checks extensions, opens and initialises the display, picks a configuration,
// creates the context and makes it current, in that order because each step needs the one before.
// A failed step returns null and gives its reason through `error`. The destructor releases the
// context but leaves the display initialised, since the process shares it.
bool HasExtension(const char* list, const char* name) {
    if (list == nullptr) {
        return false;
    }
    const std::size_t n = std::strlen(name);
    for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += n) {
        // Accepts whole names only: a match must start the list or follow a space, and end at a
        // space or the terminator. Searching for EGL_KHR_image thus skips EGL_KHR_image_base and
        // goes on.
        if ((p == list || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0')) {
            return true;
        }
    }
    return false;
}

// eglGetError reports the most recent EGL call on this thread and resets the error, so call this
// right after the failing call, before any other EGL function.
std::string EglErrorText(const char* what) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%04X", static_cast<unsigned>(eglGetError()));
    return std::string(what) + " failed (EGL error " + code + ")";
}

}  // namespace

// Initialises the shared display without creating a context. The static runs this once per
// process, even with several threads calling, and later calls return the first result, including a
// failure.
bool EglContext::HoldDisplay() {
    static const bool held = [] {
        // Querying without a display gives the client extensions; the result is null where EGL
        // does not support that, which HasExtension treats as not found.
        if (!HasExtension(eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS), "EGL_MESA_platform_surfaceless")) {
            return false;
        }
        auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        EGLDisplay display = getPlatformDisplay ? getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA,
                                                                     EGL_DEFAULT_DISPLAY, nullptr)
                                                : EGL_NO_DISPLAY;
        EGLint major = 0, minor = 0;
        return display != EGL_NO_DISPLAY && eglInitialize(display, &major, &minor) == EGL_TRUE;
    }();
    return held;
}

// On success the returned context is already current on the calling thread. `error` may be null,
// and is left untouched on success.
std::unique_ptr<EglContext> EglContext::CreateSurfaceless(std::string* error) {
    auto fail = [&](const std::string& why) -> std::unique_ptr<EglContext> {
        if (error != nullptr) {
            *error = why;
        }
        return nullptr;
    };
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!HasExtension(clientExtensions, "EGL_MESA_platform_surfaceless")) {
        return fail("EGL has no surfaceless platform (EGL_MESA_platform_surfaceless)");
    }
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay == nullptr) {
        return fail("EGL has no eglGetPlatformDisplayEXT");
    }
    EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY) {
        return fail(EglErrorText("eglGetPlatformDisplayEXT"));
    }
    EGLint major = 0, minor = 0;
    // Initialising a display that is already initialised is allowed and just returns the version
    // again, so further contexts can take the same path.
    if (!eglInitialize(display, &major, &minor)) {
        return fail(EglErrorText("eglInitialize"));
    }
    auto context = std::unique_ptr<EglContext>(new EglContext());
    // Stored at once because the destructor needs the display to clean up if a later step fails.
    context->_display = display;
    if (!HasExtension(eglQueryString(display, EGL_EXTENSIONS), "EGL_KHR_surfaceless_context")) {
        return fail("the EGL display cannot make a context current without a surface");
    }
    // eglCreateContext creates a context for the API bound on this thread, so this must come
    // first.
    if (!eglBindAPI(EGL_OPENGL_ES_API)) {
        return fail(EglErrorText("eglBindAPI(OpenGL ES)"));
    }
    // The surface type is given because EGL otherwise asks for window support, which a surfaceless
    // platform does not offer. No pbuffer is created here.
    const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE,
                                       EGL_OPENGL_ES3_BIT,
                                       EGL_SURFACE_TYPE,
                                       EGL_PBUFFER_BIT,
                                       EGL_RED_SIZE,
                                       8,
                                       EGL_GREEN_SIZE,
                                       8,
                                       EGL_BLUE_SIZE,
                                       8,
                                       EGL_ALPHA_SIZE,
                                       8,
                                       EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    // eglChooseConfig succeeds even when nothing matches, so the count has to be checked as well.
    if (!eglChooseConfig(display, configAttributes, &config, 1, &count) || count < 1) {
        return fail("EGL offers no OpenGL ES 3 configuration");
    }
    const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0, EGL_NONE};
    EGLContext ctx = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    if (ctx == EGL_NO_CONTEXT) {
        return fail(EglErrorText("eglCreateContext(OpenGL ES 3.0)"));
    }
    // Handed over before MakeCurrent, so that if it fails the destructor destroys the context.
    context->_context = ctx;
    if (!context->MakeCurrent()) {
        return fail(EglErrorText("eglMakeCurrent"));
    }
    context->_description = "EGL " + std::to_string(major) + "." + std::to_string(minor) + " surfaceless";
    return context;
}

EglContext::~EglContext() {
    auto display = static_cast<EGLDisplay>(_display);
    if (display == nullptr) {
        return;
    }
    if (_context != nullptr) {
        // EGL only marks a context for deletion while it is current, so it is released first. The
        // check covers the calling thread alone.
        if (eglGetCurrentContext() == static_cast<EGLContext>(_context)) {
            eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        }
        eglDestroyContext(display, static_cast<EGLContext>(_context));
    }
    // The display stays initialised until the process ends: every context of the process shares it, and
    // initialising it again would load the driver again.
}

bool EglContext::MakeCurrent() {
    auto ctx = static_cast<EGLContext>(_context);
    // Skips a redundant switch when this context is already current on the calling thread.
    if (eglGetCurrentContext() == ctx) {
        return true;
    }
    return eglMakeCurrent(static_cast<EGLDisplay>(_display), EGL_NO_SURFACE, EGL_NO_SURFACE, ctx) == EGL_TRUE;
}

}  // namespace engine
