// The SDK bridge's registration with the engine's type registry.
#pragma once

// Registers `SDKManager`, so that scenes, prefabs and scripts (GetComponent("SDKManager")) know it by name.
void RegisterSdkComponentTypes();
