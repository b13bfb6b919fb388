// Toggles.
#include "engine/uikit/Toggle.h"

#include "engine/uikit/EventRecord.h"
#include "engine/uikit/Graphic.h"

namespace engine {

// Keeps an on/off value and mirrors it in the alpha of a graphic. A left click or a submit reaches
// Set through InternalToggle, provided the toggle is active and interactable. Set stores the value
// before listeners run, so a listener that sets the same value again stops at the equality check.
void Toggle::SetIsOn(bool on) {
    Set(on, true);
}

void Toggle::SetIsOnWithoutNotify(bool on) {
    Set(on, false);
}

void Toggle::Set(bool on, bool notify) {
    if (on == _isOn) {
        return;
    }
    _isOn = on;
    PlayEffect();
    if (notify) {
        onValueChanged.Invoke(_isOn);
    }
}

void Toggle::PlayEffect() {
    if (graphic && !IsNull(graphic)) {
        graphic->SetRenderAlpha(_isOn ? 1.0f : 0.0f);
    }
}

void Toggle::InternalToggle() {
    if (IsActiveAndEnabled() && IsInteractable()) {
        SetIsOn(!_isOn);
    }
}

void Toggle::OnPointerClick(PointerEventRecord& eventData) {
    if (eventData.button == PointerEventRecord::InputButton::Left) {
        InternalToggle();
    }
}

void Toggle::OnSubmit(EventRecord&) {
    InternalToggle();
}

void Toggle::OnComponentEnable() {
    Selectable::OnComponentEnable();
    // Set skips unchanged values, so a toggle that was never switched gets its graphic's alpha
    // from this call.
    PlayEffect();
}

void Toggle::OnComponentDestroyed() {
    Selectable::OnComponentDestroyed();
    onValueChanged.RemoveAllListeners();
}

}  // namespace engine
