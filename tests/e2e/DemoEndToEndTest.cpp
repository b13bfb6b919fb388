// The demo game end to end, headless, against kestrel-devserver's library on loopback: the client's launch
// scene with the agreement, the server configuration from the login service, the script host with the
// demo's entry script, the login window with the realm list and the notice, the login on the game server,
// the main window over the town scene, and a chat line that went to the server and back. The last frame
// is compared with a committed picture.
#include <gtest/gtest.h>

#include <string>

#include "../hotfix/LauncherKit.h"
#include "DemoKit.h"
#include "engine/Engine.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/PlayerPrefs.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "launch/config/ServerConfig.h"
#include "launch/host/TotalManager.h"
#include "launch/paths/AssetDataPath.h"
#include "launch/sequence/LaunchMono.h"

namespace {

constexpr int kVersion = 1000004;

struct Client {
    kestrel::testing::LocalServices services{demotest::DemoServerOptions()};
    engine::testing::World world{engine::RegisterEngineTypes};

    Client() {
        demotest::DemoStore::Build(services.RootDir(), world.StreamingAssets(), kVersion);
        launchertest::CopyPackageFile(world, "AppConfig");
        launchertest::CopyPackageFile(world, "Loading1.png");
        launchertest::CopyPackageFile(world, "HotFixLogo.png");
        Prepare();
    }

    // What every start of the process sets up.
    void Prepare() {
        launchertest::UseClientResources();
        ServerConfig::LoginService = services.Server().HttpUrl();
        LaunchMono::SetHandOver([] { TotalManager::GetInstance(); });
    }

    bool StepUntil(const std::function<bool()>& done, int frames = 900) {
        return demotest::StepUntil(world, done, frames);
    }
};

TEST(DemoEndToEndTest, FromTheLaunchSceneThroughTheLoginAndAChatToTheMainWindow) {
    Client c;
    engine::SceneManager::LoadScene("Launch");
    ASSERT_TRUE(c.StepUntil([] { return launchertest::Shown("UserAgreementPanel"); }));
    launchertest::Click(c.world, "UserAgreementPanel/Toggle");
    launchertest::Click(c.world, "UserAgreementPanel/Btn1");

    const std::string login = "Windows/LoginWindow/Frame/";
    ASSERT_TRUE(c.StepUntil([&] {
        return demotest::Shown(login + "ServerPanel/ServerList/Viewport/Content/Realm5");
    })) << "the login window with the realm list";
    ASSERT_TRUE(c.StepUntil([&] {
        return demotest::TextAt(login + "NoticePanel/NoticeView/Viewport/Content/NoticeText")
                   .find("Welcome") != std::string::npos;
    })) << "the notice";
    EXPECT_FALSE(HotFixWindow::_hotFixView) << "the launcher's screen is gone";
    EXPECT_EQ(demotest::TextAt(login + "Account"), "Account: Traveller");
    c.world.StepSeconds(0.5);
    demotest::ExpectScreen("demo-login");

    demotest::Click(c.world, login + "LoginButton");
    auto sounds = engine::SceneObject::Find("Sounds");
    EXPECT_TRUE(sounds && sounds->GetComponent<engine::AudioSource>())
        << "the window's opening sound and the button's click went through SoundPlay to an audio source";
    const std::string main = "Windows/MainWindow/Frame/";
    ASSERT_TRUE(c.StepUntil([&] { return demotest::TextAt(main + "TopBar/Place") == "Market square"; }))
        << "the main window over the town";
    EXPECT_EQ(engine::SceneManager::ActiveScene().Name(), "Town");
    EXPECT_EQ(demotest::TextAt(main + "TopBar/Name"), "Traveller");
    EXPECT_EQ(demotest::TextAt(main + "TopBar/Realm"), "Realm: Emberfall");

    demotest::Click(c.world, main + "ChatPanel/SayButton");
    const std::string line = main + "ChatPanel/ChatView/Viewport/Content/ChatLine";
    ASSERT_TRUE(c.StepUntil([&] { return !demotest::TextAt(line).empty(); })) << "the chat line came back";
    EXPECT_EQ(demotest::TextAt(line), "<color=#FFD278>Traveller</color>: Hello from Traveller!");
    EXPECT_FALSE(demotest::Shown("Windows/LoginWindow"));
    c.world.StepSeconds(0.5);
    demotest::ExpectScreen("demo-main");
}

}  // namespace
