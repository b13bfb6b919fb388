// Registers the UI toolkit's component types and their members with the type registry (idempotent).
#pragma once

namespace engine {

void RegisterUITypes();

}  // namespace engine
