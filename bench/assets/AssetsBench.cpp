// Bundle reading: opening a bundle file of 1,000 small assets and loading all of them (then releasing
// it with its objects, so that every iteration builds every asset again).
#include <benchmark/benchmark.h>

#include <filesystem>

#include "engine/Engine.h"
#include "engine/assets/AssetBundle.h"
#include "engine/core/Files.h"

namespace {

std::string MakeBundle(int assets) {
    engine::BundleWriter w("bench/small");
    for (int i = 0; i < assets; ++i) {
        std::string name = "Assets/Data/item" + std::to_string(i) + ".txt";
        w.Add(name,
              engine::AssetData{engine::AssetKind::Text,
                                engine::TextData{"small asset " + std::to_string(i) + std::string(80, 'x')}});
    }
    return w.Finish();
}

void BM_OpenBundleAndLoadAll1000(benchmark::State& state) {
    engine::RegisterEngineTypes();
    std::string path = (std::filesystem::temp_directory_path() / "kestrel-bench-1000.bundle").string();
    engine::files::WriteAtomic(path, MakeBundle(1000));
    for (auto _ : state) {
        auto b = engine::AssetBundle::LoadFromFile(path);
        auto all = b->LoadAllAssets();
        if (all.size() != 1000) {
            state.SkipWithError("not every asset loaded");
            break;
        }
        benchmark::DoNotOptimize(all.data());
        b->Unload(true);
    }
    state.SetItemsProcessed(state.iterations() * 1000);
    std::filesystem::remove(path);
}
BENCHMARK(BM_OpenBundleAndLoadAll1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
