// Registers the asset layer's object types with the type registry (idempotent).
#pragma once

namespace engine {

void RegisterAssetsTypes();

}  // namespace engine
