// The press and diverge effects.
#include "ui/UIButtonScale.h"

#include "engine/core/Debug.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/tween/Tweens.h"
#include "ui/BrindleTools.h"
#include "ui/ExtensionMethod.h"

namespace Brindle::UI {

// Applies the shared press and diverge effects to one target and raises an event when a click's
// copy has grown. StartUp does its work once, from Start or from an earlier press or diverge, and
// settles the target and its rest scale. Pointer down and up go through Press to _press, while
// clicks go through Diverge to SpawnDivergeCopy, whose growth tween raises _onDelayClick.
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
    // The rest scale has to be read before the first shrink; otherwise the target would return to
    // a reduced size.
    if (engine::Transform* t = Target()) {
        _press.SetRestScale(t->LocalScale());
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
    if (engine::Transform* target = Target()) {
        _press.Press(SharedAs<engine::Behaviour>(), *target, isPressed, pressed, pressedDuration);
    }
}

void UIButtonScale::Diverge() {
    StartUp();
    engine::Transform* target = Target();
    if (target == nullptr) {
        return;
    }
    // With the default divergeDuration of 0.2 the copy lives for 0.8 s, so the event follows the
    // click by that time. Removing this component from the copy keeps the copy from reacting to
    // the pointer itself.
    auto grow = SpawnDivergeCopy(*target, diverge, 4.0f * divergeDuration, [](engine::SceneObject& copy) {
        if (auto effect = copy.GetComponent<UIButtonScale>()) {
            engine::Destroy(effect);
        }
    });
    if (!grow) {
        return;
    }
    std::weak_ptr<UIButtonScale> self = SharedAs<UIButtonScale>();
    grow->OnComplete([self] {
        if (auto me = self.lock(); me && !me->IsDestroyed()) {
            try {
                // An exception from a listener is logged here and does not travel on into the
                // tween code that runs the callback.
                me->_onDelayClick.Invoke();
            } catch (...) {
                engine::Debug::LogCurrentException("UIButtonScale.onDelayClick: ");
            }
        }
    });
}

}  // namespace Brindle::UI
