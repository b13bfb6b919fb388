// A scene object: a named node of a scene with a transform, components, an active flag, a layer and a tag.
//
// Ownership: a scene owns its root scene objects; a scene object owns its components (its transform is
// always the first) and, through its transform, its child scene objects. Back references (component to
// object, transform to parent, object to scene) are plain pointers, cleared when the owner goes away.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/BehaviourCallbacks.h"
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"

namespace engine {

class Behaviour;
class Transform;
class Scene;
struct TypeInfo;

class SceneObject final : public Object {
public:
    // Creates a root scene object in the active scene.
    static std::shared_ptr<SceneObject> Create(std::string name = "New Object");
    // Creates a root scene object in `scene`.
    static std::shared_ptr<SceneObject> Create(std::string name, Scene& scene);

    ~SceneObject() override;

    Transform* GetTransform() const { return _transform; }
    std::shared_ptr<SceneObject> Shared() { return SharedAs<SceneObject>(); }
    Scene* GetScene() const { return _scene; }

    bool ActiveSelf() const { return _activeSelf; }
    bool ActiveInHierarchy() const { return _activeInHierarchy; }
    void SetActive(bool active);

    int Layer() const { return _layer; }
    // Layers are 0 to 31; other values throw std::out_of_range.
    void SetLayer(int layer);
    const std::string& Tag() const { return _tag; }
    void SetTag(std::string tag) { _tag = std::move(tag); }
    bool CompareTag(std::string_view tag) const { return _tag == tag; }

    // Adds a component constructed from `args`. Awake (and OnEnable when enabled) run at once when the
    // object is active in the hierarchy, otherwise on its first activation.
    template <class T, class... Args>
    std::shared_ptr<T> AddComponent(Args&&... args) {
        auto c = std::make_shared<T>(std::forward<Args>(args)...);
        detail::ApplyCallbackMask(c.get());
        Attach(c);
        return c;
    }
    // Adds a component of a registered type by its type name; null when the name is unknown or the type
    // cannot be created.
    std::shared_ptr<Component> AddComponent(std::string_view typeName);
    // Attaches a component created elsewhere (prefab loading); it must not be attached yet.
    void Attach(const std::shared_ptr<Component>& component);

    template <class T>
    std::shared_ptr<T> GetComponent() const {
        for (const auto& c : _components) {
            if (!IsNull(c)) {
                if (auto t = std::dynamic_pointer_cast<T>(c)) {
                    return t;
                }
            }
        }
        return nullptr;
    }
    template <class T>
    std::vector<std::shared_ptr<T>> GetComponents() const {
        std::vector<std::shared_ptr<T>> out;
        for (const auto& c : _components) {
            if (!IsNull(c)) {
                if (auto t = std::dynamic_pointer_cast<T>(c)) {
                    out.push_back(std::move(t));
                }
            }
        }
        return out;
    }
    // Depth first, this object first.
    template <class T>
    std::shared_ptr<T> GetComponentInChildren(bool includeInactive = false) const;
    template <class T>
    std::vector<std::shared_ptr<T>> GetComponentsInChildren(bool includeInactive = false) const;
    template <class T>
    std::shared_ptr<T> GetComponentInParent() const;

    // By registered type name (base type names match derived components).
    std::shared_ptr<Component> GetComponent(std::string_view typeName) const;
    std::shared_ptr<Component> GetComponent(const TypeInfo& type) const;
    const std::vector<std::shared_ptr<Component>>& Components() const { return _components; }

    // The first active scene object named `name` in any loaded scene; a name with "/" is a path of names
    // from a root ("/a/b" must start at a root, "a/b" may start at any object).
    static std::shared_ptr<SceneObject> Find(std::string_view name);
    static std::shared_ptr<SceneObject> FindWithTag(std::string_view tag);
    static std::vector<std::shared_ptr<SceneObject>> FindAllWithTag(std::string_view tag);

    // Calls `visit` for this object and every descendant, depth first (pre-order).
    void VisitHierarchy(const std::function<void(SceneObject&)>& visit, bool includeInactive = true);

    std::shared_ptr<Object> CloneObject() const override;

protected:
    void MarkDestroyed() override;
    void Teardown() override;

private:
    friend class Transform;
    friend class Scene;
    friend class Player;
    friend class Component;
    friend void DontDestroyOnLoad(SceneObject* object);

