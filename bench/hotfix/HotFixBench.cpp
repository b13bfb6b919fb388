// Benchmarks of the hot update and the web loader under it, each beside its reference from the same run:
//
//  - comparing two version files of 100,000 entries (reading both and deciding what to fetch);
//  - an update of 1,000 files of 64 KiB from the devserver on loopback, against `curl` fetching the
//    same addresses with the same parallelism;
//  - one download of a 200 MB file: the peak resident memory above the process's baseline;
//  - one 100 MiB fetch kept in memory and one streamed to a file, against `curl` writing to a file;
//  - 1,000 requests started at once against the same requests sent one after another.
//
// Times are wall-clock (the transfers run on a server thread and in curl's process). The frames of the
// update run back to back on a manual clock, waiting for network activity between frames.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "DevServer.h"
#include "engine/core/Application.h"
#include "engine/core/Debug.h"
#include "engine/core/Files.h"
#include "engine/testing/World.h"
#include "engine/web/WebLoader.h"
#include "engine/web/WebRequest.h"
#include "hotfix/HotFixComparison.h"
#include "hotfix/HotFixDisk.h"
#include "hotfix/HotFixManager.h"
#include "hotfix/HotFixPrompts.h"
#include "hotfix/HotFixVersion.h"
#include "hotfix/HotFixWork.h"
#include "launch/config/ServerConfig.h"
#include "launch/paths/AssetDataPath.h"
#include "sdk/SDKManager.h"

namespace fs = std::filesystem;

namespace {

std::string Hex32(std::mt19937_64& random) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string s(32, '0');
    for (auto& c : s) {
        c = kHex[random() & 15];
    }
    return s;
}

// --- comparing version files ------------------------------------------------------------------------

void BM_CompareVersionFiles100k(benchmark::State& state) {
    std::mt19937_64 random(7);
    HotFixVersion base, remote;
    base.ResVersion = 1000004;
    remote.ResVersion = 1000005;
    remote.IsResFull = true;
    for (int i = 0; i < 100000; ++i) {
        HotFixFile f;
        f.Name = Hex32(random);
        f.MD5 = Hex32(random);
        f.Size = static_cast<int>(random() % 1000000);
        base.ResFileByName.Add(f);
        // One in ten files changed, one in a hundred dropped and replaced by a new one.
        if (i % 100 == 0) {
            f.Name = Hex32(random);
        } else if (i % 10 == 0) {
            f.MD5 = Hex32(random);
        }
        remote.ResFileByName.Add(f);
    }
    const std::string baseText = base.Write();
    const std::string remoteText = remote.Write();
    for (auto _ : state) {
        HotFixVersion b = HotFixVersion::Read(baseText);
        HotFixVersion r = HotFixVersion::Read(remoteText);
        HotFixComparison c = HotFixComparison::Compare(b, r, false);
        benchmark::DoNotOptimize(c.Download.size());
    }
    state.counters["entries"] = 100000;
}
BENCHMARK(BM_CompareVersionFiles100k)->Unit(benchmark::kMillisecond);

// --- a store on loopback ----------------------------------------------------------------------------

class Store {
public:
    Store() {
        char pattern[] = "/tmp/kestrel-bench-XXXXXX";
        _dir = ::mkdtemp(pattern);
        fs::create_directories(_dir + "/root");
        devserver::Options o;
        o.httpsPort = -1;
        o.rootDir = _dir + "/root";
        o.keepConnections = true;
        _server = std::make_unique<devserver::DevServer>(o);
        _server->Start();
    }
    ~Store() {
        _server.reset();
        std::error_code ec;
        fs::remove_all(_dir, ec);
    }
    std::string Url() const { return _server->HttpUrl(); }
    std::string Dir() const { return _dir; }
    void Write(const std::string& name, const std::string& bytes) const {
        std::ofstream(_dir + "/root/" + name, std::ios::binary) << bytes;
    }

private:
    std::string _dir;
    std::unique_ptr<devserver::DevServer> _server;
};

Store& SharedStore() {
    static Store store;
    return store;
}

// Bytes that do not compress or repeat (splitmix64), made fast: the store holds hundreds of megabytes.
std::string Random(std::size_t n, unsigned seed) {
    std::string s(n, '\0');
    std::uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
    for (std::size_t i = 0; i < n; i += 8) {
        x += 0x9E3779B97F4A7C15ull;
        std::uint64_t z = x;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        std::memcpy(s.data() + i, &z, std::min<std::size_t>(8, n - i));
    }
    return s;
}

