// What the device says about itself: the operating system's description.
//
// The description is the one the platform gives ("Android OS 8.1.0 / API-27 (...)" on a phone, the
// kernel's name and release on the desktop). A platform shell or a test sets it to stand for another
// device; the reset of process state puts the machine's own back.
#pragma once

#include <string>

namespace engine {

class SystemInfo {
public:
    // The operating system's description.
    static const std::string& OperatingSystem();
    static void SetOperatingSystem(std::string description);
};

}  // namespace engine
