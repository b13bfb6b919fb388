// The pointer input module.
#include "engine/uikit/PointerInputModule.h"

#include <cmath>

#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/uikit/EventDispatch.h"
#include "engine/uikit/EventSystem.h"

namespace engine {

// Turns queued pointer and key input into user-interface events. Process takes the queue and hands
// each entry to ProcessEvent, which brings that pointer's record up to date, casts a ray and then
// runs the press, move and drag steps in an order set by the input type. What a pointer is over,
// has pressed and is dragging lives in one record per pointer id, made on first use and kept
// between inputs. The steps read currentHit, so Raycast has to come before them. A record ends
// when its touch is released or the module is disabled.
PointerEventRecord& PointerInputModule::Data(int pointerId) {
    auto& slot = _pointers[pointerId];
    if (!slot) {
        slot = std::make_unique<PointerEventRecord>(GetEventSystem());
        slot->pointerId = pointerId;
    }
    return *slot;
}

PointerEventRecord* PointerInputModule::GetPointerData(int pointerId) {
    auto it = _pointers.find(pointerId);
    return it == _pointers.end() ? nullptr : it->second.get();
}

// An id of -1 asks about any known pointer, touches included; other ids must match exactly.
bool PointerInputModule::IsPointerOverSceneObject(int pointerId) const {
    for (const auto& [id, data] : _pointers) {
        if ((pointerId == -1 ? true : id == pointerId) && !IsNull(data->pointerEnter)) {
            return true;
        }
    }
    return false;
}

// The records say what each pointer is over, so the exits are sent before the map is cleared.
void PointerInputModule::OnComponentDisable() {
    for (auto& [id, data] : _pointers) {
        HandlePointerExitAndEnter(*data, nullptr);
    }
    _pointers.clear();
    InputModule::OnComponentDisable();
}

void PointerInputModule::Raycast(PointerEventRecord& data) {
    EventSystem* es = GetEventSystem();
    _cache.clear();
    if (es != nullptr) {
        es->RaycastAll(data, _cache);
    }
    data.currentHit = FindFirstHit(_cache);
    _cache.clear();
}

void PointerInputModule::Process() {
    EventSystem* es = GetEventSystem();
    if (es == nullptr) {
        return;
    }
    if (auto selected = es->CurrentSelectedSceneObject()) {
        EventRecord data(es);
        EventDispatch::Execute(selected, data, EventDispatch::updateSelectedHandler);
    }
    // The queue is already empty while this loop runs. If a handler disables the module during the
    // second of five inputs, the last three are dropped; input queued by a handler waits for the
    // next call.
    for (const PointerInputEvent& e : PointerInput::TakeQueued()) {
        if (!IsActiveAndEnabled()) {
            break;
        }
        ProcessEvent(e);
    }
}

void PointerInputModule::ProcessEvent(const PointerInputEvent& e) {
    EventSystem* es = GetEventSystem();
    using Type = PointerInputEvent::Type;
    // Key input goes to the selected object and leaves the pointer records alone; with nothing
    // selected it is dropped. Only navigation depends on sendNavigationEvents.
    if (e.type == Type::Submit || e.type == Type::Cancel || e.type == Type::Navigate) {
        auto selected = es->CurrentSelectedSceneObject();
        if (!selected) {
            return;
        }
        if (e.type == Type::Navigate) {
            if (!es->sendNavigationEvents) {
                return;
            }
            AxisEventRecord axis(es);
            axis.moveDir = e.direction;
            // Indexed by the numeric value of MoveDirection, so the order here must match that
            // enum and a new direction needs an entry.
            static const Vector2 kVectors[5] = {{-1, 0}, {0, 1}, {1, 0}, {0, -1}, {0, 0}};
            axis.moveVector = kVectors[static_cast<int>(e.direction)];
            EventDispatch::Execute(selected, axis, EventDispatch::moveHandler);
        } else {
            EventRecord data(es);
            if (e.type == Type::Submit) {
                EventDispatch::Execute(selected, data, EventDispatch::submitHandler);
            } else {
                EventDispatch::Execute(selected, data, EventDispatch::cancelHandler);
            }
        }
        return;
    }

    // Asked before Data creates the record. A pointer's first input, say at (200, 100), thus has a
    // delta of zero instead of a jump, and a next one at (210, 100) has (10, 0).
    bool known = GetPointerData(e.pointerId) != nullptr;
    PointerEventRecord& data = Data(e.pointerId);
    data.Reset();
    // A NaN x stands for "where the pointer already is": the last position is kept and the delta
    // comes out as zero.
    Vector2 position = std::isnan(e.position.x) ? data.position : e.position;
    data.delta = known ? position - data.position : Vector2(0.0f);
    data.position = position;
    // Scroll belongs to a single input. It is cleared here so that a later press or move does not
    // carry the last wheel step; the scroll case fills it in again.
    data.scrollDelta = Vector2(0.0f);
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
                // Erasing destroys the record `data` refers to, so nothing may use it after this
                // line. The next touch with this id starts with a new record.
                _pointers.erase(e.pointerId);
                return;
            }
            ProcessMove(data);
            ProcessDrag(data);
            break;
        case Type::Scroll: {
            ProcessMove(data);
            data.scrollDelta = e.scrollDelta;
            if (data.IsScrolling()) {
                auto target =
                    EventDispatch::GetEventHandler<ScrollHandler>(data.currentHit.sceneObject.get());
                EventDispatch::ExecuteHierarchy(target, data, EventDispatch::scrollHandler);
            }
            break;
        }
        default:
            break;
    }
}

