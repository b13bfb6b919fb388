// The camera phase of a frame on the current render device: the frame begins, the main directional
// light sets the light globals and draws its shadow map, the passes that run before the cameras draw, every
// enabled camera renders by depth, the overlays (screen-space canvases) draw over the screen, and the frame
// ends (a windowed device shows it). It runs in the player's render phase once a camera is enabled or an
// overlay is added.
//
// Higher layers add their passes here (the canvases draw themselves through these hooks), so the
// render layer never includes them.
#pragma once

#include <functional>

namespace engine {

class Camera;
class RenderDevice;

class RenderFrame {
public:
    using Pass = std::function<void(RenderDevice&)>;
    using CameraPass = std::function<void(Camera&, RenderDevice&)>;

    // Installs the camera phase on the running player (once per player).
    static void EnsureHooked();
    // The whole phase, now.
    static void RenderNow();

    // Adds a pass run before the cameras, after them (over the screen), or inside each camera's render
    // after its scene draws and before its OnPostRender; each returns an id for Remove. Passes of a kind
    // run in the order they were added.
    static int AddBeforeCameras(Pass pass);
    static int AddOverlay(Pass pass);
    static int AddCameraPass(CameraPass pass);
    static void Remove(int id);

    // Runs the camera passes for `camera` (Camera::Render calls it).
    static void RunCameraPasses(Camera& camera, RenderDevice& device);
};

}  // namespace engine
