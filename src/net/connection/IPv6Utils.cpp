// The address lookup for IPv6-only networks.
#include "net/connection/IPv6Utils.h"

#include <utility>

#include "engine/core/Statics.h"

namespace IPv6Utils {
namespace {

PlatformLookup g_lookup;
// After this reset GetIPv6 falls back to the host with "&&ipv4", so a platform has to install its
// lookup again before the next connection needs it.
engine::StaticReset g_reset{[] { g_lookup = nullptr; }};

}  // namespace

std::string GetIPv6(const std::string& mHost, const std::string& mPort) {
    if (g_lookup) {
        return g_lookup(mHost, mPort);
    }
    return mHost + "&&ipv4";
}

void SetPlatformLookup(PlatformLookup lookup) {
    g_lookup = std::move(lookup);
}

}  // namespace IPv6Utils
