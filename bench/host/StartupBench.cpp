// Start-up of the desktop client with the demo store already current: from starting the `kestrel` process
// to the line the script host logs after the scripts' first "LaunchUpdate", headless, against
// kestrel-devserver's library on loopback (the login service, the demo's store, the game server). The
// agreement was given and everything downloaded by a first run before the timed ones; the package has no
// logo, whose three-second show is the launcher's choice and not start-up work. Every step of the way that
// waits for a file or an answer resumes in a later frame, so the launcher's frame rate sets most of it.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Bundler.h"
#include "LocalServices.h"
#include "engine/Engine.h"
#include "engine/core/Application.h"
#include "engine/core/Files.h"
#include "engine/core/PlayerPrefs.h"
#include "engine/testing/World.h"

namespace {

constexpr const char* kMarker = "TotalManager.Update: the scripts' first LaunchUpdate has run";

struct Demo {
    std::string dir;
    std::unique_ptr<kestrel::testing::LocalServices> services;

    Demo() {
        dir = std::filesystem::temp_directory_path() / ("kestrel-startup-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir + "/package");
        std::filesystem::create_directories(dir + "/persistent");
        const std::string src = KESTREL_DEMO_SOURCE;
        devserver::Options o;
        o.gameTickSeconds = 0;
        o.serverConfigText = engine::files::ReadAll(src + "/Server/server-config.json").value_or("{}");
        services = std::make_unique<kestrel::testing::LocalServices>(o);

        // The package at the release's version with the files the game needs first; the store one version
        // on, as ./dev demo makes them.
        bundler::Options b;
        b.sourceDir = src;
        b.mapFile = src + "/bundles.json";
        b.streamingDir = dir + "/package";
        b.version = 1000004;
        b.package = bundler::PackageMode::Local;
        bundler::Build(b);
        b.streamingDir.clear();
        b.storeDir = services->RootDir();
        b.version = 1000005;
        b.package = bundler::PackageMode::All;
        b.signingKeyPem =
            engine::files::ReadAll(std::string(KESTREL_SOURCE_DIR) + "/release/demo/demo-signing-key.pem")
                .value_or("");
        bundler::Build(b);
        for (const char* f : {"servers.json", "notice.txt"}) {
            std::filesystem::copy_file(src + "/Server/" + f, services->RootDir() + "/" + f);
        }
        std::string config = o.serverConfigText;
        const std::string from = "\"ResVersion\": \"1000004\"";
        if (auto at = config.find(from); at != std::string::npos) {
            config.replace(at, from.size(), "\"ResVersion\": \"1000005\"");
        }
        services->Server().SetServerConfigText(config);
        for (const char* f : {"AppConfig", "Loading1.png"}) {
            std::filesystem::copy_file(std::string(KESTREL_SOURCE_DIR) + "/apps/client/StreamingAssets/" + f,
                                       dir + "/package/" + f);
        }
        // The agreement, given once.
        {
            engine::testing::World world;
            engine::Application::SetPersistentDataPath(dir + "/persistent");
            engine::PlayerPrefs::SetInt("UserAgreement", 1);
            engine::PlayerPrefs::Save();
        }
    }
    ~Demo() {
        services.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    // Runs the client until it logs the marker; the seconds it took, or a negative number when it did not
    // get there within `timeout` seconds.
    double Start(int fps, double timeout = 30.0) const {
        const std::vector<std::string> args = {
            std::string(KESTREL_BINARY_DIR) + "/bin/kestrel",
            "--headless",
            "--fps",
            std::to_string(fps),
            "--log-level",
            "debug",
            "--seconds",
            std::to_string(timeout),
            "--streaming-assets",
            dir + "/package",
            "--persistent-data",
            dir + "/persistent",
            "--login",
            services->Server().HttpUrl(),
        };
        int pipeFds[2];
        if (pipe(pipeFds) != 0) {
            return -1.0;
        }
        std::vector<char*> argv;
        for (const auto& a : args) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        const auto started = std::chrono::steady_clock::now();
        const pid_t pid = fork();
        if (pid == 0) {
            dup2(pipeFds[1], STDERR_FILENO);
            dup2(pipeFds[1], STDOUT_FILENO);
            close(pipeFds[0]);
            close(pipeFds[1]);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(pipeFds[1]);
        std::string seen;
        double took = -1.0;
        char buf[4096];
        for (;;) {
            pollfd p{pipeFds[0], POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(timeout * 1000)) <= 0) {
                break;
            }
            const ssize_t n = read(pipeFds[0], buf, sizeof buf);
            if (n <= 0) {
                break;
            }
            seen.append(buf, static_cast<std::size_t>(n));
            if (seen.find(kMarker) != std::string::npos) {
                took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
                break;
            }
        }
        kill(pid, SIGTERM);
        close(pipeFds[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        return took;
    }
};

// The argument is the frame rate of the launcher's frames (kestrel --fps, 30 by default); the script host
// sets 30 when it starts.
void BM_StartUpToTheFirstLaunchUpdate(benchmark::State& state) {
    const int fps = static_cast<int>(state.range(0));
    Demo demo;
    // The first start downloads what the package lacks and keeps it.
    if (demo.Start(fps) < 0) {
        state.SkipWithError("the client did not reach the first LaunchUpdate");
        return;
    }
    for (auto _ : state) {
        const double took = demo.Start(fps);
        if (took < 0) {
            state.SkipWithError("the client did not reach the first LaunchUpdate");
            return;
        }
        state.SetIterationTime(took);
    }
}
BENCHMARK(BM_StartUpToTheFirstLaunchUpdate)
    ->Arg(30)
    ->Arg(60)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
