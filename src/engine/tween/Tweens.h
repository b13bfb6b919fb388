// Making tweens: of a transform's world or local position (whole or one axis), local scale (whole or one
// axis), world or local rotation to Euler angles (the shortest way), a canvas group's alpha, and any
// float through a getter and a setter. Each starts at once (see Tween) and returns the tween for its
// settings. None of them rounds values.
//
// Per-axis tweens set only their axis, so tweens of different axes of one transform run side by side.
#pragma once

#include <functional>
#include <memory>

#include "engine/core/Math.h"
#include "engine/tween/Tween.h"

namespace engine {

class CanvasGroup;
class Object;
class Transform;

namespace Tweens {

std::shared_ptr<Tween> Move(Transform& target, const Vector3& endValue, float duration);
std::shared_ptr<Tween> MoveX(Transform& target, float endValue, float duration);
std::shared_ptr<Tween> MoveY(Transform& target, float endValue, float duration);
std::shared_ptr<Tween> MoveZ(Transform& target, float endValue, float duration);
std::shared_ptr<Tween> LocalMove(Transform& target, const Vector3& endValue, float duration);
std::shared_ptr<Tween> LocalMoveX(Transform& target, float endValue, float duration);
std::shared_ptr<Tween> LocalMoveY(Transform& target, float endValue, float duration);
std::shared_ptr<Tween> LocalMoveZ(Transform& target, float endValue, float duration);
std::shared_ptr<Tween> Scale(Transform& target, const Vector3& endValue, float duration);
std::shared_ptr<Tween> ScaleX(Transform& target, float endValue, float duration);
std::shared_ptr<Tween> ScaleY(Transform& target, float endValue, float duration);
std::shared_ptr<Tween> ScaleZ(Transform& target, float endValue, float duration);
// Relative mode adds the Euler angles to the start rotation's.
std::shared_ptr<Tween> Rotate(Transform& target, const Vector3& eulerDegrees, float duration);
std::shared_ptr<Tween> LocalRotate(Transform& target, const Vector3& eulerDegrees, float duration);
std::shared_ptr<Tween> Fade(CanvasGroup& target, float endValue, float duration);
// A float read through `getter` at the start and set through `setter` on every update.
std::shared_ptr<Tween> To(std::function<float()> getter, std::function<void(float)> setter, float endValue,
                          float duration);

// Kills every running tween of `target` (jumping to their ends with `complete`).
void Kill(const Object& target, bool complete = false);
void KillAll(bool complete = false);

}  // namespace Tweens

}  // namespace engine
