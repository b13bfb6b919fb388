// Draws the mesh of the object's mesh filter.
#pragma once

#include "engine/render/Renderer.h"

namespace engine {

class Mesh;

class MeshRenderer final : public Renderer {
public:
    // The mesh of the object's filter, or null.
    std::shared_ptr<Mesh> CurrentMesh() const;
    Bounds WorldBounds() const override;
    std::shared_ptr<Mesh> DrawnMesh() const override { return CurrentMesh(); }
};

}  // namespace engine
