// Rect transforms and the screen-point conversions.
#include "engine/uikit/RectTransform.h"

#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/uikit/Graphic.h"

namespace engine {

// Lays out rectangles from anchors in their parents and maps screen points onto them. Sizes and
// anchored positions are derived on demand: GetRect asks the parent for its size, up to the root,
// and AnchoredPosition subtracts the anchor reference from the local position. Changes to anchors,
// pivot or size therefore go through Reshape, which notes the reference points of the subtree,
// applies the change, shifts local positions by as much as the points moved and then notifies the
// graphics. The screen-point functions at the end intersect a ray with the rectangle's plane and
// test the result against GetRect.
template <class Change>
void RectTransform::Reshape(Change&& change) {
    std::vector<Reference> before;
    CollectReferences(before);
    change();
    for (const Reference& r : before) {
        // If a parent 100 wide with a centred pivot grows to 200, a child anchored at its right
        // edge has its reference go from 50 to 100 and moves by 50. Reference points do not depend
        // on local positions, so shifting one rectangle does not upset the rest of the list.
        Vector2 moved = r.rect->AnchorReference() - r.point;
        Transform* t = r.rect->GetTransform();
        if (t != nullptr && moved != Vector2(0.0f)) {
            Vector3 local = t->LocalPosition();
            t->SetLocalPosition({local.x + moved.x, local.y + moved.y, local.z});
        }
    }
    DimensionsChanged();
}

void RectTransform::CollectReferences(std::vector<Reference>& out) {
    out.push_back({this, AnchorReference()});
    Transform* t = GetTransform();
    if (t == nullptr) {
        return;
    }
    // A child without a rectangle has no anchors: it and everything below it stay where they are.
    for (int i = 0; i < t->ChildCount(); ++i) {
        if (RectTransform* child = Of(t->GetChild(i)->GetSceneObject())) {
            child->CollectReferences(out);
        }
    }
}

void RectTransform::SetAnchorMin(const Vector2& v) {
    // An unchanged value returns early, which saves two walks over the subtree and the
    // notification of its graphics.
    if (v != _anchorMin) {
        Reshape([&] { _anchorMin = v; });
    }
}

void RectTransform::SetAnchorMax(const Vector2& v) {
    if (v != _anchorMax) {
        Reshape([&] { _anchorMax = v; });
    }
}

void RectTransform::SetPivot(const Vector2& v) {
    if (v != _pivot) {
        Reshape([&] { _pivot = v; });
    }
}

void RectTransform::SetSizeDelta(const Vector2& v) {
    if (v != _sizeDelta) {
        Reshape([&] { _sizeDelta = v; });
    }
}

RectTransform* RectTransform::Of(const SceneObject* object) {
    if (IsNull(object)) {
        return nullptr;
    }
    return object->GetComponent<RectTransform>().get();
}

RectTransform* RectTransform::ParentRect() const {
    Transform* t = GetTransform();
    if (t == nullptr || t->Parent() == nullptr) {
        return nullptr;
    }
    return Of(t->Parent()->GetSceneObject());
}

Vector2 RectTransform::ParentSize() const {
    RectTransform* parent = ParentRect();
    return parent ? parent->GetRect().Size() : Vector2(0.0f);
}

// In a parent of 200 by 100 with a centred pivot, anchors (0, 0) to (1, 0) and an own pivot of
// (0.5, 0.5) blend to (0.5, 0), which lies at (0, -50). Without a parent rectangle the reference
// is the origin.
Vector2 RectTransform::AnchorReference() const {
    RectTransform* parent = ParentRect();
    if (parent == nullptr) {
        return Vector2(0.0f);
    }
    Rect pr = parent->GetRect();
    Vector2 anchor = _anchorMin + (_anchorMax - _anchorMin) * _pivot;
    return pr.Min() + anchor * pr.Size();
}

Vector2 RectTransform::AnchoredPosition() const {
    Transform* t = GetTransform();
    Vector2 local = t ? Vector2(t->LocalPosition()) : Vector2(0.0f);
    return local - AnchorReference();
}

void RectTransform::SetAnchoredPosition(const Vector2& position) {
    Transform* t = GetTransform();
    if (t == nullptr) {
        return;
    }
    Vector2 local = position + AnchorReference();
    t->SetLocalPosition({local.x, local.y, t->LocalPosition().z});
}

// Anchors from 0 to 1 in a parent 200 wide with a sizeDelta of -20 give a width of 180, from -90
// to 90 with a centred pivot. The size is not clamped, so a large negative sizeDelta makes it
// negative.
Rect RectTransform::GetRect() const {
    Vector2 size = _sizeDelta + (_anchorMax - _anchorMin) * ParentSize();
    return {-_pivot.x * size.x, -_pivot.y * size.y, size.x, size.y};
}

// Solves the size formula of GetRect for sizeDelta: a width of 150 between anchors 0 and 1 in a
// parent 200 wide needs -50. The other axis keeps its value.
void RectTransform::SetSizeWithCurrentAnchors(Axis axis, float size) {
    int i = axis == Axis::Horizontal ? 0 : 1;
    Vector2 delta = _sizeDelta;
    delta[i] = size - (_anchorMax[i] - _anchorMin[i]) * ParentSize()[i];
    SetSizeDelta(delta);
}

void RectTransform::SetSize(const Vector2& size) {
    // Collapsing the anchors onto their blended point leaves this object's own reference where it
    // was, so only rectangles below it may have to move.
    Vector2 point = _anchorMin + (_anchorMax - _anchorMin) * _pivot;
    Reshape([&] {
        _anchorMin = _anchorMax = point;
        _sizeDelta = size;
    });
}

Vector2 RectTransform::OffsetMin() const {
    return AnchoredPosition() - _sizeDelta * _pivot;
}

// The upper-right corner stays put: the size shrinks by the move and the pivot follows by its
// distance share from that corner. With size 100, a centred pivot and anchored position 0,
// changing the offset from -50 to -30 gives size 80 and position 10, so the edges are at -30 and
// 50.
void RectTransform::SetOffsetMin(const Vector2& offset) {
    Vector2 moved = offset - OffsetMin();
    Vector2 anchored = AnchoredPosition() + moved * (Vector2(1.0f) - _pivot);
    SetSizeDelta(_sizeDelta - moved);
    SetAnchoredPosition(anchored);
}

Vector2 RectTransform::OffsetMax() const {
    return AnchoredPosition() + _sizeDelta * (Vector2(1.0f) - _pivot);
}

// The mirror of SetOffsetMin. Moving the corner by 20 with a pivot of 0.25 adds 20 to the size and
// 5 to the position, which keeps the lower-left corner in place.
void RectTransform::SetOffsetMax(const Vector2& offset) {
    Vector2 moved = offset - OffsetMax();
    Vector2 anchored = AnchoredPosition() + moved * _pivot;
    SetSizeDelta(_sizeDelta + moved);
    SetAnchoredPosition(anchored);
}

void RectTransform::GetLocalCorners(Vector3 corners[4]) const {
    Rect r = GetRect();
    corners[0] = {r.xMin(), r.yMin(), 0.0f};
    corners[1] = {r.xMin(), r.yMax(), 0.0f};
    corners[2] = {r.xMax(), r.yMax(), 0.0f};
    corners[3] = {r.xMax(), r.yMin(), 0.0f};
}

void RectTransform::GetWorldCorners(Vector3 corners[4]) const {
    GetLocalCorners(corners);
    Transform* t = GetTransform();
    // Without a transform the corners stay in local space.
    if (t == nullptr) {
        return;
    }
    for (int i = 0; i < 4; ++i) {
        corners[i] = t->TransformPoint(corners[i]);
    }
}

void RectTransform::DimensionsChanged() {
    SceneObject* object = GetSceneObject();
    if (IsNull(object)) {
        return;
    }
    object->VisitHierarchy([](SceneObject& o) {
        for (const auto& g : o.GetComponents<Graphic>()) {
            g->OnRectTransformDimensionsChange();
        }
    });
}

namespace RectTransformMath {

Ray ScreenPointToRay(const Camera* camera, const Vector2& screenPoint) {
    if (camera != nullptr) {
        return camera->ScreenPointToRay(screenPoint);
    }
    // Screen-space overlay: world space is screen pixels; look along +z through the point.
    return Ray({screenPoint.x, screenPoint.y, -100.0f}, Vec::Forward);
}

bool ScreenPointToWorldPointInRectangle(const RectTransform& rect, const Vector2& screenPoint,
                                        const Camera* camera, Vector3& worldPoint) {
    Transform* t = rect.GetTransform();
    if (t == nullptr) {
        return false;
    }
    Ray ray = ScreenPointToRay(camera, screenPoint);
    Plane plane(t->Rotation() * Vec::Back, t->Position());
    float denom = glm::dot(ray.direction, plane.normal);
    // Keeps the division below from blowing up when the ray is almost parallel to the plane.
    if (std::fabs(denom) < 1e-8f) {
        return false;
    }
    // Turning the normal round flips the sign of both parts of the division, so a rectangle facing
    // away is hit as well.
    float enter = -(glm::dot(plane.normal, ray.origin) + plane.distance) / denom;
    // Overlay rays start at z = -100, so an unrotated rectangle at z = -150 lies behind the start
    // and cannot be hit.
    if (enter < 0.0f) {
        return false;
    }
    worldPoint = ray.GetPoint(enter);
    return true;
}

bool ScreenPointToLocalPointInRectangle(const RectTransform& rect, const Vector2& screenPoint,
                                        const Camera* camera, Vector2& localPoint) {
    Vector3 world;
    if (!ScreenPointToWorldPointInRectangle(rect, screenPoint, camera, world)) {
        return false;
    }
    localPoint = Vector2(rect.GetTransform()->InverseTransformPoint(world));
    return true;
}

bool RectangleContainsScreenPoint(const RectTransform& rect, const Vector2& screenPoint,
                                  const Camera* camera) {
    Vector2 local;
    if (!ScreenPointToLocalPointInRectangle(rect, screenPoint, camera, local)) {
        return false;
    }
    // Inclusive on every edge, so a point on the border of two neighbours hits both and the nearer wins.
    Rect r = rect.GetRect();
    return local.x >= r.xMin() && local.x <= r.xMax() && local.y >= r.yMin() && local.y <= r.yMax();
}

Vector2 WorldToScreenPoint(const Camera* camera, const Vector3& worldPoint) {
    if (camera == nullptr) {
        return {worldPoint.x, worldPoint.y};
    }
    // The depth is dropped, so the result does not tell on which side of the camera the point
    // lies.
    Vector3 s = camera->WorldToScreenPoint(worldPoint);
    return {s.x, s.y};
}

}  // namespace RectTransformMath

}  // namespace engine
