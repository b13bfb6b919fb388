// BrindleTools.
#include "ui/BrindleTools.h"

#include "engine/core/Application.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"

namespace Brindle::UI::BrindleTools {

// Copies scene objects under a parent, and destroys objects by the route that fits whether the
// game is running. AddChild sets the parent first and the local values afterwards, so the
// placement carried over from the source is replaced. Destroy first reduces a transform to its
// scene object, then picks immediate or deferred destruction.
std::shared_ptr<engine::SceneObject> AddChild(engine::SceneObject* parent,
                                              const engine::SceneObject* source) {
    if (engine::IsNull(source)) {
        return nullptr;
    }
    auto copy = engine::Instantiate(*source);
    if (copy && !engine::IsNull(parent)) {
        engine::Transform* t = copy->GetTransform();
        t->SetParent(parent->GetTransform(), false);
        t->SetLocalPosition(engine::Vec::Zero);
        t->SetLocalRotation(engine::Quat::Identity);
        t->SetLocalScale(engine::Vec::One);
        copy->SetLayer(parent->Layer());
    }
    return copy;
}

void Destroy(engine::Object* obj) {
    if (engine::IsNull(obj)) {
        return;
    }
    engine::SceneObject* object = dynamic_cast<engine::SceneObject*>(obj);
    if (auto* t = dynamic_cast<engine::Transform*>(obj)) {
        object = t->GetSceneObject();
    }
    // For anything but a scene object or a transform, object is still null here; obj itself is
    // then destroyed and the hierarchy is left alone.
    engine::Object* target = object != nullptr ? static_cast<engine::Object*>(object) : obj;
    if (!engine::Application::IsPlaying()) {
        engine::DestroyImmediate(target);
        return;
    }
    if (object != nullptr) {
        object->GetTransform()->SetParent(nullptr, false);
    }
    engine::Destroy(target);
}

}  // namespace Brindle::UI::BrindleTools
