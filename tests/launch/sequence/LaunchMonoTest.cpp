// The launch sequence in the client's launch scene, against the local login service on a manual clock:
// the agreement gate on the first and a later start, leaving the game from it, the logo, the platform
// and channel ids from the SDK, the 10-second watchdog around the server configuration, the retry prompt
// for answers that fail, a broken build configuration, a second load of the scene, and pause forwarding.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "../../hotfix/LauncherKit.h"
#include "LocalServices.h"
#include "WebWait.h"
#include "engine/Engine.h"
#include "engine/core/Files.h"
#include "engine/core/Player.h"
#include "engine/core/PlayerPrefs.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Time.h"
#include "engine/uikit/Image.h"
#include "engine/uikit/Text.h"
#include "engine/web/WebLoader.h"
#include "launch/config/ServerConfig.h"
#include "launch/sequence/LaunchMono.h"
#include "launch/texts/L.h"
#include "sdk/SDKManager.h"

using namespace launchertest;
using kestrel::testing::StepUntil;

namespace {

// The counter and the stored override file of the failing answers both use this path, so a change
// here has to be matched there.
constexpr const char* kLogin = "/login/getLoginParams";
constexpr const char* kGoodConfig =
    R"({"ResVersion":"1000004","ClientVersion":"3","Resource":"{http}/store/"})";
// The package's build configuration: sdk_log 1 makes the SDK log its events.
constexpr const char* kAppConfig =
    "<AppConfig><plat_id>5</plat_id><ditch_id>9</ditch_id><date_ticks>0</date_ticks>"
    "<sdk_log>1</sdk_log></AppConfig>";

// With `hold` set, the server keeps login answers back until HoldLoginAnswers(false), which lets a
// test pick the clock time at which an answer arrives.
devserver::Options HeldOptions(bool hold) {
    devserver::Options o;
    o.serverConfigText = kGoodConfig;
    o.holdLoginAnswers = hold;
    return o;
}

// Each instance is one complete client with its own local server. The hand-over callback captures
// `this`, so an instance has to stay where it was built. Members are destroyed in reverse order,
// so the world goes before the services it talks to.
struct Launch {
    kestrel::testing::LocalServices services;
    engine::testing::World world{engine::RegisterEngineTypes};
    int handOvers = 0;

    // Sets up files and services but loads no scene, so a test can still change preferences,
    // package files or the login address before LoadScene starts the sequence.
    explicit Launch(bool holdLogin = false, bool withLogo = false, bool withBackground = true)
        : services(HeldOptions(holdLogin)) {
        if (withBackground) {
            CopyPackageFile(world, "Loading1.png");
        }
        if (withLogo) {
            CopyPackageFile(world, "HotFixLogo.png");
        }
        // The ids 5 and 9 written here are what ServerConfig holds when the SDK supplies no usable
        // pair.
        engine::files::WriteAtomic(world.StreamingAssets() + "/AppConfig", kAppConfig);
        Prepare();
    }
    // The destructor body runs before any member is destroyed, so answers still held are released
    // while the server is alive.
    ~Launch() { services.Server().HoldLoginAnswers(false); }

