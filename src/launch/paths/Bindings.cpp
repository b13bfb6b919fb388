// What scripts see of the path registry: `AssetDataPath` (every static field readable and writable), the
// platform enumeration `OperatingSystem`, and the certificate handler type that `AssetDataPath.PassCer`
// holds. docs/script-api/launch.md lists the members.
#include "engine/script/Binder.h"
#include "launch/paths/AssetDataPath.h"
#include "launch/paths/PassCertificate.h"
#include "launch/shared/OperatingSystem.h"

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

void launch_paths(LuaEnv& env) {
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
}

}  // namespace engine::script::bindings
