// An invisible graphic that still takes pointer input: its mesh is always empty and it never asks for
// its vertices or material to be rebuilt, but pointer hit tests find it like any graphic.
#pragma once

#include "engine/uikit/ClippableGraphic.h"

namespace Brindle::UI {

class BrindleEmptyImage : public engine::ClippableGraphic {
public:
    void SetMaterialDirty() override {}
    void SetVerticesDirty() override {}

protected:
    void OnPopulateMesh(engine::VertexHelper& vh) override;
};

}  // namespace Brindle::UI
