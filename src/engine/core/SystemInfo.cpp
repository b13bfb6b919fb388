// The device description.
#include "engine/core/SystemInfo.h"

#include <sys/utsname.h>

#include "engine/core/Statics.h"

namespace engine {
namespace {

// Builds a description from the kernel's name and release and caches it in a function-local static
// on first use. A setter can replace the cached text until the registered reset asks the kernel
// again.
std::string MachineDescription() {
    struct utsname u {};
    if (::uname(&u) != 0) {
        return "Unknown OS";
    }
    return std::string(u.sysname) + " " + u.release;
}

std::string& Description() {
    static std::string description = MachineDescription();
    return description;
}

StaticReset g_reset{[] { Description() = MachineDescription(); }};

}  // namespace

const std::string& SystemInfo::OperatingSystem() {
    return Description();
}
void SystemInfo::SetOperatingSystem(std::string description) {
    Description() = std::move(description);
}

}  // namespace engine
