// Mesh effects.
#include "engine/uikit/MeshEffect.h"

#include "engine/core/SceneObject.h"
#include "engine/uikit/Graphic.h"

namespace engine {

// Marks the vertices of the graphic on the same object dirty when the effect is enabled, disabled
// or validated; without a graphic nothing happens.
Graphic* MeshEffect::GetGraphic() const {
    SceneObject* o = GetSceneObject();
    return o ? o->GetComponent<Graphic>().get() : nullptr;
}

// Subclass setters call this after storing a changed value.
void MeshEffect::RebuildGraphic() const {
    if (Graphic* g = GetGraphic()) {
        g->SetVerticesDirty();
    }
}

void MeshEffect::OnComponentEnable() {
    Behaviour::OnComponentEnable();
    RebuildGraphic();
}

void MeshEffect::OnComponentDisable() {
    RebuildGraphic();
    Behaviour::OnComponentDisable();
}

void MeshEffect::OnValidate() {
    RebuildGraphic();
}

}  // namespace engine
