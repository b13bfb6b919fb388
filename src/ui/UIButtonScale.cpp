// The press and diverge effects.
#include "ui/UIButtonScale.h"

#include "platform/core/Debug.h"
#include "platform/core/SceneObject.h"
#include "platform/core/Transform.h"
#include "platform/tween/Tweens.h"
#include "ui/BrindleTools.h"
#include "ui/ExtensionMethod.h"

namespace Brindle::UI {

void UIButtonScale::Start() {
    StartUp();
}

void UIButtonScale::StartUp() {
    if (_mStarted) {
        return;
    }
    _mStarted = true;
    if (engine::IsNull(tweenTarget)) {
        if (engine::Transform* own = GetTransform()) {
            tweenTarget = own->SharedAs<engine::Transform>();
        }
    }
    if (engine::Transform* t = Target()) {
        _mScale = t->LocalScale();
    }
}

engine::Transform* UIButtonScale::Target() const {
    return engine::IsNull(tweenTarget) ? nullptr : tweenTarget.get();
}

void UIButtonScale::OnPointerDown(engine::PointerEventRecord&) {
    Press(true);
}

void UIButtonScale::OnPointerUp(engine::PointerEventRecord&) {
    Press(false);
}

void UIButtonScale::OnPointerClick(engine::PointerEventRecord&) {
    if (showDiverge) {
        Diverge();
    }
}

void UIButtonScale::Press(bool isPressed) {
    if (!Enabled() || !showPressed) {
        return;
    }
    StartUp();
    _isUp = !isPressed;
    engine::Transform* target = Target();
    if (target == nullptr) {
        return;
    }
    if (isPressed) {
        if (_tweener) {
            _tweener->Kill(false);
        }
        _tweener = engine::Tweens::Scale(*target, pressed, pressedDuration);
        std::weak_ptr<UIButtonScale> self = SharedAs<UIButtonScale>();
        _tweener->OnComplete([self] {
            if (auto me = self.lock(); me && !me->IsDestroyed()) {
                me->_inMin = true;
                if (me->_isUp) {
                    me->Release();
                }
            }
        });
    } else if (_inMin) {
        Release();
    }
}

void UIButtonScale::Release() {
    _inMin = false;
    if (engine::Transform* target = Target()) {
        engine::Tweens::Scale(*target, _mScale, pressedDuration);
    }
}

void UIButtonScale::Diverge() {
    StartUp();
    engine::Transform* target = Target();
    if (target == nullptr) {
        return;
    }
    engine::Transform* parent = target->Parent();
    auto copy = BrindleTools::AddChild(parent ? parent->GetSceneObject() : nullptr, target->GetSceneObject());
    if (!copy) {
        return;
    }
    if (auto effect = copy->GetComponent<UIButtonScale>()) {
        engine::Destroy(effect);
    }
    copy->GetTransform()->SetLocalPosition(target->LocalPosition());
    float life = 4.0f * divergeDuration;
    ExtensionMethod::DOAlpha(copy.get(), 0.0f, life);
    auto grow = engine::Tweens::Scale(*copy->GetTransform(), diverge, life);
    engine::Destroy(copy, life);
    std::weak_ptr<UIButtonScale> self = SharedAs<UIButtonScale>();
    grow->OnComplete([self] {
        if (auto me = self.lock(); me && !me->IsDestroyed()) {
            try {
                me->_onDelayClick.Invoke();
            } catch (...) {
                engine::Debug::LogCurrentException("UIButtonScale.onDelayClick: ");
            }
        }
    });
}

}  // namespace Brindle::UI