    struct Token {};

public:
    SceneObject(Token, std::string name);

private:
    void UpdateActiveInHierarchy(bool parentActive);
    // Empties the registered fields of `component` that hold scene objects or transforms (teardown).
    static void ReleaseSceneObjectFields(Component& component);
    void RemoveComponent(Component* component);
    void SetSceneRecursive(Scene* scene);

    Transform* _transform = nullptr;
    Scene* _scene = nullptr;
    std::vector<std::shared_ptr<Component>> _components;
    std::string _tag = "Untagged";
    int _layer = 0;
    bool _activeSelf = true;
    bool _activeInHierarchy = true;
};

// Clones `original` and its hierarchy: components of registered types with their fields, references to
// objects inside the hierarchy pointing at the clones. The clone is a root of the active scene, or a
// child of `parent` (keeping its local placement when `worldPositionStays` is false). A destroyed
// original or parent throws DestroyedObjectError.
std::shared_ptr<SceneObject> Instantiate(const SceneObject& original, Transform* parent = nullptr,
                                         bool worldPositionStays = false);
std::shared_ptr<SceneObject> Instantiate(const SceneObject& original, const Vector3& position,
                                         const Quaternion& rotation, Transform* parent = nullptr);
// Clones the scene object of `component` and returns the clone's matching component.
template <class T>
std::shared_ptr<T> Instantiate(const T& component, Transform* parent = nullptr);
// Copies any other object (materials, meshes).
std::shared_ptr<Object> Instantiate(const Object& original);

// Moves a root object (or the root of `object`) into the scene that survives scene loads.
void DontDestroyOnLoad(SceneObject* object);

namespace detail {
// Transform queries for the templates below, so that this header needs no complete Transform.
int ChildCountOf(const Transform* t);
SceneObject* ChildObjectOf(const Transform* t, int index);
SceneObject* ParentObjectOf(const Transform* t);
}  // namespace detail

template <class T>
std::shared_ptr<T> Component::GetComponent() const {
    return _sceneObject ? _sceneObject->GetComponent<T>() : nullptr;
}

template <class T>
std::shared_ptr<T> SceneObject::GetComponentInChildren(bool includeInactive) const {
    if (!includeInactive && !_activeInHierarchy) {
        return nullptr;
    }
    if (auto c = GetComponent<T>()) {
        return c;
    }
    for (int i = 0; i < detail::ChildCountOf(_transform); ++i) {
        if (auto c =
                detail::ChildObjectOf(_transform, i)->template GetComponentInChildren<T>(includeInactive)) {
            return c;
        }
    }
    return nullptr;
}

template <class T>
std::vector<std::shared_ptr<T>> SceneObject::GetComponentsInChildren(bool includeInactive) const {
    std::vector<std::shared_ptr<T>> out;
    const_cast<SceneObject*>(this)->VisitHierarchy(
        [&](SceneObject& o) {
            for (auto& c : o.GetComponents<T>()) {
                out.push_back(std::move(c));
            }
        },
        includeInactive);
    return out;
}

template <class T>
std::shared_ptr<T> SceneObject::GetComponentInParent() const {
    for (const SceneObject* o = this; o != nullptr; o = detail::ParentObjectOf(o->_transform)) {
        if (auto c = o->template GetComponent<T>()) {
            return c;
        }
    }
    return nullptr;
}

template <class T>
std::shared_ptr<T> Instantiate(const T& component, Transform* parent) {
    RequireAlive(&component, "the original given to Instantiate");
    SceneObject* original = component.GetSceneObject();
    if (original == nullptr) {
        return nullptr;
    }
    // The matching component is the one of the same type at the same position among that type's components.
    std::size_t k = 0;
    for (const auto& c : original->template GetComponents<T>()) {
        if (c.get() == &component) {
            break;
        }
        ++k;
    }
    auto clone = Instantiate(*original, parent, false);
    auto matches = clone->template GetComponents<T>();
    return k < matches.size() ? matches[k] : nullptr;
}

}  // namespace engine

// Scene objects and transforms are used together everywhere; either header brings both.
#include "engine/core/Transform.h"
