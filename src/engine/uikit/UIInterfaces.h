// Small interfaces that components of the toolkit implement, found on scene objects by dynamic cast.
#pragma once

#include "engine/core/Math.h"

namespace engine {

class Camera;
class VertexHelper;

// A component that can veto a ray cast at a screen point onto the graphics at or below its object
// (clipping masks, canvas groups that block nothing).
class HitTestFilter {
public:
    virtual ~HitTestFilter() = default;
    virtual bool IsHitLocationValid(const Vector2& screenPoint, const Camera* eventCamera) const = 0;
};

// A component that changes the mesh of the graphic on its object each time that mesh is rebuilt.
class MeshModifier {
public:
    virtual ~MeshModifier() = default;
    virtual void ModifyMesh(VertexHelper& vh) = 0;
};

}  // namespace engine
