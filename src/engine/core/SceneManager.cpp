// Scene registration and loading.
#include "engine/core/SceneManager.h"

#include <map>
#include <stdexcept>

#include "engine/core/AsyncOperation.h"
#include "engine/core/Debug.h"
#include "engine/core/Player.h"
#include "engine/core/Scene.h"
#include "engine/core/Statics.h"

namespace engine {
namespace {

// State shared by the static methods below. The transparent std::less<> lets builders be looked up
// by string_view without building a string; listener ids grow from 1, so the map's order is the
// order of registration.
struct SceneRegistry {
    std::map<std::string, SceneManager::Builder, std::less<>> builders;
    std::map<int, SceneManager::LoadedListener> listeners;
    int nextListener = 1;
};

// A function-local static is built on first use, so scenes can be registered from static
// initialisers in whatever order those run.
SceneRegistry& Registry() {
    static SceneRegistry r;
    return r;
}

// Assigning a fresh registry drops builders and listeners alike and restarts the ids at 1, so ids
// handed out before a reset must not be used after it.
StaticReset g_reset{[] { Registry() = SceneRegistry{}; }};

}  // namespace

namespace detail {

// Returns a copy, so a builder may replace or unregister its own scene while it runs. An unknown
// name gives an empty function, which LoadPending skips: a scene unregistered after its request
// loads empty.
SceneManager::Builder FindSceneBuilder(std::string_view name) {
    auto& r = Registry();
    auto it = r.builders.find(name);
    return it == r.builders.end() ? SceneManager::Builder{} : it->second;
}

void NotifySceneLoaded(Scene& scene) {
    // Iterates over a copy because listeners may add or remove listeners: one removed during the
    // pass is still called in it, one added waits for the next load.
    auto listeners = Registry().listeners;
    for (auto& [id, l] : listeners) {
        // Caught per listener, so that one failure does not keep the rest from being told.
        try {
            l(scene);
        } catch (...) {
            Debug::LogCurrentException("sceneLoaded: ");
        }
    }
}

}  // namespace detail

Scene& SceneManager::ActiveScene() {
    return Player::Require().ActiveScene();
}
Scene& SceneManager::SurvivingScene() {
    return Player::Require().SurvivingScene();
}

void SceneManager::RegisterScene(std::string name, Builder builder) {
    Registry().builders[std::move(name)] = std::move(builder);
}

void SceneManager::UnregisterScene(std::string_view name) {
    auto& b = Registry().builders;
    // Found first and erased by iterator, since erasing by a string_view key needs C++23.
    if (auto it = b.find(name); it != b.end()) {
        b.erase(it);
    }
}

bool SceneManager::HasScene(std::string_view name) {
    return Registry().builders.count(name) != 0;
}

void SceneManager::LoadScene(std::string_view name) {
    // Checked before the request is made, so a bad name cannot displace a load that is already
    // pending.
    if (!HasScene(name)) {
        throw std::invalid_argument("scene not found: " + std::string(name));
    }
    Player::Require().RequestSceneLoad(std::string(name), nullptr);
}

std::shared_ptr<AsyncOperation> SceneManager::LoadSceneAsync(std::string_view name) {
    if (!HasScene(name)) {
        throw std::invalid_argument("scene not found: " + std::string(name));
    }
    auto op = std::make_shared<AsyncOperation>();
    Player::Require().RequestSceneLoad(std::string(name), op);
    return op;
}

int SceneManager::AddLoadedListener(LoadedListener listener) {
    auto& r = Registry();
    int id = r.nextListener++;
    r.listeners[id] = std::move(listener);
    return id;
}

void SceneManager::RemoveLoadedListener(int id) {
    Registry().listeners.erase(id);
}

}  // namespace engine
