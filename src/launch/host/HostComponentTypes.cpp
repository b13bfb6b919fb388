// The script host's registration.
#include "launch/host/HostComponentTypes.h"

#include "engine/core/TypeRegistry.h"
#include "launch/host/SceneBehaviour.h"
#include "launch/host/TotalManager.h"

// Enters the host and the scene-start component in the engine's type registry, each through a
// temporary builder given its name.
void RegisterHostComponentTypes() {
    engine::TypeBuilder<TotalManager, engine::Behaviour>("TotalManager");
    engine::TypeBuilder<SceneBehaviour, engine::Behaviour>("SceneBehaviour");
}
