// Holds the mesh that the object's mesh renderer draws.
#pragma once

#include <memory>

#include "engine/core/Component.h"
#include "engine/render/Mesh.h"

namespace engine {

class MeshFilter final : public Component {
public:
    const std::shared_ptr<Mesh>& SharedMesh() const { return _mesh; }
    void SetSharedMesh(std::shared_ptr<Mesh> mesh) {
        _mesh = std::move(mesh);
        _instanced = false;
    }
    // This filter's own copy of its mesh (made on first use).
    std::shared_ptr<Mesh> GetMesh();

private:
    std::shared_ptr<Mesh> _mesh;
    bool _instanced = false;
};

}  // namespace engine
