// The system's start-up registrations.
#include "system/SystemTypes.h"

#include "launch/host/HostComponentTypes.h"
#include "sdk/SdkComponentTypes.h"
#include "ui/UIComponentTypes.h"

void RegisterSystemTypes() {
    RegisterSdkComponentTypes();
    RegisterUIComponentTypes();
    RegisterHostComponentTypes();
}
