// Selectables.
#include "platform/ui/Selectable.h"

#include "platform/core/SceneObject.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/EventData.h"
#include "platform/ui/EventSystem.h"

namespace engine {

// Tracks whether a control is pressed, hovered over or selected, from the pointer and selection
// callbacks it receives. A left press or a call to Select asks the EventSystem for the selection,
// but _hasSelection changes in OnSelect and OnDeselect, not at the request.
bool Selectable::IsInteractable() const {
    return _interactable && CanvasGroup::AllowsInteraction(GetSceneObject());
}

void Selectable::Select() {
    EventSystem* es = EventSystem::Current();
    // A request made while another selection change is in progress is dropped, not queued.
    if (es == nullptr || es->AlreadySelecting() || GetSceneObject() == nullptr) {
        return;
    }
    es->SetSelectedGameObject(GetSceneObject()->Shared());
}

void Selectable::OnPointerDown(PointerEventData& eventData) {
    if (eventData.button != PointerEventData::InputButton::Left) {
        return;
    }
    if (IsInteractable()) {
        if (EventSystem* es = eventData.GetEventSystem(); es != nullptr && GetSceneObject() != nullptr) {
            es->SetSelectedGameObject(GetSceneObject()->Shared(), &eventData);
        }
    }
    _pointerDown = true;
}

void Selectable::OnPointerUp(PointerEventData& eventData) {
    if (eventData.button == PointerEventData::InputButton::Left) {
        _pointerDown = false;
    }
}

void Selectable::OnPointerEnter(PointerEventData&) {
    _pointerInside = true;
}

void Selectable::OnPointerExit(PointerEventData&) {
    _pointerInside = false;
}

void Selectable::OnSelect(BaseEventData&) {
    _hasSelection = true;
}

void Selectable::OnDeselect(BaseEventData&) {
    _hasSelection = false;
}

void Selectable::OnComponentDisable() {
    // A disabled component may miss the matching up, exit or deselect event, so the flags are
    // cleared here to keep stale state from surviving until it is enabled again.
    _pointerDown = false;
    _pointerInside = false;
    _hasSelection = false;
    Behaviour::OnComponentDisable();
}

}  // namespace engine
