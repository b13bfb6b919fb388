// Rectangular clipping masks and the clip rectangles of maskable graphics.
#include "engine/uikit/RectClipMask.h"

#include "engine/core/SceneObject.h"
#include "engine/uikit/Canvas.h"
#include "engine/uikit/ClippableGraphic.h"
#include "engine/uikit/RectTransform.h"

namespace engine {

// Works out where maskable graphics may draw and where masks let the pointer through. ClipRect
// climbs from a graphic's own object to the root and intersects the rectangles of the enabled
// masks it meets, all in root canvas space. Nothing is cached, so a moved or toggled mask counts
// at the next call. Hit tests use the mask's own rectangle instead of that box, so the two differ
// for a rotated mask.
RectTransform* RectClipMask::GetRectTransform() const {
    return RectTransform::Of(GetSceneObject());
}

Rect RectClipMask::CanvasRect() const {
    RectTransform* rt = GetRectTransform();
    Canvas* canvas = Canvas::FindFor(GetSceneObject());
    if (rt == nullptr || canvas == nullptr) {
        return {};
    }
    Transform* root = canvas->RootCanvas()->GetTransform();
    Vector3 corners[4];
    rt->GetWorldCorners(corners);
    Vector2 mn(Mathf::Infinity), mx(-Mathf::Infinity);
    for (const Vector3& c : corners) {
        Vector2 p(root->InverseTransformPoint(c));
        mn = glm::min(mn, p);
        mx = glm::max(mx, p);
    }
    return Rect::MinMax(mn.x, mn.y, mx.x, mx.y);
}

bool RectClipMask::IsHitLocationValid(const Vector2& screenPoint, const Camera* eventCamera) const {
    if (!IsActiveAndEnabled()) {
        return true;
    }
    RectTransform* rt = GetRectTransform();
    return rt == nullptr || RectTransformMath::RectangleContainsScreenPoint(*rt, screenPoint, eventCamera);
}

// False means unclipped and leaves `clip` untouched; true with an empty rectangle means nothing is
// visible.
bool ClippableGraphic::ClipRect(Rect& clip) const {
    if (!_maskable) {
        return false;
    }
    bool any = false;
    for (SceneObject* o = GetSceneObject(); o != nullptr;) {
        for (const auto& mask : o->GetComponents<RectClipMask>()) {
            if (!mask->IsActiveAndEnabled()) {
                continue;
            }
            Rect r = mask->CanvasRect();
            if (!any) {
                clip = r;
                any = true;
            } else {
                float x0 = std::max(clip.xMin(), r.xMin()), y0 = std::max(clip.yMin(), r.yMin());
                float x1 = std::min(clip.xMax(), r.xMax()), y1 = std::min(clip.yMax(), r.yMax());
                // Spans 0 to 50 and 80 to 120 do not meet: x0 is 80 and x1 is 50, so the result is
                // 80 to 80, empty instead of negative in width.
                clip = Rect::MinMax(x0, y0, std::max(x0, x1), std::max(y0, y1));
            }
        }
        Transform* parent = o->GetTransform()->Parent();
        o = parent ? parent->GetSceneObject() : nullptr;
    }
    return any;
}

}  // namespace engine
