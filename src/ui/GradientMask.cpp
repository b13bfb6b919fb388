// The gradient mesh effect.
#include "ui/GradientMask.h"

#include "engine/core/Application.h"
#include "engine/uikit/Canvas.h"
#include "engine/uikit/Graphic.h"
#include "engine/uikit/VertexHelper.h"

void GradientMask::ModifyMesh(engine::VertexHelper& vh) {
    if (!IsActiveAndEnabled()) {
        return;
    }
    engine::UIVertex v;
    for (int i = 0; i < vh.currentVertCount(); ++i) {
        vh.PopulateUIVertex(v, i);
        // The index modulo four picks the corner, so vertex 6 gets (1, 0). This holds as long as
        // the mesh is made of quads of four vertices in the order of kCorners.
        v.uv1 = kCorners[i % 4];
        vh.SetUIVertex(v, i);
    }
}

void GradientMask::OnEnable() {
    if (!engine::Application::IsPlaying()) {
        return;
    }
    engine::Graphic* graphic = GetGraphic();
    engine::Canvas* canvas = graphic ? graphic->GetCanvas() : nullptr;
    if (canvas != nullptr) {
        // Or-ing leaves the channels already switched on for the canvas untouched.
        canvas->additionalShaderChannels |= engine::kShaderChannelTexCoord1;
    }
}
