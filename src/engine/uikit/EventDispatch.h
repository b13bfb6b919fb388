// Sending a user-interface event to an object: every enabled handler of the event's interface on the
// object receives it (`Execute`), or the first object up the hierarchy that has one does
// (`ExecuteHierarchy`). An exception thrown by one handler is logged and the others still run.
//
//   EventDispatch::Execute(target, eventData, EventDispatch::pointerClickHandler);
#pragma once

#include <memory>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/Debug.h"
#include "engine/core/SceneObject.h"
#include "engine/uikit/EventHandlers.h"
#include "engine/uikit/EventRecord.h"

namespace engine::EventDispatch {

// Turns an event into calls on components, chosen by interface type. A caller passes a target, a
// record and one of the constants below. Handlers first gathers the target's matching components,
// then Execute runs the passed function on them, and that function casts the record to the type
// its interface takes. GetEventHandler uses the same gathering step while it climbs from an object
// to its parents, and ExecuteHierarchy joins that search to Execute. Nothing here keeps state
// between calls.
template <class H>
using EventFunction = void (*)(H& handler, EventRecord& eventData);

namespace detail {
// The record arrives as its base type. The cast to a reference throws std::bad_cast when the
// caller sent a record that is no PointerEventRecord; Execute catches and logs that, so the
// handler is not called.
inline void PointerEnter(PointerEnterHandler& h, EventRecord& d) {
    h.OnPointerEnter(dynamic_cast<PointerEventRecord&>(d));
}
inline void PointerExit(PointerExitHandler& h, EventRecord& d) {
    h.OnPointerExit(dynamic_cast<PointerEventRecord&>(d));
}
inline void PointerDown(PointerDownHandler& h, EventRecord& d) {
    h.OnPointerDown(dynamic_cast<PointerEventRecord&>(d));
}
inline void PointerUp(PointerUpHandler& h, EventRecord& d) {
    h.OnPointerUp(dynamic_cast<PointerEventRecord&>(d));
}
inline void PointerClick(PointerClickHandler& h, EventRecord& d) {
    h.OnPointerClick(dynamic_cast<PointerEventRecord&>(d));
}
inline void InitializePotentialDrag(PotentialDragHandler& h, EventRecord& d) {
    h.OnInitializePotentialDrag(dynamic_cast<PointerEventRecord&>(d));
}
inline void BeginDrag(BeginDragHandler& h, EventRecord& d) {
    h.OnBeginDrag(dynamic_cast<PointerEventRecord&>(d));
}
inline void Drag(DragHandler& h, EventRecord& d) {
    h.OnDrag(dynamic_cast<PointerEventRecord&>(d));
}
inline void EndDrag(EndDragHandler& h, EventRecord& d) {
    h.OnEndDrag(dynamic_cast<PointerEventRecord&>(d));
}
inline void Drop(DropHandler& h, EventRecord& d) {
    h.OnDrop(dynamic_cast<PointerEventRecord&>(d));
}
inline void Scroll(ScrollHandler& h, EventRecord& d) {
    h.OnScroll(dynamic_cast<PointerEventRecord&>(d));
}
// Passes the base record on without a cast, so any record type may be sent with this event.
inline void UpdateSelected(UpdateSelectedHandler& h, EventRecord& d) {
    h.OnUpdateSelected(d);
}
inline void Select(SelectHandler& h, EventRecord& d) {
    h.OnSelect(d);
}
inline void Deselect(DeselectHandler& h, EventRecord& d) {
    h.OnDeselect(d);
}
inline void Move(MoveHandler& h, EventRecord& d) {
    h.OnMove(dynamic_cast<AxisEventRecord&>(d));
}
inline void Submit(SubmitHandler& h, EventRecord& d) {
    h.OnSubmit(d);
}
inline void Cancel(CancelHandler& h, EventRecord& d) {
    h.OnCancel(d);
}

// The components of `object` that handle H and may receive events now.
template <class H>
std::vector<std::pair<std::shared_ptr<Component>, H*>> Handlers(const SceneObject& object) {
    std::vector<std::pair<std::shared_ptr<Component>, H*>> out;
    // An inactive object yields an empty list, so an upward search passes over it.
    if (!object.ActiveInHierarchy()) {
        return out;
    }
    for (const auto& c : object.Components()) {
        if (IsNull(c)) {
            continue;
        }
        H* h = dynamic_cast<H*>(c.get());
        if (h == nullptr) {
            continue;
        }
        // The enabled state is asked of Behaviours alone; a component of another kind that
        // implements H is accepted whenever its object is active.
        if (auto* b = dynamic_cast<Behaviour*>(c.get()); b != nullptr && !b->IsActiveAndEnabled()) {
            continue;
        }
        // The shared pointer travels with the raw interface pointer and keeps the memory behind it
        // valid while handlers run.
        out.emplace_back(c, h);
    }
    return out;
}
}  // namespace detail

// H is deduced from the constant: passing pointerClickHandler makes Execute look for
// PointerClickHandler components. A new event needs an interface, a forwarding function and a
// constant here.
inline constexpr EventFunction<PointerEnterHandler> pointerEnterHandler = &detail::PointerEnter;
inline constexpr EventFunction<PointerExitHandler> pointerExitHandler = &detail::PointerExit;
inline constexpr EventFunction<PointerDownHandler> pointerDownHandler = &detail::PointerDown;
inline constexpr EventFunction<PointerUpHandler> pointerUpHandler = &detail::PointerUp;
inline constexpr EventFunction<PointerClickHandler> pointerClickHandler = &detail::PointerClick;
inline constexpr EventFunction<PotentialDragHandler> initializePotentialDrag =
    &detail::InitializePotentialDrag;
inline constexpr EventFunction<BeginDragHandler> beginDragHandler = &detail::BeginDrag;
inline constexpr EventFunction<DragHandler> dragHandler = &detail::Drag;
inline constexpr EventFunction<EndDragHandler> endDragHandler = &detail::EndDrag;
inline constexpr EventFunction<DropHandler> dropHandler = &detail::Drop;
inline constexpr EventFunction<ScrollHandler> scrollHandler = &detail::Scroll;
inline constexpr EventFunction<UpdateSelectedHandler> updateSelectedHandler = &detail::UpdateSelected;
inline constexpr EventFunction<SelectHandler> selectHandler = &detail::Select;
inline constexpr EventFunction<DeselectHandler> deselectHandler = &detail::Deselect;
inline constexpr EventFunction<MoveHandler> moveHandler = &detail::Move;
inline constexpr EventFunction<SubmitHandler> submitHandler = &detail::Submit;
inline constexpr EventFunction<CancelHandler> cancelHandler = &detail::Cancel;

// Sends the event to every handler on `target`; true when there was one.
template <class H>
bool Execute(SceneObject* target, EventRecord& eventData, EventFunction<H> function) {
    if (IsNull(target)) {
        return false;
    }
    // Gathered before the first call, so a handler that adds or removes components does not
    // disturb this loop; a component added meanwhile misses this event.
    auto handlers = detail::Handlers<H>(*target);
    for (auto& [component, handler] : handlers) {
        // An earlier handler may have destroyed this component. The enabled state is not tested
        // again, so one disabled during the loop still gets the event.
        if (IsNull(component)) {
            continue;
        }
        try {
            function(*handler, eventData);
        } catch (...) {
            Debug::LogCurrentException("EventDispatch.Execute: ");
        }
    }
    // Tells what was found, not what succeeded: if the only handler throws, the result is still
    // true.
    return !handlers.empty();
}
template <class H>
bool Execute(const std::shared_ptr<SceneObject>& target, EventRecord& eventData, EventFunction<H> function) {
    return Execute<H>(target.get(), eventData, function);
}

// True when `object` has an enabled handler of H.
template <class H>
bool CanHandleEvent(const SceneObject* object) {
    return !IsNull(object) && !detail::Handlers<H>(*object).empty();
}

// The first object from `root` upwards that handles H, or null.
template <class H>
std::shared_ptr<SceneObject> GetEventHandler(SceneObject* root) {
    // The search includes `root` itself. A null or destroyed `root` skips the loop and gives null.
    for (SceneObject* o = IsNull(root) ? nullptr : root; o != nullptr;) {
        if (CanHandleEvent<H>(o)) {
            return o->Shared();
        }
        Transform* parent = o->GetTransform()->Parent();
        o = parent ? parent->GetSceneObject() : nullptr;
    }
    return nullptr;
}

// Sends the event to the first object from `root` upwards that handles it; that object, or null.
template <class H>
std::shared_ptr<SceneObject> ExecuteHierarchy(SceneObject* root, EventRecord& eventData,
                                              EventFunction<H> function) {
    // Say a click lands on a child without a PointerClickHandler whose parent carries an enabled
    // Dropdown: the parent is found, gets the event and is returned. Objects above it get nothing,
    // even when its handler throws.
    auto target = GetEventHandler<H>(root);
    if (target) {
        Execute<H>(target.get(), eventData, function);
    }
    return target;
}
template <class H>
std::shared_ptr<SceneObject> ExecuteHierarchy(const std::shared_ptr<SceneObject>& root,
                                              EventRecord& eventData, EventFunction<H> function) {
    return ExecuteHierarchy<H>(root.get(), eventData, function);
}

}  // namespace engine::EventDispatch
