// Ray casters.
#include "platform/ui/BaseRaycaster.h"

#include <algorithm>
#include <limits>

#include "platform/core/SceneObject.h"
#include "platform/core/Screen.h"
#include "platform/core/Statics.h"
#include "platform/render/Camera.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"

namespace engine {
namespace {

// Raw pointers to the enabled ray casters, in order of enabling; _listed mirrors the membership of
// each.
std::vector<BaseRaycaster*>& Raycasters() {
    static std::vector<BaseRaycaster*> list;
    return list;
}

StaticReset g_reset{[] { Raycasters().clear(); }};

}  // namespace

BaseRaycaster::~BaseRaycaster() {
    if (_listed) {
        std::erase(Raycasters(), this);
    }
}

// The lowest possible int, so a caster without an order of its own compares below any other value.
int BaseRaycaster::SortOrderPriority() const {
    return std::numeric_limits<int>::min();
}

int BaseRaycaster::RenderOrderPriority() const {
    return std::numeric_limits<int>::min();
}

// This is the list itself, not a copy: enabling or disabling a ray caster during a loop over it
// invalidates the iterators.
const std::vector<BaseRaycaster*>& BaseRaycaster::All() {
    return Raycasters();
}

// Compares addresses without dereferencing the argument, so a pointer to a caster that is already
// gone may be passed. A disabled caster is not live either.
bool BaseRaycaster::IsLive(const BaseRaycaster* raycaster) {
    const auto& all = Raycasters();
    return raycaster != nullptr && std::find(all.begin(), all.end(), raycaster) != all.end();
}

void BaseRaycaster::OnComponentEnable() {
    Behaviour::OnComponentEnable();
    if (!_listed) {
        Raycasters().push_back(this);
        _listed = true;
    }
}

void BaseRaycaster::OnComponentDisable() {
    if (_listed) {
        std::erase(Raycasters(), this);
        _listed = false;
    }
    Behaviour::OnComponentDisable();
}

Camera* GraphicRaycaster::EventCamera() const {
    Canvas* canvas = Canvas::FindFor(GetSceneObject());
    return canvas ? canvas->EventCamera() : nullptr;
}

// The root canvas decides the render mode, while the order comes from the canvas that sorts this
// one. Outside overlay mode the lowest priority of the base applies.
int GraphicRaycaster::SortOrderPriority() const {
    Canvas* canvas = Canvas::FindFor(GetSceneObject());
    if (canvas && canvas->RootCanvas()->renderMode == RenderMode::ScreenSpaceOverlay) {
        return canvas->SortingCanvas()->sortingOrder;
    }
    return BaseRaycaster::SortOrderPriority();
}

int GraphicRaycaster::RenderOrderPriority() const {
    Canvas* canvas = Canvas::FindFor(GetSceneObject());
    if (canvas && canvas->RootCanvas()->renderMode == RenderMode::ScreenSpaceOverlay) {
        return 0;
    }
    return BaseRaycaster::RenderOrderPriority();
}

// Appends hits to the results without clearing them, topmost graphic first. Points outside the
// camera's viewport or the screen are dropped early; the edges still count as inside.
void GraphicRaycaster::Raycast(const PointerEventData& eventData, std::vector<RaycastResult>& results) {
    Canvas* canvas = Canvas::FindFor(GetSceneObject());
    if (canvas == nullptr) {
        return;
    }
    Camera* camera = EventCamera();
    Vector2 point = eventData.position;
    if (camera != nullptr) {
        Vector3 v = camera->ScreenToViewportPoint({point.x, point.y, 0.0f});
        if (v.x < 0 || v.x > 1 || v.y < 0 || v.y > 1) {
            return;
        }
    } else if (point.x < 0 || point.y < 0 || point.x > static_cast<float>(Screen::Width()) ||
               point.y > static_cast<float>(Screen::Height())) {
        return;
    }
    // The list covers the whole root canvas, so depths are comparable across nested canvases.
    // Graphics of other canvases are skipped but still use up a position: if this canvas owns
    // entries 3 and 4, its hits have depths 3 and 4.
    auto all = canvas->RootCanvas()->GraphicsInDrawOrder(false);
    struct Hit {
        Graphic* graphic;
        int depth;
    };
    std::vector<Hit> hits;
    for (int depth = 0; depth < static_cast<int>(all.size()); ++depth) {
        Graphic* g = all[depth];
        if (!g->RaycastTarget() || g->GetCanvas() != canvas) {
            continue;
        }
        RectTransform* rt = g->GetRectTransform();
        if (rt == nullptr || !RectTransformUtility::RectangleContainsScreenPoint(*rt, point, camera)) {
            continue;
        }
        if (camera != nullptr &&
            camera->WorldToScreenPoint(g->GetTransform()->Position()).z > camera->farClipPlane) {
            continue;
        }
        if (g->Raycast(point, camera)) {
            hits.push_back({g, depth});
        }
    }
    // Later in draw order means nearer to the viewer, so the highest depth goes first.
    std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.depth > b.depth; });
    Ray ray = RectTransformUtility::ScreenPointToRay(camera, point);
    const Canvas* sorting = canvas->SortingCanvas();
    for (const Hit& h : hits) {
        Transform* t = h.graphic->GetTransform();
        Vector3 forward = t->Forward();
        Vector3 look = camera ? camera->GetTransform()->Forward() : Vec::Forward;
        // A dot product of zero or less means the graphic is edge-on or turned away from the view.
        // Without a camera the view direction is the fixed forward axis.
        if (ignoreReversedGraphics && glm::dot(look, forward) <= 0.0f) {
            continue;
        }
        float distance = 0.0f;
        if (camera != nullptr) {
            float denom = glm::dot(forward, ray.direction);
            // Intersects the ray with the graphic's plane: a ray from z = -10 along +z meets a
            // graphic at z = 0 at 10 / 1 = 10. A parallel ray gives 0, and a negative distance
            // lies behind the origin and is dropped.
            distance = denom != 0.0f ? glm::dot(forward, t->Position() - ray.origin) / denom : 0.0f;
            if (distance < 0.0f) {
                continue;
            }
        }
        RaycastResult r;
        r.gameObject = h.graphic->GetSceneObject()->Shared();
        r.module = this;
        r.distance = distance;
        r.screenPosition = point;
        r.worldPosition = ray.GetPoint(distance);
        r.worldNormal = -forward;
        // Counts on from what the list already holds, so with three earlier results the first hit
        // here gets index 3.
        r.index = static_cast<int>(results.size());
        r.depth = h.depth;
        r.sortingLayer = sorting->sortingLayerID;
        r.sortingOrder = sorting->sortingOrder;
        results.push_back(std::move(r));
    }
}

}  // namespace engine
