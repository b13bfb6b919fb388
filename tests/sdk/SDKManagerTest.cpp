// The SDK bridge and the SDK object's base behaviour: platform events, the dictionary and the login-type
// rule, the scripts' listener, picker answers, the cut-out guess, and the per-frame and quit forwarding.
#include <gtest/gtest.h>

#include "engine/core/Application.h"
#include "engine/core/Files.h"
#include "engine/core/PlayerPrefs.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Screen.h"
#include "engine/core/SystemInfo.h"
#include "engine/testing/World.h"
#include "launch/paths/AssetDataPath.h"
#include "sdk/SDKManager.h"

namespace {

// The listener of a script: every event text it received.
struct Listener {
    std::vector<std::string> texts;
    EventUtils::EventWithString Func() {
        // The function keeps a pointer to this object, so the Listener must stay in place for as
        // long as the bridge may call it. A null text is recorded as "<null>" to tell it from an
        // empty one.
        return [this](const std::optional<std::string>& s) { texts.push_back(s.value_or("<null>")); };
    }
};

TEST(SDKManager, OneBridgeOnASceneObjectOfItsName) {
    engine::testing::World world;
    auto bridge = SDKManager::GetInstance();
    // Both calls must give the same object, not just an equal one.
    EXPECT_EQ(SDKManager::GetInstance(), bridge);
    EXPECT_EQ(bridge->GetSceneObject()->Name(), "SDKManager");
    ASSERT_NE(bridge->TesselApi, nullptr);
    try {
        // Adding the component by hand goes around GetInstance; the instance made above has to
        // make this throw.
        engine::SceneObject::Create("Other")->AddComponent<SDKManager>();
        FAIL() << "a second bridge was made";
    } catch (const std::logic_error& e) {
        // The comparison is byte by byte, so the message and this source file must keep the same
        // encoding.
        EXPECT_STREQ(e.what(), "单件实例错误");
    }
    // The initial listener takes events without complaint.
    bridge->JavaEvent("Anything");
}

TEST(SDKManager, SetDicFormsOfPlatformEvents) {
    struct Case {
        const char* event;
        const char* key;
        const char* value;
    };
    const Case cases[] = {
        {"SetDic,AppConfig,12-7", "AppConfig", "12-7"},
        // Only the first comma splits.
        {"SetDic,ServerList,a,b,c", "ServerList", "a,b,c"},
        // A key without a comma gets the empty value.
        {"SetDic,IsShowRequirePorgress", "IsShowRequirePorgress", ""},
        {"SetDic,Empty,", "Empty", ""},
    };
    engine::testing::World world;
    auto bridge = SDKManager::GetInstance();
    Listener listener;
    bridge->Listen(listener.Func());
    // The key starts with a value because GetDic also answers "" for an unknown key. Only with
    // "true" stored beforehand does the empty result show that the event without a comma really
    // overwrote the entry.
    bridge->TesselApi->SetDic("IsShowRequirePorgress,true");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.event);
        // The text after "SetDic," is split at its first comma: "ServerList,a,b,c" gives the key
        // "ServerList" and the value "a,b,c".
        bridge->JavaEvent(c.event);
        EXPECT_EQ(bridge->TesselApi->GetDic(c.key), c.value);
    }
    // Dictionary events are used up by the bridge and are not passed on to the scripts.
    EXPECT_TRUE(listener.texts.empty());
    EXPECT_EQ(bridge->TesselApi->GetDic("Missing"), "");
}

TEST(SDKManager, SetDicStartingWithACommaChangesNothing) {
    engine::testing::World world;
    auto bridge = SDKManager::GetInstance();
    bridge->JavaEvent("SetDic,AppConfig,12-7");
    // After the prefix only "," is left here and ",AppConfig" in the next event. The key would be
    // empty both times, so nothing is stored and the earlier entry keeps its value.
    bridge->JavaEvent("SetDic,,");
    bridge->JavaEvent("SetDic,,AppConfig");
    EXPECT_EQ(bridge->TesselApi->GetDic("AppConfig"), "12-7");
    EXPECT_EQ(bridge->TesselApi->GetDic(""), "");
}

