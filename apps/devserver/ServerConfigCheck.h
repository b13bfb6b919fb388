// What the client needs of a server configuration before it can start: "ResVersion" and
// "ClientVersion" as 32-bit decimal integers (docs/formats/server-config.md). kestrel-devserver refuses
// to serve a configuration file without them, which would otherwise fail only once a client asks.
#pragma once

#include <string>

namespace devserver {

// "" when the JSON object `json` has what the client needs, else the reason ("\"ClientVersion\" is
// missing"). The JSON itself is checked when it is served (DevServer).
std::string MissingClientFields(const std::string& json);

}  // namespace devserver
