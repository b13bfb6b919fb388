// The bundle tool: building a resource store of 10,000 files (one bundle per source file, plus the
// manifest and the version file) from scratch, and the path patterns of the bundle map.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "Bundler.h"
#include "engine/core/Files.h"

namespace {

void BM_Build10000FileStore(benchmark::State& state) {
    namespace fs = std::filesystem;
    fs::path root = fs::temp_directory_path() / "kestrel-bench-store";
    fs::remove_all(root);
    for (int i = 0; i < 10000; ++i) {
        std::string dir = (root / "src/Data" / std::to_string(i / 100)).string();
        if (i % 100 == 0) {
            engine::files::EnsureDirectory(dir);
        }
        engine::files::WriteAtomic(dir + "/file" + std::to_string(i) + ".txt",
                                   "content of file " + std::to_string(i));
    }
    engine::files::WriteAtomic((root / "src/map.json").string(), R"({"bundles": [{"each": "Data/**"}]})");
    bundler::Options o;
    o.sourceDir = (root / "src").string();
    o.mapFile = (root / "src/map.json").string();
    o.version = 1;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(root / "out");
        o.storeDir = (root / "out/store").string();
        state.ResumeTiming();
        bundler::Result r = bundler::Build(o);
        if (r.files.size() != 10001) {  // 10,000 bundles and the manifest bundle
            state.SkipWithError("unexpected file count");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * 10000);
    fs::remove_all(root);
}
BENCHMARK(BM_Build10000FileStore)->Unit(benchmark::kMillisecond)->Iterations(3);

// A pattern of N stars ("*a*a...*a*b") against a near miss of 3N letters "a": the time grows with the
// product of the lengths, where trying every split of every star grew exponentially.
void BM_GlobManyStarsNearMiss(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    std::string pattern;
    for (std::size_t i = 0; i < n; ++i) {
        pattern += "*a";
    }
    pattern += "*b";
    const std::string path(3 * n, 'a');
    for (auto _ : state) {
        benchmark::DoNotOptimize(bundler::GlobMatch(pattern, path));
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_GlobManyStarsNearMiss)->RangeMultiplier(2)->Range(8, 128)->Complexity();

}  // namespace

BENCHMARK_MAIN();
