// Turning a target by dragging.
#include "ui/SpinWithMouse.h"

#include "engine/core/Transform.h"
#include "engine/uikit/EventRecord.h"

// Turns the target by horizontal drag: at Speed 0.7, ten pixels to the right give -0.5 × 0.7 × 10
// = -3.5 degrees.
void SpinWithMouse::OnDrag(engine::PointerEventRecord& eventData) {
    if (!Active || engine::IsNull(_target)) {
        return;
    }
    const float degrees = -0.5f * Speed * eventData.delta.x;
    _target->SetLocalRotation(engine::Quat::AngleAxis(degrees, engine::Vec::Up) * _target->LocalRotation());
}
