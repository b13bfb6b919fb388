// The system's start-up registrations.
#include "system/SystemTypes.h"

#include "launch/sequence/LaunchSequenceTypes.h"
#include "ui/UIComponentTypes.h"

void RegisterSystemTypes() {
    RegisterUIComponentTypes();
    RegisterLaunchSequenceTypes();
}
