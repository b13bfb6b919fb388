// Names of the platform values, for log lines.
#include "launch/shared/OperatingSystem.h"

const char* OperatingSystemName(OperatingSystem os) {
    switch (os) {
        case OperatingSystem::Editor:
            return "Editor";
        case OperatingSystem::ANDROID:
            return "ANDROID";
        case OperatingSystem::IOS:
            return "IOS";
        case OperatingSystem::WINDOWS:
            return "WINDOWS";
    }
    return "?";
}
