// The demo game end to end, headless, against kestrel-devserver's library on loopback: the client's launch
// scene with the agreement, the server configuration from the login service, the hot update of the demo's
// store, the script host with the demo's entry script, the login window with the realm list and the
// notice, the login on the game server, the main window over the town scene (its bundles fetched while
// playing), and a chat line that went to the server and back. The last frame is compared with a committed
// picture. A second start downloads nothing; a store in which one script file changed downloads just that
// file, and the game shows the change.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../hotfix/LauncherKit.h"
#include "DemoKit.h"
#include "engine/Engine.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Files.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "hotfix/HotFixManager.h"
#include "launch/config/ServerConfig.h"
#include "launch/host/TotalManager.h"

namespace {

const std::string kLogin = "Windows/LoginWindow/Frame/";
const std::string kMain = "Windows/MainWindow/Frame/";

struct Client {
    kestrel::testing::LocalServices services{demotest::DemoServerOptions()};
    engine::testing::World world{engine::RegisterEngineTypes};
    bundler::Result store;
    // The last start asked before downloading.
    bool asked = false;

    Client() {
        demotest::UseGlDevice(nullptr);
        demotest::BuildPackage(world.StreamingAssets());
        store = demotest::BuildStore(services.RootDir(), demotest::kStoreVersion);
        Prepare();
    }

    // What every start of the process sets up.
    void Prepare() {
        launchertest::UseClientResources();
        ServerConfig::LoginService = services.Server().HttpUrl();
    }
    ~Client() { demotest::DropGlDevice(); }
    void Restart() {
        world.Restart();
        demotest::UseGlDevice(nullptr);
        Prepare();
    }

    bool StepUntil(const std::function<bool()>& done, int frames = 900) {
        return demotest::StepUntil(world, done, frames);
    }

    // Starts the launch scene and steps until the login window shows its realms.
    void StartToTheLoginWindow(bool agree) {
        asked = false;
        engine::SceneManager::LoadScene("Launch");
        if (agree) {
            ASSERT_TRUE(StepUntil([] { return launchertest::Shown("UserAgreementPanel"); }));
            launchertest::Click(world, "UserAgreementPanel/Toggle");
            launchertest::Click(world, "UserAgreementPanel/Btn1");
        }
        // A download before the start asks first, with its size.
        const auto realms = [&] {
            return demotest::Shown(kLogin + "ServerPanel/ServerList/Viewport/Content/Realm5");
        };
        ASSERT_TRUE(StepUntil([&] { return realms() || launchertest::Shown("TwoKeyPanel"); }));
        if (launchertest::Shown("TwoKeyPanel")) {
            asked = true;
            launchertest::Click(world, "TwoKeyPanel/CountersignBtn");
        }
        ASSERT_TRUE(StepUntil(realms)) << "the login window with the realm list";
    }

