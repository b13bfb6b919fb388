// The rectangle of a user-interface object: anchors in its parent's rectangle, a pivot, a size and the
// anchored position, on top of the object's transform.
//
// The transform's local position is where the object is; the anchored position is that position seen
// from the anchor reference point (the anchors, blended by the pivot, inside the parent's rectangle). The
// rectangle's size is `sizeDelta` plus the part of the parent's size spanned by the anchors. A root object
// (or one whose parent has no rectangle) has a parent rectangle of zero size.
//
// Rectangles follow their parents: when a rectangle's anchors, pivot or size change, it and every
// rectangle below it keep their anchored positions, so the transforms of children anchored to a corner
// move with that corner and stretched children grow with their parent. Only the transforms' local
// positions change; anchors, pivots, sizes and anchored positions stay as they were set.
//
// Ownership: a component of its scene object like any other; at most one per object.
#pragma once

#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace engine {

class Camera;
class SceneObject;
class Transform;

class RectTransform final : public Component {
public:
    enum class Axis { Horizontal, Vertical };

    const Vector2& AnchorMin() const { return _anchorMin; }
    void SetAnchorMin(const Vector2& v);
    const Vector2& AnchorMax() const { return _anchorMax; }
    void SetAnchorMax(const Vector2& v);
    const Vector2& Pivot() const { return _pivot; }
    void SetPivot(const Vector2& v);
    const Vector2& SizeDelta() const { return _sizeDelta; }
    void SetSizeDelta(const Vector2& v);

    Vector2 AnchoredPosition() const;
    void SetAnchoredPosition(const Vector2& position);
    // The lower-left and upper-right corners of the rectangle relative to the lower-left and upper-right
    // anchors. Setting one moves that corner only (the size and anchored position absorb it).
    Vector2 OffsetMin() const;
    void SetOffsetMin(const Vector2& offset);
    Vector2 OffsetMax() const;
    void SetOffsetMax(const Vector2& offset);
    // The rectangle in the object's local space (its pivot at the origin).
    Rect GetRect() const;
    // Sets the size along one axis, keeping the anchors (sizeDelta absorbs the difference).
    void SetSizeWithCurrentAnchors(Axis axis, float size);
    // Anchors at one point and a fixed size, keeping the anchored position.
    void SetSize(const Vector2& size);

    // Corners in local and in world space: bottom-left, top-left, top-right, bottom-right.
    void GetLocalCorners(Vector3 corners[4]) const;
    void GetWorldCorners(Vector3 corners[4]) const;

    // The rectangle of the parent object, or null.
    RectTransform* ParentRect() const;
    // The rectangle transform of `object`, or null.
    static RectTransform* Of(const SceneObject* object);

private:
    Vector2 ParentSize() const;
    // The anchor reference point in the parent's local space, relative to the parent's pivot.
    Vector2 AnchorReference() const;
    // Where every rectangle at and below this object has its anchor reference point.
    struct Reference {
        RectTransform* rect;
        Vector2 point;
    };
    void CollectReferences(std::vector<Reference>& out);
    // Changes the geometry with `change`, then moves each transform at and below this object by as much
    // as its anchor reference point moved, so that every anchored position stays.
    template <class Change>
    void Reshape(Change&& change);
    // Graphics on this object and below draw differently once the rectangle changes.
    void DimensionsChanged();

    Vector2 _anchorMin{0.5f, 0.5f};
    Vector2 _anchorMax{0.5f, 0.5f};
    Vector2 _pivot{0.5f, 0.5f};
    Vector2 _sizeDelta{100.0f, 100.0f};
};

// Conversions between screen points and rectangles. A null camera means a screen-space overlay, where
// world space is screen pixels.
namespace RectTransformMath {

// The point where the ray through `screenPoint` meets the rectangle's plane, in the rectangle's local
// space; false when the ray runs parallel to the plane or meets it behind the camera.
bool ScreenPointToLocalPointInRectangle(const RectTransform& rect, const Vector2& screenPoint,
                                        const Camera* camera, Vector2& localPoint);
bool ScreenPointToWorldPointInRectangle(const RectTransform& rect, const Vector2& screenPoint,
                                        const Camera* camera, Vector3& worldPoint);
bool RectangleContainsScreenPoint(const RectTransform& rect, const Vector2& screenPoint,
                                  const Camera* camera);
Vector2 WorldToScreenPoint(const Camera* camera, const Vector3& worldPoint);
Ray ScreenPointToRay(const Camera* camera, const Vector2& screenPoint);

}  // namespace RectTransformMath

}  // namespace engine
