// Registers the core's object types (the registry registers them itself on first use) with the type registry
// (idempotent).
#pragma once

namespace engine {

void RegisterCoreTypes();

}  // namespace engine
