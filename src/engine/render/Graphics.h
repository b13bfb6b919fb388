// Immediate drawing on the render device: the current render target and full-screen copies through a
// material (what post effects do from their image callback).
#pragma once

#include <memory>

namespace engine {

class Material;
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
};

}  // namespace engine
