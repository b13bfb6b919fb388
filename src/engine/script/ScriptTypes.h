// Registers the script layer's types with the type registry (idempotent).
#pragma once

namespace engine {

void RegisterScriptTypes();

}  // namespace engine
