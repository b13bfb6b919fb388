// Registration of the core's object types and their authored fields.
#include "engine/core/CoreTypes.h"

#include "engine/core/Behaviour.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/TypeRegistry.h"

namespace engine {

// Describes the core types to the registry, each with its base, and binds authored fields to
// getter and setter pairs, so a value set by name passes through the same setter as one set from
// code.
void RegisterCoreTypes() {
    TypeBuilder<Object>("Object");
    TypeBuilder<SceneObject, Object>("SceneObject");
    TypeBuilder<Component, Object>("Component");
    // Only the local values are authored here, so a stored transform stays relative to whatever
    // parent it gets.
    TypeBuilder<Transform, Component>("Transform")
        .NotCreatable()
        .Property("localPosition", &Transform::LocalPosition, &Transform::SetLocalPosition,
                  "Relative to the parent.")
        .Property("localRotation", &Transform::LocalRotation, &Transform::SetLocalRotation,
                  "Relative to the parent.")
        .Property("localScale", &Transform::LocalScale, &Transform::SetLocalScale, "Relative to the parent.");
    TypeBuilder<Behaviour, Component>("Behaviour")
        .Property("enabled", &Behaviour::Enabled, &Behaviour::SetEnabled);
}

}  // namespace engine
