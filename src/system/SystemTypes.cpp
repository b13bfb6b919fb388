// The system's start-up registrations.
#include "system/SystemTypes.h"

#include "bundles/BundleRoutines.h"
#include "bundles/BundleTypes.h"
#include "engine/script/BindingList.h"
#include "launch/host/HostComponentTypes.h"
#include "launch/host/TotalManager.h"
#include "launch/sequence/LaunchSequenceTypes.h"
#include "sdk/SdkComponentTypes.h"
#include "ui/UIComponentTypes.h"

void RegisterSystemComponentTypes() {
    RegisterSdkComponentTypes();
    RegisterUIComponentTypes();
    RegisterBundleTypes();
    RegisterHostComponentTypes();
    RegisterLaunchSequenceTypes();
}

void RegisterSystemTypes() {
    RegisterSystemComponentTypes();
    // The bundle loads and the opening of the script bundles resume on the script host's component.
    BundleRoutines::SetHost(
        [] { return std::static_pointer_cast<engine::Behaviour>(TotalManager::GetInstance()); });
    // The script host's Lua state sees every script-visible class of the client.
    TotalManager::SetScriptBridge(&engine::script::InstallAllBindings);
}
