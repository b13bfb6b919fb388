// The synthetic input queue.
#include "engine/uikit/PointerInput.h"

#include <limits>

#include "engine/core/Statics.h"

namespace engine {
namespace {

// Collects synthetic pointer and navigation events in one shared queue, in call order, until
// TakeQueued hands over the whole batch. Push fills the fields common to the events; extra ones,
// such as the button or the scroll delta, are then written into the entry just added.
std::vector<PointerInputEvent>& Queue() {
    static std::vector<PointerInputEvent> queue;
    return queue;
}

StaticReset g_reset{[] { Queue().clear(); }};

void Push(PointerInputEvent::Type type, const Vector2& position, int pointerId) {
    PointerInputEvent e;
    e.type = type;
    e.position = position;
    e.pointerId = pointerId;
    Queue().push_back(e);
}

}  // namespace

void PointerInput::Press(const Vector2& position, int pointerId, PointerEventRecord::InputButton button) {
    Push(PointerInputEvent::Type::Press, position, pointerId);
    // Push returns nothing, so the button goes into the newest entry; nothing else may be queued
    // between these two lines.
    Queue().back().button = button;
}

void PointerInput::MoveTo(const Vector2& position, int pointerId) {
    Push(PointerInputEvent::Type::Move, position, pointerId);
}

void PointerInput::Release(int pointerId) {
    PointerInputEvent e;
    e.type = PointerInputEvent::Type::Release;
    e.pointerId = pointerId;
    // A release without a position keeps the pointer where it is (NaN marks "unchanged").
    e.position = Vector2(std::numeric_limits<float>::quiet_NaN());
    // NaN does not compare equal even to itself, so a reader has to detect it with an isnan test.
    Queue().push_back(e);
}

void PointerInput::Release(const Vector2& position, int pointerId) {
    // The move is queued first, so it comes before the release when the batch is read in order.
    MoveTo(position, pointerId);
    Push(PointerInputEvent::Type::Release, position, pointerId);
}

void PointerInput::Click(const Vector2& position, int pointerId) {
    Press(position, pointerId);
    Push(PointerInputEvent::Type::Release, position, pointerId);
}

void PointerInput::Scroll(const Vector2& position, const Vector2& delta, int pointerId) {
    Push(PointerInputEvent::Type::Scroll, position, pointerId);
    Queue().back().scrollDelta = delta;
}

void PointerInput::Submit() {
    Push(PointerInputEvent::Type::Submit, {}, -1);
}

void PointerInput::Cancel() {
    Push(PointerInputEvent::Type::Cancel, {}, -1);
}

void PointerInput::Navigate(MoveDirection direction) {
    Push(PointerInputEvent::Type::Navigate, {}, -1);
    Queue().back().direction = direction;
}

std::vector<PointerInputEvent> PointerInput::TakeQueued() {
    std::vector<PointerInputEvent> out;
    // The swap leaves the queue empty, so events queued while this batch is being handled wait for
    // the next call.
    out.swap(Queue());
    return out;
}

bool PointerInput::HasQueued() {
    return !Queue().empty();
}

}  // namespace engine
