// kestrel: the desktop client. It starts the engine with a real clock paced to the target frame rate,
// loads the launch scene and runs frames until the game quits (or for --seconds), then prints a
// one-line summary.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "platform/core/Application.h"
#include "platform/core/Behaviour.h"
#include "platform/core/Debug.h"
#include "platform/core/Player.h"
#include "platform/core/Scene.h"
#include "platform/core/SceneManager.h"
#include "platform/core/SceneObject.h"
#include "platform/core/Time.h"
#include "platform/Engine.h"

namespace {

// Counts the frames the launch scene lives through.
class FrameCounter final : public engine::Behaviour {
public:
    void Update() override { ++frames; }
    int64_t frames = 0;
};

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Kestrel desktop client"};
    std::string streaming = "StreamingAssets";
    std::string persistent;
    double seconds = 0.0;
    int fps = 30;
    app.add_option("--streaming-assets", streaming, "the package's streaming-assets directory");
    app.add_option("--persistent-data", persistent, "the persistent data directory (default: ~/.local/share/kestrel)");
    app.add_option("--seconds", seconds, "stop after this many seconds (0: run until the game quits)");
    app.add_option("--fps", fps, "target frame rate");
    CLI11_PARSE(app, argc, argv);

    if (persistent.empty()) {
        const char* home = std::getenv("HOME");
        persistent = std::string(home ? home : ".") + "/.local/share/kestrel";
    }
    std::error_code ec;
    std::filesystem::create_directories(persistent, ec);
    engine::Application::SetStreamingAssetsPath(std::filesystem::absolute(streaming).lexically_normal().string());
    engine::Application::SetPersistentDataPath(persistent);
    engine::Application::SetTargetFrameRate(fps);

    engine::RegisterEngineTypes();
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
    std::printf("kestrel: %lld frames in %.2f s (%.1f fps), scene %s, exit 0\n", static_cast<long long>(frames),
                elapsed, elapsed > 0 ? frames / elapsed : 0.0, "Launch");
    return 0;
}
