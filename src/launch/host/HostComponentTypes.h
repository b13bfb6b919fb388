// The script host's registration with the engine's type registry.
#pragma once

// Registers `TotalManager`, so that scenes, prefabs and scripts (GetComponent("TotalManager")) know it by
// name, and `SceneBehaviour`, which game scenes carry.
void RegisterHostComponentTypes();
