// Renderers.
#include "engine/render/Renderer.h"

#include <algorithm>

#include "engine/core/SceneObject.h"
#include "engine/core/Statics.h"

namespace engine {
namespace {

// Tracks the active renderers and manages each one's materials. The enable and disable callbacks
// add and remove the renderer in a shared list of raw pointers, with `_listed` guarding against
// double entries. Materials are shared until GetMaterial or GetMaterials swaps a slot for a
// private copy, which `_instanced` records slot by slot.
std::vector<Renderer*>& Active() {
    static std::vector<Renderer*> list;
    return list;
}

StaticReset g_reset{[] { Active().clear(); }};

}  // namespace

Renderer::Renderer() = default;

Renderer::~Renderer() {
    // The list doesn't own its renderers, so a pointer left behind would dangle.
    if (_listed) {
        std::erase(Active(), this);
    }
}

void Renderer::SetEnabled(bool enabled) {
    if (_enabled == enabled) {
        return;
    }
    // Changed before the refresh, because IsComponentEnabled reports this flag.
    _enabled = enabled;
    RefreshActivity();
}

void Renderer::SetSharedMaterials(std::vector<std::shared_ptr<Material>> materials) {
    _sharedMaterials = std::move(materials);
    // Sized from the member, since `materials` has been moved from; both vectors must stay the
    // same length.
    _instanced.assign(_sharedMaterials.size(), false);
}

void Renderer::SetSharedMaterial(std::shared_ptr<Material> material) {
    if (_sharedMaterials.empty()) {
        _sharedMaterials.push_back(std::move(material));
        _instanced.push_back(false);
    } else {
        _sharedMaterials[0] = std::move(material);
        // Marks the new material as shared, so the next GetMaterial copies it instead of handing
        // out the asset.
        _instanced[0] = false;
    }
}

std::shared_ptr<Material> Renderer::GetMaterial() {
    if (_sharedMaterials.empty() || !_sharedMaterials[0]) {
        return nullptr;
    }
    if (!_instanced[0]) {
        auto copy = std::make_shared<Material>(*_sharedMaterials[0]);
        copy->SetName(_sharedMaterials[0]->Name() + " (Instance)");
        // The copy takes the slot, so SharedMaterial returns it from now on too; "Red" becomes
        // "Red (Instance)".
        _sharedMaterials[0] = std::move(copy);
        _instanced[0] = true;
    }
    return _sharedMaterials[0];
}

std::vector<std::shared_ptr<Material>> Renderer::GetMaterials() {
    for (std::size_t i = 0; i < _sharedMaterials.size(); ++i) {
        // Skips empty slots and those already copied, so repeated calls return the same instances.
        if (_sharedMaterials[i] && !_instanced[i]) {
            auto copy = std::make_shared<Material>(*_sharedMaterials[i]);
            copy->SetName(_sharedMaterials[i]->Name() + " (Instance)");
            _sharedMaterials[i] = std::move(copy);
            _instanced[i] = true;
        }
    }
    return _sharedMaterials;
}

Bounds Renderer::WorldBounds() const {
    Transform* t = GetTransform();
    // A box of no size at the object's position, or at the origin without a transform; renderers
    // with real extent override this.
    return Bounds(t ? t->Position() : Vector3(0.0f), Vector3(0.0f));
}

Matrix4x4 Renderer::DrawMatrix() const {
    Transform* t = GetTransform();
    return t ? t->LocalToWorldMatrix() : Matrix4x4(1.0f);
}

const std::vector<Renderer*>& Renderer::ActiveRenderers() {
    return Active();
}

void Renderer::OnComponentEnable() {
    if (!_listed) {
        Active().push_back(this);
        _listed = true;
    }
}

void Renderer::OnComponentDisable() {
    if (_listed) {
        // Keeps the order of the others; enabling again puts this one at the end.
        std::erase(Active(), this);
        _listed = false;
    }
}

}  // namespace engine
