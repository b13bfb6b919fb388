// The buttons' press and diverge effects.
#include "ui/PressEffect.h"

#include "engine/core/Behaviour.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/tween/Tweens.h"
#include "ui/BrindleTools.h"
#include "ui/ExtensionMethod.h"

namespace Brindle::UI {

// Shrinks a target on press, brings it back on release, and spawns the growing copy for a click.
// The flags _isUp and _inMin make the return wait for both the end of the shrink and the pointer
// going up: a release during the shrink only sets _isUp, and the completion callback then calls
// Release. The callback uses the raw `this`, so it must first lock the owner, whose member this
// object is.
void PressEffect::Press(const std::shared_ptr<engine::Behaviour>& owner, engine::Transform& target,
                        bool pressed, const engine::Vector3& pressedScale, float duration) {
    _isUp = !pressed;
    if (pressed) {
        if (_tweener) {
            _tweener->Kill(false);
        }
        _tweener = engine::Tweens::Scale(target, pressedScale, duration);
        std::weak_ptr<engine::Behaviour> weakOwner = owner;
        std::weak_ptr<engine::Transform> weakTarget = target.SharedAs<engine::Transform>();
        _tweener->OnComplete([this, weakOwner, weakTarget, duration] {
            auto me = weakOwner.lock();
            if (!me || me->IsDestroyed()) {
                return;
            }
            // Set before the test: Release clears it if the pointer is already up, otherwise it
            // stays set for the later Press(false) to find.
            _inMin = true;
            if (_isUp) {
                if (auto t = weakTarget.lock(); t && !t->IsDestroyed()) {
                    Release(*t, duration);
                }
            }
        });
    } else if (_inMin) {
        Release(target, duration);
    }
}

// Clearing _inMin keeps a repeated pointer up from starting a second return.
void PressEffect::Release(engine::Transform& target, float duration) {
    _inMin = false;
    engine::Tweens::Scale(target, _mScale, duration);
}

std::shared_ptr<engine::Tween> SpawnDivergeCopy(engine::Transform& target,
                                                const engine::Vector3& divergeScale, float life,
                                                const std::function<void(engine::SceneObject&)>& strip) {
    engine::Transform* parent = target.Parent();
    auto copy = BrindleTools::AddChild(parent ? parent->GetSceneObject() : nullptr, target.GetSceneObject());
    if (!copy) {
        return nullptr;
    }
    if (strip) {
        strip(*copy);
    }
    copy->GetTransform()->SetLocalPosition(target.LocalPosition());
    ExtensionMethod::DOAlpha(copy.get(), 0.0f, life);
    auto grow = engine::Tweens::Scale(*copy->GetTransform(), divergeScale, life);
    // Fade, growth and removal share `life`, so the copy goes just as its growth ends.
    engine::Destroy(copy, life);
    return grow;
}

}  // namespace Brindle::UI
