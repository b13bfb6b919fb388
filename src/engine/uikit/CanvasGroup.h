// A canvas group: an alpha, an interactable switch and a ray-cast switch for everything at or below its
// object. Groups multiply their alphas down the hierarchy until one ignores the groups above it.
#pragma once

#include "engine/core/Behaviour.h"
#include "engine/uikit/UIInterfaces.h"

namespace engine {

class SceneObject;

class CanvasGroup final : public Behaviour, public HitTestFilter {
public:
    float alpha = 1.0f;
    bool interactable = true;
    bool blocksRaycasts = true;
    bool ignoreParentGroups = false;

    float GetAlpha() const { return alpha; }
    // Clamped to [0, 1].
    void SetAlpha(float a) { alpha = Mathf::Clamp01(a); }

    bool IsHitLocationValid(const Vector2& screenPoint, const Camera* eventCamera) const override;

    // The product of the enabled groups' alphas at and above `object`.
    static float EffectiveAlpha(const SceneObject* object);
    // False when an enabled group at or above `object` is not interactable.
    static bool AllowsInteraction(const SceneObject* object);
};

}  // namespace engine
