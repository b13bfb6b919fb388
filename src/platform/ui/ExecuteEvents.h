// Sending a user-interface event to an object: every enabled handler of the event's interface on the
// object receives it (`Execute`), or the first object up the hierarchy that has one does
// (`ExecuteHierarchy`). An exception thrown by one handler is logged and the others still run.
//
//   ExecuteEvents::Execute(target, eventData, ExecuteEvents::pointerClickHandler);
#pragma once

#include <memory>
#include <vector>

#include "platform/core/Behaviour.h"
#include "platform/core/Debug.h"
#include "platform/core/SceneObject.h"
#include "platform/ui/EventData.h"
#include "platform/ui/EventHandlers.h"

namespace engine::ExecuteEvents {

// Delivers an event to handler interfaces without the sender knowing the component types. Each
// event has a small adapter function that casts the event data to the type its interface wants,
// and a constant pointing at it; passing that constant to Execute also settles which interface H
// to look for. Execute collects the enabled handlers of one object and calls the adapter on each.
// GetEventHandler finds the nearest object upwards that has a handler, and ExecuteHierarchy joins
// the two.
template <class H>
using EventFunction = void (*)(H& handler, BaseEventData& eventData);

namespace detail {
// The reference cast throws std::bad_cast if the data is not a PointerEventData. Execute catches
// and logs that, so the handler is simply not called.
inline void PointerEnter(IPointerEnterHandler& h, BaseEventData& d) {
    h.OnPointerEnter(dynamic_cast<PointerEventData&>(d));
}
inline void PointerExit(IPointerExitHandler& h, BaseEventData& d) {
    h.OnPointerExit(dynamic_cast<PointerEventData&>(d));
}
inline void PointerDown(IPointerDownHandler& h, BaseEventData& d) {
    h.OnPointerDown(dynamic_cast<PointerEventData&>(d));
}
inline void PointerUp(IPointerUpHandler& h, BaseEventData& d) {
    h.OnPointerUp(dynamic_cast<PointerEventData&>(d));
}
inline void PointerClick(IPointerClickHandler& h, BaseEventData& d) {
    h.OnPointerClick(dynamic_cast<PointerEventData&>(d));
}
inline void InitializePotentialDrag(IInitializePotentialDragHandler& h, BaseEventData& d) {
    h.OnInitializePotentialDrag(dynamic_cast<PointerEventData&>(d));
}
inline void BeginDrag(IBeginDragHandler& h, BaseEventData& d) {
    h.OnBeginDrag(dynamic_cast<PointerEventData&>(d));
}
inline void Drag(IDragHandler& h, BaseEventData& d) {
    h.OnDrag(dynamic_cast<PointerEventData&>(d));
}
inline void EndDrag(IEndDragHandler& h, BaseEventData& d) {
    h.OnEndDrag(dynamic_cast<PointerEventData&>(d));
}
inline void Drop(IDropHandler& h, BaseEventData& d) {
    h.OnDrop(dynamic_cast<PointerEventData&>(d));
}
inline void Scroll(IScrollHandler& h, BaseEventData& d) {
    h.OnScroll(dynamic_cast<PointerEventData&>(d));
}
// Works with any event data, since the interface takes the base type and no cast is needed.
inline void UpdateSelected(IUpdateSelectedHandler& h, BaseEventData& d) {
    h.OnUpdateSelected(d);
}
inline void Select(ISelectHandler& h, BaseEventData& d) {
    h.OnSelect(d);
}
inline void Deselect(IDeselectHandler& h, BaseEventData& d) {
    h.OnDeselect(d);
}
// Needs an AxisEventData; other event data fails the cast as described for pointer events.
inline void Move(IMoveHandler& h, BaseEventData& d) {
    h.OnMove(dynamic_cast<AxisEventData&>(d));
}
inline void Submit(ISubmitHandler& h, BaseEventData& d) {
    h.OnSubmit(d);
}
inline void Cancel(ICancelHandler& h, BaseEventData& d) {
    h.OnCancel(d);
}

// The components of `object` that handle H and may receive events now.
template <class H>
std::vector<std::pair<std::shared_ptr<Component>, H*>> Handlers(const SceneObject& object) {
    // The shared pointer beside each handler keeps its component allocated for as long as the
    // caller holds the list.
    std::vector<std::pair<std::shared_ptr<Component>, H*>> out;
    // An inactive object counts as having no handlers, so a search up the hierarchy passes it by
    // and goes on to its parent.
    if (!object.ActiveInHierarchy()) {
        return out;
    }
    for (const auto& c : object.Components()) {
        if (IsNull(c)) {
            continue;
        }
        // The handler interfaces are not bases of Component, so a cast across the object's real
        // type is needed to find them.
        H* h = dynamic_cast<H*>(c.get());
        if (h == nullptr) {
            continue;
        }
        // Only a Behaviour can be disabled; a component of another type qualifies by its interface
        // alone.
        if (auto* b = dynamic_cast<Behaviour*>(c.get()); b != nullptr && !b->IsActiveAndEnabled()) {
            continue;
        }
        out.emplace_back(c, h);
    }
    return out;
}
}  // namespace detail

// These constants carry H in their type. Given pointerClickHandler, Execute deduces
// IPointerClickHandler, and callers need not spell it out.
inline constexpr EventFunction<IPointerEnterHandler> pointerEnterHandler = &detail::PointerEnter;
inline constexpr EventFunction<IPointerExitHandler> pointerExitHandler = &detail::PointerExit;
inline constexpr EventFunction<IPointerDownHandler> pointerDownHandler = &detail::PointerDown;
inline constexpr EventFunction<IPointerUpHandler> pointerUpHandler = &detail::PointerUp;
inline constexpr EventFunction<IPointerClickHandler> pointerClickHandler = &detail::PointerClick;
inline constexpr EventFunction<IInitializePotentialDragHandler> initializePotentialDrag =
    &detail::InitializePotentialDrag;
inline constexpr EventFunction<IBeginDragHandler> beginDragHandler = &detail::BeginDrag;
inline constexpr EventFunction<IDragHandler> dragHandler = &detail::Drag;
inline constexpr EventFunction<IEndDragHandler> endDragHandler = &detail::EndDrag;
inline constexpr EventFunction<IDropHandler> dropHandler = &detail::Drop;
inline constexpr EventFunction<IScrollHandler> scrollHandler = &detail::Scroll;
inline constexpr EventFunction<IUpdateSelectedHandler> updateSelectedHandler = &detail::UpdateSelected;
inline constexpr EventFunction<ISelectHandler> selectHandler = &detail::Select;
inline constexpr EventFunction<IDeselectHandler> deselectHandler = &detail::Deselect;
inline constexpr EventFunction<IMoveHandler> moveHandler = &detail::Move;
inline constexpr EventFunction<ISubmitHandler> submitHandler = &detail::Submit;
inline constexpr EventFunction<ICancelHandler> cancelHandler = &detail::Cancel;

// Sends the event to every handler on `target`; true when there was one.
template <class H>
bool Execute(SceneObject* target, BaseEventData& eventData, EventFunction<H> function) {
    if (IsNull(target)) {
        return false;
    }
    // The list is fixed before the first call, so handlers added during the event do not receive
    // it.
    auto handlers = detail::Handlers<H>(*target);
    for (auto& [component, handler] : handlers) {
        // An earlier handler may have destroyed this component since the list was made.
        if (IsNull(component)) {
            continue;
        }
        try {
            function(*handler, eventData);
        } catch (...) {
            Debug::LogCurrentException("ExecuteEvents.Execute: ");
        }
    }
    // Tells whether handlers were found, not whether they succeeded: one that threw still counts.
    return !handlers.empty();
}
template <class H>
bool Execute(const std::shared_ptr<SceneObject>& target, BaseEventData& eventData,
             EventFunction<H> function) {
    // An empty pointer becomes a null target, for which the result is false.
    return Execute<H>(target.get(), eventData, function);
}

// True when `object` has an enabled handler of H.
template <class H>
bool CanHandleEvent(const SceneObject* object) {
    // Builds the same list as Execute, so both agree on which objects can take the event.
    return !IsNull(object) && !detail::Handlers<H>(*object).empty();
}

// The first object from `root` upwards that handles H, or null.
template <class H>
std::shared_ptr<SceneObject> GetEventHandler(SceneObject* root) {
    // The root itself is tried first, and a null root skips the loop and gives null.
    for (SceneObject* o = IsNull(root) ? nullptr : root; o != nullptr;) {
        if (CanHandleEvent<H>(o)) {
            return o->Shared();
        }
        // Parents are linked through transforms, so each step goes from object to transform to
        // parent and back to an object. The walk ends at a transform without a parent.
        Transform* parent = o->GetTransform()->Parent();
        o = parent ? parent->GetSceneObject() : nullptr;
    }
    return nullptr;
}

// Sends the event to the first object from `root` upwards that handles it; that object, or null.
template <class H>
std::shared_ptr<SceneObject> ExecuteHierarchy(SceneObject* root, BaseEventData& eventData,
                                              EventFunction<H> function) {
    auto target = GetEventHandler<H>(root);
    if (target) {
        // Only this one object gets the event; its ancestors do not, even if they handle H too.
        Execute<H>(target.get(), eventData, function);
    }
    return target;
}
template <class H>
std::shared_ptr<SceneObject> ExecuteHierarchy(const std::shared_ptr<SceneObject>& root,
                                              BaseEventData& eventData, EventFunction<H> function) {
    return ExecuteHierarchy<H>(root.get(), eventData, function);
}

}  // namespace engine::ExecuteEvents