    // What every start of the process sets up again.
    void Prepare() {
        // Shared by the constructor and Restart. A test that wants another login address has to
        // set it after this has run, because the local server's address is put in place here.
        UseClientResources();
        services.TrustAuthority();
        ServerConfig::LoginService = services.Server().HttpsUrl();
        LaunchMono::SetHandOver([this] { ++handOvers; });
    }
    void Restart() {
        world.Restart();
        Prepare();
    }
    void LoadScene() {
        engine::SceneManager::LoadScene("Launch");
        world.Step();
    }
    // Looks the component up by name on each call, so after a second scene load it finds the one
    // present then. The result is null while the object or its component is missing, hence the
    // `l.Mono() &&` in the polling conditions.
    std::shared_ptr<LaunchMono> Mono() {
        auto o = engine::SceneObject::Find("LaunchMono");
        return o ? o->GetComponent<LaunchMono>() : nullptr;
    }
    int Requests() { return services.Server().RequestCount(kLogin); }
    bool StepUntil(const std::function<bool()>& done, int frames = 600) {
        return kestrel::testing::StepUntil(world, done, frames);
    }
    // Frames that take no time, until `done` holds: a web answer arrives without the clock moving on.
    bool SpinUntil(const std::function<bool()>& done) {
        // A zero-length frame runs the game's updates while the wait gives the network real time.
        // The limit of 400 rounds ends a wait whose condition stays false, and the final done()
        // also counts what the last round brought.
        for (int i = 0; i < 400 && !done(); ++i) {
            world.Step(0.0);
            engine::WebLoader::Instance().WaitForActivity(50);
        }
        return done();
    }
    std::string MessageLine() { return Find("MessagePanel/Text")->GetComponent<engine::Text>()->GetText(); }
    // Deadlines such as t0 + 10 are compared with this clock, and StepTo takes its target on the
    // same scale.
    double Now() { return engine::Time::RealtimeSinceStartup(); }
    // Advances the clock to `at` seconds of real time since start-up, in one frame.
    void StepTo(double at) { world.Step(at - Now()); }
};

TEST(LaunchMonoTest, TheFirstStartWaitsForTheAgreementAndALaterStartGoesStraightOn) {
    Launch l(false, true);
    l.LoadScene();
    ASSERT_TRUE(l.StepUntil([] { return Shown("UserAgreementPanel"); }));
    l.world.StepSeconds(2.0);
    EXPECT_EQ(l.Requests(), 0) << "nothing goes on behind the agreement";
    Click(l.world, "UserAgreementPanel/Toggle");
    Click(l.world, "UserAgreementPanel/Btn1");
    // The other tests store this same value before loading the scene, and so start beyond the
    // agreement.
    EXPECT_EQ(engine::PlayerPrefs::GetInt("UserAgreement", 0), 1);
    ASSERT_TRUE(l.StepUntil([] { return Shown("Logo"); }));
    EXPECT_TRUE(HotFixWindow::_imgLogo->GetSprite()) << "the package's logo is shown";
    ASSERT_TRUE(LaunchMono::DynamicTexture && LaunchMono::DynamicLogo);
    EXPECT_EQ(Find("DynamicPanel")->GetComponent<engine::Image>()->GetSprite()->Texture(),
              LaunchMono::DynamicTexture)
        << "the package's background is shown";
    // A second press of agree (the callback stays set) starts nothing more.
    HotFixWindow::OnAgree();
    // Taken once the logo is visible. At 2.8 seconds it must still be there, then at most 30
    // frames may pass until the message panel. The small tolerance absorbs rounding in the summed
    // frame times.
    const double logoAt = l.Now();
    l.world.StepSeconds(2.8);
    EXPECT_TRUE(Shown("Logo")) << "three seconds of logo";
    ASSERT_TRUE(l.StepUntil([] { return Shown("MessagePanel"); }, 30));
    EXPECT_GE(l.Now() - logoAt, 3.0 - 1e-6);
    EXPECT_EQ(l.MessageLine(), L::Language(1));
    ASSERT_TRUE(l.StepUntil([&] { return l.handOvers > 0; }));
    // The extra frames give a duplicate hand-over, such as one from the repeated agree call, the
    // chance to show before the counts are checked.
    l.world.StepFrames(5);
    EXPECT_EQ(l.handOvers, 1);
    EXPECT_EQ(l.Requests(), 1);
    // This event line depends on sdk_log being 1 in the build configuration written by the
    // fixture.
    EXPECT_TRUE(l.world.Log().Contains("Kestrel.SDKBase.AfSdk_Event:logGetServerConfigSuccess"));
    EXPECT_EQ(ServerConfig::ResVersion, 1000004);

    l.Restart();
    l.LoadScene();
    bool agreementShown = false;
    ASSERT_TRUE(l.StepUntil([&] {
        agreementShown = agreementShown || Shown("UserAgreementPanel");
        return l.handOvers > 0;
    }));
    EXPECT_FALSE(agreementShown) << "the persisted agreement is not asked again";
}

TEST(LaunchMonoTest, DecliningTheAgreementLeavesTheGame) {
    Launch l;
    l.LoadScene();
    ASSERT_TRUE(l.StepUntil([] { return Shown("UserAgreementPanel"); }));
    Click(l.world, "UserAgreementPanel/Btn2");
    // Declining takes two steps: the first button leads to a tips panel, and its own second button
    // requests the quit. The stored agreement stays 0.
    Click(l.world, "UserAgreementTipsPanel/Btn2");
    EXPECT_TRUE(l.world.GetPlayer().QuitRequested());
    EXPECT_EQ(l.Requests(), 0);
    EXPECT_EQ(engine::PlayerPrefs::GetInt("UserAgreement", 0), 0);
}

TEST(LaunchMonoTest, TheSdksAppConfigOverridesTheIdsOnlyWhenItsDashIsNotFirst) {
    struct Case {
        const char* value;
        const char* plat;
        const char* ditch;
    };
    // "12-7" has its dash at index 2 and splits into 12 and 7, while "12-" gives 12 and an empty
    // channel id. "-7" has the dash at index 0 and "127" has none, so both leave the configured 5
    // and 9.
    for (const Case& c : {Case{"12-7", "12", "7"}, Case{"12-", "12", ""}, Case{"-7", "5", "9"},
                          Case{"127", "5", "9"}, Case{"", "5", "9"}}) {
        Launch l;
        engine::PlayerPrefs::SetInt("UserAgreement", 1);
        // For the empty case no event is sent at all, so it covers an SDK that supplied nothing.
        if (*c.value != '\0') {
            SDKManager::GetInstance()->JavaEvent(std::string("SetDic,AppConfig,") + c.value);
        }
        l.LoadScene();
        ASSERT_TRUE(l.StepUntil([&] { return l.handOvers > 0; })) << c.value;
        EXPECT_EQ(ServerConfig::PlatId, c.plat) << c.value;
        EXPECT_EQ(ServerConfig::DitchId, c.ditch) << c.value;
    }
}

TEST(LaunchMonoTest, AnAnswerJustBeforeTheDeadlineIsTakenAndNoneRestartsTheRequestWithAFreshClock) {
    {
        Launch l(true);
        engine::PlayerPrefs::SetInt("UserAgreement", 1);
        l.LoadScene();
        // Waiting for the server to count the request makes sure it is really pending there before
        // the clock jumps close to the deadline.
        ASSERT_TRUE(l.StepUntil([&] { return l.Mono() && l.Mono()->_t >= 0 && l.Requests() == 1; }));
        const double t0 = l.Mono()->_t;
        l.StepTo(t0 + 9.9);
        l.services.Server().HoldLoginAnswers(false);
        // Spinning with zero-length frames keeps the time at t0 + 9.9 while the released answer
        // travels. Ordinary frames could carry the clock past t0 + 10 and trigger the restart
        // instead.
        ASSERT_TRUE(l.SpinUntil([&] { return l.handOvers > 0; }));
        EXPECT_LT(l.Now(), t0 + 10.0);
        EXPECT_EQ(l.Requests(), 1);
        EXPECT_FALSE(l.world.Log().Contains("超时10s重连"));
        EXPECT_LT(l.Mono()->_t, 0) << "nothing is watched any more";
    }
    {
        Launch l(true);
        engine::PlayerPrefs::SetInt("UserAgreement", 1);
        l.LoadScene();
        ASSERT_TRUE(l.StepUntil([&] { return l.Mono() && l.Mono()->_t >= 0 && l.Requests() == 1; }));
        const double t0 = l.Mono()->_t;
        l.StepTo(t0 + 9.99);
        EXPECT_FALSE(l.world.Log().Contains("超时10s重连"));
        // One frame lands on the deadline itself, which already counts as expired, whereas 9.99
        // seconds did not.
        l.StepTo(t0 + 10.0);
        EXPECT_TRUE(l.world.Log().Contains(engine::LogType::Error,
                                           "LaunchMono.Update:超时10s重连" + ServerConfig::SeverConfigUrl()));
        const double t1 = l.Mono()->_t;
        EXPECT_GE(t1, t0 + 10.0) << "the clock restarts with the new request";
        ASSERT_TRUE(l.SpinUntil([&] { return l.Requests() == 2; })) << "a fresh request goes out";
        // This is about 19.9 seconds after t0, so a deadline still counted from the first request
        // would have expired again by now.
        l.StepTo(t1 + 9.9);
        EXPECT_EQ(l.Requests(), 2) << "no second restart before the new deadline";
        // Releases the answers to both requests, the abandoned one included. The five frames
        // further down leave room for a late second hand-over to be noticed.
        l.services.Server().HoldLoginAnswers(false);
        ASSERT_TRUE(l.SpinUntil([&] { return l.handOvers > 0; }));
        l.world.StepFrames(5);
        EXPECT_EQ(l.handOvers, 1) << "the abandoned request's answer is not taken twice";
    }
}

TEST(LaunchMonoTest, AnswersThatFailEndInTheRetryPromptAndRetryingFetchesAgain) {
    struct Case {
        const char* what;
        // The login service's answer as it stands in the store (null: the server's own, made JSON-valid).
        std::optional<std::string> raw;
        const char* config;
        const char* logged;
    };
    // Well-formed JSON with both versions present, so its size is what gets it refused: 200000
    // padding characters against a limit of 65536.
    const std::string huge =
        "{\"ResVersion\":\"1\",\"ClientVersion\":\"1\",\"pad\":\"" + std::string(200000, 'x') + "\"}";
    // An absent `raw` selects `config` as the service's text, while an empty string is a real
    // answer with no bytes. The 60000-character answer stays under the size limit, so it is read
    // and refused for its content, and the log shortens it and states its length.
    for (const Case& c : {Case{"no ResVersion", std::nullopt, R"({"ClientVersion":"3"})", "ResVersion"},
                          Case{"empty", std::string(), nullptr, "ResVersion"},
                          Case{"not JSON", std::string("<html>gateway timeout</html>"), nullptr,
                               "<html>gateway timeout</html>"},
                          Case{"huge", huge, nullptr, "more than 65536"},
                          // The answer is quoted into the log: a line it forges stays inside its own.
                          Case{"a forged log line", std::string("bad gateway\r\nHotFixManager: accepted"),
                               nullptr, "bad gateway\\r\\nHotFixManager: accepted"},
                          Case{"long", std::string(60000, 'x'), nullptr, "...(60000 bytes)"}}) {
        Launch l;
        engine::PlayerPrefs::SetInt("UserAgreement", 1);
        // Tests whether a value is present, not whether it has content, so the empty answer is
        // written as an empty file.
        if (c.raw) {
            // Files of the store are answered before the service's own route.
            l.services.WriteFile("login/getLoginParams", *c.raw);
        } else {
            l.services.Server().SetServerConfigText(c.config);
        }
        l.LoadScene();
        ASSERT_TRUE(l.StepUntil([] { return Shown("OneKeyPanel"); })) << c.what;
        EXPECT_EQ(Find("OneKeyPanel/Content")->GetComponent<engine::Text>()->GetText(), L::Language(2));
        EXPECT_TRUE(l.world.Log().Contains(engine::LogType::Error,
                                           "ConfigUrl_End:" + ServerConfig::SeverConfigUrl() + "\n>"))
            << c.what;
        EXPECT_TRUE(l.world.Log().Contains(engine::LogType::Error, c.logged)) << c.what;
        EXPECT_TRUE(l.world.Log().Contains("Kestrel.SDKBase.AfSdk_Event:logGetServerConfigFail")) << c.what;
        EXPECT_EQ(l.handOvers, 0) << c.what;
        // A failed answer causes no further request by itself; the next one comes from the
        // prompt's button.
        EXPECT_EQ(l.Requests(), 1) << c.what;

        // The service recovers; the prompt's button fetches again.
        std::filesystem::remove(l.services.RootDir() + "/login/getLoginParams");
        // Both steps are needed in the raw cases, since a stored file would go on hiding this
        // text. Where no file was written, the removal simply finds nothing to delete.
        l.services.Server().SetServerConfigText(kGoodConfig);
        Click(l.world, "OneKeyPanel/CountersignBtn");
        ASSERT_TRUE(l.StepUntil([&] { return l.handOvers > 0; })) << c.what;
        EXPECT_EQ(l.handOvers, 1);
    }
}

TEST(LaunchMonoTest, ATransportErrorAlsoEndsInTheRetryPrompt) {
    Launch l;
    engine::PlayerPrefs::SetInt("UserAgreement", 1);
    // Replaces the address set by the fixture with a port the local server does not use, so the
    // failure comes from the connection and not from an answer's content.
    ServerConfig::LoginService = "https://127.0.0.1:1";
    l.LoadScene();
    ASSERT_TRUE(l.StepUntil([] { return Shown("OneKeyPanel"); }));
    EXPECT_TRUE(l.world.Log().Contains(engine::LogType::Error, "ConfigUrl_End:https://127.0.0.1:1"));
    EXPECT_EQ(l.handOvers, 0);
}

TEST(LaunchMonoTest, AMissingOrBrokenBuildConfigurationStopsWithAMessage) {
    // Three ways to fail: no file, XML cut off inside a tag, and well-formed XML whose date_ticks
    // is not a number. The cast gives the list's elements one common type, without which the loop
    // would not compile.
    for (const char* content : {static_cast<const char*>(nullptr), "<AppConfig><plat_id>1</plat",
                                "<a><date_ticks>soon</date_ticks></a>"}) {
        Launch l;
        engine::PlayerPrefs::SetInt("UserAgreement", 1);
        const std::string file = l.world.StreamingAssets() + "/AppConfig";
        if (content == nullptr) {
            std::filesystem::remove(file);
        } else {
            engine::files::WriteAtomic(file, content);
        }
        l.LoadScene();
        ASSERT_TRUE(
            l.StepUntil([&] { return l.world.Log().Contains("LaunchMono: the build configuration"); }));
        // Twelve seconds is longer than the ten-second watchdog, so a wrongly started one would
        // have produced a request by the time the count is checked.
        l.world.StepSeconds(12.0);
        EXPECT_TRUE(Shown("MessagePanel"));
        EXPECT_EQ(l.MessageLine(), L::Language(7));
        EXPECT_EQ(l.Requests(), 0) << "no server configuration without a build configuration";
        EXPECT_LT(l.Mono()->_t, 0);
    }
}

TEST(LaunchMonoTest, ASecondLoadOfTheLaunchSceneDoesNothingMore) {
    // Without a background picture the sequence goes on all the same.
    Launch l(false, false, false);
    engine::PlayerPrefs::SetInt("UserAgreement", 1);
    l.LoadScene();
    ASSERT_TRUE(l.StepUntil([&] { return l.handOvers > 0; }));
    EXPECT_FALSE(LaunchMono::DynamicTexture);
    // Kept to show after the reload that the bridge is still the same object and was not created
    // anew.
    auto bridge = SDKManager::GetInstance();
    l.LoadScene();
    // Long enough for a full second run, logo time and watchdog included, to show up in the
    // counts.
    l.world.StepSeconds(12.0);
    EXPECT_EQ(l.handOvers, 1);
    EXPECT_EQ(l.Requests(), 1);
    ASSERT_TRUE(l.Mono());
    EXPECT_FALSE(l.Mono()->_http) << "the new component stops after making sure the bridge exists";
    EXPECT_EQ(SDKManager::GetInstance(), bridge);
}

TEST(LaunchMonoTest, PauseAndResumeReachTheScriptsListener) {
    Launch l;
    engine::PlayerPrefs::SetInt("UserAgreement", 1);
    l.LoadScene();
    std::vector<std::string> heard;
    // An absent message is recorded as an empty string, so it would still appear in the list and
    // fail the comparison.
    SDKManager::GetInstance()->Listen(
        [&heard](const std::optional<std::string>& s) { heard.push_back(s.value_or("")); });
    l.world.GetPlayer().SetPaused(true);
    l.world.GetPlayer().SetPaused(false);
    // Comparing the whole list checks the order as well, and that each change of state is reported
    // exactly once.
    EXPECT_EQ(heard, (std::vector<std::string>{"OnApplicationPause,1", "OnApplicationPause,0"}));
}

}  // namespace
