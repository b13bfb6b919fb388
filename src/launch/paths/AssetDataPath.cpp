// The path registry: its statics, their release defaults, and the one-time platform classification.
#include "launch/paths/AssetDataPath.h"

#include <kestrel/ReleaseSettings.h>

#include "engine/core/Application.h"
#include "engine/core/Screen.h"
#include "engine/core/Statics.h"

namespace {

// Holds the client's directories, build switches and platform in static fields that are filled in
// two stages. At start they take the release's values and the names composed from them, while the
// directories are empty and the platform is Editor. The first GetInstance then runs the
// constructor, whose Resolve fills in the directories and platform and finally calls the installed
// bridge callback. The reset hook destroys the owned instance and restores the first stage, so the
// next GetInstance resolves everything again.
constexpr const char* kLoadingPng = "Loading1.png";
constexpr const char* kHotFixLogoPng = "HotFixLogo.png";
constexpr const char* kLoginLogoPng = "LoginLogo.png";
constexpr const char* kLoginBgPng = "LoginBg.png";
constexpr const char* kLoginVideoMp4 = "LoginVideo.mp4";
constexpr const char* kAppConfig = "AppConfig";

// A function-local static is constructed on first use, so another source file can install the
// callback during its own static initialisation. The reset of the statics leaves it in place.
std::function<void()>& SdkBridgeFactory() {
    static std::function<void()> create;
    return create;
}

// Takes the key straight from the release constants, so the names composed below do not depend on
// the KeyMaJia field being initialised first.
std::string Key() {
    return std::string(release::AssetDataPath_KeyMaJia);
}

// The host is inserted as it stands, so it must come without a scheme or slashes.
std::string AgreementUrl1(std::string_view host) {
    return "https://" + std::string(host) + "/yhfwxy.html";
}
std::string AgreementUrl2(std::string_view host) {
    return "http://" + std::string(host) + "/r.html";
}

}  // namespace

// The statics start as the release's switches; everything here is constant data or composed from it.
int AssetDataPath::ChannelStatus = release::AssetDataPath_ChannelStatus;
int AssetDataPath::ClientVersion = release::AssetDataPath_ClientVersion;
int AssetDataPath::ResVersion = release::AssetDataPath_ResVersion;
int AssetDataPath::Flags = release::AssetDataPath_Flags;
bool AssetDataPath::HotFixPlayAndDown = release::AssetDataPath_HotFixPlayAndDown;
bool AssetDataPath::HotFixPlayAndDownUnused = release::AssetDataPath_HotFixPlayAndDownUnused;
bool AssetDataPath::IsHotFix = release::AssetDataPath_IsHotFix;
bool AssetDataPath::IsAssetBundle = release::AssetDataPath_IsAssetBundle;
bool AssetDataPath::IsScriptBundle = release::AssetDataPath_IsScriptBundle;
bool AssetDataPath::IsLog = release::AssetDataPath_IsLog;
bool AssetDataPath::IsGM = release::AssetDataPath_IsGM;
bool AssetDataPath::isUserAgreement = release::AssetDataPath_isUserAgreement;
bool AssetDataPath::IsFps = release::AssetDataPath_IsFps;
bool AssetDataPath::IsHotfixNow = release::AssetDataPath_IsHotfixNow;
std::string AssetDataPath::SdkDir{release::AssetDataPath_SdkDir};
std::string AssetDataPath::KeyMaJia = Key();
// With the key "abc" this becomes "abcLoading1.png".
std::string AssetDataPath::LoadingPng = Key() + kLoadingPng;
std::string AssetDataPath::HotFixLogoPng = Key() + kHotFixLogoPng;
std::string AssetDataPath::LoginLogoPng = Key() + kLoginLogoPng;
std::string AssetDataPath::LoginBgPng = Key() + kLoginBgPng;
std::string AssetDataPath::LoginVideoMp4 = Key() + kLoginVideoMp4;
std::string AssetDataPath::AppConfigFile = Key() + kAppConfig;
std::string AssetDataPath::UserAgreementUrl1 = AgreementUrl1(release::AssetDataPath_UserAgreementHost1);
std::string AssetDataPath::UserAgreementUrl2 = AgreementUrl2(release::AssetDataPath_UserAgreementHost2);
std::string AssetDataPath::SandPath;
std::string AssetDataPath::StreamingAssetsPath;
std::string AssetDataPath::PersistentDataPath;
OperatingSystem AssetDataPath::OS = OperatingSystem::Editor;
std::shared_ptr<PassCertificate> AssetDataPath::PassCer = std::make_shared<PassCertificate>();
int AssetDataPath::Qz3Ver = release::AssetDataPath_Qz3Ver;
// Points at the live object without owning it. An object constructed directly is registered here
// too, and GetInstance then returns that one.
AssetDataPath* AssetDataPath::_instance = nullptr;

