// A mesh effect for gradient shaders: every vertex gets the corner of its quad as its second texture
// coordinate (top-left (0, 1), top-right (1, 1), bottom-right (1, 0), bottom-left (0, 0)), and the
// canvas passes that channel to its shaders.
#pragma once

#include "engine/core/Math.h"
#include "engine/uikit/MeshEffect.h"

class GradientMask final : public engine::MeshEffect {
public:
    // The corner coordinates in vertex order.
    static constexpr engine::Vector2 kCorners[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};

    void ModifyMesh(engine::VertexHelper& vh) override;
    void OnEnable() override;
};
