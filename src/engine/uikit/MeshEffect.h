// The base of mesh effects: components that change the mesh of the graphic on their object. Switching
// the effect on or off, or changing one of its values, rebuilds that graphic's mesh.
#pragma once

#include "engine/core/Behaviour.h"
#include "engine/uikit/UIInterfaces.h"

namespace engine {

class Graphic;

class MeshEffect : public Behaviour, public MeshModifier {
public:
    // The graphic on the same object, or null.
    Graphic* GetGraphic() const;

    void OnComponentEnable() override;
    void OnComponentDisable() override;
    void OnValidate() override;

protected:
    void RebuildGraphic() const;
};

}  // namespace engine