    // Requests for the store's copy of each built file, by logical name (files asked for at least once).
    std::vector<std::string> Downloaded() {
        std::vector<std::string> names;
        for (const auto& f : store.files) {
            if (services.Server().RequestCount(demotest::StorePath(store, f.logicalName)) > 0) {
                names.push_back(f.logicalName);
            }
        }
        return names;
    }
    int DownloadRequests() {
        int n = 0;
        for (const auto& f : store.files) {
            n += services.Server().RequestCount(demotest::StorePath(store, f.logicalName));
        }
        return n;
    }
};

TEST(DemoEndToEndTest, FromTheLaunchSceneThroughTheHotUpdateTheLoginAndAChatToTheMainWindow) {
    Client c;
    c.StartToTheLoginWindow(true);
    ASSERT_TRUE(TotalManager::GetInstance()->Initialization())
        << "the hot update handed over to the script host";
    ASSERT_TRUE(c.StepUntil([&] {
        return demotest::TextAt(kLogin + "NoticePanel/NoticeView/Viewport/Content/NoticeText")
                   .find("Welcome") != std::string::npos;
    })) << "the notice";
    EXPECT_FALSE(HotFixWindow::_hotFixView) << "the launcher's screen is gone";
    EXPECT_EQ(demotest::TextAt(kLogin + "Account"), "Account: Traveller");
    EXPECT_TRUE(c.Downloaded().empty()) << "the package has everything the start needs";
    EXPECT_FALSE(c.asked);
    EXPECT_FALSE(HotFixManager::GetInstance()->IsHoxFixComplete()) << "the rest waits until it is needed";
    c.world.StepSeconds(0.5);
    demotest::ExpectScreen("demo-login");

    demotest::Click(c.world, kLogin + "LoginButton");
    ASSERT_TRUE(c.StepUntil([&] { return demotest::TextAt(kMain + "TopBar/Place") == "Market square"; }))
        << "the main window over the town";
    EXPECT_EQ(engine::SceneManager::ActiveScene().Name(), "Town");
    EXPECT_EQ(demotest::TextAt(kMain + "TopBar/Name"), "Traveller");
    EXPECT_EQ(demotest::TextAt(kMain + "TopBar/Realm"), "Realm: Emberfall");
    const std::vector<std::string> asked = c.Downloaded();
    for (const char* bundle : {"ui/mainwindow.prefab", "atlas/main", "scene/town.kestrel"}) {
        EXPECT_NE(std::find(asked.begin(), asked.end(), bundle), asked.end())
            << bundle << " was fetched when the window and the town needed it";
    }
    auto sounds = engine::SceneObject::Find("Sounds");
    EXPECT_TRUE(sounds && sounds->GetComponent<engine::AudioSource>())
        << "the windows' opening sounds and the button's click went through SoundPlay to an audio source";

    demotest::Click(c.world, kMain + "ChatPanel/SayButton");
    const std::string line = kMain + "ChatPanel/ChatView/Viewport/Content/ChatLine";
    ASSERT_TRUE(c.StepUntil([&] { return !demotest::TextAt(line).empty(); })) << "the chat line came back";
    EXPECT_EQ(demotest::TextAt(line), "<color=#FFD278>Traveller</color>: Hello from Traveller!");
    EXPECT_FALSE(demotest::Shown("Windows/LoginWindow"));
    ASSERT_TRUE(c.StepUntil([] { return HotFixManager::GetInstance()->IsHoxFixComplete(); }))
        << "the town started the downloads of everything else";
    c.world.StepSeconds(0.5);
    demotest::ExpectScreen("demo-main");

    // A second start finds everything current: no download at all, also not for the main window.
    const int before = c.DownloadRequests();
    c.Restart();
    c.StartToTheLoginWindow(false);
    demotest::Click(c.world, kLogin + "LoginButton");
    ASSERT_TRUE(c.StepUntil([&] { return demotest::TextAt(kMain + "TopBar/Place") == "Market square"; }));
    EXPECT_EQ(c.DownloadRequests(), before);
}

TEST(DemoEndToEndTest, AStoreWithOneChangedScriptFileDownloadsJustThatFileAndTheGameShowsTheChange) {
    Client c;
    c.StartToTheLoginWindow(true);
    ASSERT_TRUE(c.StepUntil(
        [] { return demotest::TextAt(kLogin + "Status") == "Choose a realm above, then enter."; }));

    // The team changes one script and publishes the next version.
    const std::string source = c.world.Root() + "/source";
    demotest::CopyDemoSource(source);
    const std::string script = source + "/Script/Lua/Game/Texts.lua";
    std::string text = engine::files::ReadAll(script).value_or("");
    const std::string from = "        return key\n";
    ASSERT_NE(text.find(from), std::string::npos);
    text.replace(text.find(from), from.size(), "        return \"?\" .. key\n");
    const std::string hint = "function M.Get(key, ...)\n";
    text.replace(
        text.find(hint), hint.size(),
        hint + "    if key == \"choose_realm\" then\n        return \"Choose your realm (new).\"\n    end\n");
    engine::files::WriteAtomic(script, text);
    const bundler::Result before = c.store;
    c.store = demotest::BuildStore(c.services.RootDir(), demotest::kStoreVersion + 1, source);
    c.services.Server().SetServerConfigText(demotest::ServerConfig(demotest::kStoreVersion + 1));
    std::vector<std::string> changed;
    for (const auto& f : c.store.files) {
        for (const auto& g : before.files) {
            if (f.logicalName == g.logicalName && f.md5 != g.md5) {
                changed.push_back(f.logicalName);
            }
        }
    }
    ASSERT_EQ(changed, (std::vector<std::string>{"script/lua.bytes"}));

    c.Restart();
    c.StartToTheLoginWindow(false);
    EXPECT_TRUE(c.asked) << "the player was asked before the download";
    EXPECT_EQ(c.Downloaded(), (std::vector<std::string>{"script/lua.bytes"})) << "just the changed file";
    EXPECT_EQ(c.services.Server().RequestCount(demotest::StorePath(c.store, "script/lua.bytes")), 1);
    ASSERT_TRUE(c.StepUntil([] { return demotest::TextAt(kLogin + "Status") == "Choose your realm (new)."; }))
        << "the game runs the new script";
}

}  // namespace
