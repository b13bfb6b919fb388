// The handler interfaces of user-interface events. A component receives an event by implementing its
// interface; the event system finds the handlers on an object by dynamic cast and calls them when the
// component is enabled on an active object.
#pragma once

namespace engine {

// Splits user-interface input into interfaces of one pure virtual method, so a component takes on
// just the events it names. Pointer, drag and scroll methods get a PointerEventRecord, OnMove gets
// an AxisEventRecord, and the others get the base record. Each interface is paired with a
// forwarding function in EventDispatch that makes the matching cast, so a changed parameter type
// must be changed there too.
class AxisEventRecord;
class EventRecord;
class PointerEventRecord;

// The interfaces inherit this virtually, so a component with several of them, such as Dropdown
// with click, submit and cancel, holds a single EventHandler part.
class EventHandler {
public:
    virtual ~EventHandler() = default;
};

class PointerEnterHandler : public virtual EventHandler {
public:
    virtual void OnPointerEnter(PointerEventRecord& eventData) = 0;
};
class PointerExitHandler : public virtual EventHandler {
public:
    virtual void OnPointerExit(PointerEventRecord& eventData) = 0;
};
class PointerDownHandler : public virtual EventHandler {
public:
    virtual void OnPointerDown(PointerEventRecord& eventData) = 0;
};
class PointerUpHandler : public virtual EventHandler {
public:
    virtual void OnPointerUp(PointerEventRecord& eventData) = 0;
};
class PointerClickHandler : public virtual EventHandler {
public:
    virtual void OnPointerClick(PointerEventRecord& eventData) = 0;
};
class PotentialDragHandler : public virtual EventHandler {
public:
    virtual void OnInitializePotentialDrag(PointerEventRecord& eventData) = 0;
};
class BeginDragHandler : public virtual EventHandler {
public:
    virtual void OnBeginDrag(PointerEventRecord& eventData) = 0;
};
class DragHandler : public virtual EventHandler {
public:
    virtual void OnDrag(PointerEventRecord& eventData) = 0;
};
class EndDragHandler : public virtual EventHandler {
public:
    virtual void OnEndDrag(PointerEventRecord& eventData) = 0;
};
class DropHandler : public virtual EventHandler {
public:
    virtual void OnDrop(PointerEventRecord& eventData) = 0;
};
class ScrollHandler : public virtual EventHandler {
public:
    virtual void OnScroll(PointerEventRecord& eventData) = 0;
};
class UpdateSelectedHandler : public virtual EventHandler {
public:
    virtual void OnUpdateSelected(EventRecord& eventData) = 0;
};
// EventSystem sends this after storing the new selection, so the event system already reports the
// new object.
class SelectHandler : public virtual EventHandler {
public:
    virtual void OnSelect(EventRecord& eventData) = 0;
};
// Sent before the selection changes: the event system still reports the old object during the
// call.
class DeselectHandler : public virtual EventHandler {
public:
    virtual void OnDeselect(EventRecord& eventData) = 0;
};
class MoveHandler : public virtual EventHandler {
public:
    virtual void OnMove(AxisEventRecord& eventData) = 0;
};
class SubmitHandler : public virtual EventHandler {
public:
    virtual void OnSubmit(EventRecord& eventData) = 0;
};
class CancelHandler : public virtual EventHandler {
public:
    virtual void OnCancel(EventRecord& eventData) = 0;
};

}  // namespace engine
