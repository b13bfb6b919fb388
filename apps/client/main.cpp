// kestrel: the desktop client. It starts the engine with a real clock paced to the target frame rate,
// loads the launch scene and runs frames until the game quits (or for --seconds), then prints a
// one-line summary.
//
// `kestrel script FILE.lua [ARGS...]` and `kestrel script -e CODE [ARGS...]` run Lua through the full
// script bridge instead (every registered class, static class, enumeration and built-in module), without
// the launcher: inside a player with a manual clock, so scripts can create scene objects; --frames N runs
// N frames of 1/30 s afterwards. What the script prints goes to standard output; an error prints its
// traceback to standard error and the exit status is 1.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/core/Application.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Debug.h"
#include "engine/core/Files.h"
#include "engine/core/Player.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/script/BindingList.h"
#include "engine/script/LuaEnv.h"
#include "system/SystemTypes.h"

namespace {

// Counts the frames the launch scene lives through.
class FrameCounter final : public engine::Behaviour {
public:
    void Update() override { ++frames; }
    int64_t frames = 0;
};

struct ScriptRequest {
    std::string file;
    std::string code;
    int frames = 0;
    std::vector<std::string> args;
};

// Runs one script through the full bridge; returns the process's exit status.
int RunScript(const ScriptRequest& request) {
    std::string source = request.code;
    std::string chunkName = "(command line)";
    std::string scriptDir = ".";
    if (request.code.empty()) {
        auto text = engine::files::ReadAll(request.file);
        if (!text) {
            std::fprintf(stderr, "kestrel script: cannot read %s\n", request.file.c_str());
            return 1;
        }
        source = std::move(*text);
        chunkName = request.file;
        scriptDir = std::filesystem::path(request.file).parent_path().string();
        if (scriptDir.empty()) {
            scriptDir = ".";
        }
    }

    auto clock = std::make_shared<engine::ManualClock>();
    auto player = std::make_unique<engine::Player>(clock);
    int status = 0;
    {
        engine::script::LuaEnv env;
        const int tick = player->AddHook(engine::FramePhase::FrameEnd, [&env] { env.Tick(); });
        try {
            engine::script::InstallAllBindings(env);
            // require finds modules beside the script; `arg` holds the script's name and arguments.
            auto package = env.Globals().Get<engine::script::LuaRef>("package");
            package.Set("path", scriptDir + "/?.lua;" + scriptDir + "/?/init.lua;" +
                                    package.Get<std::string>("path"));
            auto arg = env.NewTable();
            arg.Set(0, chunkName);
            for (std::size_t i = 0; i < request.args.size(); ++i) {
                arg.Set(static_cast<int64_t>(i + 1), request.args[i]);
            }
            env.Globals().Set("arg", arg);
            env.DoString(source, chunkName);
            for (int i = 0; i < request.frames; ++i) {
                clock->Advance(1.0 / 30.0);
                player->Step();
            }
        } catch (const std::exception& e) {
            std::fflush(stdout);
            std::fprintf(stderr, "%s\n", e.what());
            status = 1;
        }
        std::fflush(stdout);
        player->RemoveHook(tick);
        // Scene objects go first: their teardown may still call into the scripts.
        player->Shutdown();
    }
    player.reset();
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Kestrel desktop client"};
    std::string streaming = "StreamingAssets";
    std::string persistent;
    double seconds = 0.0;
    int fps = 30;
    app.add_option("--streaming-assets", streaming, "the package's streaming-assets directory");
    app.add_option("--persistent-data", persistent,
                   "the persistent data directory (default: ~/.local/share/kestrel)");
    app.add_option("--seconds", seconds, "stop after this many seconds (0: run until the game quits)");
    app.add_option("--fps", fps, "target frame rate");
    ScriptRequest script;
    CLI::App* scriptCommand =
        app.add_subcommand("script", "run Lua through the full script bridge, without the launcher");
    scriptCommand->add_option("file", script.file, "the Lua file to run");
    scriptCommand->add_option("-e,--execute", script.code, "Lua code to run instead of a file");
    scriptCommand->add_option("--frames", script.frames, "frames of 1/30 s to run after the script");
    scriptCommand->allow_extras();
    CLI11_PARSE(app, argc, argv);

    if (persistent.empty()) {
        const char* home = std::getenv("HOME");
        persistent = std::string(home ? home : ".") + "/.local/share/kestrel";
    }
    // Both directories become absolute and plain: paths and file:// URLs are built by appending "/" + name.
    persistent = engine::files::AbsoluteDirectory(persistent);
    std::error_code ec;
    std::filesystem::create_directories(persistent, ec);
    engine::Application::SetStreamingAssetsPath(engine::files::AbsoluteDirectory(streaming));
    engine::Application::SetPersistentDataPath(persistent);
    engine::Application::SetTargetFrameRate(fps);

    engine::RegisterEngineTypes();
    RegisterSystemTypes();
    if (*scriptCommand) {
        script.args = scriptCommand->remaining();
        if (!script.code.empty() && !script.file.empty()) {
            // With -e every word after the code is an argument of the script.
            script.args.insert(script.args.begin(), script.file);
            script.file.clear();
        }
        if (script.file.empty() && script.code.empty()) {
            std::fprintf(stderr, "kestrel script: give FILE.lua or -e CODE\n");
            return 2;
        }
        return RunScript(script);
    }

    auto clock = std::make_shared<engine::RealClock>();
    engine::Player player(clock);
    std::shared_ptr<FrameCounter> counter;
    engine::SceneManager::RegisterScene("Launch", [&](engine::Scene& scene) {
        auto launch = engine::SceneObject::Create("Launch", scene);
        counter = launch->AddComponent<FrameCounter>();
    });
    engine::SceneManager::LoadScene("Launch");

    int64_t frames = player.Run(seconds);
    double elapsed = engine::Time::RealtimeSinceStartup();
    player.Shutdown();
    std::printf("kestrel: %lld frames in %.2f s (%.1f fps), scene %s, exit 0\n",
                static_cast<long long>(frames), elapsed, elapsed > 0 ? frames / elapsed : 0.0, "Launch");
    return 0;
}
