// Scene loading: scenes are registered by name with a builder that creates their objects (the asset layer
// registers the scenes of loaded bundles); loading one replaces every scene object that is not marked to
// survive scene loads.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class AsyncOperation;
class Scene;
class SceneObject;

class SceneManager {
public:
    using Builder = std::function<void(Scene&)>;
    using LoadedListener = std::function<void(Scene&)>;

    // The scene new objects go into.
    static Scene& ActiveScene();
    // The scene of objects marked with DontDestroyOnLoad.
    static Scene& SurvivingScene();

    // Registers (or replaces) the builder of scene `name`.
    static void RegisterScene(std::string name, Builder builder);
    static void UnregisterScene(std::string_view name);
    static bool HasScene(std::string_view name);

    // Loads scene `name`: the objects of the active scene are destroyed, a new active scene is built and
    // the loaded listeners run. Inside a frame the load happens at the end of the frame, outside it at
    // once. An unknown name throws std::invalid_argument (the active scene is kept).
    static void LoadScene(std::string_view name);
    // The same, reported through an operation that completes when the scene is loaded.
    static std::shared_ptr<AsyncOperation> LoadSceneAsync(std::string_view name);

    // Called after each scene load with the new scene; returns an id for RemoveLoadedListener.
    static int AddLoadedListener(LoadedListener listener);
    static void RemoveLoadedListener(int id);
};

}  // namespace engine
