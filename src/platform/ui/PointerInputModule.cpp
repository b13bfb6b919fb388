// The pointer input module.
#include "platform/ui/PointerInputModule.h"

#include <cmath>

#include "platform/core/SceneObject.h"
#include "platform/core/Time.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/ExecuteEvents.h"

namespace engine {

// Turns queued input into user-interface events, keeping one PointerEventData for each pointer id
// between events. Process first updates the selected object, then hands each queued event to
// ProcessEvent, which sends submit, cancel and navigation to the selection and treats the rest as
// pointer input. For those it updates the position, raycasts, and then runs the press, move and
// drag steps, which share the pointer's state: what was pressed, what may be dragged and whether a
// click is still possible. Data creates a pointer's entry on first use.
PointerEventData& PointerInputModule::Data(int pointerId) {
    auto& slot = _pointers[pointerId];
    if (!slot) {
        slot = std::make_unique<PointerEventData>(GetEventSystem());
        slot->pointerId = pointerId;
    }
    return *slot;
}

// Only looks the pointer up; unlike Data it never creates an entry, so null means the id has not
// been seen or was removed.
PointerEventData* PointerInputModule::GetPointerData(int pointerId) {
    auto it = _pointers.find(pointerId);
    return it == _pointers.end() ? nullptr : it->second.get();
}

bool PointerInputModule::IsPointerOverGameObject(int pointerId) const {
    for (const auto& [id, data] : _pointers) {
        // An id of -1 asks about all pointers at once; any other id must match exactly.
        if ((pointerId == -1 ? true : id == pointerId) && !IsNull(data->pointerEnter)) {
            return true;
        }
    }
    return false;
}

void PointerInputModule::OnComponentDisable() {
    for (auto& [id, data] : _pointers) {
        // The exits must be sent before the entries are cleared, or hovered objects would never
        // learn that the pointer left.
        HandlePointerExitAndEnter(*data, nullptr);
    }
    _pointers.clear();
    BaseInputModule::OnComponentDisable();
}

void PointerInputModule::Raycast(PointerEventData& data) {
    EventSystem* es = GetEventSystem();
    _cache.clear();
    if (es != nullptr) {
        es->RaycastAll(data, _cache);
    }
    // Without an event system the list is empty here, so the previous hit is still replaced.
    data.pointerCurrentRaycast = FindFirstRaycast(_cache);
    _cache.clear();
}

void PointerInputModule::Process() {
    EventSystem* es = GetEventSystem();
    if (es == nullptr) {
        return;
    }
    // The selected object gets this event on every Process call, even when no input is queued.
    if (auto selected = es->CurrentSelectedGameObject()) {
        BaseEventData data(es);
        ExecuteEvents::Execute(selected, data, ExecuteEvents::updateSelectedHandler);
    }
    for (const PointerInputEvent& e : PointerInput::TakeQueued()) {
        // A handler of an earlier event may have disabled this module; the rest of the batch is
        // then dropped.
        if (!IsActiveAndEnabled()) {
            break;
        }
        ProcessEvent(e);
    }
}

void PointerInputModule::ProcessEvent(const PointerInputEvent& e) {
    EventSystem* es = GetEventSystem();
    using Type = PointerInputEvent::Type;
    if (e.type == Type::Submit || e.type == Type::Cancel || e.type == Type::Navigate) {
        auto selected = es->CurrentSelectedGameObject();
        // These three kinds have no pointer position, so without a selection there is nobody to
        // send them to.
        if (!selected) {
            return;
        }
        if (e.type == Type::Navigate) {
            if (!es->sendNavigationEvents) {
                return;
            }
            AxisEventData axis(es);
            axis.moveDir = e.direction;
            // Indexed by the numeric value of the direction, so the table must follow that
            // enumeration's order: value 0 gives (-1, 0), value 1 gives (0, 1) and value 4 gives
            // no movement.
            static const Vector2 kVectors[5] = {{-1, 0}, {0, 1}, {1, 0}, {0, -1}, {0, 0}};
            axis.moveVector = kVectors[static_cast<int>(e.direction)];
            ExecuteEvents::Execute(selected, axis, ExecuteEvents::moveHandler);
        } else {
            BaseEventData data(es);
            if (e.type == Type::Submit) {
                ExecuteEvents::Execute(selected, data, ExecuteEvents::submitHandler);
            } else {
                ExecuteEvents::Execute(selected, data, ExecuteEvents::cancelHandler);
            }
        }
        return;
    }

    // Must be asked before Data, which would create the entry and make every pointer look known.
    bool known = GetPointerData(e.pointerId) != nullptr;
    PointerEventData& data = Data(e.pointerId);
    data.Reset();
    // A NaN x marks an event without a position; the pointer then stays where it was and its delta
    // is 0.
    Vector2 position = std::isnan(e.position.x) ? data.position : e.position;
    // A pointer seen for the first time has no previous position to measure from, so its delta is
    // 0. A known one going from (10, 10) to (14, 7) gets (4, -3).
    data.delta = known ? position - data.position : Vector2(0.0f);
    data.position = position;
    data.scrollDelta = Vector2(0.0f);
    // Raycasts at the position just stored; all the steps below rely on this result.
    Raycast(data);

    switch (e.type) {
        case Type::Press:
            data.button = e.button;
            ProcessPress(data, true, false);
            ProcessMove(data);
            ProcessDrag(data);
            break;
        case Type::Move:
            ProcessMove(data);
            ProcessDrag(data);
            break;
        case Type::Release:
            ProcessPress(data, false, true);
            if (e.pointerId >= 0) {
                // A lifted finger leaves everything it was over.
                HandlePointerExitAndEnter(data, nullptr);
                // Destroys the object that data refers to, hence the return right after it.
                // Pointers with a negative id keep their entry, and with it their hover and click
                // history.
                _pointers.erase(e.pointerId);
                return;
            }
            ProcessMove(data);
            ProcessDrag(data);
            break;
        case Type::Scroll: {
            ProcessMove(data);
            // Set only after the move step, so enter and exit handlers see a scroll of zero.
            data.scrollDelta = e.scrollDelta;
            if (data.IsScrolling()) {
                auto target = ExecuteEvents::GetEventHandler<IScrollHandler>(
                    data.pointerCurrentRaycast.gameObject.get());
                ExecuteEvents::ExecuteHierarchy(target, data, ExecuteEvents::scrollHandler);
            }
            break;
        }
        default:
            break;
    }
}

void PointerInputModule::DeselectIfSelectionChanged(SceneObject* currentOverGo, BaseEventData& pointerEvent) {
    EventSystem* es = GetEventSystem();
    // The search goes upwards, so pressing a label inside the selected button finds the button and
    // keeps the selection. Pressing anything that leads to another object, or to none, clears it.
    auto selectHandler = ExecuteEvents::GetEventHandler<ISelectHandler>(currentOverGo);
    if (selectHandler != es->CurrentSelectedGameObject()) {
        es->SetSelectedGameObject(nullptr, &pointerEvent);
    }
}

void PointerInputModule::ProcessPress(PointerEventData& data, bool pressed, bool released) {
    auto currentOverGo = data.pointerCurrentRaycast.gameObject;
    // Makes an unusable hit a plain empty pointer, so the comparisons below treat it like empty
    // space.
    if (IsNull(currentOverGo)) {
        currentOverGo.reset();
    }
    if (pressed) {
        data.eligibleForClick = true;
        data.delta = Vector2(0.0f);
        data.dragging = false;
        data.useDragThreshold = true;
        data.pressPosition = data.position;
        data.pointerPressRaycast = data.pointerCurrentRaycast;
        DeselectIfSelectionChanged(currentOverGo.get(), data);
        // A press can be a pointer's first event, so the enter events are sent here, ahead of the
        // pointer-down.
        if (data.pointerEnter != currentOverGo) {
            HandlePointerExitAndEnter(data, currentOverGo);
            data.pointerEnter = currentOverGo;
        }
        auto newPressed =
            ExecuteEvents::ExecuteHierarchy(currentOverGo, data, ExecuteEvents::pointerDownHandler);
        if (!newPressed) {
            // An object that handles clicks but not pointer-down must still be remembered as
            // pressed, or the release could not click it.
            newPressed = ExecuteEvents::GetEventHandler<IPointerClickHandler>(currentOverGo.get());
        }
        double time = Time::UnscaledTime();
        // Has to run before SetPointerPress below, which overwrites lastPress. The interval runs
        // from press to press: a second press on the same object within kClickInterval raises the
        // count from 1 to 2, a later one sets it back to 1.
        if (newPressed && newPressed == data.lastPress()) {
            double diff = time - data.clickTime;
            data.clickCount = diff < kClickInterval ? data.clickCount + 1 : 1;
        } else {
            data.clickCount = 1;
        }
        data.clickTime = time;
        data.SetPointerPress(newPressed);
        data.rawPointerPress = currentOverGo;
        // May differ from the pressed object, as with a button inside a draggable panel;
        // ProcessDrag settles which of the two gets the gesture.
        data.pointerDrag = ExecuteEvents::GetEventHandler<IDragHandler>(currentOverGo.get());
        if (data.pointerDrag) {
            ExecuteEvents::Execute(data.pointerDrag, data, ExecuteEvents::initializePotentialDrag);
        }
    }
    if (released) {
        // Goes to the object that was pressed, wherever the pointer is now. If a drag has already
        // taken over, the press is empty and nothing is sent.
        ExecuteEvents::Execute(data.pointerPress(), data, ExecuteEvents::pointerUpHandler);
        auto upHandler = ExecuteEvents::GetEventHandler<IPointerClickHandler>(currentOverGo.get());
        // A click needs the release to lead to the same object as the press. A drop is sent only
        // when no click was, and it precedes the end of the drag.
        if (data.pointerPress() && data.pointerPress() == upHandler && data.eligibleForClick) {
            ExecuteEvents::Execute(data.pointerPress(), data, ExecuteEvents::pointerClickHandler);
        } else if (data.pointerDrag && data.dragging) {
            ExecuteEvents::ExecuteHierarchy(currentOverGo, data, ExecuteEvents::dropHandler);
        }
        data.eligibleForClick = false;
        data.SetPointerPress(nullptr);
        data.rawPointerPress.reset();
        if (data.pointerDrag && data.dragging) {
            ExecuteEvents::Execute(data.pointerDrag, data, ExecuteEvents::endDragHandler);
        }
        data.dragging = false;
        data.pointerDrag.reset();
        if (currentOverGo != data.pointerEnter) {
            // Leaving everything first and then entering again gives the new object a full set of
            // enter events.
            HandlePointerExitAndEnter(data, nullptr);
            HandlePointerExitAndEnter(data, currentOverGo);
        }
    }
}

void PointerInputModule::ProcessMove(PointerEventData& data) {
    auto target = data.pointerCurrentRaycast.gameObject;
    if (IsNull(target)) {
        target.reset();
    }
    HandlePointerExitAndEnter(data, target);
}

void PointerInputModule::ProcessDrag(PointerEventData& data) {
    // A resting pointer sends no drag events, even in the middle of a drag.
    if (!data.IsPointerMoving() || !data.pointerDrag) {
        return;
    }
    EventSystem* es = GetEventSystem();
    if (!data.dragging) {
        Vector2 d = data.pressPosition - data.position;
        float threshold = static_cast<float>(es ? es->pixelDragThreshold : 10);
        // Compares squares to avoid a root. With a threshold of 10, a move of (6, 8) gives 36 + 64
        // = 100 and just starts the drag.
        if (!data.useDragThreshold || glm::dot(d, d) >= threshold * threshold) {
            ExecuteEvents::Execute(data.pointerDrag, data, ExecuteEvents::beginDragHandler);
            data.dragging = true;
        }
    }
    if (data.dragging) {
        // The drag belongs to another object than the press, so the pressed one gets its
        // pointer-up now and can no longer be clicked. When both are the same object the press
        // stays, and a release over it still clicks.
        if (data.pointerPress() != data.pointerDrag) {
            ExecuteEvents::Execute(data.pointerPress(), data, ExecuteEvents::pointerUpHandler);
            data.eligibleForClick = false;
            data.SetPointerPress(nullptr);
            data.rawPointerPress.reset();
        }
        // The event that starts a drag reaches this line too, so the first drag call follows the
        // begin call at once.
        ExecuteEvents::Execute(data.pointerDrag, data, ExecuteEvents::dragHandler);
    }
}

}  // namespace engine