// Owns the instance GetInstance made; the reset of process state drops it and re-initialises the statics.
struct AssetDataPathStatics {
    static std::unique_ptr<AssetDataPath>& Owned() {
        static std::unique_ptr<AssetDataPath> owned;
        return owned;
    }
};

namespace {
engine::StaticReset g_reset{[] {
    // The instance has to go first, because its destructor clears _instance. With only the statics
    // reset, GetInstance would keep returning the old object and the directories would stay empty.
    AssetDataPathStatics::Owned().reset();
    AssetDataPath::InitStatics(AssetDataPath::ReleaseSwitches());
}};
}  // namespace

// The key and hosts stay raw here and InitStatics composes them. A new switch needs its value
// here, in InitStatics and in the field's definition above, or the state after a reset differs
// from the one at start.
AssetDataPath::Switches AssetDataPath::ReleaseSwitches() {
    Switches s;
    s.ChannelStatus = release::AssetDataPath_ChannelStatus;
    s.ClientVersion = release::AssetDataPath_ClientVersion;
    s.ResVersion = release::AssetDataPath_ResVersion;
    s.Flags = release::AssetDataPath_Flags;
    s.HotFixPlayAndDown = release::AssetDataPath_HotFixPlayAndDown;
    s.HotFixPlayAndDownUnused = release::AssetDataPath_HotFixPlayAndDownUnused;
    s.IsHotFix = release::AssetDataPath_IsHotFix;
    s.IsAssetBundle = release::AssetDataPath_IsAssetBundle;
    s.IsScriptBundle = release::AssetDataPath_IsScriptBundle;
    s.IsLog = release::AssetDataPath_IsLog;
    s.IsGM = release::AssetDataPath_IsGM;
    s.isUserAgreement = release::AssetDataPath_isUserAgreement;
    s.IsFps = release::AssetDataPath_IsFps;
    s.IsHotfixNow = release::AssetDataPath_IsHotfixNow;
    s.SdkDir = std::string(release::AssetDataPath_SdkDir);
    s.KeyMaJia = std::string(release::AssetDataPath_KeyMaJia);
    s.UserAgreementHost1 = std::string(release::AssetDataPath_UserAgreementHost1);
    s.UserAgreementHost2 = std::string(release::AssetDataPath_UserAgreementHost2);
    s.Qz3Ver = release::AssetDataPath_Qz3Ver;
    return s;
}

void AssetDataPath::InitStatics(const Switches& s) {
    ChannelStatus = s.ChannelStatus;
    ClientVersion = s.ClientVersion;
    ResVersion = s.ResVersion;
    Flags = s.Flags;
    HotFixPlayAndDown = s.HotFixPlayAndDown;
    HotFixPlayAndDownUnused = s.HotFixPlayAndDownUnused;
    IsHotFix = s.IsHotFix;
    IsAssetBundle = s.IsAssetBundle;
    IsScriptBundle = s.IsScriptBundle;
    IsLog = s.IsLog;
    IsGM = s.IsGM;
    isUserAgreement = s.isUserAgreement;
    IsFps = s.IsFps;
    IsHotfixNow = s.IsHotfixNow;
    SdkDir = s.SdkDir;
    KeyMaJia = s.KeyMaJia;
    LoadingPng = s.KeyMaJia + kLoadingPng;
    HotFixLogoPng = s.KeyMaJia + kHotFixLogoPng;
    LoginLogoPng = s.KeyMaJia + kLoginLogoPng;
    LoginBgPng = s.KeyMaJia + kLoginBgPng;
    LoginVideoMp4 = s.KeyMaJia + kLoginVideoMp4;
    AppConfigFile = s.KeyMaJia + kAppConfig;
    UserAgreementUrl1 = AgreementUrl1(s.UserAgreementHost1);
    UserAgreementUrl2 = AgreementUrl2(s.UserAgreementHost2);
    SandPath.clear();
    StreamingAssetsPath.clear();
    PersistentDataPath.clear();
    OS = OperatingSystem::Editor;
    PassCer = std::make_shared<PassCertificate>();
    Qz3Ver = s.Qz3Ver;
}

