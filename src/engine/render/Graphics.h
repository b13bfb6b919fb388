// Immediate drawing on the render device: the current render target, full-screen copies through a
// material (what post effects do from their image callback) and meshes drawn at once, one by one or
// instanced.
#pragma once

#include <memory>
#include <vector>

#include "engine/core/Math.h"

namespace engine {

class Material;
class Mesh;
class RenderTexture;
class Texture;

class Graphics {
public:
    // Makes `target` the render target (null: the screen or the rendering camera's target).
    static void SetRenderTarget(const std::shared_ptr<RenderTexture>& target);
    static RenderTexture* ActiveRenderTarget();
    // Copies `source` into `destination` (null: the screen), through `material`'s pass `pass` when given.
    // The material's "_MainTex" is set to the source.
    static void Blit(const std::shared_ptr<Texture>& source,
                     const std::shared_ptr<RenderTexture>& destination,
                     const std::shared_ptr<Material>& material = nullptr, int pass = -1);
    // Draws `mesh`'s sub-mesh with `material` (pass −1: every pass a camera draws) at `matrix` now, into
    // the active target with the view last set (the rendering camera's inside its callbacks).
    static void DrawMeshNow(const std::shared_ptr<Mesh>& mesh, const Matrix4x4& matrix,
                            const std::shared_ptr<Material>& material, int subMesh = 0, int pass = -1);
    // The same once per matrix, as one instanced draw (no matrices: no draw).
    static void DrawMeshInstanced(const std::shared_ptr<Mesh>& mesh, int subMesh,
                                  const std::shared_ptr<Material>& material,
                                  const std::vector<Matrix4x4>& matrices, int pass = -1);
};

}  // namespace engine
