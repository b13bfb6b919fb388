// The engine layer as a whole: the one place that knows every layer, for what must reach all of them.
#pragma once

namespace engine {

// Registers the object types of every engine layer with the type registry (idempotent). The client and
// the test fixture call it at start; registering is what lets prefabs, scenes and scripts create
// components by type name.
void RegisterEngineTypes();

}  // namespace engine
