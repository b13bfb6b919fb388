// Canvases: placement of screen-space roots, drawing order and the per-frame rebuild of graphics.
#include "engine/uikit/Canvas.h"

#include <algorithm>
#include <functional>

#include "engine/core/Player.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Screen.h"
#include "engine/core/Statics.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/uikit/CanvasDrawing.h"
#include "engine/uikit/Graphic.h"
#include "engine/uikit/RectTransform.h"
#include "engine/uikit/UIFrameHooks.h"

namespace engine {
namespace {

// Raw, unowned pointers: canvases add themselves when enabled and must leave when disabled or
// destroyed.
std::vector<Canvas*>& ActiveCanvases() {
    static std::vector<Canvas*> list;
    return list;
}

StaticReset g_reset{[] { ActiveCanvases().clear(); }};

// Walks depth first, an object's own graphics before its children's, so children draw over their
// parents: A with children B and C, and D under B, gives A, B, D, C. An inactive object hides its
// whole subtree. With `ownOnly`, graphics whose nearest canvas is not `only` are left out.
void CollectDrawOrder(SceneObject& object, const Canvas* only, bool ownOnly, std::vector<Graphic*>& out) {
    if (!object.ActiveInHierarchy()) {
        return;
    }
    for (const auto& c : object.Components()) {
        auto* g = dynamic_cast<Graphic*>(c.get());
        if (g == nullptr || !g->IsActiveAndEnabled()) {
            continue;
        }
        if (ownOnly && Canvas::FindFor(&object) != only) {
            continue;
        }
        out.push_back(g);
    }
    Transform* t = object.GetTransform();
    for (int i = 0; i < t->ChildCount(); ++i) {
        SceneObject* child = t->GetChild(i)->GetSceneObject();
        CollectDrawOrder(*child, only, ownOnly, out);
    }
}

}  // namespace

Canvas::Canvas() = default;

// Covers a canvas destroyed while still enabled, whose pointer would otherwise dangle in the list.
Canvas::~Canvas() {
    if (_listed) {
        std::erase(ActiveCanvases(), this);
    }
}

void Canvas::OnComponentEnable() {
    Behaviour::OnComponentEnable();
    // The flag prevents a second entry when enabling is repeated.
    if (!_listed) {
        ActiveCanvases().push_back(this);
        _listed = true;
    }
    detail::EnsureCanvasUpdateHook();
    CanvasDrawing::EnsureInstalled();
    UpdateRootPlacement();
    // Every graphic below may now belong to this canvas.
    if (SceneObject* o = GetSceneObject()) {
        o->VisitHierarchy([](SceneObject& s) {
            for (const auto& g : s.GetComponents<Graphic>()) {
                g->SetAllDirty();
            }
        });
    }
}

void Canvas::OnComponentDisable() {
    if (_listed) {
        std::erase(ActiveCanvases(), this);
        _listed = false;
    }
    Behaviour::OnComponentDisable();
}

// Starts at the object itself, so a canvas on the same object counts; disabled canvases are passed
// over. Null gives null.
Canvas* Canvas::FindFor(const SceneObject* object) {
    for (const SceneObject* o = object; o != nullptr;) {
        for (const auto& c : o->Components()) {
            auto* canvas = dynamic_cast<Canvas*>(c.get());
            if (canvas != nullptr && canvas->IsActiveAndEnabled()) {
                return canvas;
            }
        }
        Transform* parent = o->GetTransform()->Parent();
        o = parent ? parent->GetSceneObject() : nullptr;
    }
    return nullptr;
}

bool Canvas::IsRootCanvas() const {
    SceneObject* o = GetSceneObject();
    if (o == nullptr) {
        return true;
    }
    Transform* parent = o->GetTransform()->Parent();
    // The search starts at the parent, because from its own object an enabled canvas would find
    // itself.
    return parent == nullptr || FindFor(parent->GetSceneObject()) == nullptr;
}

Canvas* Canvas::RootCanvas() const {
    const Canvas* c = this;
    for (;;) {
        SceneObject* o = c->GetSceneObject();
        Transform* parent = o ? o->GetTransform()->Parent() : nullptr;
        Canvas* above = parent ? FindFor(parent->GetSceneObject()) : nullptr;
        if (above == nullptr) {
            return const_cast<Canvas*>(c);
        }
        c = above;
    }
}

// A nested canvas sorts with the one above unless it overrides sorting. The unchecked pointers
// hold because IsRootCanvas returned false, which implies an object, a parent and a canvas above.
const Canvas* Canvas::SortingCanvas() const {
    const Canvas* c = this;
    while (!c->overrideSorting && !c->IsRootCanvas()) {
        SceneObject* o = c->GetSceneObject();
        c = FindFor(o->GetTransform()->Parent()->GetSceneObject());
    }
    return c;
}

Camera* Canvas::EventCamera() const {
    const Canvas* root = RootCanvas();
    if (root->renderMode == RenderMode::ScreenSpaceOverlay) {
        return nullptr;
    }
    // Without its camera, such a canvas behaves as an overlay, matching UpdateRootPlacement.
    if (root->renderMode == RenderMode::ScreenSpaceCamera && IsNull(root->worldCamera)) {
        return nullptr;
    }
    return IsNull(root->worldCamera) ? nullptr : root->worldCamera.get();
}

std::vector<Graphic*> Canvas::GraphicsInDrawOrder(bool ownOnly) const {
    std::vector<Graphic*> out;
    if (SceneObject* o = GetSceneObject()) {
        CollectDrawOrder(*o, this, ownOnly, out);
    }
    return out;
}

// The index counts from 0 over the whole root, nested canvases included. Each call rebuilds the
// list, so avoid it in loops over many graphics.
int Canvas::DepthOf(const Graphic& graphic) {
    Canvas* canvas = graphic.GetCanvas();
    if (canvas == nullptr || !graphic.IsActiveAndEnabled()) {
        return -1;
    }
    auto all = canvas->RootCanvas()->GraphicsInDrawOrder(false);
    auto it = std::find(all.begin(), all.end(), &graphic);
    return it == all.end() ? -1 : static_cast<int>(it - all.begin());
}

void Canvas::UpdateRootPlacement() {
    if (!IsRootCanvas() || renderMode == RenderMode::WorldSpace) {
        return;
    }
    SceneObject* o = GetSceneObject();
    RectTransform* rt = RectTransform::Of(o);
    if (rt == nullptr) {
        return;
    }
    // A zero or negative factor counts as 1, which keeps the division valid. On a 1920 by 1080
    // screen, factor 2 gives a size of 960 by 540, scaled back up by 2.
    float scale = scaleFactor > 0.0f ? scaleFactor : 1.0f;
    Vector2 screen(static_cast<float>(Screen::Width()), static_cast<float>(Screen::Height()));
    Vector2 size = screen / scale;
    if (rt->AnchorMin() != Vector2(0.5f) || rt->AnchorMax() != Vector2(0.5f)) {
        rt->SetAnchorMin(Vector2(0.5f));
        rt->SetAnchorMax(Vector2(0.5f));
    }
    rt->SetPivot(Vector2(0.5f));
    rt->SetSizeDelta(size);
    Transform* t = o->GetTransform();
    Camera* camera = IsNull(worldCamera) ? nullptr : worldCamera.get();
    // One world unit is one pixel here, so the centred pivot goes to the middle of the screen.
    if (renderMode == RenderMode::ScreenSpaceOverlay || camera == nullptr) {
        t->SetPosition({screen.x * 0.5f, screen.y * 0.5f, 0.0f});
        t->SetRotation(Quat::Identity);
        t->SetLocalScale(Vector3(scale, scale, scale));
        return;
    }
    Transform* ct = camera->GetTransform();
    // The height the camera sees at `planeDistance`: orthographic size 5 gives 10; a 60 degree
    // view at distance 100 gives about 115.5.
    float worldHeight = camera->orthographic
                            ? 2.0f * camera->orthographicSize
                            : 2.0f * planeDistance * std::tan(camera->fieldOfView * 0.5f * Mathf::Deg2Rad);
    // World units per canvas unit: 10 over a height of 1080 is about 0.0093. A zero height falls
    // back to 1.
    float unit = size.y > 0.0f ? worldHeight / size.y : 1.0f;
    t->SetPosition(ct->Position() + ct->Forward() * planeDistance);
    t->SetRotation(ct->Rotation());
    t->SetLocalScale(Vector3(unit, unit, unit));
}

std::vector<Canvas*> Canvas::RootCanvases() {
    std::vector<Canvas*> roots;
    for (Canvas* c : ActiveCanvases()) {
        if (!c->IsDestroyed() && c->IsActiveAndEnabled() && c->IsRootCanvas()) {
            roots.push_back(c);
        }
    }
    return roots;
}

void Canvas::ForceUpdateCanvases() {
    // Iterates over a copy, so changes to the list during placement cannot invalidate the loop.
    for (Canvas* c : std::vector<Canvas*>(ActiveCanvases())) {
        if (!c->IsDestroyed()) {
            c->UpdateRootPlacement();
        }
    }
    // Comes after placement, so graphics are rebuilt with the new root sizes.
    Graphic::RebuildDirtyGraphics();
}

}  // namespace engine
