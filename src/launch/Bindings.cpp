// What scripts see of the launch subsystem: the path registry `AssetDataPath` (every static field readable
// and writable), the platform enumeration `OperatingSystem`, the certificate handler type that
// `AssetDataPath.PassCer` holds, and the server configuration `ServerConfig` (its static fields, readable
// and writable, the configuration address and the readers of both configuration formats).
// docs/script-api/launch.md lists the members.
#include <optional>
#include <string_view>

#include "launch/AssetDataPath.h"
#include "launch/OperatingSystem.h"
#include "launch/PassCertificate.h"
#include "launch/ServerConfig.h"
#include "launch/TotalManager.h"
#include "platform/script/Binder.h"

namespace engine::script::bindings {
namespace {

// AssetDataPath.GetInstance(): creates the instance on the first call; answers the class table, since
// everything scripts read of it is static.
int GetAssetDataPathInstance(lua_State* L) {
    bool failed = false;
    std::string message;
    try {
        AssetDataPath::GetInstance();
    } catch (const std::exception& e) {
        failed = true;
        message = e.what();
    }
    if (failed) {
        return luaL_error(L, "AssetDataPath.GetInstance: %s", message.c_str());
    }
    lua_getglobal(L, "AssetDataPath");
    return 1;
}

}  // namespace

void launch(LuaEnv& env) {
    Enum<OperatingSystem>(env, "OperatingSystem")
        .Value("Editor", OperatingSystem::Editor)
        .Value("ANDROID", OperatingSystem::ANDROID)
        .Value("IOS", OperatingSystem::IOS)
        .Value("WINDOWS", OperatingSystem::WINDOWS);

    // An opaque handle scripts pass on to their HTTPS requests (a WebRequest's certificateHandler).
    Class<PassCertificate, engine::CertificateHandler>(env, "PassCertificate");

    Namespace(env, "AssetDataPath")
        .RawFunction("GetInstance", &GetAssetDataPathInstance)
        .StaticField("ChannelStatus", &AssetDataPath::ChannelStatus)
        .StaticField("ClientVersion", &AssetDataPath::ClientVersion)
        .StaticField("ResVersion", &AssetDataPath::ResVersion)
        .StaticField("Flags", &AssetDataPath::Flags)
        .StaticField("HotFixPlayAndDown", &AssetDataPath::HotFixPlayAndDown)
        .StaticField("HotFixPlayAndDownUnused", &AssetDataPath::HotFixPlayAndDownUnused)
        .StaticField("IsHotFix", &AssetDataPath::IsHotFix)
        .StaticField("IsAssetBundle", &AssetDataPath::IsAssetBundle)
        .StaticField("IsScriptBundle", &AssetDataPath::IsScriptBundle)
        .StaticField("IsLog", &AssetDataPath::IsLog)
        .StaticField("IsGM", &AssetDataPath::IsGM)
        .StaticField("isUserAgreement", &AssetDataPath::isUserAgreement)
        .StaticField("IsFps", &AssetDataPath::IsFps)
        .StaticField("IsHotfixNow", &AssetDataPath::IsHotfixNow)
        .StaticField("SdkDir", &AssetDataPath::SdkDir)
        .StaticField("KeyMaJia", &AssetDataPath::KeyMaJia)
        .StaticField("LoadingPng", &AssetDataPath::LoadingPng)
        .StaticField("HotFixLogoPng", &AssetDataPath::HotFixLogoPng)
        .StaticField("LoginLogoPng", &AssetDataPath::LoginLogoPng)
        .StaticField("LoginBgPng", &AssetDataPath::LoginBgPng)
        .StaticField("LoginVideoMp4", &AssetDataPath::LoginVideoMp4)
        .StaticField("AppConfigFile", &AssetDataPath::AppConfigFile)
        .StaticField("UserAgreementUrl1", &AssetDataPath::UserAgreementUrl1)
        .StaticField("UserAgreementUrl2", &AssetDataPath::UserAgreementUrl2)
        .StaticField("SandPath", &AssetDataPath::SandPath)
        .StaticField("StreamingAssetsPath", &AssetDataPath::StreamingAssetsPath)
        .StaticField("PersistentDataPath", &AssetDataPath::PersistentDataPath)
        .StaticField("OS", &AssetDataPath::OS)
        .StaticField("PassCer", &AssetDataPath::PassCer)
        .StaticField("Qz3Ver", &AssetDataPath::Qz3Ver);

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

    // The script host, as far as scripts call it yet: the buttons' click sound goes through PlaySound.
    Class<TotalManager, engine::Behaviour>(env, "TotalManager")
        .Function("GetInstance", &TotalManager::GetInstance)
        .Function("PlaySound", &TotalManager::PlaySound);
}

}  // namespace engine::script::bindings
