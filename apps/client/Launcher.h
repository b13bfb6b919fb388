// The desktop client's launcher: the built-in resources with the launch scene, the window (or none), the
// system browser for the agreement links, and a picture of the last frame at exit.
#pragma once

#include <cstdint>
#include <string>

namespace CLI {
class App;
}
namespace engine {
class Player;
}

namespace client {

struct LauncherOptions {
    // The built-in resource tree (the launcher window's template and the launch scene).
    std::string resources;
    // No window even where a display exists.
    bool headless = false;
    // Where the last frame goes as a PNG file at exit ("" for nowhere).
    std::string snapshot;
    // The 3D showcase scene instead of the launch scene.
    bool showcase = false;
};

// Adds --resources, --headless, --snapshot and --showcase.
void AddLauncherOptions(CLI::App& app, LauncherOptions& options);

// Loads the launch scene and runs `player` until the game quits (or for `seconds` when positive), in a
// window where there is a display. Returns the number of frames, or −1 when the launch scene is missing.
int64_t RunLauncher(engine::Player& player, const LauncherOptions& options, double seconds);

}  // namespace client
