// The desktop window's GL path under SDL's offscreen video driver: the GL device draws in the window's
// own OpenGL ES context and gives the same frame as the headless device (the committed picture of the
// lit scene), and the screen's snapshot is that frame.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/core/Files.h"
#include "engine/gles/GlesDevice.h"
#include "engine/render/RenderDevice.h"
#include "engine/render/ShowcaseScene.h"
#include "engine/render/Texture2D.h"
#include "engine/testing/World.h"
#include "engine/window/DesktopScreen.h"
#include "engine/window/DesktopWindow.h"

namespace engine {
namespace {

TEST(DesktopGlWindow, DrawsTheLitSceneInTheWindowsContext) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    testing::World world;
    DesktopScreen::Options options;
    options.width = 256;
    options.height = 192;
    options.gpu = true;
    std::string note;
    DesktopScreen screen(world.GetPlayer(), options, &note);
    if (!screen.HasWindow() || screen.Device() == nullptr || !screen.Window()->IsForGL()) {
        GTEST_SKIP() << "no GL window under the offscreen video driver here: " << note;
    }
    EXPECT_EQ(&RenderDevice::Current(), screen.Device());
    ShowcaseScene::Build();
    world.Step();
    EXPECT_EQ(screen.FramesPresented(), 1);

    const FrameBuffer& frame = screen.Draw();
    ASSERT_EQ(frame.width, 256);
    ASSERT_EQ(frame.height, 192);
    auto reference = Texture2D::Decode(*files::ReadAll(
        std::string(KESTREL_SOURCE_DIR) + "/tests/engine/gles/references/lit-scene-with-shadow.png"));
    ASSERT_TRUE(reference);
    int apart = 0;
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            const uint8_t* p = frame.Row(frame.height - 1 - y) + x * 4;  // the frame's rows run from the top
            Color want = reference->GetPixel(x, y);
            const int ref[3] = {static_cast<int>(want.r * 255 + 0.5f), static_cast<int>(want.g * 255 + 0.5f),
                                static_cast<int>(want.b * 255 + 0.5f)};
            for (int c = 0; c < 3; ++c) {
                if (std::abs(p[c] - ref[c]) > 6) {
                    ++apart;
                    break;
                }
            }
        }
    }
    EXPECT_LE(apart, 24) << "pixels unlike the headless device's frame";
}

}  // namespace
}  // namespace engine
