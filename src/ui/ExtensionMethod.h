// Alpha fading of user-interface objects through their canvas groups.
#pragma once

#include <memory>
#include <unordered_map>

#include "engine/uikit/CanvasGroup.h"

namespace engine {
class Object;
class SceneObject;
class Transform;
class Tween;
}  // namespace engine

namespace ExtensionMethod {

// Canvas groups by the instance id of the object they were asked for. A group that has been destroyed
// since is looked up afresh, and such entries are dropped as the table grows.
inline std::unordered_map<int, std::weak_ptr<engine::CanvasGroup>> CanvasGroupDict;

// Fades the canvas group of `target` (see GetCanvasGroup) to `endValue` over `duration` seconds.
std::shared_ptr<engine::Tween> DOAlpha(engine::Transform* target, float endValue, float duration);
std::shared_ptr<engine::Tween> DOAlpha(engine::SceneObject* target, float endValue, float duration);

// The cached group of `target`; otherwise the group on its object, added when it has none, and cached.
// Null for a missing or destroyed target.
std::shared_ptr<engine::CanvasGroup> GetCanvasGroup(engine::Transform* target);
std::shared_ptr<engine::CanvasGroup> GetCanvasGroup(engine::SceneObject* target);

}  // namespace ExtensionMethod
