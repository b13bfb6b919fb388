// The system's start-up registrations.
#include "launch/SystemTypes.h"

#include "ui/UIComponentTypes.h"

void RegisterSystemTypes() {
    RegisterUIComponentTypes();
}
