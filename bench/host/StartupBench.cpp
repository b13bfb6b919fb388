// Start-up of the desktop client with the demo store already current: from starting the `kestrel` process
// to the line the script host logs after the scripts' first "LaunchUpdate", headless, against
// kestrel-devserver's library on loopback (the login service, the demo's store, the game server), which
// keeps the client's connections open for further requests as real services do. The agreement was given and
// everything the start needs downloaded by a first run before the timed ones; the package has no logo, whose
// three-second show is the launcher's choice and not start-up work. The files the demo downloads while
// playing are still missing, so each start checks the store's version file and its signature. Beside the
// time, the counters split it into its phases, from the lines the client logs on the way (each with its
// frame): the launch sequence up to the server configuration, the hot update up to the start of the script
// host, and the host up to the first "LaunchUpdate"; in milliseconds and in frames.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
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

// The lines that end the phases, in order; each goes on with the frame number.
constexpr const char* kMarkers[] = {
    "LaunchMono: the server configuration was read in frame ",
    "TotalManager: the script host starts in frame ",
    "TotalManager.Update: the scripts' first LaunchUpdate has run in frame ",
};
constexpr int kPhases = 3;

// One start: seconds from the process start to the end of each phase, and the frame it ended in.
struct Timing {
    double seconds[kPhases] = {};
    long frame[kPhases] = {};
};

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
        // The client keeps its connections to the login service and the store, as it does with the real
        // ones.
        services = std::make_unique<kestrel::testing::LocalServices>(
            o, kestrel::testing::LocalServices::Connections::Kept);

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

    // Runs the client until it logs the last marker; false when it did not get there within `timeout`
    // seconds.
    bool Start(int fps, Timing& timing, double timeout = 30.0) const {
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
            return false;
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
        std::size_t from = 0;  // where the search for the next marker starts
        int phase = 0;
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
            const double now =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            seen.append(buf, static_cast<std::size_t>(n));
            // A marker counts once its line is whole (the frame number stands at its end).
            for (;;) {
                const std::size_t at = seen.find(kMarkers[phase], from);
                const std::size_t end = at == std::string::npos ? at : seen.find('\n', at);
                if (end == std::string::npos) {
                    break;
                }
                const std::size_t number = at + std::strlen(kMarkers[phase]);
                timing.seconds[phase] = now;
                timing.frame[phase] = std::strtol(seen.c_str() + number, nullptr, 10);
                from = end;
                if (++phase == kPhases) {
                    break;
                }
            }
            if (phase == kPhases) {
                break;
            }
        }
        kill(pid, SIGTERM);
        close(pipeFds[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        return phase == kPhases;
    }
};

// The argument is the frame rate of the launcher's frames (kestrel --fps, 30 by default); the script host
// sets 30 when it starts.
void BM_StartUpToTheFirstLaunchUpdate(benchmark::State& state) {
    const int fps = static_cast<int>(state.range(0));
    Demo demo;
    Timing timing;
    // The first start downloads what the package lacks and keeps it.
    if (!demo.Start(fps, timing)) {
        state.SkipWithError("the client did not reach the first LaunchUpdate");
        return;
    }
    double ms[kPhases] = {};
    double frames[kPhases] = {};
    for (auto _ : state) {
        timing = Timing{};
        if (!demo.Start(fps, timing)) {
            state.SkipWithError("the client did not reach the first LaunchUpdate");
            return;
        }
        state.SetIterationTime(timing.seconds[kPhases - 1]);
        for (int p = 0; p < kPhases; ++p) {
            ms[p] += 1000.0 * (timing.seconds[p] - (p > 0 ? timing.seconds[p - 1] : 0.0));
            frames[p] += static_cast<double>(timing.frame[p] - (p > 0 ? timing.frame[p - 1] : 0));
        }
    }
    const char* names[kPhases] = {"launch", "hotfix", "host"};
    for (int p = 0; p < kPhases; ++p) {
        state.counters[std::string(names[p]) + "_ms"] =
            benchmark::Counter(ms[p], benchmark::Counter::kAvgIterations);
        state.counters[std::string(names[p]) + "_frames"] =
            benchmark::Counter(frames[p], benchmark::Counter::kAvgIterations);
    }
    state.counters["frames"] =
        benchmark::Counter(frames[0] + frames[1] + frames[2], benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_StartUpToTheFirstLaunchUpdate)
    ->Arg(30)
    ->Arg(60)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
