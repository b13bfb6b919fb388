// Event triggers.
#include "engine/uikit/EventTrigger.h"

#include "engine/uikit/EventRecord.h"

namespace engine {

// Forwards each kind of event to the callbacks registered for it. The On... methods below do
// nothing but pair their event with its EventTriggerType and call this method, which invokes the
// entries with that id in list order; an event without a matching entry has no effect. The loop
// walks a copy of `triggers`, so a callback may add or remove entries, and such a change counts
// from the next event on.
void EventTrigger::Execute(EventTriggerType id, EventRecord& eventData) {
    for (const Entry& e : std::vector<Entry>(triggers)) {
        if (e.eventID == id) {
            e.callback.Invoke(eventData);
        }
    }
}

// The pointer record is passed on as a plain EventRecord, so a callback that needs the position
// must cast it back.
void EventTrigger::OnPointerEnter(PointerEventRecord& d) {
    Execute(EventTriggerType::PointerEnter, d);
}
void EventTrigger::OnPointerExit(PointerEventRecord& d) {
    Execute(EventTriggerType::PointerExit, d);
}
void EventTrigger::OnPointerDown(PointerEventRecord& d) {
    Execute(EventTriggerType::PointerDown, d);
}
void EventTrigger::OnPointerUp(PointerEventRecord& d) {
    Execute(EventTriggerType::PointerUp, d);
}
void EventTrigger::OnPointerClick(PointerEventRecord& d) {
    Execute(EventTriggerType::PointerClick, d);
}
void EventTrigger::OnInitializePotentialDrag(PointerEventRecord& d) {
    Execute(EventTriggerType::InitializePotentialDrag, d);
}
void EventTrigger::OnBeginDrag(PointerEventRecord& d) {
    Execute(EventTriggerType::BeginDrag, d);
}
void EventTrigger::OnDrag(PointerEventRecord& d) {
    Execute(EventTriggerType::Drag, d);
}
void EventTrigger::OnEndDrag(PointerEventRecord& d) {
    Execute(EventTriggerType::EndDrag, d);
}
void EventTrigger::OnDrop(PointerEventRecord& d) {
    Execute(EventTriggerType::Drop, d);
}
void EventTrigger::OnScroll(PointerEventRecord& d) {
    Execute(EventTriggerType::Scroll, d);
}
void EventTrigger::OnUpdateSelected(EventRecord& d) {
    Execute(EventTriggerType::UpdateSelected, d);
}
void EventTrigger::OnSelect(EventRecord& d) {
    Execute(EventTriggerType::Select, d);
}
void EventTrigger::OnDeselect(EventRecord& d) {
    Execute(EventTriggerType::Deselect, d);
}
// Here the record behind the base reference is an AxisEventRecord, which carries the move
// direction.
void EventTrigger::OnMove(AxisEventRecord& d) {
    Execute(EventTriggerType::Move, d);
}
void EventTrigger::OnSubmit(EventRecord& d) {
    Execute(EventTriggerType::Submit, d);
}
void EventTrigger::OnCancel(EventRecord& d) {
    Execute(EventTriggerType::Cancel, d);
}

}  // namespace engine
