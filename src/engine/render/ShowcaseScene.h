// A small lit 3D scene built in code: a ground, a few objects on it in the standard shader's colours,
// a directional light with a shadow map and a camera that looks at them. The desktop client shows it
// behind its windows when no game scene is loaded; tests and benchmarks draw it as a known frame.
#pragma once

#include <memory>

namespace engine {

class Camera;
class Light;
class Scene;
class SceneObject;

namespace ShowcaseScene {

struct Options {
    // The objects turn slowly (by game time), so a window shows motion.
    bool turning = false;
    int shadowResolution = 1024;
    // The camera renders at this depth.
    float cameraDepth = -1.0f;
};

struct Parts {
    std::shared_ptr<SceneObject> root;
    Camera* camera = nullptr;
    Light* light = nullptr;
};

// Builds the scene under one root object "Showcase" in `scene` (the active scene when null).
Parts Build(const Options& options = {}, Scene* scene = nullptr);

}  // namespace ShowcaseScene

}  // namespace engine
