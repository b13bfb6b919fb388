// Mesh filters and mesh renderers.
#include "engine/render/MeshRenderer.h"

#include "engine/core/SceneObject.h"
#include "engine/render/MeshFilter.h"

namespace engine {

// The first call swaps the filter's shared mesh for a clone and later calls return that clone, so
// edits made through it stay off the original. With no mesh the flag stays unset.
std::shared_ptr<Mesh> MeshFilter::GetMesh() {
    if (_mesh && !_instanced) {
        _mesh = std::static_pointer_cast<Mesh>(_mesh->CloneObject());
        _instanced = true;
    }
    return _mesh;
}

std::shared_ptr<Mesh> MeshRenderer::CurrentMesh() const {
    auto filter = GetComponent<MeshFilter>();
    return filter ? filter->SharedMesh() : nullptr;
}

Bounds MeshRenderer::WorldBounds() const {
    auto mesh = CurrentMesh();
    Transform* t = GetTransform();
    // Without a mesh or a transform there is nothing to place in the world, so the base class's
    // bounds stand in.
    if (!mesh || t == nullptr) {
        return Renderer::WorldBounds();
    }
    return mesh->GetBounds().Transformed(t->LocalToWorldMatrix());
}

}  // namespace engine
