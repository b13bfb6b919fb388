// The application settings.
#include "engine/core/Application.h"

#include "engine/core/Debug.h"
#include "engine/core/Player.h"
#include "engine/core/Statics.h"

namespace engine {
namespace {

// Chosen when compiling: any Apple target counts as OSXPlayer, and a target none of the tests
// knows as LinuxPlayer. The editor values, IPhonePlayer and Other are reported only after
// SetPlatform.
RuntimePlatform DefaultPlatform() {
#if defined(__ANDROID__)
    return RuntimePlatform::Android;
#elif defined(__APPLE__)
    return RuntimePlatform::OSXPlayer;
#elif defined(_WIN32)
    return RuntimePlatform::WindowsPlayer;
#else
    return RuntimePlatform::LinuxPlayer;
#endif
}

// The initialisers are also the values a reset returns to, so a new setting needs a sensible
// default here.
struct AppState {
    RuntimePlatform platform = DefaultPlatform();
    std::string streamingAssets;
    std::string persistentData;
    std::string temporaryCache;
    std::function<void(const std::string&)> openUrl;
    int targetFrameRate = 30;
    std::string version = "1.0";
};

// Built on first use, so it is ready even when called during another file's static initialisation.
AppState& State() {
    static AppState s;
    return s;
}

// Assigns a fresh state into the same object. References handed out by the path getters stay valid
// but then read the default text, and the URL handler is dropped.
StaticReset g_reset{[] { State() = AppState{}; }};

}  // namespace

const char* RuntimePlatformName(RuntimePlatform platform) {
    switch (platform) {
        case RuntimePlatform::WindowsEditor:
            return "WindowsEditor";
        case RuntimePlatform::OSXEditor:
            return "OSXEditor";
        case RuntimePlatform::LinuxEditor:
            return "LinuxEditor";
        case RuntimePlatform::WindowsPlayer:
            return "WindowsPlayer";
        case RuntimePlatform::OSXPlayer:
            return "OSXPlayer";
        case RuntimePlatform::LinuxPlayer:
            return "LinuxPlayer";
        case RuntimePlatform::Android:
            return "Android";
        case RuntimePlatform::IPhonePlayer:
            return "IPhonePlayer";
        case RuntimePlatform::Other:
            return "Other";
    }
    // Reached only by a value outside the enumerators. Without a default label, compilers can warn
    // about an enumerator the switch lacks.
    return "?";
}

RuntimePlatform Application::Platform() {
    return State().platform;
}
void Application::SetPlatform(RuntimePlatform platform) {
    State().platform = platform;
}

bool Application::IsEditor() {
    auto p = State().platform;
    return p == RuntimePlatform::WindowsEditor || p == RuntimePlatform::OSXEditor ||
           p == RuntimePlatform::LinuxEditor;
}

bool Application::IsMobilePlatform() {
    auto p = State().platform;
    return p == RuntimePlatform::Android || p == RuntimePlatform::IPhonePlayer;
}

// The reference points into the shared state, so a later setter call changes what the holder sees;
// copy the string to keep it.
const std::string& Application::StreamingAssetsPath() {
    return State().streamingAssets;
}
void Application::SetStreamingAssetsPath(std::string path) {
    State().streamingAssets = std::move(path);
}
const std::string& Application::PersistentDataPath() {
    return State().persistentData;
}
void Application::SetPersistentDataPath(std::string path) {
    State().persistentData = std::move(path);
}
const std::string& Application::TemporaryCachePath() {
    return State().temporaryCache;
}
void Application::SetTemporaryCachePath(std::string path) {
    State().temporaryCache = std::move(path);
}

void Application::OpenURL(const std::string& url) {
    auto& handler = State().openUrl;
    if (handler) {
        handler(url);
    } else {
        // Without a handler, as in a test, the URL is only logged.
        Debug::Log("Application.OpenURL: " + url);
    }
}

void Application::SetOpenURLHandler(std::function<void(const std::string&)> handler) {
    State().openUrl = std::move(handler);
}

void Application::Quit() {
    // Without a current player there is nothing to stop and the call does nothing.
    if (Player* p = Player::Current()) {
        p->RequestQuit();
    }
}

bool Application::IsPlaying() {
    Player* p = Player::Current();
    // A player that has shut down but is still current counts as not playing.
    return p != nullptr && !p->IsShutDown();
}

int Application::TargetFrameRate() {
    return State().targetFrameRate;
}
void Application::SetTargetFrameRate(int fps) {
    State().targetFrameRate = fps;
}
const std::string& Application::Version() {
    return State().version;
}
void Application::SetVersion(std::string version) {
    State().version = std::move(version);
}

}  // namespace engine
