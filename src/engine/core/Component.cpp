// Components.
#include "engine/core/Component.h"

#include <stdexcept>

#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"

namespace engine {

// Turns the scene object's activity and the component's own switch into awake, enable and disable
// callbacks. Two flags remember what has been delivered, so repeated refreshes send nothing new,
// and teardown closes an open enable before detaching.
Component::Component() = default;
Component::~Component() = default;

Transform* Component::GetTransform() const {
    return _sceneObject ? _sceneObject->GetTransform() : nullptr;
}

std::shared_ptr<SceneObject> Component::SceneObjectPtr() const {
    return _sceneObject ? _sceneObject->Shared() : nullptr;
}

std::shared_ptr<Object> Component::CloneObject() const {
    throw std::logic_error("a component is instantiated with its scene object");
}

void Component::MarkDestroyed() {
    SetDestroyedFlag();
}

void Component::RefreshActivity() {
    if (IsDestroyed() || _sceneObject == nullptr) {
        return;
    }
    bool objectActive = _sceneObject->ActiveInHierarchy();
    if (objectActive && !_awake) {
        // Set before the callback, so a refresh made from inside it cannot wake the component
        // twice.
        _awake = true;
        OnComponentAwake();
        // The awake callback may have destroyed or detached the component, or switched its object
        // off, so everything is read again before enabling.
        if (IsDestroyed() || _sceneObject == nullptr) {
            return;
        }
        objectActive = _sceneObject->ActiveInHierarchy();
    }
    bool should = objectActive && IsComponentEnabled();
    if (should && !_enabledCalled) {
        _enabledCalled = true;
        OnComponentEnable();
    } else if (!should && _enabledCalled) {
        _enabledCalled = false;
        OnComponentDisable();
    }
}

void Component::Teardown() {
    if (_enabledCalled) {
        _enabledCalled = false;
        OnComponentDisable();
    }
    OnComponentDestroyed();
    if (_sceneObject != nullptr) {
        _sceneObject->RemoveComponent(this);
    }
}

}  // namespace engine
