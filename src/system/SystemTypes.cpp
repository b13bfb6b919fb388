// The system's start-up registrations.
#include "system/SystemTypes.h"

#include "bundles/BundleRoutines.h"
#include "bundles/BundleTypes.h"
#include "engine/script/BindingList.h"
#include "launch/host/HostTypes.h"
#include "launch/host/TotalManager.h"
#include "launch/sequence/LaunchSequenceTypes.h"
#include "ui/UIComponentTypes.h"

void RegisterSystemComponentTypes() {
    RegisterUIComponentTypes();
    RegisterBundleTypes();
    RegisterHostTypes();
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
