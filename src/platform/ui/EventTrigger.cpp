// Event triggers.
#include "platform/ui/EventTrigger.h"

#include "platform/ui/EventData.h"

namespace engine {

// Hands each event the object receives to the matching entries in triggers. Every handler does no
// more than call Execute with its own kind, and Execute invokes the callbacks whose eventID equals
// it, in list order. Several entries of one kind all run, and an event without an entry is dropped
// silently.
void EventTrigger::Execute(EventTriggerType id, BaseEventData& eventData) {
    // The loop walks a copy, so a callback may add or remove entries; the change shows from the
    // next event on.
    for (const Entry& e : std::vector<Entry>(triggers)) {
        if (e.eventID == id) {
            e.callback.Invoke(eventData);
        }
    }
}

void EventTrigger::OnPointerEnter(PointerEventData& d) {
    Execute(EventTriggerType::PointerEnter, d);
}
void EventTrigger::OnPointerExit(PointerEventData& d) {
    Execute(EventTriggerType::PointerExit, d);
}
void EventTrigger::OnPointerDown(PointerEventData& d) {
    Execute(EventTriggerType::PointerDown, d);
}
void EventTrigger::OnPointerUp(PointerEventData& d) {
    Execute(EventTriggerType::PointerUp, d);
}
void EventTrigger::OnPointerClick(PointerEventData& d) {
    Execute(EventTriggerType::PointerClick, d);
}
void EventTrigger::OnInitializePotentialDrag(PointerEventData& d) {
    Execute(EventTriggerType::InitializePotentialDrag, d);
}
void EventTrigger::OnBeginDrag(PointerEventData& d) {
    Execute(EventTriggerType::BeginDrag, d);
}
void EventTrigger::OnDrag(PointerEventData& d) {
    Execute(EventTriggerType::Drag, d);
}
void EventTrigger::OnEndDrag(PointerEventData& d) {
    Execute(EventTriggerType::EndDrag, d);
}
void EventTrigger::OnDrop(PointerEventData& d) {
    Execute(EventTriggerType::Drop, d);
}
void EventTrigger::OnScroll(PointerEventData& d) {
    Execute(EventTriggerType::Scroll, d);
}
void EventTrigger::OnUpdateSelected(BaseEventData& d) {
    Execute(EventTriggerType::UpdateSelected, d);
}
void EventTrigger::OnSelect(BaseEventData& d) {
    Execute(EventTriggerType::Select, d);
}
void EventTrigger::OnDeselect(BaseEventData& d) {
    Execute(EventTriggerType::Deselect, d);
}
// Callbacks take a BaseEventData reference, so one that needs the direction has to cast back to
// AxisEventData; pointer events work the same way.
void EventTrigger::OnMove(AxisEventData& d) {
    Execute(EventTriggerType::Move, d);
}
void EventTrigger::OnSubmit(BaseEventData& d) {
    Execute(EventTriggerType::Submit, d);
}
void EventTrigger::OnCancel(BaseEventData& d) {
    Execute(EventTriggerType::Cancel, d);
}

}  // namespace engine
