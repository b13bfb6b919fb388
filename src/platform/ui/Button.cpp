// Buttons.
#include "platform/ui/Button.h"

#include "platform/ui/EventData.h"

namespace engine {

// Turns a left click or a submit event into onClick through Press, which does nothing unless the
// button is enabled and interactable. Destruction drops the listeners.
void Button::Press() {
    if (IsActiveAndEnabled() && IsInteractable()) {
        onClick.Invoke();
    }
}

void Button::OnPointerClick(PointerEventData& eventData) {
    if (eventData.button == PointerEventData::InputButton::Left) {
        Press();
    }
}

void Button::OnSubmit(BaseEventData&) {
    Press();
}

void Button::OnComponentDestroyed() {
    Selectable::OnComponentDestroyed();
    onClick.RemoveAllListeners();
}

}  // namespace engine
