// The bundle subsystem's start-up: registers its component type (AssetsList, with its authored field)
// with the type registry, so prefabs, scenes and scripts can create it by name. The system's
// registrations call it once; tests call it in their fixtures. Calling it again does nothing new.
#pragma once

void RegisterBundleTypes();
