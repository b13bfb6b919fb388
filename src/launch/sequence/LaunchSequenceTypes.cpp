// The launch sequence's registration.
#include "launch/sequence/LaunchSequenceTypes.h"

#include "engine/core/TypeRegistry.h"
#include "launch/sequence/LaunchMono.h"

// Registers LaunchMono with the type registry under that name, with engine::Behaviour as its base.
void RegisterLaunchSequenceTypes() {
    engine::TypeBuilder<LaunchMono, engine::Behaviour>("LaunchMono");
}
