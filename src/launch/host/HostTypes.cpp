// The script host's registration.
#include "launch/host/HostTypes.h"

#include "engine/core/TypeRegistry.h"
#include "launch/host/SceneBehaviour.h"

// Enters only the scene-start component in the type registry, without the host.
void RegisterHostTypes() {
    engine::TypeBuilder<SceneBehaviour, engine::Behaviour>("SceneBehaviour");
}
