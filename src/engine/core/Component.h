// A component: a piece of behaviour or data attached to a scene object.
//
// Ownership: the scene object owns its components (shared_ptr); a component points back to its scene
// object with a plain pointer, cleared when the scene object goes away. Components are created only by
// SceneObject::AddComponent (or by prefab loading and Instantiate through it).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Object.h"

namespace engine {

class SceneObject;
class Transform;

class Component : public Object {
public:
    Component();
    ~Component() override;

    // The scene object this component is attached to; null once that object is gone.
    SceneObject* GetSceneObject() const { return _sceneObject; }
    Transform* GetTransform() const;
    std::shared_ptr<SceneObject> SceneObjectPtr() const;

    // Components of the same scene object (defined in SceneObject.h).
    template <class T>
    std::shared_ptr<T> GetComponent() const;

    // Engine-internal lifecycle, driven by the scene object. Behaviours turn these into their script
    // callbacks; other components (renderers, colliders) use them to join and leave their systems.
    // `Awake` runs once, the first time the component is attached to an active object; `Enable` and
    // `Disable` follow the component's effective activity; `Destroyed` runs once at teardown.
    virtual void OnComponentAwake() {}
    virtual void OnComponentEnable() {}
    virtual void OnComponentDisable() {}
    virtual void OnComponentDestroyed() {}
    // Whether the component itself is switched on (behaviours, renderers and colliders can be switched off).
    virtual bool IsComponentEnabled() const { return true; }
    // Called when a test or tool changes an authored value.
    virtual void OnValidate() {}

    bool IsAwake() const { return _awake; }
    // True between the component's enable and disable callbacks.
    bool IsActiveAndEnabledInternal() const { return _enabledCalled; }

protected:
    void MarkDestroyed() override;
    void Teardown() override;
    std::shared_ptr<Object> CloneObject() const override;

    // Runs the enable or disable callback when the component's effective activity changed.
    void RefreshActivity();

private:
    friend class SceneObject;

    SceneObject* _sceneObject = nullptr;
    bool _awake = false;
    bool _enabledCalled = false;
};

}  // namespace engine
