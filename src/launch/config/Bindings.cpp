// What scripts see of the server configuration `ServerConfig`: its static fields, readable and writable,
// the configuration address and the readers of both configuration formats. docs/script-api/launch.md
// lists the members.
#include <optional>
#include <string_view>

#include "engine/script/Binder.h"
#include "launch/config/ServerConfig.h"

namespace engine::script::bindings {

void launch_config(LuaEnv& env) {
    Namespace(env, "ServerConfig")
        .StaticField("Ip", &ServerConfig::Ip)
        .StaticField("Port", &ServerConfig::Port)
        .StaticField("PlatId", &ServerConfig::PlatId)
        .StaticField("DitchId", &ServerConfig::DitchId)
        .StaticField("DateTicks", &ServerConfig::DateTicks)
        .StaticField("UpdateNotice", &ServerConfig::UpdateNotice)
        .StaticField("ServerList", &ServerConfig::ServerList)
        .StaticField("Resource", &ServerConfig::Resource)
        .StaticField("Client", &ServerConfig::Client)
        .StaticField("ClientVersion", &ServerConfig::ClientVersion)
        .StaticField("ResVersion", &ServerConfig::ResVersion)
        .StaticField("ClientBiUrl", &ServerConfig::ClientBiUrl)
        .StaticField("ClientMsgUrl", &ServerConfig::ClientMsgUrl)
        .StaticField("PostWebRequestURL", &ServerConfig::PostWebRequestURL)
        .StaticField("Flags", &ServerConfig::Flags)
        .StaticField("ServerConfigParams", &ServerConfig::ServerConfigParams)
        // Computed on each read.
        .StaticProperty("SeverConfigUrl", &ServerConfig::SeverConfigUrl)
        // Both raise an error on malformed input (see ServerConfig.h); fields read before it keep their
        // new values.
        .Function("ReadAppConfig", &ServerConfig::ReadAppConfig)
        .Function("ReadServerConfig", &ServerConfig::ReadServerConfig)
        .Function("ChangeServerInfo", &ServerConfig::ChangeServerInfo)
        // `key` may be nil.
        .Function("GetMD5HashFromString", [](std::string_view s, std::optional<std::string_view> key) {
            return ServerConfig::GetMD5HashFromString(s, key);
        });
}

}  // namespace engine::script::bindings