TEST(SDKManager, UserIdWithoutSdkLoginSurvivesARestart) {
    engine::testing::World world;
    {
        // The inner scope lets go of this bridge before the restart, so that the checks afterwards
        // run on a new one.
        auto bridge = SDKManager::GetInstance();
        bridge->JavaEvent("SetDic,UserID,u-1001");
        // The login type is 0 while undetermined, 1 without SDK login and 2 with it. Storing a
        // user id is enough to determine it.
        EXPECT_EQ(bridge->TesselApi->SdkLoginType, 1);
        EXPECT_EQ(bridge->TesselApi->GetDic("UserID"), "u-1001");
        EXPECT_EQ(engine::PlayerPrefs::GetString("UserID"), "u-1001");
    }
    world.Restart();
    auto bridge = SDKManager::GetInstance();
    // This check comes first, because the questions below may settle the type. The 0 also shows
    // that the type itself isn't carried over a restart, only the user id in PlayerPrefs.
    EXPECT_EQ(bridge->TesselApi->SdkLoginType, 0);
    EXPECT_EQ(bridge->TesselApi->GetDic("UserID"), "u-1001");
    EXPECT_FALSE(bridge->TesselApi->IsSdkLogin());
}

// An SDK object whose platform SDK has its own login: the SDK supplies the user id every run.
class LoginSdk final : public SDKBase {
public:
    // This is the platform's own answer; IsSdkLogin, asked in the test below, turns it into the
    // remembered login type.
    bool IsSdkLoginIn() override { return true; }
};

TEST(SDKManager, UserIdWithSdkLoginStaysInTheDictionary) {
    engine::testing::World world;
    auto bridge = SDKManager::GetInstance();
    // The object is replaced before the first event, so the login type is worked out from
    // LoginSdk. It is kept in the SDK object, not in the bridge.
    bridge->TesselApi = std::make_shared<LoginSdk>();
    bridge->JavaEvent("SetDic,UserID,sdk-7");
    EXPECT_EQ(bridge->TesselApi->GetDic("UserID"), "sdk-7");
    EXPECT_EQ(bridge->TesselApi->SdkLoginType, 2);
    EXPECT_TRUE(bridge->TesselApi->IsSdkLogin());
    // With SDK login the id must not be saved: a later run gets it from the SDK, and a stored copy
    // could belong to another account.
    EXPECT_FALSE(engine::PlayerPrefs::HasKey("UserID"));
}

TEST(SDKManager, EventsReachTheListenerOrTheScreenLog) {
    engine::testing::World world;
    auto bridge = SDKManager::GetInstance();
    Listener listener;
    std::vector<std::string> screen;
    bridge->Listen(listener.Func());
    // The screen log is set on the class, apart from the listener of the bridge, and gets the text
    // without its "ScreenLog," prefix.
    SDKManager::SetScreenLog([&](const std::string& s) { screen.push_back(s); });

    bridge->JavaEvent("ScreenLog,frame 12");
    // An event the bridge has no rule for reaches the listener whole, comma and all.
    bridge->JavaEvent("OnApplicationPause,1");
    bridge->TesselApi->AfSdk_Event("Logout");
    bridge->TesselApi->AfSdk_Event("SwitchAccount");
    // Init gives the listener nothing on the base object, which is why only two "LogoutCallBack"
    // texts are expected for three calls.
    bridge->TesselApi->AfSdk_Event("Init");

    EXPECT_EQ(screen, (std::vector<std::string>{"frame 12"}));
    EXPECT_EQ(listener.texts,
              (std::vector<std::string>{"OnApplicationPause,1", "LogoutCallBack", "LogoutCallBack"}));
    // A listener the scripts cleared drops events.
    bridge->CallBack = nullptr;
    // There is nothing to compare afterwards; the test passes if this returns without throwing.
    bridge->JavaEvent("Dropped");
}

TEST(SDKManager, SdkEventsAreLoggedWhenTheBuildSaysSo) {
    engine::testing::World world;
    auto sdk = SDKManager::GetInstance()->TesselApi;
    sdk->AfSdk_Event("Init");
    // Checked before "sdk_log" is set, so that the later lines are known to come from the switch.
    EXPECT_FALSE(world.Log().Contains("Kestrel.SDKBase.AfSdk_Event:"));

    // This goes straight to the SDK object, so the text has no "SetDic," in front, unlike the
    // events sent through the bridge.
    sdk->SetDic("sdk_log,1");
    sdk->AfSdk_Event("logGetServerConfigSuccess");
    // An event of this form is both logged and carried out: the value can be read back below.
    sdk->AfSdk_Event("SetDic,AppConfig,3-4");
    EXPECT_TRUE(world.Log().Contains("Kestrel.SDKBase.AfSdk_Event:logGetServerConfigSuccess"));
    EXPECT_TRUE(world.Log().Contains("Kestrel.SDKBase.AfSdk_Event:SetDic,AppConfig,3-4"));
    EXPECT_EQ(sdk->GetDic("AppConfig"), "3-4");
}

