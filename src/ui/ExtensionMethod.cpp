// ExtensionMethod: canvas-group fades.
#include "ui/ExtensionMethod.h"

#include "engine/core/SceneObject.h"
#include "engine/core/Statics.h"
#include "engine/tween/Tweens.h"

namespace ExtensionMethod {
namespace {

// Finds or adds the canvas group of an object and hands it to the tween library to fade. Both
// GetCanvasGroup overloads end in Lookup, which caches weak references under the instance id of
// whatever the caller passed, be it the transform or the scene object. The static resets here
// empty the table and put its sweep threshold back.
engine::StaticReset g_reset{[] { CanvasGroupDict.clear(); }};

// Entries of destroyed groups are swept when the table has doubled since the last sweep.
std::size_t g_sweepAt = 64;
engine::StaticReset g_resetSweep{[] { g_sweepAt = 64; }};

std::shared_ptr<engine::CanvasGroup> Lookup(int id, engine::SceneObject* object) {
    auto it = CanvasGroupDict.find(id);
    if (it != CanvasGroupDict.end()) {
        auto group = it->second.lock();
        // Tests for both an expired reference and a group that the engine has destroyed while
        // something still holds its pointer.
        if (!engine::IsNull(group)) {
            return group;
        }
        CanvasGroupDict.erase(it);
    }
    auto group = object->GetComponent<engine::CanvasGroup>();
    if (!group) {
        group = object->AddComponent<engine::CanvasGroup>();
    }
    // Sweeping before the insertion spreads the cost of a full pass over many additions. If 100
    // live entries remain, the next sweep waits for 200; if 10 remain, the floor of 64 applies.
    if (CanvasGroupDict.size() >= g_sweepAt) {
        std::erase_if(CanvasGroupDict, [](const auto& entry) { return engine::IsNull(entry.second.lock()); });
        g_sweepAt = std::max<std::size_t>(64, CanvasGroupDict.size() * 2);
    }
    CanvasGroupDict[id] = group;
    return group;
}

}  // namespace

std::shared_ptr<engine::CanvasGroup> GetCanvasGroup(engine::Transform* target) {
    if (engine::IsNull(target)) {
        return nullptr;
    }
    return Lookup(target->GetInstanceID(), target->GetSceneObject());
}

std::shared_ptr<engine::CanvasGroup> GetCanvasGroup(engine::SceneObject* target) {
    if (engine::IsNull(target)) {
        return nullptr;
    }
    return Lookup(target->GetInstanceID(), target);
}

std::shared_ptr<engine::Tween> DOAlpha(engine::Transform* target, float endValue, float duration) {
    auto group = GetCanvasGroup(target);
    return group ? engine::Tweens::Fade(*group, endValue, duration) : nullptr;
}

std::shared_ptr<engine::Tween> DOAlpha(engine::SceneObject* target, float endValue, float duration) {
    auto group = GetCanvasGroup(target);
    return group ? engine::Tweens::Fade(*group, endValue, duration) : nullptr;
}

}  // namespace ExtensionMethod
