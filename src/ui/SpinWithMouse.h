// Turns a target about its vertical axis while the pointer drags over this object (character previews):
// each drag movement of dx pixels to the right turns the target by -0.5 × Speed × dx degrees. Vertical
// movement is ignored.
#pragma once

#include <memory>

#include "engine/core/Behaviour.h"
#include "engine/uikit/EventHandlers.h"

namespace engine {
class Transform;
}

class SpinWithMouse : public engine::Behaviour, public engine::DragHandler {
public:
    float Speed = 0.7f;
    // false: drags turn nothing.
    bool Active = true;
    // The object turned; none by default.
    std::shared_ptr<engine::Transform> _target;

    void SetTarget(std::shared_ptr<engine::Transform> target) { _target = std::move(target); }
    void OnDrag(engine::PointerEventRecord& eventData) override;
};
