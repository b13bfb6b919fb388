// The user-interface subsystem's start-up: registers its component types (with their authored fields)
// with the type registry, and hands the SDK bridge's on-screen log lines to the frame-rate overlay.
// The client calls it once after the engine's own registration; tests call it in their fixtures.
#pragma once

void RegisterUIComponentTypes();
