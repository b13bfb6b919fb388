// Fuzz target of bundle reading. The first byte chooses what the rest is: 0 a whole bundle, opened from
// memory with every asset loaded and every scene built; otherwise the payload of one entry of the kind
// that byte names, decoded and built directly (the table's checksums would otherwise keep the fuzzer
// away from the entry readers). Nothing may crash, hang or reserve memory a length field asked for.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/Engine.h"
#include "engine/assets/AssetBuilder.h"
#include "engine/assets/AssetBundle.h"
#include "engine/core/Scene.h"

namespace {

void OneBundle(std::string bytes) {
    auto b = engine::AssetBundle::LoadFromMemory(std::move(bytes));
    if (!b) {
        return;
    }
    b->GetAllAssetNames();
    b->LoadAllAssets();
    for (const auto& scene : b->GetAllScenePaths()) {
        (void)scene;
    }
    b->Unload(true);
}

void OneEntry(engine::AssetKind kind, std::string_view bytes) {
    try {
        engine::AssetData data = engine::DecodeAsset(kind, bytes, "entry");
        engine::AssetBuildContext ctx;
        ctx.what = "fuzz";
        if (kind == engine::AssetKind::Scene) {
            engine::Scene scene("fuzz");
            engine::BuildSceneInto(data.As<engine::HierarchyData>(), scene, ctx);
            scene.DestroyAll();
        } else {
            engine::ReleaseAssetObject(engine::BuildAsset(data, "x", ctx));
        }
    } catch (const std::exception&) {
        // A refused entry is the expected outcome for most inputs.
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool registered = (engine::RegisterEngineTypes(), true);
    (void)registered;
    if (size == 0) {
        return 0;
    }
    std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] == 0) {
        OneBundle(std::string(rest));
    } else {
        OneEntry(static_cast<engine::AssetKind>(data[0] % 11 + 1), rest);
    }
    return 0;
}
