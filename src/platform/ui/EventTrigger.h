// An event trigger: receives every user-interface event on its object and hands each to the entries
// registered for that kind. Subclasses override the handlers to react themselves.
#pragma once

#include <vector>

#include "platform/core/Behaviour.h"
#include "platform/ui/EventHandlers.h"
#include "platform/ui/UIEvent.h"

namespace engine {

// Lets one component answer every event kind through a list of entries instead of a subclass for
// each. An incoming event reaches the override for its interface, which passes its kind to
// Execute, and Execute runs the entries with that eventID. The enumerators count up from 0, with
// Drag at 5 and Cancel at 16, so one inserted in the middle renumbers those after it.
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

// Implementing all these interfaces makes the object a handler for each kind even when triggers is
// empty. A search up the hierarchy, as for clicks, drags or scrolling, therefore stops here while
// the component is enabled, and parents do not get the event.
class EventTrigger : public Behaviour,
                     public IPointerEnterHandler,
                     public IPointerExitHandler,
                     public IPointerDownHandler,
                     public IPointerUpHandler,
                     public IPointerClickHandler,
                     public IInitializePotentialDragHandler,
                     public IBeginDragHandler,
                     public IDragHandler,
                     public IEndDragHandler,
                     public IDropHandler,
                     public IScrollHandler,
                     public IUpdateSelectedHandler,
                     public ISelectHandler,
                     public IDeselectHandler,
                     public IMoveHandler,
                     public ISubmitHandler,
                     public ICancelHandler {
public:
    struct Entry {
        // An entry whose kind is not set reacts to clicks.
        EventTriggerType eventID = EventTriggerType::PointerClick;
        UIEvent<BaseEventData&> callback;
    };
    // Order matters only among entries of the same kind, which run from first to last.
    std::vector<Entry> triggers;

    void OnPointerEnter(PointerEventData& eventData) override;
    void OnPointerExit(PointerEventData& eventData) override;
    void OnPointerDown(PointerEventData& eventData) override;
    void OnPointerUp(PointerEventData& eventData) override;
    void OnPointerClick(PointerEventData& eventData) override;
    void OnInitializePotentialDrag(PointerEventData& eventData) override;
    void OnBeginDrag(PointerEventData& eventData) override;
    void OnDrag(PointerEventData& eventData) override;
    void OnEndDrag(PointerEventData& eventData) override;
    void OnDrop(PointerEventData& eventData) override;
    void OnScroll(PointerEventData& eventData) override;
    void OnUpdateSelected(BaseEventData& eventData) override;
    void OnSelect(BaseEventData& eventData) override;
    void OnDeselect(BaseEventData& eventData) override;
    void OnMove(AxisEventData& eventData) override;
    void OnSubmit(BaseEventData& eventData) override;
    void OnCancel(BaseEventData& eventData) override;

protected:
    // Overrides in subclasses replace the forwarding, so they must call the base handler or this
    // method to keep the entries working.
    void Execute(EventTriggerType id, BaseEventData& eventData);
};

}  // namespace engine
