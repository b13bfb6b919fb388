// Scenes.
#include "engine/core/Scene.h"

#include <algorithm>
#include <atomic>

#include "engine/core/SceneObject.h"

namespace engine {
namespace {
std::atomic<int> g_nextHandle{1};
}  // namespace

Scene::Scene(std::string name, int buildIndex)
    : _name(std::move(name)), _buildIndex(buildIndex), _handle(g_nextHandle.fetch_add(1)) {}

Scene::~Scene() {
    // Objects still held elsewhere must not point at a scene that is gone.
    for (auto& root : _roots) {
        root->SetSceneRecursive(nullptr);
    }
}

void Scene::AddRoot(std::shared_ptr<SceneObject> object, int index) {
    if (index < 0 || index > static_cast<int>(_roots.size())) {
        _roots.push_back(std::move(object));
    } else {
        _roots.insert(_roots.begin() + index, std::move(object));
    }
}

std::shared_ptr<SceneObject> Scene::RemoveRoot(SceneObject* object) {
    auto it = std::find_if(_roots.begin(), _roots.end(), [&](const auto& r) { return r.get() == object; });
    if (it == _roots.end()) {
        return nullptr;
    }
    auto held = std::move(*it);
    _roots.erase(it);
    return held;
}

void Scene::DestroyAll() {
    // Roots are destroyed in order; each teardown removes its root from the list.
    auto roots = _roots;
    for (auto& r : roots) {
        DestroyImmediate(r.get());
    }
    _loaded = false;
}

}  // namespace engine
