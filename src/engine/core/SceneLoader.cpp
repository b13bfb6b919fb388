// The scenes of a player.
#include "engine/core/SceneLoader.h"

#include "engine/core/AsyncOperation.h"
#include "engine/core/CallbackGuard.h"
#include "engine/core/FrameTime.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"

namespace engine {

namespace detail {
// Defined in SceneManager.cpp.
SceneManager::Builder FindSceneBuilder(std::string_view name);
// LoadPending calls this after the builder has run, so listeners receive the new scene with its
// objects in place.
void NotifySceneLoaded(Scene& scene);
}  // namespace detail

SceneLoader::SceneLoader()
    : _active(std::make_unique<Scene>("Untitled", 0)),
      _surviving(std::make_unique<Scene>("Persistent", -1)) {}

// Defaulted here rather than in the header, where Scene is only forward-declared: unique_ptr needs
// the complete type to delete it.
SceneLoader::~SceneLoader() = default;

void SceneLoader::Request(std::string name, std::shared_ptr<AsyncOperation> operation) {
    _pendingName = std::move(name);
    // The name is overwritten while operations pile up: an async request for "A" followed by a
    // plain one for "B" loads only "B", yet the operation of "A" completes with it.
    _pending = true;
    if (operation) {
        _pendingOps.push_back(std::move(operation));
    }
}

void SceneLoader::LoadPending(const std::function<void()>& clearActive, FrameTime& time) {
    if (!_pending) {
        return;
    }
    // The request is moved into locals before any callback runs, so a load requested by a
    // teardown, the builder or a listener is kept as a new pending one instead of being wiped
    // here.
    _pending = false;
    std::string name = std::move(_pendingName);
    auto ops = std::move(_pendingOps);
    _pendingOps.clear();
    auto builder = detail::FindSceneBuilder(name);
    clearActive();
    // The right side is evaluated before the old scene is freed, so its index can still be read;
    // the first load after "Untitled" (0) gets 1.
    _active = std::make_unique<Scene>(name, _active->BuildIndex() + 1);
    time.State().timeSinceLevelLoad = 0.0;
    if (builder) {
        detail::RunGuarded("LoadScene: ", [&] { builder(*_active); });
    }
    detail::NotifySceneLoaded(*_active);
    for (auto& op : ops) {
        op->Complete();
    }
}

}  // namespace engine
