// The bare OpenGL ES program the GL device is measured against: the same frame (a shadow map, the lit
// scene into an off-screen target, one post pass to the screen picture) and the same draw calls, made
// with GL calls directly in a context of its own, with the same GLSL and the same vertex data, and
// nothing in between.
#pragma once

#include <memory>
#include <vector>

#include "engine/core/Math.h"

namespace engine {
class GlContext;
class Mesh;
}  // namespace engine

namespace bench {

struct BareObject {
    std::shared_ptr<engine::Mesh> mesh;
    engine::Matrix4x4 objectToWorld{1.0f};
    engine::Color color;
};

class BareGles {
public:
    // Null when no context can be had.
    static std::unique_ptr<BareGles> Create(int width, int height);
    ~BareGles();

    // The lit frame of `objects` seen by `viewProjection`, with the light's `lightViewProjection` over a
    // `shadowSize` depth map; waits for the GL to finish.
    void Frame(const std::vector<BareObject>& objects, const engine::Matrix4x4& viewProjection,
               const engine::Matrix4x4& lightViewProjection, const engine::Vector3& towardsLight,
               int shadowSize);
    // `count` draws of one quad with the unlit colour program into a small target, a matrix each.
    void Draws(const std::vector<engine::Matrix4x4>& matrices);

    struct Impl;

private:
    explicit BareGles(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> _impl;
};

}  // namespace bench