AssetDataPath& AssetDataPath::GetInstance() {
    if (_instance == nullptr) {
        // The constructor sets _instance itself, so the return below has its pointer. If
        // construction throws, Owned() stays empty and the next call tries again.
        AssetDataPathStatics::Owned() = std::make_unique<AssetDataPath>();
    }
    return *_instance;
}

AssetDataPath::AssetDataPath() {
    if (_instance != nullptr) {
        engine::ThrowSingletonError();
    }
    // Registered before Resolve, so a bridge callback that calls GetInstance gets this object
    // instead of starting a second construction.
    _instance = this;
    // No destructor runs for an object whose constructor throws, so the handler must clear the
    // pointer or it would dangle. Static fields that Resolve already wrote keep their values.
    try {
        Resolve();
    } catch (...) {
        // A construction that failed leaves no instance behind.
        _instance = nullptr;
        throw;
    }
}

void AssetDataPath::Resolve() {
    const std::string& streaming = engine::Application::StreamingAssetsPath();
    const std::string& persistent = engine::Application::PersistentDataPath();
    // The plain forms come first and the switch replaces only what a platform needs changed:
    // Android keeps this StreamingAssetsPath, and Other keeps both directories.
    SandPath = streaming;
    StreamingAssetsPath = SandPath + "/";
    PersistentDataPath = persistent + "/";

    engine::Screen::SetSleepTimeout(engine::Screen::NeverSleep);

    // The URL forms the web loader needs on each platform. Our desktop client on Linux is a desktop
    // player like the Windows and macOS ones, and a Linux editor is an editor.
    using engine::RuntimePlatform;
    // There is no default label, so a platform value without a case would leave OS as it was.
    switch (engine::Application::Platform()) {
        case RuntimePlatform::WindowsEditor:
        case RuntimePlatform::OSXEditor:
        case RuntimePlatform::LinuxEditor:
            OS = OperatingSystem::Editor;
            StreamingAssetsPath = "file://" + streaming + "/";
            PersistentDataPath = "file://" + persistent + "/";
            break;
        case RuntimePlatform::WindowsPlayer:
        case RuntimePlatform::OSXPlayer:
        case RuntimePlatform::LinuxPlayer:
            OS = OperatingSystem::WINDOWS;
            StreamingAssetsPath = "file://" + streaming + "/";
            PersistentDataPath = "file://" + persistent + "/";
            break;
        case RuntimePlatform::Android:
            // The engine's streaming directory is already a URL into the package.
            OS = OperatingSystem::ANDROID;
            PersistentDataPath = "file://" + persistent + "/";
            break;
        case RuntimePlatform::IPhonePlayer:
            OS = OperatingSystem::IOS;
            StreamingAssetsPath = "file://" + SandPath + "/";
            PersistentDataPath = "file://" + persistent + "/";
            break;
        case RuntimePlatform::Other:
            OS = OperatingSystem::Editor;
            break;
    }

    // Runs last, so the callback finds the directories and platform already set. The test is
    // needed because calling an empty std::function throws, which would make the whole
    // construction fail.
    if (SdkBridgeFactory()) {
        SdkBridgeFactory()();
    }
}

// Only stores the callback. Resolve calls it during construction, so installing one while an
// instance exists has no effect until another is constructed.
void AssetDataPath::SetSdkBridgeFactory(std::function<void()> create) {
    SdkBridgeFactory() = std::move(create);
}

AssetDataPath::~AssetDataPath() {
    if (_instance == this) {
        _instance = nullptr;
    }
}
