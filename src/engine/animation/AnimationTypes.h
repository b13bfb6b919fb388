// Registers the animation layer's object types with the type registry (idempotent).
#pragma once

namespace engine {

void RegisterAnimationTypes();

}  // namespace engine
