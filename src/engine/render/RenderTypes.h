// Registers the render layer's object types and their members with the type registry (idempotent).
#pragma once

namespace engine {

void RegisterRenderTypes();

}  // namespace engine
