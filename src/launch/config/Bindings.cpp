// What scripts see of the server configuration `ServerConfig`: its static fields, readable and writable,
// the configuration address and the readers of both configuration formats. The script API reference is
// generated from these registrations.
#include <optional>
#include <string_view>

#include "engine/script/Binder.h"
#include "launch/config/ServerConfig.h"

namespace engine::script::bindings {

// Registers the server configuration for scripts as one table, built by chaining calls on a single
// Namespace object. Fields are bound by address, so C++ code and scripts share the same variables
// and a script's assignment does not go through the checks in ReadServerConfig or
// ChangeServerInfo. The readers are bound directly to the C++ functions, which fill those fields,
// and their exceptions are what scripts see as raised errors. The texts beside the registrations
// are documentation and must be kept in step with ServerConfig.cpp by hand.
void launch_config(LuaEnv& env) {
    // The title and text describe the reference page only. The name scripts use is the string
    // given to Namespace below, so this wording can change without touching scripts.
    Page(env, "Build and server configuration",
         "What scripts see of the launch subsystem's configuration: the server configuration `ServerConfig` "
         "and its readers.");
    // Scripts find members by these strings, so the spelling `SeverConfigUrl` is part of the
    // interface and renaming it breaks callers. LoginService and StoreOverride are not registered,
    // although they shape `SeverConfigUrl` and `Resource`. `SeverConfigUrl` is bound to a
    // function, not a variable: on channel 1 with `DateTicks` false, setting `PlatId` to "7" and
    // `DitchId` to "3" makes the address end in "plat_id=7&ditch_id=3". As an example of a failed
    // read, a bad "ClientVersion" leaves `ServerConfigParams` and `ResVersion` new but `Resource`
    // old.
    Namespace(
        env, "ServerConfig",
        R"md(Everything the client learns about its servers. All fields are static and readable and writable;
texts that are unset read as "", never nil.

A failed read leaves the fields it set before the failure with their new values; scripts that want to
keep going catch the error with `pcall`:

```lua
local ok, why = pcall(ServerConfig.ReadServerConfig, answer)
if not ok then Debug.LogError(why) end
```

Formats: docs/formats/server-config.md.)md")
        .StaticField("Ip", &ServerConfig::Ip, "The game server.")
        .StaticField("Port", &ServerConfig::Port, "The game server.")
        .StaticField("PlatId", &ServerConfig::PlatId, "Platform and channel ids of the release.")
        .StaticField("DitchId", &ServerConfig::DitchId, "Platform and channel ids of the release.")
        .StaticField("DateTicks", &ServerConfig::DateTicks,
                     "The release is before its \"date_ticks\" switch-over: configuration, notices and "
                     "server list come from the package.")
        .StaticField("UpdateNotice", &ServerConfig::UpdateNotice,
                     "Addresses from the server configuration (`PostWebRequestURL` ends with \"?\")")
        .StaticField("ServerList", &ServerConfig::ServerList,
                     "Addresses from the server configuration (`PostWebRequestURL` ends with \"?\")")
        .StaticField("Resource", &ServerConfig::Resource,
                     "Addresses from the server configuration (`PostWebRequestURL` ends with \"?\")")
        .StaticField("Client", &ServerConfig::Client,
                     "Addresses from the server configuration (`PostWebRequestURL` ends with \"?\")")
        .StaticField("ClientVersion", &ServerConfig::ClientVersion,
                     "Newest package and resource versions (the build's own when `Flags`)")
        .StaticField("ResVersion", &ServerConfig::ResVersion,
                     "Newest package and resource versions (the build's own when `Flags`)")
        .StaticField("ClientBiUrl", &ServerConfig::ClientBiUrl,
                     "Addresses from the server configuration (`PostWebRequestURL` ends with \"?\")")
        .StaticField("ClientMsgUrl", &ServerConfig::ClientMsgUrl,
                     "Addresses from the server configuration (`PostWebRequestURL` ends with \"?\")")
        .StaticField("PostWebRequestURL", &ServerConfig::PostWebRequestURL,
                     "Addresses from the server configuration (`PostWebRequestURL` ends with \"?\")")
        .StaticField("Flags", &ServerConfig::Flags, "The server's \"flags\" equals `AssetDataPath.Flags`")
        .StaticField("ServerConfigParams", &ServerConfig::ServerConfigParams,
                     "The whole server-configuration text, for `GameUtils.GetJson`")
        .StaticProperty("SeverConfigUrl", &ServerConfig::SeverConfigUrl,
                        "Read-only property: the package file `StreamingAssetsPath` + \"ServerConfig\" while "
                        "`DateTicks` or on a channel other than 1, 2, 3, 5; otherwise the login service's "
                        "\"/login/getLoginParams?plat_id=…&ditch_id=…\".")
        .Function("ReadAppConfig", &ServerConfig::ReadAppConfig,
                  "(text) Reads the build configuration (XML); raises an error on malformed XML or a "
                  "non-numeric \"date_ticks\".")
        .Function("ReadServerConfig", &ServerConfig::ReadServerConfig,
                  "(text) Reads the server configuration; raises an error when \"ResVersion\" or "
                  "\"ClientVersion\" is missing or not a 32-bit integer, or \"flags\" is not a number.")
        .Function("ChangeServerInfo", &ServerConfig::ChangeServerInfo,
                  "(ip, port) Sets `Ip` and `Port`; an empty ip or a port ≤ 0 logs \"Ip地址无效\" and "
                  "changes nothing.")
        .Function(
            "GetMD5HashFromString",
            [](std::string_view s, std::optional<std::string_view> key) {
                // The optional parameter is what lets scripts leave the key out; a nil key and an
                // empty one give the same digest. Since the key is simply appended, ("ab", "c")
                // and ("abc", nil) also give the same result. The result is an owned string, so it
                // does not depend on the argument views after the call.
                return ServerConfig::GetMD5HashFromString(s, key);
            },
            "(s, key) MD5 of `s` followed by `key` (nil or left out: nothing) as 32 lower-case hexadecimal "
            "digits.");
}

}  // namespace engine::script::bindings
