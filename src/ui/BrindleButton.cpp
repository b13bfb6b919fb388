// The client's button.
#include "ui/BrindleButton.h"

#include "launch/TotalManager.h"
#include "platform/core/Debug.h"
#include "platform/core/SceneObject.h"
#include "platform/core/Transform.h"
#include "platform/tween/Tweens.h"
#include "platform/ui/EventRecord.h"
#include "platform/ui/RectTransform.h"
#include "ui/BrindleTools.h"
#include "ui/ExtensionMethod.h"

namespace Brindle::UI {

void BrindleButton::RemoveAllListeners() {
    _onClick.RemoveAllListeners();
    _onDoubleClick.RemoveAllListeners();
    _onDelay.RemoveAllListeners();
}

void BrindleButton::Start() {
    StartUp();
}

void BrindleButton::OnEnable() {
    _canClick = true;
}

void BrindleButton::StartUp() {
    if (_mStarted) {
        return;
    }
    _mStarted = true;
    if (engine::IsNull(_tweenTarget)) {
        _tweenTarget = GetComponent<engine::RectTransform>();
    }
    if (engine::Transform* t = Target()) {
        _mScale = t->LocalScale();
    }
}

engine::Transform* BrindleButton::Target() const {
    if (!engine::IsNull(_tweenTarget)) {
        return _tweenTarget->GetTransform();
    }
    return nullptr;
}

void BrindleButton::OnPointerDown(engine::PointerEventRecord&) {
    Press(true);
}

void BrindleButton::OnPointerUp(engine::PointerEventRecord&) {
    Press(false);
}

void BrindleButton::Press(bool pressed) {
    if (!Enabled() || !_showPressed || !isActive) {
        return;
    }
    StartUp();
    _isUp = !pressed;
    engine::Transform* target = Target();
    if (target == nullptr) {
        return;
    }
    if (pressed) {
        if (_tweener) {
            _tweener->Kill(false);
        }
        _tweener = engine::Tweens::Scale(*target, _pressed, _pressedDuration);
        std::weak_ptr<BrindleButton> self = SharedAs<BrindleButton>();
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

void BrindleButton::Release() {
    _inMin = false;
    if (engine::Transform* target = Target()) {
        engine::Tweens::Scale(*target, _mScale, _pressedDuration);
    }
}

void BrindleButton::Diverge() {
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
    // The copy must not react like a button.
    if (auto button = copy->GetComponent<BrindleButton>()) {
        engine::Destroy(button);
    }
    copy->GetTransform()->SetLocalPosition(target->LocalPosition());
    float life = 4.0f * _divergeDuration;
    ExtensionMethod::DOAlpha(copy.get(), 0.0f, life);
    engine::Tweens::Scale(*copy->GetTransform(), _diverge, life);
    engine::Destroy(copy, life);
    std::weak_ptr<BrindleButton> self = SharedAs<BrindleButton>();
    Invoke("OnDelay", life, [self] {
        if (auto me = self.lock()) {
            me->Raise(me->_onDelay, "OnDelay");
        }
    });
}

void BrindleButton::Raise(const BrindleButtonEvent& e, const char* what) {
    try {
        e.Invoke(SharedAs<BrindleButton>());
    } catch (...) {
        engine::Debug::LogCurrentException(std::string("BrindleButton.") + what + ": ");
    }
}

engine::Routine BrindleButton::ClickRoutine() {
    _canClick = false;
    Raise(_onClick, "OnClick");
    if (soundId > 0) {
        try {
            TotalManager::PlaySound(soundId);
        } catch (...) {
            engine::Debug::LogCurrentException("BrindleButton.PlaySound: ");
        }
    }
    co_await engine::WaitForSeconds{_clickDelay};
    _canClick = true;
}

void BrindleButton::OnPointerClick(engine::PointerEventRecord& eventData) {
    if (!isActive) {
        return;
    }
    if (_showDiverge) {
        Diverge();
    }
    if (_canClick) {
        StartCoroutine(ClickRoutine());
    }
    if (eventData.clickCount == 2) {
        Raise(_onDoubleClick, "OnDoubleClick");
    }
}

void BrindleButton::OnComponentDestroyed() {
    Behaviour::OnComponentDestroyed();
    RemoveAllListeners();
}

}  // namespace Brindle::UI
