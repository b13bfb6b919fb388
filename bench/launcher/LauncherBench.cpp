// One launcher frame at 1334 × 750: the frame's updates with the canvas rebuild (the bar moves and its
// caption changes every frame), then the whole screen drawn by the window's canvas rasterizer. The
// message panel over the background is the launcher's usual screen; the agreement panel adds a
// full-screen dim layer and the most text.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/Engine.h"
#include "engine/assets/Resources.h"
#include "engine/core/Files.h"
#include "engine/core/Screen.h"
#include "engine/render/Texture2D.h"
#include "engine/testing/World.h"
#include "engine/window/CanvasRasterizer.h"
#include "hotfix/HotFixWindow.h"
#include "hotfix/LaunchPictures.h"
#include "system/SystemTypes.h"

namespace {

struct LauncherScreen {
    engine::testing::World world{engine::RegisterEngineTypes};
    engine::FrameBuffer frame;
    engine::CanvasRasterizer rasterizer;

    LauncherScreen() {
        RegisterSystemTypes();
        engine::Screen::SetResolution(1334, 750);
        const std::string client = std::string(KESTREL_SOURCE_DIR) + "/apps/client";
        engine::Resources::SetRoot(client + "/Resources");
        auto bytes = engine::files::ReadAll(client + "/StreamingAssets/Loading1.png");
        LaunchPictures::Background() = engine::Texture2D::Decode(bytes.value_or(""));
        frame.Resize(1334, 750);
    }
};

void BM_LauncherFrame_Message(benchmark::State& state) {
    LauncherScreen s;
    HotFixWindow::ShowBubbleTips("", false);
    HotFixWindow::SetSliderShow(true);
    int i = 0;
    for (auto _ : state) {
        const float fill = static_cast<float>(i % 100) / 100.0f;
        HotFixWindow::SetSliderValue(fill);
        HotFixWindow::ShowBubbleTips("资源更新 " + std::to_string(i % 100) + "%", false);
        s.world.Step();
        s.rasterizer.DrawScreen(s.frame);
        benchmark::DoNotOptimize(s.frame.pixels.data());
        ++i;
    }
}
BENCHMARK(BM_LauncherFrame_Message)->Unit(benchmark::kMillisecond);

void BM_LauncherFrame_Agreement(benchmark::State& state) {
    LauncherScreen s;
    HotFixWindow::ShowUserAgreementPanel([](bool) {});
    for (auto _ : state) {
        s.world.Step();
        s.rasterizer.DrawScreen(s.frame);
        benchmark::DoNotOptimize(s.frame.pixels.data());
    }
}
BENCHMARK(BM_LauncherFrame_Agreement)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
