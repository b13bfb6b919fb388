// kestrel: the desktop client. It starts the engine with a real clock paced to the target frame rate,
// loads the launch scene of the built-in resources and runs frames until the game quits (or for
// --seconds), in a window where there is a display (Launcher.h), then prints a one-line summary. `kestrel
// script` runs Lua through the full script bridge instead (ScriptRunner.h); `kestrel api-docs` writes the
// script API reference (ApiDocs.h). The command line is described in
// ClientOptions.h.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "ApiDocs.h"
#include "ClientOptions.h"
#include "Launcher.h"
#include "ScriptRunner.h"
#include "engine/Engine.h"
#include "engine/core/Application.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Debug.h"
#include "engine/core/Files.h"
#include "engine/core/Player.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Statics.h"
#include "engine/core/Time.h"
#include "engine/web/WebRequest.h"
#include "launch/config/ServerConfig.h"
#include "launch/paths/AssetDataPath.h"
#include "system/SystemTypes.h"

namespace {

// The package's files are read from the streaming-assets directory; without them the game cannot get
// far, which is worth a line before anything else happens.
void WarnAboutStreamingAssets(const std::string& dir) {
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec)) {
        std::fprintf(stderr, "kestrel: warning: the streaming-assets directory %s does not exist\n",
                     dir.c_str());
    } else if (std::filesystem::is_empty(dir, ec)) {
        std::fprintf(stderr, "kestrel: warning: the streaming-assets directory %s is empty\n", dir.c_str());
    }
}

// Shows log lines from `level` on; "debug" also turns the client's informational lines on.
void ApplyLogLevel(const std::string& level) {
    engine::LogType minimum = engine::LogType::Info;
    if (level == "warning") {
        minimum = engine::LogType::Warning;
    } else if (level == "error") {
        minimum = engine::LogType::Error;
    }
    AssetDataPath::IsLog = AssetDataPath::IsLog || level == "debug";
    engine::Debug::ClearSinks();
    engine::Debug::AddConsoleSink(minimum);
}

}  // namespace

int main(int argc, char** argv) {
    ClientOptions options;
    if (auto status = ParseClientOptions(argc, argv, options)) {
        return *status;
    }

    std::string persistent = options.persistentData;
    if (persistent.empty()) {
        const char* home = std::getenv("HOME");
        persistent = std::string(home ? home : ".") + "/.local/share/kestrel";
    }
    // Both directories become absolute and plain: paths and file:// URLs are built by appending "/" + name.
    persistent = engine::files::AbsoluteDirectory(persistent);
    std::error_code ec;
    std::filesystem::create_directories(persistent, ec);
    const std::string streaming = engine::files::AbsoluteDirectory(options.streamingAssets);
    engine::Application::SetStreamingAssetsPath(streaming);
    engine::Application::SetPersistentDataPath(persistent);
    engine::Application::SetTargetFrameRate(options.fps);

    engine::RegisterEngineTypes();
    RegisterSystemTypes();
    ApplyLogLevel(options.logLevel);
    if (!options.login.empty()) {
        ServerConfig::LoginService = options.login;
    }
    ServerConfig::StoreOverride = options.store;
    try {
        for (const auto& file : options.trustedAuthorities) {
            engine::WebRequest::AddTrustedAuthorityFile(file);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kestrel: %s\n", e.what());
        return 1;
    }
    if (options.apiDocs) {
        return WriteApiDocs(options.apiDocsDir, options.luacheckrc);
    }
    if (options.script) {
        return ScriptRunner(options.scriptOptions).Run();
    }
    WarnAboutStreamingAssets(streaming);

    auto clock = std::make_shared<engine::RealClock>();
    engine::Player player(clock);
    int64_t frames = client::RunLauncher(player, options.launcher, options.seconds);
    if (frames < 0) {
        return 1;
    }
    double elapsed = engine::Time::RealtimeSinceStartup();
    const std::string scene = engine::SceneManager::ActiveScene().Name();
    player.Shutdown();
    std::printf("kestrel: %lld frames in %.2f s (%.1f fps), scene %s, exit 0\n",
                static_cast<long long>(frames), elapsed, elapsed > 0 ? frames / elapsed : 0.0, scene.c_str());
    // Process state goes in order while everything it refers to is still there (open bundles, the
    // connection's threads), not in whatever order the statics' destructors would take at exit.
    engine::ResetStatics();
    return 0;
}
