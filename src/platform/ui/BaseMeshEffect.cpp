// Mesh effects.
#include "platform/ui/BaseMeshEffect.h"

#include "platform/core/SceneObject.h"
#include "platform/ui/Graphic.h"

namespace engine {

Graphic* BaseMeshEffect::GetGraphic() const {
    SceneObject* o = GetSceneObject();
    return o ? o->GetComponent<Graphic>().get() : nullptr;
}

// Only marks the vertices dirty and builds no mesh itself. Without a graphic on the same object it
// does nothing. Enabling, disabling and validating all come through here.
void BaseMeshEffect::RebuildGraphic() const {
    if (Graphic* g = GetGraphic()) {
        g->SetVerticesDirty();
    }
}

void BaseMeshEffect::OnComponentEnable() {
    Behaviour::OnComponentEnable();
    RebuildGraphic();
}

void BaseMeshEffect::OnComponentDisable() {
    RebuildGraphic();
    Behaviour::OnComponentDisable();
}

void BaseMeshEffect::OnValidate() {
    RebuildGraphic();
}

}  // namespace engine
