// Synthetic pointer input: presses, moves, releases and scrolls of pointers at screen points (pixels from
// the bottom-left corner), plus the submit, cancel and navigation keys. Tests and the desktop client
// queue them; the input module of the current event system takes all queued input once per frame, in
// order, during the event system's update.
//
// Pointer ids below 0 are the mouse (it keeps hovering after a release); 0 and above are touches (a
// touch leaves everything it entered when it is released).
#pragma once

#include <vector>

#include "engine/core/Math.h"
#include "engine/uikit/EventRecord.h"

namespace engine {

struct PointerInputEvent {
    enum class Type { Press, Move, Release, Scroll, Submit, Cancel, Navigate };
    Type type = Type::Move;
    int pointerId = -1;
    PointerEventRecord::InputButton button = PointerEventRecord::InputButton::Left;
    Vector2 position{0.0f};
    Vector2 scrollDelta{0.0f};
    MoveDirection direction = MoveDirection::None;
};

class PointerInput {
public:
    static void Press(const Vector2& position, int pointerId = -1,
                      PointerEventRecord::InputButton button = PointerEventRecord::InputButton::Left);
    static void MoveTo(const Vector2& position, int pointerId = -1);
    // Releases where the pointer is.
    static void Release(int pointerId = -1);
    // Moves to `position`, then releases.
    static void Release(const Vector2& position, int pointerId = -1);
    // A press and a release at `position`.
    static void Click(const Vector2& position, int pointerId = -1);
    static void Scroll(const Vector2& position, const Vector2& delta, int pointerId = -1);
    static void Submit();
    static void Cancel();
    static void Navigate(MoveDirection direction);

    // The queued input, oldest first; the queue is empty afterwards.
    static std::vector<PointerInputEvent> TakeQueued();
    static bool HasQueued();
};

}  // namespace engine
