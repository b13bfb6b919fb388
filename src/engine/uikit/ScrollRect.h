// A scroll view: dragging (or the scroll wheel) moves its content rectangle inside the view rectangle
// (the viewport, or its own rectangle), horizontally and/or vertically. The content may move freely, be
// held inside the view (clamped), or be pulled back with a rubber band (elastic) after the drag; a
// released drag keeps its speed and slows down (inertia).
//
// A disabled scroll view ignores drags, also those forwarded to it by other components.
#pragma once

#include <memory>

#include "engine/core/Behaviour.h"
#include "engine/core/Math.h"
#include "engine/uikit/EventHandlers.h"
#include "engine/uikit/UIEvent.h"

namespace engine {

class RectTransform;

class ScrollRect : public Behaviour,
                   public PotentialDragHandler,
                   public BeginDragHandler,
                   public DragHandler,
                   public EndDragHandler,
                   public ScrollHandler {
public:
    enum class MovementType { Unrestricted, Elastic, Clamped };

    std::shared_ptr<RectTransform> content;
    std::shared_ptr<RectTransform> viewport;
    bool horizontal = true;
    bool vertical = true;
    MovementType movementType = MovementType::Elastic;
    float elasticity = 0.1f;
    bool inertia = true;
    float decelerationRate = 0.135f;
    float scrollSensitivity = 1.0f;
    // The normalised position after it changed.
    UIEvent<Vector2> onValueChanged;

    const Vector2& Velocity() const { return _velocity; }
    void SetVelocity(const Vector2& v) { _velocity = v; }
    bool IsDragging() const { return _dragging; }
    // 0 at the left/bottom end of the content, 1 at the right/top end.
    Vector2 NormalizedPosition();
    void SetNormalizedPosition(const Vector2& position);
    void StopMovement() { _velocity = Vector2(0.0f); }

    void OnInitializePotentialDrag(PointerEventRecord& eventData) override;
    void OnBeginDrag(PointerEventRecord& eventData) override;
    void OnDrag(PointerEventRecord& eventData) override;
    void OnEndDrag(PointerEventRecord& eventData) override;
    void OnScroll(PointerEventRecord& eventData) override;

    void LateUpdate() override;
    void OnComponentDisable() override;
    // Listeners may hold what holds this element (a script function that refers to it): they go at teardown.
    void OnComponentDestroyed() override;

protected:
    // Enabled, on an active object, with content.
    bool IsActive() const;

private:
    RectTransform* ViewRect() const;
    void UpdateBounds();
    Vector2 CalculateOffset(const Vector2& delta) const;
    void SetContentAnchoredPosition(Vector2 position);
    static float RubberDelta(float overStretching, float viewSize);

    Rect _viewBounds;
    Rect _contentBounds;
    Vector2 _pointerStartLocalCursor{0.0f};
    Vector2 _contentStartPosition{0.0f};
    Vector2 _velocity{0.0f};
    Vector2 _prevPosition{0.0f};
    bool _dragging = false;
    bool _hasPrev = false;
};

}  // namespace engine
