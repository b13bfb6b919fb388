// The client's button.
#include "ui/BrindleButton.h"

#include "engine/core/Debug.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/tween/Tweens.h"
#include "engine/uikit/EventRecord.h"
#include "engine/uikit/RectTransform.h"
#include "ui/BrindleTools.h"
#include "ui/ButtonSound.h"
#include "ui/ExtensionMethod.h"

namespace Brindle::UI {

// Turns pointer events into listener calls and into tweens on a target transform. Down and up
// events go through Press; a click may spawn the growing copy, starts ClickRoutine if the gate
// _canClick is open, and raises the double click on a count of two. Press and Diverge call StartUp
// themselves, so the target and its rest scale are set even when an event comes before Start.
// Listeners are called through Raise, which keeps their exceptions inside the button.
void BrindleButton::RemoveAllListeners() {
    _onClick.RemoveAllListeners();
    _onDoubleClick.RemoveAllListeners();
    _onDelay.RemoveAllListeners();
}

void BrindleButton::Start() {
    StartUp();
}

void BrindleButton::OnEnable() {
    // Reopens the gate on each enable, so a ClickRoutine that never got past its wait cannot leave
    // the button blocked.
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
    // The rest scale is read once, before the first press tween; reading it while the target is
    // shrunk would make the shrunken size the one to return to.
    if (engine::Transform* t = Target()) {
        _press.SetRestScale(t->LocalScale());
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
    if (engine::Transform* target = Target()) {
        _press.Press(SharedAs<engine::Behaviour>(), *target, pressed, _pressed, _pressedDuration);
    }
}

void BrindleButton::Diverge() {
    StartUp();
    engine::Transform* target = Target();
    if (target == nullptr) {
        return;
    }
    // With the default 0.2 this gives 0.8 seconds, used both for the copy's life and for the
    // OnDelay timer.
    float life = 4.0f * _divergeDuration;
    // The copy must not react like a button.
    auto grow = SpawnDivergeCopy(*target, _diverge, life, [](engine::SceneObject& copy) {
        if (auto button = copy.GetComponent<BrindleButton>()) {
            engine::Destroy(button);
        }
    });
    if (!grow) {
        return;
    }
    // The pending callback holds the button weakly: it does not keep it alive, and does nothing
    // once it is gone.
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
    // Closed before the listeners run, so a click they cause finds the gate shut. Raise and the
    // try block swallow exceptions, so the wait and the reopening below are still reached.
    _canClick = false;
    Raise(_onClick, "OnClick");
    if (soundId > 0) {
        try {
            ButtonSound::Play(soundId);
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
    // Outside the gate test: with the default delay of 0.5, a second click after 0.3 seconds
    // raises OnDoubleClick but not OnClick.
    if (eventData.clickCount == 2) {
        Raise(_onDoubleClick, "OnDoubleClick");
    }
}

void BrindleButton::OnComponentDestroyed() {
    Behaviour::OnComponentDestroyed();
    RemoveAllListeners();
}

}  // namespace Brindle::UI
