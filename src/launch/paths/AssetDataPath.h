// The client's registry of directories, build switches and launcher file names.
//
// The state is a set of static fields that every subsystem reads and that scripts may read and write.
// Their defaults are the build switches of the release (release/<name>/settings.txt); the launcher file
// names are composed from the repackaging key once, when the statics are initialised, so a later change
// of `KeyMaJia` does not change them. The single instance exists only to classify the platform and
// resolve the directories once; `GetInstance()` creates it and it lives for the process.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "launch/paths/PassCertificate.h"
#include "launch/shared/OperatingSystem.h"

class AssetDataPath {
public:
    // The defaults of the static fields: one release's build switches.
    struct Switches {
        int ChannelStatus{};
        int ClientVersion{};
        int ResVersion{};
        int Flags{};
        bool HotFixPlayAndDown{};
        bool HotFixPlayAndDownUnused{};
        bool IsHotFix{};
        bool IsAssetBundle{};
        bool IsScriptBundle{};
        bool IsLog{};
        bool IsGM{};
        bool isUserAgreement{};
        bool IsFps{};
        bool IsHotfixNow{};
        std::string SdkDir;
        std::string KeyMaJia;
        std::string UserAgreementHost1;
        std::string UserAgreementHost2;
        int Qz3Ver{};
    };

    // The switches compiled into this release.
    static Switches ReleaseSwitches();
    // Sets every static field to its default from `switches` and composes the file names from its
    // `KeyMaJia`; the directories and the platform go back to unset until the next construction. This is
    // the initialisation of the statics (the reset of process state runs it with the release's switches).
    static void InitStatics(const Switches& switches);

    // Release channel: 1 mainland (remote server configuration, simplified Chinese), 2 remote,
    // traditional Chinese, 3 remote, Korean, 4 configuration from the package, simplified Chinese,
    // 5 remote, Vietnamese.
    static int ChannelStatus;
    static int ClientVersion;
    static int ResVersion;
    static int Flags;
    static bool HotFixPlayAndDown;
    static bool HotFixPlayAndDownUnused;
    static bool IsHotFix;
    static bool IsAssetBundle;
    static bool IsScriptBundle;
    static bool IsLog;
    static bool IsGM;
    static bool isUserAgreement;
    static bool IsFps;
    static bool IsHotfixNow;
    static std::string SdkDir;
    static std::string KeyMaJia;
    static std::string LoadingPng;
    static std::string HotFixLogoPng;
    static std::string LoginLogoPng;
    static std::string LoginBgPng;
    static std::string LoginVideoMp4;
    static std::string AppConfigFile;
    static std::string UserAgreementUrl1;
    static std::string UserAgreementUrl2;
    // The streaming-assets directory as a plain path, without a trailing separator.
    static std::string SandPath;
    // The streaming-assets and persistent data directories as URLs for the web loader, ending in "/".
    static std::string StreamingAssetsPath;
    static std::string PersistentDataPath;
    static OperatingSystem OS;
    // The certificate handler the scripts hand to their HTTPS requests.
    static std::shared_ptr<PassCertificate> PassCer;
    static int Qz3Ver;

    // The instance, created on the first call (which also creates the SDK bridge).
    static AssetDataPath& GetInstance();

    // Resolves the directories, keeps the screen awake, classifies the platform and makes sure the SDK
    // bridge exists. Throws std::logic_error("单件实例错误") when an instance exists already.
    AssetDataPath();
    ~AssetDataPath();
    AssetDataPath(const AssetDataPath&) = delete;
    AssetDataPath& operator=(const AssetDataPath&) = delete;

    // How the constructor makes sure the SDK bridge exists. The SDK layer stands above this one and
    // installs it when it is linked in (SDKManager.cpp); without it the constructor skips that step.
    static void SetSdkBridgeFactory(std::function<void()> create);

private:
    // Steps 2 to 5 of the construction.
    void Resolve();

    // The live instance (not visible to scripts).
    static AssetDataPath* _instance;
};