// Clears the selection unless the object that would take it is the one already selected. A press
// on empty space finds no handler and so deselects. Selecting the new object is not done here.
void PointerInputModule::DeselectIfSelectionChanged(SceneObject* currentOverGo, EventRecord& pointerEvent) {
    EventSystem* es = GetEventSystem();
    auto selectHandler = EventDispatch::GetEventHandler<SelectHandler>(currentOverGo);
    if (selectHandler != es->CurrentSelectedSceneObject()) {
        es->SetSelectedSceneObject(nullptr, &pointerEvent);
    }
}

void PointerInputModule::ProcessPress(PointerEventRecord& data, bool pressed, bool released) {
    auto currentOverGo = data.currentHit.sceneObject;
    if (IsNull(currentOverGo)) {
        currentOverGo.reset();
    }
    if (pressed) {
        data.eligibleForClick = true;
        data.delta = Vector2(0.0f);
        data.dragging = false;
        data.useDragThreshold = true;
        data.pressPosition = data.position;
        data.pressHit = data.currentHit;
        DeselectIfSelectionChanged(currentOverGo.get(), data);
        // Brings hovering up to date first, so that an object the pointer jumped onto is entered
        // before it gets its down event.
        if (data.pointerEnter != currentOverGo) {
            HandlePointerExitAndEnter(data, currentOverGo);
            data.pointerEnter = currentOverGo;
        }
        auto newPressed =
            EventDispatch::ExecuteHierarchy(currentOverGo, data, EventDispatch::pointerDownHandler);
        // When nothing takes the down event, the nearest click handler counts as pressed, so
        // objects that handle only clicks can still be clicked.
        if (!newPressed) {
            newPressed = EventDispatch::GetEventHandler<PointerClickHandler>(currentOverGo.get());
        }
        double time = Time::UnscaledTime();
        // Presses on one object at 1.0, 1.2 and 1.6 s count 1, 2 and 1: the gap of 0.2 s is below
        // the interval, the gap of 0.4 s is not.
        if (newPressed && newPressed == data.lastPress()) {
            double diff = time - data.clickTime;
            data.clickCount = diff < kClickInterval ? data.clickCount + 1 : 1;
        } else {
            data.clickCount = 1;
        }
        data.clickTime = time;
        data.SetPointerPress(newPressed);
        data.rawPointerPress = currentOverGo;
        data.pointerDrag = EventDispatch::GetEventHandler<DragHandler>(currentOverGo.get());
        if (data.pointerDrag) {
            EventDispatch::Execute(data.pointerDrag, data, EventDispatch::initializePotentialDrag);
        }
    }
    if (released) {
        EventDispatch::Execute(data.pointerPress(), data, EventDispatch::pointerUpHandler);
        auto upHandler = EventDispatch::GetEventHandler<PointerClickHandler>(currentOverGo.get());
        // A click wins over a drop. An object that was both pressed and dragged keeps its
        // eligibility, so releasing it over itself sends a click and no drop.
        if (data.pointerPress() && data.pointerPress() == upHandler && data.eligibleForClick) {
            EventDispatch::Execute(data.pointerPress(), data, EventDispatch::pointerClickHandler);
        } else if (data.pointerDrag && data.dragging) {
            EventDispatch::ExecuteHierarchy(currentOverGo, data, EventDispatch::dropHandler);
        }
        data.eligibleForClick = false;
        data.SetPointerPress(nullptr);
        data.rawPointerPress.reset();
        // The end of the drag comes after the drop, and the drag fields are cleared last, so drop
        // handlers can still see what is being dragged.
        if (data.pointerDrag && data.dragging) {
            EventDispatch::Execute(data.pointerDrag, data, EventDispatch::endDragHandler);
        }
        data.dragging = false;
        data.pointerDrag.reset();
        if (currentOverGo != data.pointerEnter) {
            HandlePointerExitAndEnter(data, nullptr);
            HandlePointerExitAndEnter(data, currentOverGo);
        }
    }
}

void PointerInputModule::ProcessMove(PointerEventRecord& data) {
    auto target = data.currentHit.sceneObject;
    // A handle may be set and still count as null; it is emptied so that hovering treats it as
    // empty space.
    if (IsNull(target)) {
        target.reset();
    }
    HandlePointerExitAndEnter(data, target);
}

void PointerInputModule::ProcessDrag(PointerEventRecord& data) {
    if (!data.IsPointerMoving() || !data.pointerDrag) {
        return;
    }
    EventSystem* es = GetEventSystem();
    if (!data.dragging) {
        Vector2 d = data.pressPosition - data.position;
        float threshold = static_cast<float>(es ? es->pixelDragThreshold : 10);
        // Measures the whole way from the press point, squared to avoid a root. With a threshold
        // of 10, a move of (6, 8) gives 100 and starts the drag, while (6, 7) gives 85 and does
        // not. A handler of initializePotentialDrag can clear useDragThreshold to start at the
        // first movement.
        if (!data.useDragThreshold || glm::dot(d, d) >= threshold * threshold) {
            EventDispatch::Execute(data.pointerDrag, data, EventDispatch::beginDragHandler);
            data.dragging = true;
        }
    }
    // Not an else branch: the input that begins a drag also sends the first drag event.
    if (data.dragging) {
        if (data.pointerPress() != data.pointerDrag) {
            EventDispatch::Execute(data.pointerPress(), data, EventDispatch::pointerUpHandler);
            data.eligibleForClick = false;
            data.SetPointerPress(nullptr);
            data.rawPointerPress.reset();
        }
        EventDispatch::Execute(data.pointerDrag, data, EventDispatch::dragHandler);
    }
}

}  // namespace engine
