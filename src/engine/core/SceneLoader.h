// The scenes of a player: the active scene, the scene of objects that survive scene loads, and the
// pending load of a scene by name, which replaces the active scene at the end of the frame (or at once
// outside a frame).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class AsyncOperation;
class FrameTime;
class Scene;

class SceneLoader {
public:
    SceneLoader();
    ~SceneLoader();

    Scene& Active() { return *_active; }
    Scene& Surviving() { return *_surviving; }
    std::vector<Scene*> Loaded() { return {_active.get(), _surviving.get()}; }

    // The last request wins; every request's operation completes when the load happens.
    void Request(std::string name, std::shared_ptr<AsyncOperation> operation);
    bool Pending() const { return _pending; }
    // Loads the pending scene: `clearActive` destroys and tears down the active scene's objects, then a
    // new active scene is built by the registered builder of that name (time since level load restarts),
    // and the requests' operations complete.
    void LoadPending(const std::function<void()>& clearActive, FrameTime& time);

private:
    std::unique_ptr<Scene> _active;
    std::unique_ptr<Scene> _surviving;
    bool _pending = false;
    std::string _pendingName;
    std::vector<std::shared_ptr<AsyncOperation>> _pendingOps;
};

}  // namespace engine
