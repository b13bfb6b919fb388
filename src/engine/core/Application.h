// The application: its platform, its directories, URL opening, quitting and the target frame rate.
//
// The directories are set by the client's command line (or the test fixture); the platform is the one
// the engine runs on unless a test makes it report another.
#pragma once

#include <functional>
#include <string>

namespace engine {

enum class RuntimePlatform {
    WindowsEditor,
    OSXEditor,
    LinuxEditor,
    WindowsPlayer,
    OSXPlayer,
    LinuxPlayer,
    Android,
    IPhonePlayer,
    Other,
};

const char* RuntimePlatformName(RuntimePlatform platform);

class Application {
public:
    static RuntimePlatform Platform();
    static void SetPlatform(RuntimePlatform platform);
    static bool IsEditor();
    static bool IsMobilePlatform();

    // Plain directory paths, without a trailing separator.
    static const std::string& StreamingAssetsPath();
    static void SetStreamingAssetsPath(std::string path);
    static const std::string& PersistentDataPath();
    static void SetPersistentDataPath(std::string path);
    static const std::string& TemporaryCachePath();
    static void SetTemporaryCachePath(std::string path);

    // Opens `url` with the platform's handler (the desktop client's opens the system browser).
    static void OpenURL(const std::string& url);
    static void SetOpenURLHandler(std::function<void(const std::string&)> handler);

    // Asks the running player to stop after the current frame.
    static void Quit();
    static bool IsPlaying();

    // Frames per second the real-time loop is paced to; 0 or less means unpaced. Default 30.
    static int TargetFrameRate();
    static void SetTargetFrameRate(int fps);

    static const std::string& Version();
    static void SetVersion(std::string version);
};

}  // namespace engine