TEST(SDKBase, CutOutGuessOfAndroid81) {
    struct Case {
        const char* os;
        int width;
        int height;
        int answer;
    };
    // Either mark of the system is enough: the third case has only "8.1.0", the fourth only
    // "API-27". The screen must be long as well: 2160 by 1080 (ratio 2.0) and 2340 by 1080 (2.17)
    // give 64, while 1920 by 1080 (1.78) gives 0.
    const Case cases[] = {
        {"Android OS 8.1.0 / API-27 (OPM1.171019.011)", 2160, 1080, 64},
        {"Android OS 8.1.0 / API-27 (OPM1.171019.011)", 1920, 1080, 0},
        {"Android OS 8.1.0", 2160, 1080, 64},
        {"Custom ROM / API-27", 2340, 1080, 64},
        {"Android OS 9 / API-28 (PPR1.180610.011)", 2160, 1080, 0},
        {"Windows 10  (10.0.0) 64bit", 2160, 1080, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.os << " " << c.width << "x" << c.height);
        engine::testing::World world;
        engine::SystemInfo::SetOperatingSystem(c.os);
        engine::Screen::SetResolution(c.width, c.height);
        // Each case needs a new object, because an object decides only once whether the device is
        // an Android 8.1 one.
        auto sdk = std::make_shared<SDKBase>();
        EXPECT_EQ(sdk->GetLiuHai(), c.answer);
    }
}

TEST(SDKBase, CutOutDeviceIsDeterminedOnce) {
    engine::testing::World world;
    engine::Screen::SetResolution(2160, 1080);
    engine::SystemInfo::SetOperatingSystem("Android OS 9 / API-28");
    auto sdk = std::make_shared<SDKBase>();
    EXPECT_EQ(sdk->GetLiuHai(), 0);
    // The first call already settled that this is no such device, so the new system name must not
    // change the answer.
    engine::SystemInfo::SetOperatingSystem("Android OS 8.1.0 / API-27");
    EXPECT_EQ(sdk->GetLiuHai(), 0);
    // The screen is read on every call.
    auto android81 = std::make_shared<SDKBase>();
    EXPECT_EQ(android81->GetLiuHai(), 64);
    // The device is still remembered as having a cut-out; only the shorter screen brings the
    // answer back to 0.
    engine::Screen::SetResolution(1920, 1080);
    EXPECT_EQ(android81->GetLiuHai(), 0);
}

TEST(SDKBase, DesktopAnswers) {
    engine::testing::World world;
    auto sdk = std::make_shared<SDKBase>();
    EXPECT_FALSE(sdk->OpenQuitPanel());
    EXPECT_FALSE(sdk->IsSdkLoginIn());
    EXPECT_EQ(sdk->GetSafeInsets(), "0,0,0,0");
    EXPECT_FALSE(sdk->IsFullScreen());
    EXPECT_TRUE(sdk->HasRight("android.permission.RECORD_AUDIO"));
    EXPECT_TRUE(sdk->CanAskRight("android.permission.RECORD_AUDIO"));
    // Checked before QuitNow, so that the request seen afterwards is known to come from that call.
    EXPECT_FALSE(world.GetPlayer().QuitRequested());
    sdk->QuitNow();
    EXPECT_TRUE(world.GetPlayer().QuitRequested());
}

TEST(SDKManager, PhonePathOnEachPlatform) {
    struct Case {
        OperatingSystem os;
        const char* expected;
    };
    const Case cases[] = {
        {OperatingSystem::ANDROID, "file:///sdcard/DCIM/a.jpg"},
        {OperatingSystem::IOS, "file:///sdcard/DCIM/a.jpg"},
        {OperatingSystem::WINDOWS, "/sdcard/DCIM/a.jpg"},
        {OperatingSystem::Editor, "/sdcard/DCIM/a.jpg"},
    };
    engine::testing::World world;
    auto bridge = SDKManager::GetInstance();
    for (const auto& c : cases) {
        // One bridge serves all cases, so the platform has to be read at each call and not kept
        // from the start.
        AssetDataPath::OS = c.os;
        EXPECT_EQ(bridge->GetPhonePath("/sdcard/DCIM/a.jpg"), c.expected) << OperatingSystemName(c.os);
    }
}

