// Per-frame costs of the user-interface layers: laying out a chat line of rich text in the default
// font, the ray cast of every graphic under a point, rebuilding dirty meshes, and running tweens.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/Engine.h"
#include "engine/core/Player.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Screen.h"
#include "engine/core/Statics.h"
#include "engine/tween/Tweens.h"
#include "engine/uikit/Canvas.h"
#include "engine/uikit/EventSystem.h"
#include "engine/uikit/HitTester.h"
#include "engine/uikit/Image.h"
#include "engine/uikit/RectTransform.h"
#include "engine/uikit/Text.h"
#include "engine/uikit/TextGenerator.h"

namespace {

struct Stage {
    std::shared_ptr<engine::ManualClock> clock = std::make_shared<engine::ManualClock>();
    std::unique_ptr<engine::Player> player;
    std::shared_ptr<engine::SceneObject> root;
    std::shared_ptr<engine::Canvas> canvas;

    Stage() {
        engine::ResetStatics();
        engine::RegisterEngineTypes();
        player = std::make_unique<engine::Player>(clock);
        engine::Screen::SetResolution(1280, 720);
        root = engine::SceneObject::Create("Canvas");
        root->AddComponent<engine::RectTransform>();
        canvas = root->AddComponent<engine::Canvas>();
        root->AddComponent<engine::GraphicHitTester>();
    }
    ~Stage() {
        player.reset();
        engine::ResetStatics();
    }
    std::shared_ptr<engine::SceneObject> Child(const engine::Vector2& centre, const engine::Vector2& size) {
        auto o = engine::SceneObject::Create("child");
        auto rt = o->AddComponent<engine::RectTransform>();
        o->GetTransform()->SetParent(root->GetTransform(), false);
        rt->SetAnchorMin({0, 0});
        rt->SetAnchorMax({0, 0});
        rt->SetSizeDelta(size);
        rt->SetAnchoredPosition(centre);
        return o;
    }
    void Frame() {
        clock->Advance(1.0 / 30.0);
        player->Step();
    }
};

// A chat line: 120 characters with a link and a picture tag, wrapped at 400 pixels.
void BM_TextLayoutChatLine(benchmark::State& state) {
    Stage stage;
    engine::TextGenerationSettings s;
    s.font = engine::Font::Default();
    s.fontSize = 22;
    s.generationExtents = {400, 200};
    const std::string line =
        "[World] Hunter: <color=blue>the sword</color> drops from the cave boss, "
        "come with me <quad name=100 size=30 width=1 frame=4,0.1/> tonight at the gate";
    engine::TextGenerator g;
    g.Populate(line, s);  // glyphs into the atlas once
    for (auto _ : state) {
        g.Populate(line, s);
        benchmark::DoNotOptimize(g.VertexCount());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(line.size()));
}
BENCHMARK(BM_TextLayoutChatLine);

// The ray cast of every graphic under a point with N overlapping images on the canvas.
void BM_RaycastAll(benchmark::State& state) {
    Stage stage;
    for (int i = 0; i < state.range(0); ++i) {
        stage.Child({640.0f + static_cast<float>(i % 7), 360.0f}, {200, 200})->AddComponent<engine::Image>();
    }
    auto es = engine::SceneObject::Create("EventSystem")->AddComponent<engine::EventSystem>();
    stage.Frame();
    engine::PointerEventRecord data(es.get());
    data.position = {640, 360};
    std::vector<engine::HitResult> results;
    for (auto _ : state) {
        es->RaycastAll(data, results);
        benchmark::DoNotOptimize(results.size());
    }
}
BENCHMARK(BM_RaycastAll)->Arg(50)->Arg(200);

// One frame in which N images change colour and rebuild their meshes.
void BM_RebuildDirtyImages(benchmark::State& state) {
    Stage stage;
    std::vector<std::shared_ptr<engine::Image>> images;
    for (int i = 0; i < state.range(0); ++i) {
        images.push_back(stage.Child({100.0f + i, 100.0f}, {50, 50})->AddComponent<engine::Image>());
    }
    stage.Frame();
    float shade = 0.0f;
    for (auto _ : state) {
        shade = shade > 0.9f ? 0.0f : shade + 0.01f;
        for (auto& image : images) {
            image->SetColor({shade, 1, 1, 1});
        }
        engine::Canvas::ForceUpdateCanvases();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RebuildDirtyImages)->Arg(100);

// One frame of N running position tweens.
void BM_TweenFrame(benchmark::State& state) {
    Stage stage;
    std::vector<std::shared_ptr<engine::SceneObject>> objects;
    for (int i = 0; i < state.range(0); ++i) {
        auto o = engine::SceneObject::Create("moving");
        engine::Tweens::Move(*o->GetTransform(), {100, 0, 0}, 1e6f);
        objects.push_back(o);
    }
    for (auto _ : state) {
        stage.Frame();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TweenFrame)->Arg(1000);

}  // namespace

BENCHMARK_MAIN();
