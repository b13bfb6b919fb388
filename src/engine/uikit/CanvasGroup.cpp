// Canvas groups.
#include "engine/uikit/CanvasGroup.h"

#include "engine/core/SceneObject.h"

namespace engine {
namespace {

// Calls `visit` for every enabled group from `object` upwards, stopping after one that ignores the
// groups above it.
template <class F>
void ForEachGroup(const SceneObject* object, F&& visit) {
    // A disabled group is neither visited nor able to stop the walk. The stop is acted on after
    // all groups of one object, so its siblings there still count.
    for (const SceneObject* o = object; o != nullptr;) {
        bool stop = false;
        for (const auto& g : o->GetComponents<CanvasGroup>()) {
            if (!g->Enabled()) {
                continue;
            }
            visit(*g);
            stop = stop || g->ignoreParentGroups;
        }
        if (stop) {
            return;
        }
        Transform* parent = o->GetTransform()->Parent();
        o = parent ? parent->GetSceneObject() : nullptr;
    }
}

}  // namespace

bool CanvasGroup::IsHitLocationValid(const Vector2&, const Camera*) const {
    return blocksRaycasts;
}

// With alphas 0.5 on the object and 0.5 on its parent the result is 0.25; if the object's group
// ignores its parents it stays 0.5. Without groups it is 1.
float CanvasGroup::EffectiveAlpha(const SceneObject* object) {
    float a = 1.0f;
    ForEachGroup(object, [&](const CanvasGroup& g) { a *= g.alpha; });
    return a;
}

bool CanvasGroup::AllowsInteraction(const SceneObject* object) {
    bool allowed = true;
    ForEachGroup(object, [&](const CanvasGroup& g) { allowed = allowed && g.interactable; });
    return allowed;
}

}  // namespace engine
