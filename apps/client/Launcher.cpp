// The desktop client's launcher run.
#include "Launcher.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>

#include "engine/assets/Resources.h"
#include "engine/core/Player.h"
#include "engine/core/SceneManager.h"
#include "engine/gles/GlesDevice.h"
#include "engine/render/Camera.h"
#include "engine/render/ShowcaseScene.h"
#include "engine/window/DesktopBrowser.h"
#include "engine/window/DesktopScreen.h"

namespace client {

void AddLauncherOptions(CLI::App& app, LauncherOptions& options) {
#ifdef KESTREL_CLIENT_RESOURCES
    // The built-in path has to be in the field before --resources is added, because cli::Prepare
    // makes each option capture its default at that moment for --help. A path the caller has
    // already set is kept.
    if (options.resources.empty()) {
        options.resources = KESTREL_CLIENT_RESOURCES;
    }
#endif
    app.add_option("--resources", options.resources,
                   "the built-in resource tree (launcher window, launch scene)");
    app.add_flag("--headless", options.headless, "run without a window even where a display exists");
    app.add_option("--snapshot", options.snapshot, "write the last frame to this PNG file at exit");
    app.add_flag("--showcase", options.showcase, "show the 3D showcase scene instead of the launcher");
}

int64_t RunLauncher(engine::Player& player, const LauncherOptions& options, double seconds) {
    std::error_code ec;
    // The path is made absolute so that the root does not depend on the working directory later
    // on. It has to be set before the scene is looked up.
    engine::Resources::SetRoot(std::filesystem::absolute(options.resources, ec).lexically_normal().string());
    // Checked before the screen is made, so a wrong --resources ends the run without opening a
    // window. It applies with --showcase too. The result −1 keeps this apart from a run of 0
    // frames.
    if (!engine::SceneManager::HasScene("Launch")) {
        std::fprintf(stderr, "kestrel: the resources at %s have no launch scene (Scenes/Launch.kestrel)\n",
                     options.resources.c_str());
        return -1;
    }
    engine::DesktopBrowser::Install();
    std::string note;
    engine::DesktopScreen screen(
        player, engine::DesktopScreen::Options{.headless = options.headless, .gpu = true}, &note);
    // Having no window is not a failure: the note is printed and the run goes on without one.
    if (!screen.HasWindow()) {
        std::fprintf(stderr, "kestrel: %s\n", note.c_str());
    }
    if (options.showcase) {
        engine::ShowcaseScene::Build({.turning = true});
    } else {
        engine::SceneManager::LoadScene("Launch");
    }
    // A scene without a camera of its own shows the 3D showcase behind its windows (until a game scene
    // is loaded in its place), where the frames are drawn on the GPU.
    if (screen.Device() != nullptr && engine::Camera::AllCameras().empty()) {
        engine::ShowcaseScene::Build({.turning = true});
    }
    const int64_t frames = player.Run(seconds);
    // The picture is written after the last frame, while `screen` still exists. A failure to write
    // it does not change the returned frame count.
    if (!options.snapshot.empty() && screen.WriteSnapshot(options.snapshot)) {
        std::fprintf(stderr, "kestrel: last frame written to %s\n", options.snapshot.c_str());
    }
    return frames;
}

}  // namespace client
