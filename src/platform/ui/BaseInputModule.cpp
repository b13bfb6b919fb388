// Input modules.
#include "platform/ui/BaseInputModule.h"

#include <algorithm>

#include "platform/core/SceneObject.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/ExecuteEvents.h"

namespace engine {

// Looks only on the module's own object, not on its parents; null when there is no object or no
// event system on it.
EventSystem* BaseInputModule::GetEventSystem() const {
    SceneObject* o = GetSceneObject();
    auto es = o ? o->GetComponent<EventSystem>() : nullptr;
    return es.get();
}

// The order of the input decides, so the caller must sort the results first. Without a usable hit
// the result is a default-constructed record.
RaycastResult BaseInputModule::FindFirstRaycast(const std::vector<RaycastResult>& results) {
    for (const RaycastResult& r : results) {
        if (!IsNull(r.gameObject)) {
            return r;
        }
    }
    return {};
}

// Climbs from a and tests each ancestor against the whole chain of b, so the first match is the
// nearest shared one. An object counts as its own ancestor: for a parent and its child the result
// is the parent.
std::shared_ptr<SceneObject> BaseInputModule::FindCommonRoot(SceneObject* a, SceneObject* b) {
    if (IsNull(a) || IsNull(b)) {
        return nullptr;
    }
    for (Transform* ta = a->GetTransform(); ta != nullptr; ta = ta->Parent()) {
        for (Transform* tb = b->GetTransform(); tb != nullptr; tb = tb->Parent()) {
            if (ta == tb) {
                return ta->GetSceneObject()->Shared();
            }
        }
    }
    return nullptr;
}

void BaseInputModule::HandlePointerExitAndEnter(PointerEventData& data,
                                                const std::shared_ptr<SceneObject>& newEnter) {
    if (!newEnter || !data.pointerEnter) {
        // Iterates over a copy, since an exit handler may cause the hovered list to change while
        // the loop runs.
        for (const auto& h : std::vector<std::shared_ptr<SceneObject>>(data.hovered)) {
            ExecuteEvents::Execute(h, data, ExecuteEvents::pointerExitHandler);
        }
        data.hovered.clear();
        if (!newEnter) {
            data.pointerEnter.reset();
            return;
        }
    }
    if (data.pointerEnter == newEnter) {
        return;
    }
    // On a first entry there is no common root, so the enter loop below runs up to the topmost
    // parent.
    auto common = FindCommonRoot(data.pointerEnter.get(), newEnter.get());
    if (data.pointerEnter) {
        for (Transform* t = data.pointerEnter->GetTransform(); t != nullptr; t = t->Parent()) {
            SceneObject* o = t->GetSceneObject();
            // The shared ancestor and everything above it stay hovered and get no events: moving
            // between two children of one panel exits the first and enters the second, but leaves
            // the panel alone.
            if (common && common.get() == o) {
                break;
            }
            ExecuteEvents::Execute(o, data, ExecuteEvents::pointerExitHandler);
            std::erase_if(data.hovered, [o](const std::shared_ptr<SceneObject>& h) { return h.get() == o; });
        }
    }
    // Recorded before the enter events go out, so their handlers already see the new object.
    data.pointerEnter = newEnter;
    for (Transform* t = newEnter->GetTransform(); t != nullptr; t = t->Parent()) {
        SceneObject* o = t->GetSceneObject();
        if (common && common.get() == o) {
            break;
        }
        ExecuteEvents::Execute(o, data, ExecuteEvents::pointerEnterHandler);
        data.hovered.push_back(o->Shared());
    }
}

}  // namespace engine
