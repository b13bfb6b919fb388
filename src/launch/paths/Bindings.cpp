// What scripts see of the path registry: `AssetDataPath` (every static field readable and writable), the
// platform enumeration `OperatingSystem`, and the certificate handler type that `AssetDataPath.PassCer`
// holds. The script API reference is generated from
// these registrations.
#include "engine/script/Binder.h"
#include "launch/paths/AssetDataPath.h"
#include "launch/paths/PassCertificate.h"
#include "launch/shared/OperatingSystem.h"

namespace engine::script::bindings {
namespace {

// AssetDataPath.GetInstance(): creates the instance on the first call; answers the class table, since
// everything scripts read of it is static.
int GetAssetDataPathInstance(lua_State* L) {
    // The failure is recorded in the handler and raised after it, because luaL_error does not
    // return: leaving the catch block by a jump would bypass the end of the handler, where the
    // exception object is released.
    bool failed = false;
    std::string message;
    try {
        // Called for its effect, so the returned reference is dropped. The first construction
        // overwrites SandPath, StreamingAssetsPath, PersistentDataPath and OS, so values a script
        // writes to them last only if written once the instance exists. While it exists, further
        // calls change nothing.
        AssetDataPath::GetInstance();
    } catch (const std::exception& e) {
        failed = true;
        message = e.what();
    }
    if (failed) {
        // The message is passed as an argument and not as the format, so a percent sign in it, as
        // in "50% read", is printed and not parsed.
        return luaL_error(L, "AssetDataPath.GetInstance: %s", message.c_str());
    }
    // The table is looked up by name at the time of the call, so the caller gets whatever that
    // global holds then. The returned 1 tells Lua that one value on the stack is the result.
    lua_getglobal(L, "AssetDataPath");
    return 1;
}

}  // namespace

// Registers the enumeration and the handler class ahead of the table whose OS and PassCer fields
// have those types. The quoted names are the ones scripts write, so changing one breaks scripts
// even when the C++ name stays the same.
void launch_paths(LuaEnv& env) {
    Page(
        env, "Launch: paths, launch flags and the platform",
        R"md(What scripts see of the launch subsystem's process-start classes (`src/launch/Bindings.cpp`). The
launcher texts (`L`, `LanguageConfig`) are not visible to scripts.)md");
    // Scripts cannot tell an editor from an unrecognised platform by this value, nor a Linux
    // player from a Windows one: Resolve maps Other to Editor and all three desktop players to
    // WINDOWS.
    Enum<OperatingSystem>(env, "OperatingSystem")
        .Value("Editor", OperatingSystem::Editor, "Inside the editor, or a platform that was not recognised.")
        .Value("ANDROID", OperatingSystem::ANDROID, "Android phone.")
        .Value("IOS", OperatingSystem::IOS, "IPhone.")
        .Value("WINDOWS", OperatingSystem::WINDOWS,
               "Desktop player (Windows, macOS, and our Linux desktop client)");

    // An opaque handle scripts pass on to their HTTPS requests (a WebRequest's certificateHandler).
    Class<PassCertificate, engine::CertificateHandler>(env, "PassCertificate");

    // Each field is registered by the address of its C++ static, so both sides work on the same
    // storage: once a script sets IsLog, C++ code reading AssetDataPath::IsLog sees the new value.
    // Nothing derived follows such a write; setting OS, for example, leaves the directory URLs
    // alone. A reset puts the release's values back by assigning to the same statics, so the
    // addresses stay valid. GetInstance is a raw function because it pushes its own result. A new
    // field stays invisible to scripts until it has an entry here.
    Namespace(
        env, "AssetDataPath",
        R"md(`AssetDataPath.GetInstance()` creates the registry on first use: it resolves the directories,
classifies the platform, keeps the screen awake and creates the SDK bridge. It answers the
`AssetDataPath` table itself, since everything scripts read of the registry is static
(`AssetDataPath.GetInstance().IsLog` and `AssetDataPath.IsLog` are the same field).

Static fields, all readable and writable:

URL forms by platform: editors and desktop players put "file://" in front of both directories;
Android keeps the package's own streaming URL and puts "file://" in front of the persistent directory;
iPhone puts "file://" in front of both; any other platform keeps both plain.)md")
        .RawFunction("GetInstance", &GetAssetDataPathInstance)
        .StaticField("ChannelStatus", &AssetDataPath::ChannelStatus,
                     "Release channel: 1 mainland, 2 traditional Chinese, 3 Korean, 4 configuration from the "
                     "package, 5 Vietnamese.")
        .StaticField("ClientVersion", &AssetDataPath::ClientVersion, "Version of the installed package.")
        .StaticField("ResVersion", &AssetDataPath::ResVersion, "Resource version the package was built with.")
        .StaticField("Flags", &AssetDataPath::Flags, "The build's flag value.")
        .StaticField("HotFixPlayAndDown", &AssetDataPath::HotFixPlayAndDown, "Download-while-playing mode.")
        .StaticField("HotFixPlayAndDownUnused", &AssetDataPath::HotFixPlayAndDownUnused,
                     "Read by scripts only.")
        .StaticField("IsHotFix", &AssetDataPath::IsHotFix, "Hot update enabled.")
        .StaticField("IsAssetBundle", &AssetDataPath::IsAssetBundle, "Resources come from asset bundles.")
        .StaticField("IsScriptBundle", &AssetDataPath::IsScriptBundle,
                     "Scripts come from the script bundles.")
        .StaticField("IsLog", &AssetDataPath::IsLog, "Informational log lines are written.")
        .StaticField("IsGM", &AssetDataPath::IsGM, "Read by scripts only.")
        .StaticField("isUserAgreement", &AssetDataPath::isUserAgreement, "The user-agreement gate is on.")
        .StaticField("IsFps", &AssetDataPath::IsFps, "The frame-rate overlay shows its figure.")
        .StaticField("IsHotfixNow", &AssetDataPath::IsHotfixNow,
                     "Yes/no prompts of the launcher answer yes by themselves.")
        .StaticField("SdkDir", &AssetDataPath::SdkDir, "Name of the SDK's file directory.")
        .StaticField("KeyMaJia", &AssetDataPath::KeyMaJia,
                     "Repackaging key (prefix of launcher files and packaged resource names)")
        .StaticField(
            "LoadingPng", &AssetDataPath::LoadingPng,
            "Launcher file names, composed once at start; changing `KeyMaJia` later does not change them.")
        .StaticField(
            "HotFixLogoPng", &AssetDataPath::HotFixLogoPng,
            "Launcher file names, composed once at start; changing `KeyMaJia` later does not change them.")
        .StaticField(
            "LoginLogoPng", &AssetDataPath::LoginLogoPng,
            "Launcher file names, composed once at start; changing `KeyMaJia` later does not change them.")
        .StaticField(
            "LoginBgPng", &AssetDataPath::LoginBgPng,
            "Launcher file names, composed once at start; changing `KeyMaJia` later does not change them.")
        .StaticField(
            "LoginVideoMp4", &AssetDataPath::LoginVideoMp4,
            "Launcher file names, composed once at start; changing `KeyMaJia` later does not change them.")
        .StaticField(
            "AppConfigFile", &AssetDataPath::AppConfigFile,
            "Launcher file names, composed once at start; changing `KeyMaJia` later does not change them.")
        .StaticField("UserAgreementUrl1", &AssetDataPath::UserAgreementUrl1, "User agreement page.")
        .StaticField("UserAgreementUrl2", &AssetDataPath::UserAgreementUrl2, "Privacy page.")
        .StaticField("SandPath", &AssetDataPath::SandPath,
                     "Streaming-assets directory, plain path without trailing \"/\".")
        .StaticField("StreamingAssetsPath", &AssetDataPath::StreamingAssetsPath,
                     "Streaming-assets directory as a web-loader URL, ending in \"/\".")
        .StaticField("PersistentDataPath", &AssetDataPath::PersistentDataPath,
                     "Persistent data directory as a web-loader URL, ending in \"/\".")
        .StaticField("OS", &AssetDataPath::OS, "The platform.")
        .StaticField("PassCer", &AssetDataPath::PassCer,
                     "Certificate handler for the scripts' HTTPS requests (standard validation only); a "
                     "`CertificateHandler`, so it goes into a `WebRequest`'s `certificateHandler` (net.md)")
        .StaticField("Qz3Ver", &AssetDataPath::Qz3Ver, "Read by scripts only.");
}

}  // namespace engine::script::bindings
