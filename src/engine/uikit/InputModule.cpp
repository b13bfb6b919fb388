// Input modules.
#include "engine/uikit/InputModule.h"

#include <algorithm>

#include "engine/core/SceneObject.h"
#include "engine/uikit/EventDispatch.h"
#include "engine/uikit/EventSystem.h"

namespace engine {

// Finds the first usable hit of a ray cast and keeps a pointer's enter and exit events in step
// with the object hierarchy. HandlePointerExitAndEnter compares the new object with the record's
// `pointerEnter`, asks FindCommonRoot where the two parent chains meet, and sends events only
// below that point. The record's `pointerEnter` and `hovered` carry the state from one call to the
// next.
EventSystem* InputModule::GetEventSystem() const {
    SceneObject* o = GetSceneObject();
    auto es = o ? o->GetComponent<EventSystem>() : nullptr;
    return es.get();
}

HitResult InputModule::FindFirstHit(const std::vector<HitResult>& results) {
    // Relies on the results being sorted already. Destroyed objects are passed over, and a default
    // result means no hit.
    for (const HitResult& r : results) {
        if (!IsNull(r.sceneObject)) {
            return r;
        }
    }
    return {};
}

std::shared_ptr<SceneObject> InputModule::FindCommonRoot(SceneObject* a, SceneObject* b) {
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

void InputModule::HandlePointerExitAndEnter(PointerEventRecord& data,
                                            const std::shared_ptr<SceneObject>& newEnter) {
    // What was destroyed since the pointer last moved (a window closed under it) is left behind: it gets
    // no exit, and its torn-down transforms are not walked.
    if (IsNull(data.pointerEnter)) {
        data.pointerEnter.reset();
    }
    std::erase_if(data.hovered, [](const std::shared_ptr<SceneObject>& h) { return IsNull(h); });
    if (!newEnter || !data.pointerEnter) {
        // Iterates over a copy, since the handlers receive `data` and could change `hovered`
        // meanwhile.
        for (const auto& h : std::vector<std::shared_ptr<SceneObject>>(data.hovered)) {
            EventDispatch::Execute(h, data, EventDispatch::pointerExitHandler);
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
    // Moving between siblings exits one and enters the other while the shared parent gets no
    // event; without a common root both chains are walked to the top.
    auto common = FindCommonRoot(data.pointerEnter.get(), newEnter.get());
    if (data.pointerEnter) {
        for (Transform* t = data.pointerEnter->GetTransform(); t != nullptr; t = t->Parent()) {
            SceneObject* o = t->GetSceneObject();
            if (common && common.get() == o) {
                break;
            }
            EventDispatch::Execute(o, data, EventDispatch::pointerExitHandler);
            std::erase_if(data.hovered, [o](const std::shared_ptr<SceneObject>& h) { return h.get() == o; });
        }
    }
    // Stored before the enter events, so their handlers already see the new object.
    data.pointerEnter = newEnter;
    for (Transform* t = newEnter->GetTransform(); t != nullptr; t = t->Parent()) {
        SceneObject* o = t->GetSceneObject();
        if (common && common.get() == o) {
            break;
        }
        EventDispatch::Execute(o, data, EventDispatch::pointerEnterHandler);
        data.hovered.push_back(o->Shared());
    }
}

}  // namespace engine
