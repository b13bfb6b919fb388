// The path registry: the platform classification with both path forms for every platform the engine
// can report, the single instance, the release's switches as defaults and the file names composed once
// from the repackaging key.
#include <gtest/gtest.h>

#include "engine/core/Application.h"
#include "engine/core/SceneManager.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Screen.h"
#include "engine/testing/World.h"
#include "launch/paths/AssetDataPath.h"
#include "sdk/SDKManager.h"

namespace {

using engine::RuntimePlatform;

struct PlatformCase {
    RuntimePlatform platform;
    // The engine's streaming directory on that platform ("" keeps the world's own directory).
    std::string streaming;
    OperatingSystem os;
    // "file://" in front of the URL forms.
    bool streamingUrl;
    bool persistentUrl;
};

TEST(AssetDataPath, ClassifiesEveryPlatformAndComposesBothPathForms) {
    const PlatformCase cases[] = {
        {RuntimePlatform::WindowsEditor, "", OperatingSystem::Editor, true, true},
        {RuntimePlatform::OSXEditor, "", OperatingSystem::Editor, true, true},
        {RuntimePlatform::LinuxEditor, "", OperatingSystem::Editor, true, true},
        {RuntimePlatform::WindowsPlayer, "", OperatingSystem::WINDOWS, true, true},
        {RuntimePlatform::OSXPlayer, "", OperatingSystem::WINDOWS, true, true},
        // Our desktop client.
        {RuntimePlatform::LinuxPlayer, "", OperatingSystem::WINDOWS, true, true},
        // The package's own URL form: no "file://" in front.
        {RuntimePlatform::Android, "jar:file:///data/app/demo.apk!/assets", OperatingSystem::ANDROID, false,
         true},
        {RuntimePlatform::IPhonePlayer, "/var/containers/Bundle/Demo.app/Data/Raw", OperatingSystem::IOS,
         true, true},
        // Anything else keeps the plain forms and the editor value.
        {RuntimePlatform::Other, "", OperatingSystem::Editor, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(engine::RuntimePlatformName(c.platform));
        engine::testing::World world;
        engine::Application::SetPlatform(c.platform);
        if (!c.streaming.empty()) {
            engine::Application::SetStreamingAssetsPath(c.streaming);
        }
        const std::string streaming = engine::Application::StreamingAssetsPath();
        const std::string persistent = world.PersistentData();

        AssetDataPath::GetInstance();

        EXPECT_EQ(AssetDataPath::OS, c.os);
        EXPECT_EQ(AssetDataPath::SandPath, streaming);
        EXPECT_EQ(AssetDataPath::StreamingAssetsPath, (c.streamingUrl ? "file://" : "") + streaming + "/");
        EXPECT_EQ(AssetDataPath::PersistentDataPath, (c.persistentUrl ? "file://" : "") + persistent + "/");
    }
}

TEST(AssetDataPath, OneInstanceThatKeepsTheScreenAwakeAndBringsTheBridge) {
    engine::testing::World world;
    EXPECT_EQ(engine::SceneObject::Find("SDKManager"), nullptr);

    AssetDataPath& first = AssetDataPath::GetInstance();
    EXPECT_EQ(&AssetDataPath::GetInstance(), &first);
    try {
        AssetDataPath second;
        FAIL() << "a second instance was constructed";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "单件实例错误");
    }
    // The failed construction did not replace the instance.
    EXPECT_EQ(&AssetDataPath::GetInstance(), &first);

    EXPECT_EQ(engine::Screen::SleepTimeout(), engine::Screen::NeverSleep);
    auto bridge = engine::SceneObject::Find("SDKManager");
    ASSERT_NE(bridge, nullptr);
    EXPECT_EQ(bridge->GetComponent<SDKManager>(), SDKManager::GetInstance());
}

TEST(AssetDataPath, DefaultsAreTheReleaseSwitches) {
    engine::testing::World world;
    // The demo release is an ordinary mainland release that downloads part of its files while playing.
    EXPECT_EQ(AssetDataPath::ChannelStatus, 1);
    EXPECT_EQ(AssetDataPath::ClientVersion, 3);
    EXPECT_EQ(AssetDataPath::ResVersion, 1000004);
    EXPECT_EQ(AssetDataPath::Flags, 1);
    EXPECT_TRUE(AssetDataPath::IsHotFix);
    EXPECT_TRUE(AssetDataPath::IsAssetBundle);
    EXPECT_TRUE(AssetDataPath::IsScriptBundle);
    EXPECT_TRUE(AssetDataPath::isUserAgreement);
    EXPECT_TRUE(AssetDataPath::HotFixPlayAndDown);
    EXPECT_FALSE(AssetDataPath::IsLog);
    EXPECT_FALSE(AssetDataPath::IsHotfixNow);
    EXPECT_EQ(AssetDataPath::KeyMaJia, "");
    EXPECT_EQ(AssetDataPath::LoadingPng, "Loading1.png");
    EXPECT_EQ(AssetDataPath::HotFixLogoPng, "HotFixLogo.png");
    EXPECT_EQ(AssetDataPath::AppConfigFile, "AppConfig");
    EXPECT_EQ(AssetDataPath::UserAgreementUrl1, "https://localhost/yhfwxy.html");
    EXPECT_EQ(AssetDataPath::UserAgreementUrl2, "http://localhost/r.html");
    EXPECT_EQ(AssetDataPath::SdkDir, "NoSdk");
    EXPECT_NE(AssetDataPath::PassCer, nullptr);
    // The statics of a fresh process are the same as after a reset.
    AssetDataPath::Switches release = AssetDataPath::ReleaseSwitches();
    EXPECT_EQ(release.ChannelStatus, AssetDataPath::ChannelStatus);
    EXPECT_EQ(release.UserAgreementHost1, "localhost");
}

TEST(AssetDataPath, RepackagingKeyComposesTheFileNamesOnce) {
    engine::testing::World world;
    AssetDataPath::Switches switches = AssetDataPath::ReleaseSwitches();
    switches.KeyMaJia = "ab";
    AssetDataPath::InitStatics(switches);

    EXPECT_EQ(AssetDataPath::AppConfigFile, "abAppConfig");
    EXPECT_EQ(AssetDataPath::LoadingPng, "abLoading1.png");
    EXPECT_EQ(AssetDataPath::HotFixLogoPng, "abHotFixLogo.png");
    EXPECT_EQ(AssetDataPath::LoginLogoPng, "abLoginLogo.png");
    EXPECT_EQ(AssetDataPath::LoginBgPng, "abLoginBg.png");
    EXPECT_EQ(AssetDataPath::LoginVideoMp4, "abLoginVideo.mp4");

    // A later change of the key leaves the names as they were composed.
    AssetDataPath::KeyMaJia = "cd";
    AssetDataPath::GetInstance();
    EXPECT_EQ(AssetDataPath::AppConfigFile, "abAppConfig");
    EXPECT_EQ(AssetDataPath::LoadingPng, "abLoading1.png");
}

TEST(AssetDataPath, TheBridgeItCreatesSurvivesASceneLoad) {
    engine::testing::World world;
    engine::SceneManager::RegisterScene("Next", [](engine::Scene&) {});
    AssetDataPath::GetInstance();
    auto bridge = SDKManager::GetInstance();

    engine::SceneManager::LoadScene("Next");
    world.Step();
    world.Step();

    EXPECT_FALSE(engine::IsNull(bridge));
    EXPECT_EQ(engine::SceneObject::Find("SDKManager"), bridge->SceneObjectPtr());
}

}  // namespace
