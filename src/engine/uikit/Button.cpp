// Buttons.
#include "engine/uikit/Button.h"

#include "engine/uikit/EventRecord.h"

namespace engine {

// Clicks and submits both end here, so the state is tested once, at the moment of the press.
void Button::Press() {
    if (IsActiveAndEnabled() && IsInteractable()) {
        onClick.Invoke();
    }
}

void Button::OnPointerClick(PointerEventRecord& eventData) {
    // Right and middle clicks are dropped.
    if (eventData.button == PointerEventRecord::InputButton::Left) {
        Press();
    }
}

void Button::OnSubmit(EventRecord&) {
    Press();
}

void Button::OnComponentDestroyed() {
    Selectable::OnComponentDestroyed();
    onClick.RemoveAllListeners();
}

}  // namespace engine