TEST(SDKManager, AudioAndVideoAnswers) {
    engine::testing::World world;
    auto bridge = SDKManager::GetInstance();
    // Nothing pending: an answer is dropped.
    bridge->SetAudio("/music/a.mp3");

    // A desktop pick is started by the request; the answers below stand for the platform's.
    Listener audio;
    Listener video;
    bridge->AudioUI("", audio.Func());
    bridge->VideoUI("", video.Func());
    // The desktop picks must be finished before the answers below are given by hand, or the two
    // could mix.
    bridge->TesselApi->JoinFileThread();

    // Of these four answers the first two are delivered, the empty one is delivered as null and
    // ends the request, and the last finds nothing pending and is dropped.
    bridge->SetAudio("/music/a.mp3");
    bridge->SetAudio("/music/b.mp3");
    bridge->SetAudio("");
    bridge->SetAudio("/music/c.mp3");
    AssetDataPath::OS = OperatingSystem::ANDROID;
    bridge->SetVideo("/movies/v.mp4");
    bridge->SetVideo("");
    bridge->SetVideo("/movies/w.mp4");

    // A file answer keeps the callback pending; the empty answer reaches it as null and clears it.
    EXPECT_EQ(audio.texts, (std::vector<std::string>{"/music/a.mp3", "/music/b.mp3", "<null>"}));
    EXPECT_EQ(video.texts, (std::vector<std::string>{"file:///movies/v.mp4", "<null>"}));
}

TEST(SDKManager, PhotoAnswers) {
    engine::testing::World world;
    auto bridge = SDKManager::GetInstance();
    const std::string picture = world.PersistentData() + "/picked.png";
    // The length is given because the data holds a zero byte: taken as a plain C string it would
    // end after 10 of its 12 bytes.
    engine::files::WriteAtomic(picture, std::string("\x89PNG-bytes\0!", 12));

    std::vector<std::optional<EventUtils::Bytes>> answers;
    auto func = [&](const std::optional<EventUtils::Bytes>& b) { answers.push_back(b); };

    // Nothing pending: dropped.
    bridge->SetPhoto(picture);
    EXPECT_TRUE(answers.empty());

    bridge->PhotoUI("", 64, 64, func);
    bridge->TesselApi->JoinFileThread();
    bridge->SetPhoto(picture);
    ASSERT_EQ(answers.size(), 1u);
    ASSERT_TRUE(answers[0].has_value());
    EXPECT_EQ(std::string(answers[0]->begin(), answers[0]->end()), std::string("\x89PNG-bytes\0!", 12));
    // The callback was cleared with its answer.
    bridge->SetPhoto(picture);
    // Unlike audio and video, a photo request ends with its first answer, even when that answer is
    // a file.
    EXPECT_EQ(answers.size(), 1u);

    // On a phone the address becomes a "file://" URL; an empty address answers null.
    AssetDataPath::OS = OperatingSystem::ANDROID;
    // Switches on the log line that is checked below to see the address used for loading.
    AssetDataPath::IsLog = true;
    bridge->PhotoUI("", 64, 64, func);
    bridge->SetPhoto(picture);
    EXPECT_TRUE(world.Log().Contains("Kestrel.SDKManager.Cor_Photo:file://" + picture));
    bridge->PhotoUI("", 64, 64, func);
    bridge->SetPhoto("");
    // One answer from the desktop part and two from the phone part, the picture and the null.
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_TRUE(answers[1].has_value());
    EXPECT_FALSE(answers[2].has_value());
}

TEST(SDKManager, UnreadablePictureAnswersNull) {
    engine::testing::World world;
    auto bridge = SDKManager::GetInstance();
    std::vector<std::optional<EventUtils::Bytes>> answers;
    bridge->PhotoUI("", 64, 64, [&](const std::optional<EventUtils::Bytes>& b) { answers.push_back(b); });
    bridge->TesselApi->JoinFileThread();
    const std::string missing = world.PersistentData() + "/gone.png";
    bridge->SetPhoto(missing);
    // A file that can't be read still produces an answer, so the script isn't left waiting; the
    // reason goes to the error log.
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_FALSE(answers[0].has_value());
    EXPECT_TRUE(
        world.Log().Contains(engine::LogType::Error, "Kestrel.SDKManager.Cor_Photo:" + missing + ">"));
}

// An SDK object that counts what the bridge forwards to it.
class CountingSdk final : public SDKBase {
public:
    // Neither override calls the base class, so the counters are the only effect.
    void Update() override { ++updates; }
    void OnApplicationQuit() override { ++quits; }
    int updates = 0;
    int quits = 0;
};

TEST(SDKManager, ForwardsEveryFrameAndTheQuit) {
    engine::testing::World world;
    auto bridge = SDKManager::GetInstance();
    auto sdk = std::make_shared<CountingSdk>();
    bridge->TesselApi = sdk;
    world.StepFrames(3);
    EXPECT_EQ(sdk->updates, 3);
    // Running frames alone must not report a quit; only the shutdown below does, and just once.
    EXPECT_EQ(sdk->quits, 0);
    world.GetPlayer().Shutdown();
    EXPECT_EQ(sdk->quits, 1);
    // Without an SDK object the bridge keeps running.
    bridge->TesselApi = nullptr;
    // Called directly, without a frame; it must return normally although there is no object to
    // forward to.
    bridge->Update();
}

}  // namespace
