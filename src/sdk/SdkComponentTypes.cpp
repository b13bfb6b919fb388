// The SDK bridge's registration.
#include "sdk/SdkComponentTypes.h"

#include "engine/core/TypeRegistry.h"
#include "sdk/SDKManager.h"

// Declares the bridge as a `Behaviour` under its class name, without listing members.
void RegisterSdkComponentTypes() {
    engine::TypeBuilder<SDKManager, engine::Behaviour>("SDKManager");
}
