// Ray casters.
#include "engine/uikit/HitTester.h"

#include <algorithm>
#include <limits>

#include "engine/core/SceneObject.h"
#include "engine/core/Screen.h"
#include "engine/core/Statics.h"
#include "engine/render/Camera.h"
#include "engine/uikit/Canvas.h"
#include "engine/uikit/Graphic.h"
#include "engine/uikit/RectTransform.h"

namespace engine {
namespace {

// Keeps the list of enabled ray casters and implements the one that hits a canvas's graphics.
// Casters enter the list on enable and leave it on disable or destruction, with `_listed`
// preventing a double entry. A canvas ray cast first checks that the point is within the view,
// collects the graphics that contain it, orders them topmost first and appends a result for each
// one that survives the facing and distance checks. The two priorities let overlay canvases rank
// ahead of canvases drawn in other modes.
std::vector<HitTester*>& HitTesters() {
    static std::vector<HitTester*> list;
    return list;
}

StaticReset g_reset{[] { HitTesters().clear(); }};

}  // namespace

HitTester::~HitTester() {
    // If a caster is destroyed while still listed, its dangling pointer would otherwise stay in
    // All().
    if (_listed) {
        std::erase(HitTesters(), this);
    }
}

int HitTester::SortOrderPriority() const {
    return std::numeric_limits<int>::min();
}

int HitTester::RenderOrderPriority() const {
    return std::numeric_limits<int>::min();
}

const std::vector<HitTester*>& HitTester::All() {
    return HitTesters();
}

// Compares addresses without dereferencing the argument, so a stale pointer kept in an old result
// can be asked about.
bool HitTester::IsLive(const HitTester* hitTester) {
    const auto& all = HitTesters();
    return hitTester != nullptr && std::find(all.begin(), all.end(), hitTester) != all.end();
}

void HitTester::OnComponentEnable() {
    Behaviour::OnComponentEnable();
    if (!_listed) {
        HitTesters().push_back(this);
        _listed = true;
    }
}

void HitTester::OnComponentDisable() {
    if (_listed) {
        std::erase(HitTesters(), this);
        _listed = false;
    }
    Behaviour::OnComponentDisable();
}

Camera* GraphicHitTester::EventCamera() const {
    Canvas* canvas = Canvas::FindFor(GetSceneObject());
    return canvas ? canvas->EventCamera() : nullptr;
}

int GraphicHitTester::SortOrderPriority() const {
    Canvas* canvas = Canvas::FindFor(GetSceneObject());
    // Other render modes fall back to the lowest int, so an overlay with sorting order -5 still
    // ranks above them.
    if (canvas && canvas->RootCanvas()->renderMode == RenderMode::ScreenSpaceOverlay) {
        return canvas->SortingCanvas()->sortingOrder;
    }
    return HitTester::SortOrderPriority();
}

int GraphicHitTester::RenderOrderPriority() const {
    Canvas* canvas = Canvas::FindFor(GetSceneObject());
    if (canvas && canvas->RootCanvas()->renderMode == RenderMode::ScreenSpaceOverlay) {
        return 0;
    }
    return HitTester::RenderOrderPriority();
}

void GraphicHitTester::Raycast(const PointerEventRecord& eventData, std::vector<HitResult>& results) {
    Canvas* canvas = Canvas::FindFor(GetSceneObject());
    if (canvas == nullptr) {
        return;
    }
    Camera* camera = EventCamera();
    Vector2 point = eventData.position;
    if (camera != nullptr) {
        Vector3 v = camera->ScreenToViewportPoint({point.x, point.y, 0.0f});
        // Viewport coordinates run from 0 to 1 inside the camera's view; a point outside it can
        // hit nothing here.
        if (v.x < 0 || v.x > 1 || v.y < 0 || v.y > 1) {
            return;
        }
    } else if (point.x < 0 || point.y < 0 || point.x > static_cast<float>(Screen::Width()) ||
               point.y > static_cast<float>(Screen::Height())) {
        return;
    }
    // Depth is the index in the root canvas's draw order, so depths stay comparable between nested
    // canvases although only this canvas's own graphics are kept.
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
        if (rt == nullptr || !RectTransformMath::RectangleContainsScreenPoint(*rt, point, camera)) {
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
    std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.depth > b.depth; });
    Ray ray = RectTransformMath::ScreenPointToRay(camera, point);
    const Canvas* sorting = canvas->SortingCanvas();
    for (const Hit& h : hits) {
        Transform* t = h.graphic->GetTransform();
        Vector3 forward = t->Forward();
        Vector3 look = camera ? camera->GetTransform()->Forward() : Vec::Forward;
        // A graphic facing along the view gives a positive product; one turned by 180 degrees
        // gives -1 and one seen edge-on gives 0, and both are dropped.
        if (ignoreReversedGraphics && glm::dot(look, forward) <= 0.0f) {
            continue;
        }
        float distance = 0.0f;
        if (camera != nullptr) {
            float denom = glm::dot(forward, ray.direction);
            // Distance along the ray to the graphic's plane: with forward and direction (0, 0, 1),
            // ray origin z -10 and graphic z 5 it is 15 / 1 = 15. A ray parallel to the plane gets
            // 0, and a plane behind the origin is skipped.
            distance = denom != 0.0f ? glm::dot(forward, t->Position() - ray.origin) / denom : 0.0f;
            if (distance < 0.0f) {
                continue;
            }
        }
        HitResult r;
        r.sceneObject = h.graphic->GetSceneObject()->Shared();
        r.module = this;
        r.distance = distance;
        r.screenPosition = point;
        r.worldPosition = ray.GetPoint(distance);
        r.worldNormal = -forward;
        r.index = static_cast<int>(results.size());
        r.depth = h.depth;
        r.sortingLayer = sorting->sortingLayerID;
        r.sortingOrder = sorting->sortingOrder;
        results.push_back(std::move(r));
    }
}

}  // namespace engine
