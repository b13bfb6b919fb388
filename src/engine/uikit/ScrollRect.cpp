// Scroll views.
#include "engine/uikit/ScrollRect.h"

#include <cmath>

#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/uikit/EventRecord.h"
#include "engine/uikit/RectTransform.h"

namespace engine {

// Moves a content rectangle inside a view by dragging, by the wheel and by inertia. Each of these
// works out a wanted anchored position, corrects it with CalculateOffset where the movement type
// asks for it, and writes it through SetContentAnchoredPosition, which holds locked axes still.
// The bounds of view and content share the view's local space and must be refreshed by
// UpdateBounds before they are read. LateUpdate measures the speed during a drag, lets the content
// coast or spring back afterwards, and reports changed positions.
bool ScrollRect::IsActive() const {
    return IsActiveAndEnabled() && content && !IsNull(content);
}

RectTransform* ScrollRect::ViewRect() const {
    if (viewport && !IsNull(viewport)) {
        return viewport.get();
    }
    return RectTransform::Of(GetSceneObject());
}

void ScrollRect::UpdateBounds() {
    RectTransform* view = ViewRect();
    if (view == nullptr || !content || IsNull(content)) {
        return;
    }
    _viewBounds = view->GetRect();
    Vector3 corners[4];
    content->GetWorldCorners(corners);
    Transform* vt = view->GetTransform();
    Vector2 mn(Mathf::Infinity), mx(-Mathf::Infinity);
    for (const Vector3& c : corners) {
        Vector2 p(vt->InverseTransformPoint(c));
        mn = glm::min(mn, p);
        mx = glm::max(mx, p);
    }
    // Content smaller than the view counts as the view's size, placed by the content's pivot.
    Vector2 size = mx - mn, centre = (mn + mx) * 0.5f;
    Vector2 pivot = content->Pivot();
    for (int i = 0; i < 2; ++i) {
        float excess = _viewBounds.Size()[i] - size[i];
        if (excess > 0) {
            // Pads on the side away from the pivot. Content from 0 to 100 with its pivot at the
            // top, in a view 200 high, has an excess of 100: the centre drops from 50 to 0 and the
            // padded box runs from -100 to 100, with the top edge unmoved.
            centre[i] -= excess * (pivot[i] - 0.5f);
            size[i] = _viewBounds.Size()[i];
        }
    }
    _contentBounds = Rect(centre.x - size.x / 2, centre.y - size.y / 2, size.x, size.y);
}

// Returns what to add to a move of `delta`, not yet made, so that no gap shows. With a view from 0
// to 100 and content from -20 to 180, a move of 30 leaves a gap of 10 on the left, so the offset
// is -10. UpdateBounds makes the content at least as large as the view, so an axis has a gap at
// one end at most.
Vector2 ScrollRect::CalculateOffset(const Vector2& delta) const {
    Vector2 offset(0.0f);
    if (movementType == MovementType::Unrestricted) {
        return offset;
    }
    Vector2 mn = _contentBounds.Min(), mx = _contentBounds.Max();
    if (horizontal) {
        mn.x += delta.x;
        mx.x += delta.x;
        if (mn.x > _viewBounds.xMin()) {
            offset.x = _viewBounds.xMin() - mn.x;
        } else if (mx.x < _viewBounds.xMax()) {
            offset.x = _viewBounds.xMax() - mx.x;
        }
    }
    if (vertical) {
        mn.y += delta.y;
        mx.y += delta.y;
        if (mx.y < _viewBounds.yMax()) {
            offset.y = _viewBounds.yMax() - mx.y;
        } else if (mn.y > _viewBounds.yMin()) {
            offset.y = _viewBounds.yMin() - mn.y;
        }
    }
    return offset;
}

// Turns an overshoot into a smaller one that nears the view's size but does not reach it: in a
// view of 100, an overshoot of 10 shows as about 5.2 and one of 100 as about 35.5. The sign is
// kept.
float ScrollRect::RubberDelta(float overStretching, float viewSize) {
    if (viewSize <= 0) {
        return 0.0f;
    }
    return (1.0f - 1.0f / (std::fabs(overStretching) * 0.55f / viewSize + 1.0f)) * viewSize *
           Mathf::Sign(overStretching);
}

// Needs a live content. The bounds are refreshed after a move so that they match the new position.
void ScrollRect::SetContentAnchoredPosition(Vector2 position) {
    Vector2 current = content->AnchoredPosition();
    if (!horizontal) {
        position.x = current.x;
    }
    if (!vertical) {
        position.y = current.y;
    }
    if (position != current) {
        content->SetAnchoredPosition(position);
        UpdateBounds();
    }
}

void ScrollRect::OnInitializePotentialDrag(PointerEventRecord& eventData) {
    if (eventData.button != PointerEventRecord::InputButton::Left) {
        return;
    }
    // Pressing is enough to stop coasting content, before any drag begins.
    _velocity = Vector2(0.0f);
}

void ScrollRect::OnBeginDrag(PointerEventRecord& eventData) {
    if (eventData.button != PointerEventRecord::InputButton::Left || !IsActive()) {
        return;
    }
    UpdateBounds();
    _pointerStartLocalCursor = Vector2(0.0f);
    if (RectTransform* view = ViewRect()) {
        RectTransformMath::ScreenPointToLocalPointInRectangle(
            *view, eventData.position, eventData.pressEventCamera(), _pointerStartLocalCursor);
    }
    // Drags are measured from these two starting points, not summed step by step, so bringing the
    // pointer back also brings the content back, even after it was held at an edge.
    _contentStartPosition = content->AnchoredPosition();
    _dragging = true;
}

void ScrollRect::OnDrag(PointerEventRecord& eventData) {
    if (!_dragging || eventData.button != PointerEventRecord::InputButton::Left || !IsActive()) {
        return;
    }
    RectTransform* view = ViewRect();
    Vector2 local;
    if (view == nullptr || !RectTransformMath::ScreenPointToLocalPointInRectangle(
                               *view, eventData.position, eventData.pressEventCamera(), local)) {
        return;
    }
    UpdateBounds();
    Vector2 position = _contentStartPosition + (local - _pointerStartLocalCursor);
    // The bounds describe the current position, so the offset is asked for the difference to the
    // wanted one.
    Vector2 offset = CalculateOffset(position - content->AnchoredPosition());
    position += offset;
    // The offset has put the content at the edge; this gives back part of the overshoot, so it
    // follows the pointer with growing resistance.
    if (movementType == MovementType::Elastic) {
        if (offset.x != 0) {
            position.x -= RubberDelta(offset.x, _viewBounds.width);
        }
        if (offset.y != 0) {
            position.y -= RubberDelta(offset.y, _viewBounds.height);
        }
    }
    SetContentAnchoredPosition(position);
}

void ScrollRect::OnEndDrag(PointerEventRecord& eventData) {
    if (eventData.button != PointerEventRecord::InputButton::Left) {
        return;
    }
    _dragging = false;
}

void ScrollRect::OnScroll(PointerEventRecord& eventData) {
    if (!IsActive()) {
        return;
    }
    UpdateBounds();
    Vector2 delta = eventData.scrollDelta;
    // The wheel scrolls vertically; a view that only scrolls sideways takes it sideways.
    delta.y *= -1;
    if (vertical && !horizontal) {
        // The larger component wins: in a vertical view a scroll of (5, 2) is (5, -2) after the
        // flip and ends as (0, 5).
        if (std::fabs(delta.x) > std::fabs(delta.y)) {
            delta.y = delta.x;
        }
        delta.x = 0;
    }
    if (horizontal && !vertical) {
        if (std::fabs(delta.y) > std::fabs(delta.x)) {
            delta.x = delta.y;
        }
        delta.y = 0;
    }
    Vector2 position = content->AnchoredPosition() + delta * scrollSensitivity;
    // Elastic content may be scrolled past its edge here; LateUpdate pulls it back.
    if (movementType == MovementType::Clamped) {
        position += CalculateOffset(position - content->AnchoredPosition());
    }
    SetContentAnchoredPosition(position);
    UpdateBounds();
}

void ScrollRect::LateUpdate() {
    if (!content || IsNull(content)) {
        return;
    }
    UpdateBounds();
    float dt = Time::UnscaledDeltaTime();
    Vector2 offset = CalculateOffset(Vector2(0.0f));
    if (!_dragging && (offset != Vector2(0.0f) || _velocity != Vector2(0.0f)) && dt > 0) {
        Vector2 position = content->AnchoredPosition();
        for (int axis = 0; axis < 2; ++axis) {
            if (movementType == MovementType::Elastic && offset[axis] != 0) {
                float speed = _velocity[axis];
                // Aims at the edge, `offset` away, and keeps the spring's speed in _velocity
                // between frames. Speeds below 1 unit per second become zero.
                position[axis] = Mathf::SmoothDamp(position[axis], position[axis] + offset[axis], speed,
                                                   elasticity, Mathf::Infinity, dt);
                if (std::fabs(speed) < 1) {
                    speed = 0;
                }
                _velocity[axis] = speed;
            } else if (inertia) {
                // The rate is the share of speed left after one second, whatever the frame rate:
                // at 0.25, a speed of 400 is 200 after half a second and 100 after a full one.
                _velocity[axis] *= std::pow(decelerationRate, dt);
                if (std::fabs(_velocity[axis]) < 1) {
                    _velocity[axis] = 0;
                }
                position[axis] += _velocity[axis] * dt;
            } else {
                _velocity[axis] = 0;
            }
        }
        // Coasting may have carried the new position past an edge, so it is corrected after the
        // step.
        if (movementType == MovementType::Clamped) {
            offset = CalculateOffset(position - content->AnchoredPosition());
            position += offset;
        }
        SetContentAnchoredPosition(position);
    }
    if (_dragging && inertia && dt > 0 && _hasPrev) {
        Vector2 newVelocity = (content->AnchoredPosition() - _prevPosition) / dt;
        // Smooths the speed used once the drag ends. At a dt of 0.02 the weight is 0.2, so 100
        // moves to 200 when 600 is measured; frames of 0.1 s or longer take the measured speed
        // outright.
        _velocity = glm::mix(_velocity, newVelocity, std::min(1.0f, dt * 10.0f));
    }
    Vector2 now = content->AnchoredPosition();
    // Compares with the previous LateUpdate, so several moves in one frame give one call. `now`
    // was read before the listeners run, so a move made by a listener is reported next frame.
    if (_hasPrev && now != _prevPosition) {
        onValueChanged.Invoke(NormalizedPosition());
    }
    _prevPosition = now;
    _hasPrev = true;
}

void ScrollRect::OnComponentDisable() {
    _dragging = false;
    _velocity = Vector2(0.0f);
    Behaviour::OnComponentDisable();
}

// Gives 0 with the lower or left edges aligned and 1 with the upper or right ones. A view from 0
// to 100 over content from -50 to 250 hides 200, so the result is 50 / 200 = 0.25. With nothing
// hidden there is no range to divide by, and the result is 0 or 1.
Vector2 ScrollRect::NormalizedPosition() {
    UpdateBounds();
    Vector2 out(0.0f);
    for (int i = 0; i < 2; ++i) {
        float range = _contentBounds.Size()[i] - _viewBounds.Size()[i];
        out[i] = range > 0.001f ? (_viewBounds.Min()[i] - _contentBounds.Min()[i]) / range
                                : (_viewBounds.Min()[i] > _contentBounds.Min()[i] ? 1.0f : 0.0f);
    }
    return out;
}

// The inverse of NormalizedPosition: 0.25 with 200 hidden puts the content's lower edge 50 below
// the view's. Values outside 0 to 1 are not clamped here, and locked axes ignore theirs.
void ScrollRect::SetNormalizedPosition(const Vector2& value) {
    UpdateBounds();
    if (!content || IsNull(content)) {
        return;
    }
    Vector2 position = content->AnchoredPosition();
    for (int i = 0; i < 2; ++i) {
        float hidden = _contentBounds.Size()[i] - _viewBounds.Size()[i];
        float target = _viewBounds.Min()[i] - value[i] * hidden;
        position[i] += target - _contentBounds.Min()[i];
    }
    SetContentAnchoredPosition(position);
}

void ScrollRect::OnComponentDestroyed() {
    Behaviour::OnComponentDestroyed();
    onValueChanged.RemoveAllListeners();
}

}  // namespace engine
