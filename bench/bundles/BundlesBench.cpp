// The bundle subsystem's hot paths: the ordered expansion of a request over a large dependency table
// (next to the algorithm written out step by step, on the same input), reading a manifest of 10,000
// bundles with its closure, deciphering the script bundle (next to memcpy of the same bytes), and
// `require` of 2,000 script modules from a deciphered bundle.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "DependencyReference.h"
#include "bundles/ABDLManager.h"
#include "bundles/BindingScriptModules.h"
#include "bundles/GameUtilsBundles.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetData.h"
#include "engine/assets/BundleFile.h"
#include "engine/core/Files.h"
#include "engine/script/LuaEnv.h"
#include "engine/testing/World.h"
#include "launch/paths/AssetDataPath.h"

namespace {

constexpr int kBundles = 10000;
constexpr int kDeps = 20;

// 10,000 bundles in groups of 20: each needs 18 names drawn from the other bundles of its group (so
// chains, shared and mutual dependencies abound) and the two bundles of 20 shared ones that its group
// uses. The lists close within a group, so the table's entries are about 20 long, as in a real build.
reference::Manifest Table() {
    std::mt19937 rng(7);
    reference::Manifest m;
    m.reserve(kBundles);
    const int group = 20;
    std::uniform_int_distribution<int> inGroup(0, group - 1);
    for (int i = 0; i < kBundles; ++i) {
        std::vector<std::string> deps;
        const int g = i / group;
        if (g > 0) {
            for (int k = 0; k < kDeps - 2; ++k) {
                const int d = g * group + inGroup(rng);
                if (d != i) {
                    deps.push_back("bundle/" + std::to_string(d));
                }
            }
            deps.push_back("bundle/" + std::to_string(g % 10));
            deps.push_back("bundle/" + std::to_string(10 + g % 10));
        }
        m.emplace_back("bundle/" + std::to_string(i), std::move(deps));
    }
    return m;
}

std::vector<std::string> Request() {
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> pick(0, kBundles - 1);
    std::vector<std::string> r;
    for (int i = 0; i < 100; ++i) {
        r.push_back("bundle/" + std::to_string(pick(rng)));
    }
    return r;
}

void BM_OrderedExpansion100Of10000(benchmark::State& state) {
    engine::testing::World world;
    ABDLManager m;
    m.ReadDependencies(Table());
    const auto request = Request();
    std::size_t n = 0;
    for (auto _ : state) {
        auto out = m.GetDependencies(request, true);
        n = out.size();
        benchmark::DoNotOptimize(out);
    }
    state.counters["bundles"] = static_cast<double>(n);
    state.counters["entry"] = static_cast<double>(m.GetDependencies("bundle/5000", false).size());
}
BENCHMARK(BM_OrderedExpansion100Of10000)->Unit(benchmark::kMillisecond);

void BM_OrderedExpansion100Of10000StepByStep(benchmark::State& state) {
    const reference::Table table = reference::Closure(Table());
    const auto request = Request();
    std::size_t n = 0;
    for (auto _ : state) {
        auto out = reference::Expand(table, request, true);
        n = out.size();
        benchmark::DoNotOptimize(out);
    }
    state.counters["bundles"] = static_cast<double>(n);
}
BENCHMARK(BM_OrderedExpansion100Of10000StepByStep)->Unit(benchmark::kMillisecond);

// The manifest bundle as the bundle tool writes it, read by WriteDependencies from the package.
void BM_ReadManifest10000WithClosure(benchmark::State& state) {
    engine::testing::World world;
    engine::ManifestData data;
    for (auto& [name, deps] : Table()) {
        data.bundles.push_back(engine::ManifestEntry{name, deps, deps});
    }
    engine::BundleWriter writer("streamingassets");
    writer.Add("AssetBundleManifest", engine::AssetData{engine::AssetKind::Manifest, std::move(data)});
    const std::string bytes = writer.Finish();
    engine::files::WriteAtomic(world.StreamingAssets() + "/" + ABDLManager::GetStringByMd5("streamingassets"),
                               bytes);
    AssetDataPath::SandPath = world.StreamingAssets();
    AssetDataPath::IsAssetBundle = true;
    AssetDataPath::KeyMaJia.clear();
    for (auto _ : state) {
        ABDLManager m;
        m.WriteDependencies();
        if (m.GetDependencies("bundle/9999", false).empty()) {
            state.SkipWithError("the table is empty");
            break;
        }
        benchmark::ClobberMemory();
    }
    state.counters["manifest_bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_ReadManifest10000WithClosure)->Unit(benchmark::kMillisecond);

// A script bundle of 2,000 modules of about 2 KiB each, enciphered as the tool stores it.
struct ScriptBundle {
    std::string plain;
    GameUtils::Bytes stored;
};
const ScriptBundle& Scripts() {
    static const ScriptBundle s = [] {
        engine::BundleWriter w("script/lua.bytes");
        for (int i = 0; i < 2000; ++i) {
            std::string code = "local M = {}\n";
            while (code.size() < 2000) {
                code += "function M.f" + std::to_string(code.size()) + "(x) return x + " + std::to_string(i) +
                        " end\n";
            }
            code += "return M\n";
            w.Add("Assets/Script/Lua/Game/Module" + std::to_string(i) + ".bytes",
                  engine::AssetData{engine::AssetKind::Text, engine::TextData{code}});
        }
        ScriptBundle b;
        b.plain = w.Finish();
        b.stored = GameUtils::ABDecryption(GameUtils::Bytes(b.plain.begin(), b.plain.end()), false);
        return b;
    }();
    return s;
}

void BM_ScriptBundleDecipher(benchmark::State& state) {
    engine::testing::World world;
    const GameUtils::Bytes& stored = Scripts().stored;
    for (auto _ : state) {
        GameUtils::Bytes plain = GameUtils::ABDecryption(stored, false);
        benchmark::DoNotOptimize(plain.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stored.size()));
}
BENCHMARK(BM_ScriptBundleDecipher)->Unit(benchmark::kMicrosecond);

// The reference: copying the same bytes into a fresh array of the same size.
void BM_ScriptBundleMemcpy(benchmark::State& state) {
    const GameUtils::Bytes& stored = Scripts().stored;
    for (auto _ : state) {
        GameUtils::Bytes copy(stored.size());
        std::memcpy(copy.data(), stored.data(), stored.size());
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stored.size()));
}
BENCHMARK(BM_ScriptBundleMemcpy)->Unit(benchmark::kMicrosecond);

// Every module required once by a fresh state from the opened bundle, as the script host does at start.
void BM_Require2000ModulesFromTheScriptBundle(benchmark::State& state) {
    engine::testing::World world;
    const std::string& plain = Scripts().plain;
    for (auto _ : state) {
        state.PauseTiming();
        GameUtils::CodeBundle = engine::AssetBundle::LoadFromMemory(plain);
        GameUtils::HaveBundle = true;
        auto env = std::make_unique<engine::script::LuaEnv>();
        GameUtils::InstallScriptModuleLoader(*env);
        state.ResumeTiming();
        auto r = env->DoString(R"(
            local n = 0
            for i = 0, 1999 do
                n = n + require("Game/Module" .. i).f13(0)
            end
            return n
        )",
                               "bench");
        benchmark::DoNotOptimize(r);
        state.PauseTiming();
        env.reset();
        GameUtils::UnLoadABBytes();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_Require2000ModulesFromTheScriptBundle)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
