// Child creation and safe destruction of scene objects, for the widgets and the scripts.
#pragma once

#include <memory>

#include "engine/core/Object.h"

namespace engine {
class SceneObject;
}

namespace Brindle::UI::BrindleTools {

// A copy of `source` (with everything below it). When the copy and `parent` exist, the copy becomes a
// child of `parent` at local position zero with no rotation, scale one and the parent's layer. The
// copy is returned (null when there is no source).
std::shared_ptr<engine::SceneObject> AddChild(engine::SceneObject* parent, const engine::SceneObject* source);

// Nothing for a missing or destroyed object. A transform or a scene object destroys its scene object;
// while the game runs the object first leaves its parent, so that it is out of the hierarchy at once
// although destruction happens at the end of the frame. Anything else is destroyed. Without a running
// game destruction is immediate.
void Destroy(engine::Object* obj);

}  // namespace Brindle::UI::BrindleTools