// Runs `curl` with the given arguments and waits for it.
bool RunCurl(const std::vector<std::string>& args) {
    // The arguments are ready before the fork: the child of a process with threads may only exec.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>("curl"));
    for (const auto& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::execvp("curl", argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class YesPrompts final : public HotFixPrompts {
public:
    void ShowBubbleTips(const std::string&, bool) override {}
    void ShowTipsOneKey(const std::string& text, EventUtils::EventWithBool, bool) override { failure = text; }
    void ShowTipsTwoKey(const std::string&, EventUtils::EventWithBool event, bool) override { event(true); }
    void SetSliderShow(bool) override {}
    void SetSliderValue(float) override {}
    std::string failure;
};

// A release of `files` published in the shared store under version `version` (unsigned; the benchmark
// measures the downloads).
struct Release {
    int version;
    std::vector<HotFixFile> entries;
};

Release Publish(int version, std::size_t count, std::size_t size) {
    Store& store = SharedStore();
    HotFixVersion v;
    v.ResVersion = version;
    v.IsResFull = true;
    Release release{version, {}};
    for (std::size_t i = 0; i < count; ++i) {
        std::string bytes = Random(size, static_cast<unsigned>(version * 100000 + i));
        HotFixDisk::Md5 md5;
        md5.Update(bytes);
        HotFixFile f;
        char name[40];
        std::snprintf(name, sizeof name, "v%df%06zu", version, i);
        f.Name = name;
        f.MD5 = md5.Finish();
        f.Size = static_cast<int>(bytes.size());
        store.Write(f.Name + "_" + f.MD5, bytes);
        v.ResFileByName.Add(f);
        release.entries.push_back(f);
    }
    store.Write(ServerConfig::GetMD5HashFromString("version") + "_" + std::to_string(version), v.Write());
    return release;
}

// One whole update against the shared store in a fresh world (made and removed outside the timing): the
// manager reads the package's empty list, fetches the remote list and downloads every file. False when it did
// not end in the launch.
bool RunUpdate(benchmark::State& state, int version) {
    state.PauseTiming();
    auto owned = std::make_unique<engine::testing::World>();
    engine::testing::World& world = *owned;
    AssetDataPath::GetInstance();
    SDKManager::GetInstance();
    AssetDataPath::IsHotFix = true;
    AssetDataPath::HotFixPlayAndDown = false;
    ServerConfig::ClientVersion = AssetDataPath::ClientVersion;
    ServerConfig::Resource = SharedStore().Url();
    ServerConfig::ResVersion = version;
    HotFixManager::VerifySignature = false;
    HotFixWork::FilesInFlight = 4;
    engine::files::WriteAtomic(
        engine::files::Join(world.StreamingAssets(), ServerConfig::GetMD5HashFromString("version")),
        "1,True\n");
    auto prompts = std::make_shared<YesPrompts>();
    HotFixPrompts::Install(prompts);
    bool launched = false;
    HotFixManager::SetScriptHostFactory([&] { launched = true; });
    state.ResumeTiming();
    HotFixManager::GetInstance();
    for (int frame = 0; frame < 1000000 && !launched && prompts->failure.empty(); ++frame) {
        world.Step();
        if (!launched) {
            engine::WebLoader::Instance().WaitForActivity(50);
        }
    }
    state.PauseTiming();
    HotFixManager::SetScriptHostFactory(nullptr);
    HotFixPrompts::Install(nullptr);
    owned.reset();  // removing the world's directories is not part of the update
    state.ResumeTiming();
    return launched;
}

void BM_Update1000Files64KiB(benchmark::State& state) {
    static const Release release = Publish(2, 1000, 64 * 1024);
    for (auto _ : state) {
        if (!RunUpdate(state, release.version)) {
            state.SkipWithError("the update did not finish");
            return;
        }
    }
}
BENCHMARK(BM_Update1000Files64KiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_Curl1000Files64KiB(benchmark::State& state) {
    static const Release release = Publish(2, 1000, 64 * 1024);
    const std::string out = SharedStore().Dir() + "/curl-out";
    const std::string config = SharedStore().Dir() + "/curl-1000.txt";
    {
        std::ofstream c(config);
        for (const auto& f : release.entries) {
            c << "url = \"" << SharedStore().Url() << "/" << f.Name << "_" << f.MD5 << "\"\n";
            c << "output = \"" << out << "/" << f.Name << "\"\n";
        }
    }
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(out);
        fs::create_directories(out);
        state.ResumeTiming();
        if (!RunCurl({"--silent", "--fail", "--parallel", "--parallel-max", "4", "--config", config})) {
            state.SkipWithError("curl failed");
            return;
        }
    }
}
BENCHMARK(BM_Curl1000Files64KiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// --- memory while downloading one large file ---------------------------------------------------------

long StatusKiB(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) == 0) {
            return std::atol(line.c_str() + key.size());
        }
    }
    return -1;
}

void BM_Update200MBFilePeakMemory(benchmark::State& state) {
    static const Release release = Publish(3, 1, 200 * 1000 * 1000);
    for (auto _ : state) {
        // The peak of this run alone: memory freed by earlier benchmarks goes back to the system, then the
        // kernel's high-water mark starts again from the current size.
        state.PauseTiming();
        ::malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5";
        state.ResumeTiming();
        const long baseline = StatusKiB("VmRSS");
        if (!RunUpdate(state, release.version)) {
            state.SkipWithError("the update did not finish");
            return;
        }
        const long peak = StatusKiB("VmHWM");
        state.counters["baseline_MB"] = static_cast<double>(baseline) / 1024.0;
        state.counters["peak_above_baseline_MB"] = static_cast<double>(peak - baseline) / 1024.0;
    }
}
BENCHMARK(BM_Update200MBFilePeakMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// --- one large fetch -----------------------------------------------------------------------------------

const std::string& LargeUrl() {
    static const std::string url = [] {
        SharedStore().Write("large-100MiB", Random(100u << 20, 99));
        return SharedStore().Url() + "/large-100MiB";
    }();
    return url;
}

void Pump(const std::function<bool()>& done) {
    auto& loader = engine::WebLoader::Instance();
    while (!done()) {
        loader.Pump();
        if (!done()) {
            loader.WaitForActivity(50);
        }
    }
}

void BM_Fetch100MiBToMemory(benchmark::State& state) {
    const std::string url = LargeUrl();
    for (auto _ : state) {
        auto r = engine::WebRequest::Get(url);
        r->SetMaxResponseBytes(std::size_t{200} << 20);
        r->SendWebRequest();
        Pump([&] { return r->IsDone(); });
        if (!r->Error().empty() || r->Data().size() != (100u << 20)) {
            state.SkipWithError("the fetch failed");
            return;
        }
    }
}
BENCHMARK(BM_Fetch100MiBToMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_Fetch100MiBToFile(benchmark::State& state) {
    const std::string url = LargeUrl();
    const std::string path = SharedStore().Dir() + "/fetched";
    for (auto _ : state) {
        auto r = engine::WebRequest::Get(url);
        HotFixDisk::PartFile file(path, false);
        engine::WebRequest::BodyStream stream;
        stream.write = [&](std::string_view bytes) {
            file.Write(bytes);
            return true;
        };
        r->SetBodyStream(std::move(stream));
        r->SendWebRequest();
        Pump([&] { return r->IsDone(); });
        if (!r->Error().empty() || r->BytesReceived() != (100u << 20)) {
            state.SkipWithError("the fetch failed");
            return;
        }
    }
}
BENCHMARK(BM_Fetch100MiBToFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_Curl100MiBToFile(benchmark::State& state) {
    const std::string url = LargeUrl();
    const std::string path = SharedStore().Dir() + "/curl-fetched";
    for (auto _ : state) {
        if (!RunCurl({"--silent", "--fail", "--output", path, url})) {
            state.SkipWithError("curl failed");
            return;
        }
    }
}
BENCHMARK(BM_Curl100MiBToFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// --- many requests ---------------------------------------------------------------------------------

const std::vector<std::string>& SmallUrls() {
    static const std::vector<std::string> urls = [] {
        std::vector<std::string> out;
        for (int i = 0; i < 1000; ++i) {
            const std::string name = "small-" + std::to_string(i);
            SharedStore().Write(name, Random(2048, static_cast<unsigned>(i)));
            out.push_back(SharedStore().Url() + "/" + name);
        }
        return out;
    }();
    return urls;
}

void BM_Requests1000AtOnce(benchmark::State& state) {
    const auto& urls = SmallUrls();
    for (auto _ : state) {
        std::vector<std::shared_ptr<engine::WebRequest>> requests;
        for (const auto& url : urls) {
            requests.push_back(engine::WebRequest::Get(url)->SendWebRequest());
        }
        Pump([&] { return engine::WebLoader::Instance().ActiveCount() == 0; });
        for (const auto& r : requests) {
            if (!r->Error().empty()) {
                state.SkipWithError(r->Error().c_str());
                return;
            }
        }
    }
}
BENCHMARK(BM_Requests1000AtOnce)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_Requests1000InOrder(benchmark::State& state) {
    const auto& urls = SmallUrls();
    for (auto _ : state) {
        for (const auto& url : urls) {
            auto r = engine::WebRequest::Get(url)->SendWebRequest();
            Pump([&] { return r->IsDone(); });
            if (!r->Error().empty()) {
                state.SkipWithError(r->Error().c_str());
                return;
            }
        }
    }
}
BENCHMARK(BM_Requests1000InOrder)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
