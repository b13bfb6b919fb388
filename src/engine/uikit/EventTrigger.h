// An event trigger: receives every user-interface event on its object and hands each to the entries
// registered for that kind. Subclasses override the handlers to react themselves.
#pragma once

#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/uikit/EventHandlers.h"
#include "engine/uikit/UIEvent.h"

namespace engine {

// Gives every handler interface the class implements a matching value, so that an entry can choose
// its event kind as data. Handlers receive pointer, axis or plain records, but Execute and the
// entry callbacks take an EventRecord, so a callback sees only that type whichever handler ran.
// Because the class derives from all the interfaces, a cast to any of them succeeds even while
// triggers is empty. Enumerators are numbered by position, from 0 for PointerEnter to 16 for
// Cancel, so inserting one in the middle renumbers those after it.
enum class EventTriggerType {
    PointerEnter,
    PointerExit,
    PointerDown,
    PointerUp,
    PointerClick,
    Drag,
    Drop,
    Scroll,
    UpdateSelected,
    Select,
    Deselect,
    Move,
    InitializePotentialDrag,
    BeginDrag,
    EndDrag,
    Submit,
    Cancel
};

class EventTrigger : public Behaviour,
                     public PointerEnterHandler,
                     public PointerExitHandler,
                     public PointerDownHandler,
                     public PointerUpHandler,
                     public PointerClickHandler,
                     public PotentialDragHandler,
                     public BeginDragHandler,
                     public DragHandler,
                     public EndDragHandler,
                     public DropHandler,
                     public ScrollHandler,
                     public UpdateSelectedHandler,
                     public SelectHandler,
                     public DeselectHandler,
                     public MoveHandler,
                     public SubmitHandler,
                     public CancelHandler {
public:
    // An entry whose eventID is left unset stands for clicks. Nothing here keeps eventID unique,
    // so several entries may name the same kind.
    struct Entry {
        EventTriggerType eventID = EventTriggerType::PointerClick;
        UIEvent<EventRecord&> callback;
    };
    // A push_back may reallocate the vector, so don't hold a reference to an entry across
    // additions.
    std::vector<Entry> triggers;

    void OnPointerEnter(PointerEventRecord& eventData) override;
    void OnPointerExit(PointerEventRecord& eventData) override;
    void OnPointerDown(PointerEventRecord& eventData) override;
    void OnPointerUp(PointerEventRecord& eventData) override;
    void OnPointerClick(PointerEventRecord& eventData) override;
    void OnInitializePotentialDrag(PointerEventRecord& eventData) override;
    void OnBeginDrag(PointerEventRecord& eventData) override;
    void OnDrag(PointerEventRecord& eventData) override;
    void OnEndDrag(PointerEventRecord& eventData) override;
    void OnDrop(PointerEventRecord& eventData) override;
    void OnScroll(PointerEventRecord& eventData) override;
    void OnUpdateSelected(EventRecord& eventData) override;
    void OnSelect(EventRecord& eventData) override;
    void OnDeselect(EventRecord& eventData) override;
    void OnMove(AxisEventRecord& eventData) override;
    void OnSubmit(EventRecord& eventData) override;
    void OnCancel(EventRecord& eventData) override;

protected:
    // An override replaces the inherited handler, so a subclass that still wants the entries
    // served calls the base handler or Execute with the matching id.
    void Execute(EventTriggerType id, EventRecord& eventData);
};

}  // namespace engine
