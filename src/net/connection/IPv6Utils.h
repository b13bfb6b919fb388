// `IPv6Utils`: how the connection learns, on the phones of IPv6-only networks, which address and family
// reach the game server.
#pragma once

#include <functional>
#include <string>

namespace IPv6Utils {

// The address to connect to and its family, as address + "&&" + "ipv6" or "ipv4". Answers the
// platform's lookup when one is installed, else mHost + "&&ipv4".
std::string GetIPv6(const std::string& mHost, const std::string& mPort);

// A platform whose network may be IPv6-only installs its lookup here (an empty function removes it);
// an exception it throws reaches the caller of GetIPv6.
using PlatformLookup = std::function<std::string(const std::string& host, const std::string& port)>;
void SetPlatformLookup(PlatformLookup lookup);

}  // namespace IPv6Utils
