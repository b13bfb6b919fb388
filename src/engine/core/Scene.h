// A scene: a named set of root scene objects.
//
// Ownership: the player owns its scenes (the active one and the scene of objects that survive scene
// loads); a scene owns its root objects.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class SceneObject;

class Scene {
public:
    explicit Scene(std::string name, int buildIndex = -1);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    const std::string& Name() const { return _name; }
    int BuildIndex() const { return _buildIndex; }
    int Handle() const { return _handle; }
    bool IsLoaded() const { return _loaded; }

    const std::vector<std::shared_ptr<SceneObject>>& RootObjects() const { return _roots; }
    int RootCount() const { return static_cast<int>(_roots.size()); }

    // Tears down every object of the scene at once (their OnDisable and OnDestroy run).
    void DestroyAll();

private:
    friend class SceneObject;
    friend class Transform;
    friend class Player;
    friend void DontDestroyOnLoad(SceneObject* object);

    void AddRoot(std::shared_ptr<SceneObject> object, int index = -1);
    std::shared_ptr<SceneObject> RemoveRoot(SceneObject* object);

    std::string _name;
    int _buildIndex;
    int _handle;
    bool _loaded = true;
    std::vector<std::shared_ptr<SceneObject>> _roots;
};

}  // namespace engine
