// Selectables.
#include "engine/uikit/Selectable.h"

#include "engine/core/SceneObject.h"
#include "engine/uikit/CanvasGroup.h"
#include "engine/uikit/EventRecord.h"
#include "engine/uikit/EventSystem.h"

namespace engine {

// Keeps the pointer and selection state of an interactive element and passes selection requests to
// the event system. Select and a left press only ask for the selection; the flag itself changes in
// OnSelect and OnDeselect, and is cleared on disable.
bool Selectable::IsInteractable() const {
    return _interactable && CanvasGroup::AllowsInteraction(GetSceneObject());
}

void Selectable::Select() {
    EventSystem* es = EventSystem::Current();
    if (es == nullptr || es->AlreadySelecting() || GetSceneObject() == nullptr) {
        return;
    }
    es->SetSelectedSceneObject(GetSceneObject()->Shared());
}

void Selectable::OnPointerDown(PointerEventRecord& eventData) {
    if (eventData.button != PointerEventRecord::InputButton::Left) {
        return;
    }
    if (IsInteractable()) {
        if (EventSystem* es = eventData.GetEventSystem(); es != nullptr && GetSceneObject() != nullptr) {
            es->SetSelectedSceneObject(GetSceneObject()->Shared(), &eventData);
        }
    }
    // Set even when the element is not interactable, so IsPressed reports the pointer alone and
    // callers must ask IsInteractable as well.
    _pointerDown = true;
}

void Selectable::OnPointerUp(PointerEventRecord& eventData) {
    if (eventData.button == PointerEventRecord::InputButton::Left) {
        _pointerDown = false;
    }
}

void Selectable::OnPointerEnter(PointerEventRecord&) {
    _pointerInside = true;
}

void Selectable::OnPointerExit(PointerEventRecord&) {
    _pointerInside = false;
}

void Selectable::OnSelect(EventRecord&) {
    _hasSelection = true;
}

void Selectable::OnDeselect(EventRecord&) {
    _hasSelection = false;
}

void Selectable::OnComponentDisable() {
    // Cleared here so that an element enabled again does not start out pressed, highlighted or
    // selected.
    _pointerDown = false;
    _pointerInside = false;
    _hasSelection = false;
    Behaviour::OnComponentDisable();
}

}  // namespace engine
