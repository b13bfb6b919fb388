// The press and diverge effects that the client's buttons share.
//
// Press: while the pointer is down the target shrinks to a pressed scale; it returns to its own scale once
// the shrink has finished and the pointer is up, so a quick tap never leaves it shrunk. Diverge: a copy of
// the target appears in its place, fades out and grows over four times the diverge duration, then goes.
//
// Ownership: a PressEffect is a member of the button that uses it; the tween callbacks hold the button
// weakly and do nothing once it is gone.
#pragma once

#include <functional>
#include <memory>

#include "engine/core/Math.h"

namespace engine {
class Behaviour;
class SceneObject;
class Transform;
class Tween;
}  // namespace engine

namespace Brindle::UI {

class PressEffect {
public:
    // The scale the target returns to (its scale when the button started).
    void SetRestScale(const engine::Vector3& scale) { _mScale = scale; }
    // Pointer down (`pressed` true) or up on `owner`'s `target`.
    void Press(const std::shared_ptr<engine::Behaviour>& owner, engine::Transform& target, bool pressed,
               const engine::Vector3& pressedScale, float duration);

private:
    void Release(engine::Transform& target, float duration);

    engine::Vector3 _mScale{1.0f};
    bool _isUp = false;
    bool _inMin = false;
    std::shared_ptr<engine::Tween> _tweener;
};

// Makes the diverge copy of `target` under its parent; `strip` removes from the copy what must not act
// like the original (its button component). Returns the copy's growth tween, or null when no copy could be
// made. The copy destroys itself after `life` seconds.
std::shared_ptr<engine::Tween> SpawnDivergeCopy(engine::Transform& target,
                                                const engine::Vector3& divergeScale, float life,
                                                const std::function<void(engine::SceneObject&)>& strip);

}  // namespace Brindle::UI
