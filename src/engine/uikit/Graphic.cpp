// Graphics: dirty flags, the rebuild queue and the default mesh.
#include "engine/uikit/Graphic.h"

#include <algorithm>
#include <vector>

#include "engine/core/Debug.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Statics.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture2D.h"
#include "engine/uikit/Canvas.h"
#include "engine/uikit/CanvasGroup.h"
#include "engine/uikit/RectTransform.h"
#include "engine/uikit/Text.h"
#include "engine/uikit/UIFrameHooks.h"
#include "engine/uikit/UIInterfaces.h"
#include "engine/uikit/VertexHelper.h"

namespace engine {
namespace {

// Collects graphics whose mesh or material is out of date and rebuilds them together. Setters
// raise a dirty flag and queue the graphic once; RebuildDirtyGraphics then takes the queue in
// batches and calls Rebuild, which populates a vertex helper, lets the object's mesh modifiers
// alter it and fills the mesh. The queue holds plain pointers, so a graphic leaves it when
// disabled or destroyed. Raycast is separate from this and asks the hit filters up the hierarchy.
std::vector<Graphic*>& RebuildQueue() {
    static std::vector<Graphic*> queue;
    return queue;
}

std::shared_ptr<Texture2D>& White() {
    static std::shared_ptr<Texture2D> white;
    return white;
}

std::shared_ptr<Material>& Default() {
    static std::shared_ptr<Material> material;
    return material;
}

// Also drops the shared white texture and default material, which are made again on the next
// request.
StaticReset g_reset{[] {
    RebuildQueue().clear();
    White().reset();
    Default().reset();
}};

}  // namespace

Graphic::Graphic() : _mesh(std::make_unique<Mesh>()) {}

// The queue does not own its graphics, so a pointer left there would dangle.
Graphic::~Graphic() {
    Unqueue();
}

void Graphic::SetColor(const Color& color) {
    if (color == _color) {
        return;
    }
    _color = color;
    SetVerticesDirty();
}

void Graphic::SetMaterial(std::shared_ptr<Material> material) {
    if (material == _material) {
        return;
    }
    _material = std::move(material);
    SetMaterialDirty();
}

std::shared_ptr<Material> Graphic::MaterialForRendering() const {
    return _material ? _material : DefaultMaterial();
}

std::shared_ptr<Texture> Graphic::MainTexture() const {
    return WhiteTexture();
}

RectTransform* Graphic::GetRectTransform() const {
    return RectTransform::Of(GetSceneObject());
}

Canvas* Graphic::GetCanvas() const {
    return Canvas::FindFor(GetSceneObject());
}

int Graphic::Depth() const {
    return Canvas::DepthOf(*this);
}

// Raises both flags but takes only one place in the queue, since QueueRebuild ignores a graphic
// already queued.
void Graphic::SetAllDirty() {
    SetLayoutDirty();
    SetVerticesDirty();
    SetMaterialDirty();
}

void Graphic::SetVerticesDirty() {
    _verticesDirty = true;
    QueueRebuild();
}

void Graphic::SetMaterialDirty() {
    _materialDirty = true;
    QueueRebuild();
}

// Empty here, so a layout change has no effect unless a subclass overrides this.
void Graphic::SetLayoutDirty() {}

void Graphic::QueueRebuild() {
    // An inactive graphic keeps its dirty flags without being queued; OnComponentEnable marks
    // everything again and queues it then.
    if (_queued || !IsActiveAndEnabledInternal()) {
        return;
    }
    _queued = true;
    RebuildQueue().push_back(this);
    detail::EnsureCanvasUpdateHook();
}

void Graphic::Unqueue() {
    if (_queued) {
        std::erase(RebuildQueue(), this);
        _queued = false;
    }
}

void Graphic::Rebuild() {
    if (_verticesDirty) {
        // Cleared before the work so that a change made during the rebuild marks the graphic again
        // for a later pass. If the rebuild throws, the flag stays cleared until something dirties
        // the vertices anew.
        _verticesDirty = false;
        UpdateGeometry();
        OnMeshRebuilt();
    }
    if (_materialDirty) {
        _materialDirty = false;
        UpdateMaterial();
    }
}

void Graphic::UpdateGeometry() {
    VertexHelper vh;
    OnPopulateMesh(vh);
    if (SceneObject* o = GetSceneObject()) {
        // Modifiers run in component order, each on the vertices the previous one left, so
        // reordering components can change the result.
        for (const auto& c : o->Components()) {
            auto* modifier = dynamic_cast<MeshModifier*>(c.get());
            if (modifier == nullptr || IsNull(c) || !c->IsActiveAndEnabledInternal()) {
                continue;
            }
            modifier->ModifyMesh(vh);
        }
    }
    vh.FillMesh(*_mesh);
}

void Graphic::OnPopulateMesh(VertexHelper& vh) {
    vh.Clear();
    RectTransform* rt = GetRectTransform();
    if (rt == nullptr) {
        return;
    }
    Rect r = rt->GetRect();
    UIVertex q[4];
    // Corners run clockwise from the top left, and the texture coordinates below follow the same
    // order. A rectangle from -50 to 50 across and -20 to 20 up puts q[0] at (-50, 20) with uv (0,
    // 1).
    q[0].position = {r.xMin(), r.yMax(), 0};
    q[1].position = {r.xMax(), r.yMax(), 0};
    q[2].position = {r.xMax(), r.yMin(), 0};
    q[3].position = {r.xMin(), r.yMin(), 0};
    q[0].uv0 = {0, 1};
    q[1].uv0 = {1, 1};
    q[2].uv0 = {1, 0};
    q[3].uv0 = {0, 0};
    for (auto& v : q) {
        v.color = _color;
    }
    vh.AddUIVertexQuad(q);
}

// Climbs from this object to the root, and one filter that rejects the point ends the search with
// false. The graphic's own rectangle and its raycast switch are not looked at here.
bool Graphic::Raycast(const Vector2& screenPoint, const Camera* eventCamera) const {
    if (!IsActiveAndEnabled()) {
        return false;
    }
    bool ignoreParentGroups = false;
    for (SceneObject* o = GetSceneObject(); o != nullptr;) {
        bool continueUp = true;
        for (const auto& c : o->Components()) {
            if (IsNull(c)) {
                continue;
            }
            // A canvas with its own sorting ends the climb, but the remaining components of its
            // object are still asked.
            if (auto* canvas = dynamic_cast<Canvas*>(c.get()); canvas != nullptr && canvas->overrideSorting) {
                continueUp = false;
            }
            auto* filter = dynamic_cast<HitTestFilter*>(c.get());
            if (filter == nullptr) {
                continue;
            }
            bool valid = true;
            if (auto* group = dynamic_cast<CanvasGroup*>(c.get())) {
                if (!group->Enabled()) {
                    continue;
                }
                // Once a group that ignores its parents has been met, later groups are skipped.
                // That group itself still gets its say, and filters other than groups go on
                // counting.
                if (!ignoreParentGroups) {
                    ignoreParentGroups = group->ignoreParentGroups;
                    valid = filter->IsHitLocationValid(screenPoint, eventCamera);
                }
            } else {
                valid = filter->IsHitLocationValid(screenPoint, eventCamera);
            }
            if (!valid) {
                return false;
            }
        }
        Transform* parent = continueUp ? o->GetTransform()->Parent() : nullptr;
        o = parent ? parent->GetSceneObject() : nullptr;
    }
    return true;
}

void Graphic::OnRectTransformDimensionsChange() {
    SetVerticesDirty();
}

void Graphic::OnComponentEnable() {
    Behaviour::OnComponentEnable();
    if (IsActiveAndEnabledInternal()) {
        SetAllDirty();
    }
}

void Graphic::OnComponentDisable() {
    // Only the queue place is given up; the dirty flags stay as they are.
    Unqueue();
    Behaviour::OnComponentDisable();
}

void Graphic::OnComponentDestroyed() {
    Unqueue();
    Behaviour::OnComponentDestroyed();
}

void Graphic::RebuildDirtyGraphics() {
    // A rebuild may dirty other graphics (a text placing its picture elements); a few passes settle it.
    for (int pass = 0; pass < 8; ++pass) {
        auto& queue = RebuildQueue();
        if (queue.empty()) {
            // Building texts can change a font atlas, so once the queue runs dry the affected
            // texts are marked. That may refill the queue, hence the second check.
            Text::MarkTextsOfChangedAtlases();
            if (queue.empty()) {
                return;
            }
        }
        std::vector<Graphic*> batch;
        // Swapping leaves the queue empty, so graphics queued during the rebuilds join the next
        // pass without disturbing this loop.
        batch.swap(queue);
        // All flags are reset before the first rebuild; otherwise a graphic dirtied by another in
        // this batch would count as queued and miss the next pass.
        for (Graphic* g : batch) {
            g->_queued = false;
        }
        for (Graphic* g : batch) {
            if (g->IsDestroyed()) {
                continue;
            }
            // Caught for each graphic, so one that fails is logged and the rest of the batch is
            // still built.
            try {
                g->Rebuild();
            } catch (...) {
                Debug::LogCurrentException("Graphic.Rebuild: ");
            }
        }
    }
}

// Every caller gets the same texture, so writing to it would show in all graphics that use it.
std::shared_ptr<Texture> Graphic::WhiteTexture() {
    auto& white = White();
    if (!white) {
        white = std::make_shared<Texture2D>(4, 4, "White");
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x) {
                white->SetPixel(x, y, Color::White());
            }
        }
    }
    return white;
}

std::shared_ptr<Material> Graphic::DefaultMaterial() {
    auto& material = Default();
    if (!material) {
        // A shader already known by this name is preferred; the substitute is made only when the
        // lookup finds none.
        auto shader = Shader::Find("UI/Default");
        if (!shader) {
            shader = std::make_shared<Shader>("UI/Default");
            shader->renderQueue = 3000;
        }
        material = std::make_shared<Material>(shader, "Default UI Material");
    }
    return material;
}

}  // namespace engine
