// Registers the tween layer's types with the type registry (idempotent).
#pragma once

namespace engine {

void RegisterTweenTypes();

}  // namespace engine
