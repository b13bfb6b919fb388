// The system's start-up registrations, in one place: every subsystem's component types (so prefabs,
// scenes and scripts can create them by name) and the links between subsystems that are made once at
// start. The client calls it once after engine::RegisterEngineTypes(); tests that need the system's
// components call it in their fixtures. Calling it again does nothing new.
#pragma once

// The component types alone, for tools that read and write prefabs and scenes without running the
// client (the bundle tool), so that no link between subsystems is replaced under a running test.
void RegisterSystemComponentTypes();

// The component types and the links between subsystems.
void RegisterSystemTypes();
