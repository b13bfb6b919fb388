// The Android SDK object against a recording Java side that answers like the application's Android
// shell: every call with its Java method, arguments and types, the special cases of logout and the quit
// panel, the notification delays, and the fallback to the desktop behaviour wherever Java is missing.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "engine/core/Application.h"
#include "engine/core/Screen.h"
#include "engine/core/SystemInfo.h"
#include "engine/core/WallClock.h"
#include "engine/java/JavaMessage.h"
#include "engine/testing/RecordingJavaSide.h"
#include "engine/testing/World.h"
#include "launch/paths/AssetDataPath.h"
#include "sdk/SDKForAndroid.h"
#include "sdk/SDKManager.h"

namespace {

using engine::JavaType;
using engine::JavaValue;
using engine::testing::RecordingJavaSide;
using namespace std::chrono_literals;

// Answers are registered under this name and Describe prints it as the call's target, so the
// expected text of each activity call starts with it.
constexpr const char* kActivity = "SdkActivity object";

// This helper and the two below pick the variant alternative by position: 1 is bool, 2 the 32-bit
// int, 4 the string. Reordering the alternatives of JavaValue would break them.
JavaValue Bool(bool b) {
    return JavaValue(std::in_place_index<1>, b);
}
JavaValue Int(std::int32_t i) {
    return JavaValue(std::in_place_index<2>, i);
}
JavaValue Text(std::string s) {
    return JavaValue(std::in_place_index<4>, std::move(s));
}

// The Android shell: the activity with its static object and the notification class.
std::shared_ptr<RecordingJavaSide> AndroidShell(bool sdkLogin) {
    auto java = std::make_shared<RecordingJavaSide>();
    // The SDK object needs this static field and the notification class below; with either one
    // absent it reports no Java side, as the fallback test shows.
    java->AddStaticObject(SDKForAndroid::kActivityClass, SDKForAndroid::kActivityField, kActivity);
    java->AddClass(SDKForAndroid::kNotificationClass);
    java->Answer(kActivity, "IsSdkLogin", Bool(sdkLogin));
    // From here on the answers differ from the desktop ones ("0" for the panel, "1" for the
    // rights, and so on), so a call that fell back by mistake can't pass for a Java answer.
    java->Answer(kActivity, "OpenQuitPanel", Bool(true));
    java->Answer(kActivity, "GetLiuHai", Int(88));
    java->Answer(kActivity, "GetSafeInsets", Text("0,96,0,48"));
    java->Answer(kActivity, "IsFullScreen", Bool(true));
    java->Answer(kActivity, "HasRight", Bool(false));
    java->Answer(kActivity, "CanAskRight", Bool(false));
    return java;
}

// The type is written in front of the value because the Java signature depends on it: "int 7" and
// "long 7" are different arguments even though the numbers agree.
std::string Describe(const JavaValue& v) {
    switch (engine::JavaTypeOfValue(v)) {
        case JavaType::Void:
            return "null";
        case JavaType::Boolean:
            return std::get<bool>(v) ? "boolean true" : "boolean false";
        case JavaType::Int:
            return "int " + std::to_string(std::get<std::int32_t>(v));
        case JavaType::Long:
            return "long " + std::to_string(std::get<std::int64_t>(v));
        case JavaType::String:
            return "String " + std::get<std::string>(v);
        case JavaType::Object:
            return "Object " + RecordingJavaSide::NameOf(std::get<engine::JavaRef>(v));
    }
    // None of the six types above gets here; the line gives the function a result for a value
    // outside them.
    return "?";
}

// One call as "target.method(args) -> result type".
std::string Describe(const RecordingJavaSide::Call& c) {
    std::string s = c.target + "." + c.method + "(";
    for (std::size_t i = 0; i < c.args.size(); ++i) {
        // The separator goes before each argument except the first, which gives "PhotoUI(String
        // head, int 256, int 128)".
        s += (i ? ", " : "") + Describe(c.args[i]);
    }
    return s + ") -> " + engine::JavaTypeName(c.result);
}

// Each case runs one operation on a new shell and compares both what the client gets back and the
// single Java call behind it.
TEST(SDKForAndroid, EveryOperationCallsItsJavaMethod) {
    struct Case {
        const char* name;
        std::function<std::string(SDKForAndroid&)> run;  // the client's answer, as text
        std::string call;                                // the Java call it makes
        // Operations without a result use the empty text; booleans pass through std::to_string, so
        // true reads "1" and false "0".
        std::string answer;
    };
    const std::string activity = kActivity;
    const std::vector<Case> cases = {
        {"AfSdk_Event",
         [](SDKForAndroid& s) {
             s.AfSdk_Event("Init");
             return std::string();
         },
         activity + ".AfSdk_Event(String Init) -> void", ""},
        {"PhotoUI",
         [](SDKForAndroid& s) {
             // Width and height differ on purpose of the check: swapped arguments would show up in
             // the recorded call.
             s.PhotoUI("head", 256, 128);
             return std::string();
         },
         activity + ".PhotoUI(String head, int 256, int 128) -> void", ""},
        {"OpenQuitPanel", [](SDKForAndroid& s) { return std::to_string(s.OpenQuitPanel()); },
         activity + ".OpenQuitPanel() -> boolean", "1"},
        {"GetLiuHai", [](SDKForAndroid& s) { return std::to_string(s.GetLiuHai()); },
         activity + ".GetLiuHai() -> int", "88"},
        {"GetSafeInsets", [](SDKForAndroid& s) { return s.GetSafeInsets(); },
         activity + ".GetSafeInsets() -> String", "0,96,0,48"},
        {"IsFullScreen", [](SDKForAndroid& s) { return std::to_string(s.IsFullScreen()); },
         activity + ".IsFullScreen() -> boolean", "1"},
        {"HasRight", [](SDKForAndroid& s) { return std::to_string(s.HasRight("android.permission.CAMERA")); },
         activity + ".HasRight(String android.permission.CAMERA) -> boolean", "0"},
        {"CanAskRight",
         [](SDKForAndroid& s) { return std::to_string(s.CanAskRight("android.permission.CAMERA")); },
         activity + ".CanAskRight(String android.permission.CAMERA) -> boolean", "0"},
        {"CleanNotification",
         [](SDKForAndroid& s) {
             s.CleanNotification();
             return std::string();
         },
         std::string(SDKForAndroid::kNotificationClass) + ".CancelNotifications() -> void", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine::testing::World world;
        auto java = AndroidShell(/*sdkLogin=*/true);
        engine::JavaSide::Install(java);
        auto sdk = std::make_shared<SDKForAndroid>();
        ASSERT_TRUE(sdk->HasJavaSide());
        // The login type is asked of Java once and then remembered. Asking here, before the calls
        // are cleared, keeps that question out of the record; otherwise OpenQuitPanel would leave
        // two calls and fail the count below.
        sdk->IsSdkLogin();
        java->ClearCalls();

        EXPECT_EQ(c.run(*sdk), c.answer);
        // This has to be an ASSERT, since the next lines read the first call and must not run on
        // an empty list.
        ASSERT_EQ(java->Calls().size(), 1u);
        EXPECT_EQ(Describe(java->Calls()[0]), c.call);
        // Searching backwards from position 0 is a "starts with" test. It holds only for
        // CleanNotification, the one case that goes to the notification class and so must be a
        // static call; the others need the activity object.
        EXPECT_EQ(java->Calls()[0].isStatic, c.call.rfind(SDKForAndroid::kNotificationClass, 0) == 0);
    }
}

TEST(SDKForAndroid, LoginTypeComesFromJava) {
    engine::testing::World world;
    auto java = AndroidShell(/*sdkLogin=*/true);
    engine::JavaSide::Install(java);
    auto sdk = std::make_shared<SDKForAndroid>();
    // Storing a user id already depends on the login type, so this line is the first need, and the
    // IsSdkLogin call below has to reuse the remembered answer.
    sdk->SetDic("UserID,sdk-42");
    EXPECT_TRUE(sdk->IsSdkLogin());
    EXPECT_EQ(sdk->GetDic("UserID"), "sdk-42");
    // Asked once, on first need.
    EXPECT_EQ(java->CallsOf("IsSdkLogin").size(), 1u);
}

// With SDK login all three events go to Java and the listener hears nothing. Without it, Logout
// and SwitchAccount are each answered by a "LogoutCallBack" to the listener and never reach Java,
// while Init is still sent.
TEST(SDKForAndroid, LogoutWithoutSdkLoginReachesTheScripts) {
    for (bool sdkLogin : {false, true}) {
        SCOPED_TRACE(sdkLogin ? "SDK login" : "no SDK login");
        engine::testing::World world;
        auto java = AndroidShell(sdkLogin);
        engine::JavaSide::Install(java);
        auto bridge = SDKManager::GetInstance();
        std::vector<std::string> events;
        bridge->Listen([&](const std::optional<std::string>& s) { events.push_back(*s); });

        bridge->TesselApi->AfSdk_Event("Logout");
        bridge->TesselApi->AfSdk_Event("SwitchAccount");
        bridge->TesselApi->AfSdk_Event("Init");

        std::vector<std::string> sent;
        // Filtering by method leaves out the IsSdkLogin question, which is recorded in the same
        // list.
        for (const auto& c : java->CallsOf("AfSdk_Event")) {
            // A call without arguments, or with a first argument that is not a string, throws here
            // and fails the test.
            sent.push_back(std::get<std::string>(c.args.at(0)));
        }
        if (sdkLogin) {
            EXPECT_TRUE(events.empty());
            EXPECT_EQ(sent, (std::vector<std::string>{"Logout", "SwitchAccount", "Init"}));
        } else {
            EXPECT_EQ(events, (std::vector<std::string>{"LogoutCallBack", "LogoutCallBack"}));
            EXPECT_EQ(sent, (std::vector<std::string>{"Init"}));
        }
    }
}

TEST(SDKForAndroid, QuitPanelWithoutSdkLoginDoesNotAskJava) {
    engine::testing::World world;
    auto java = AndroidShell(/*sdkLogin=*/false);
    engine::JavaSide::Install(java);
    auto sdk = std::make_shared<SDKForAndroid>();
    // The shell would answer true, so false can only come from the client's own rule. The counts
    // below confirm it: Java was asked for the login type but not for the panel.
    EXPECT_FALSE(sdk->OpenQuitPanel());
    EXPECT_TRUE(java->CallsOf("OpenQuitPanel").empty());
    EXPECT_EQ(java->CallsOf("IsSdkLogin").size(), 1u);
}

TEST(SDKForAndroid, NotificationDelays) {
    struct Case {
        const char* name;
        // Distance from the frozen clock to the moment of the notification; zero and negative
        // values are allowed and arm nothing.
        std::chrono::system_clock::duration ahead;
        bool repeat;
        std::string call;  // "" when nothing is armed
    };
    const std::string cls = SDKForAndroid::kNotificationClass;
    // Java receives a delay in milliseconds, not a moment: 90 minutes are 90 * 60 * 1000 =
    // 5400000, and the daily repeat adds an interval of 24 hours, 86400000. 1500 microseconds are
    // 1.5 milliseconds and become 2.
    const Case cases[] = {
        {"90 minutes ahead", 90min, false,
         cls + ".AddNotification(int 7, long 5400000, String t, String c) -> void"},
        {"daily", 90min, true,
         cls + ".AddRepeatingNotification(int 7, long 5400000, String t, String c, long 86400000) -> void"},
        // A part of a millisecond counts as a whole one.
        {"rounded up", 1500us, false, cls + ".AddNotification(int 7, long 2, String t, String c) -> void"},
        {"now", 0s, false, ""},
        {"in the past", -1min, true, ""},
    };
    // A fixed moment, 20000 whole days after the clock's epoch. With the real clock, time passing
    // between the request and the subtraction would make the delays inexact.
    const auto now = std::chrono::system_clock::time_point{} + std::chrono::hours(24 * 20000);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine::testing::World world;
        engine::WallClock::SetSource([now] { return now; });
        auto java = AndroidShell(/*sdkLogin=*/false);
        engine::JavaSide::Install(java);
        auto sdk = std::make_shared<SDKForAndroid>();

        sdk->NotificationMessage(7, "t", "c", now + c.ahead, c.repeat);

        if (c.call.empty()) {
            // No call of any kind is allowed, so the login type isn't asked either, and a
            // repeating notification whose first moment has passed is dropped as a whole.
            EXPECT_TRUE(java->Calls().empty());
        } else {
            ASSERT_EQ(java->Calls().size(), 1u);
            EXPECT_EQ(Describe(java->Calls()[0]), c.call);
            EXPECT_TRUE(java->Calls()[0].isStatic);
        }
    }
}

// Runs every operation of the SDK object; the answers, in order, as text.
std::vector<std::string> RunEverything(SDKForAndroid& sdk) {
    std::vector<std::string> answers;
    sdk.AfSdk_Event("Init");
    sdk.PhotoUI("head", 256, 256);
    // Without Java the photo request falls back to the desktop pick, which works on a thread of
    // its own; it is waited for before the other operations run.
    sdk.JoinFileThread();
    // The order of the answers from here on must match the list of desktop answers in the test
    // below, which compares them by position.
    answers.push_back(std::to_string(sdk.OpenQuitPanel()));
    answers.push_back(std::to_string(sdk.IsSdkLoginIn()));
    answers.push_back(std::to_string(sdk.GetLiuHai()));
    answers.push_back(sdk.GetSafeInsets());
    answers.push_back(std::to_string(sdk.IsFullScreen()));
    answers.push_back(std::to_string(sdk.HasRight("android.permission.CAMERA")));
    answers.push_back(std::to_string(sdk.CanAskRight("android.permission.CAMERA")));
    sdk.RegisterRight();
    // An hour ahead is a moment that would be armed if Java were there, so a missing call proves
    // the fallback and not a moment already past.
    sdk.NotificationMessage(1, "t", "c", engine::WallClock::Now() + 1h, true);
    sdk.CleanNotification();
    return answers;
}

TEST(SDKForAndroid, WithoutTheJavaSideEverythingFallsBack) {
    struct Case {
        const char* name;
        // A function rather than a ready object, so that each case builds its Java side inside its
        // own world. A null result stands for the desktop.
        std::function<std::shared_ptr<RecordingJavaSide>()> side;
    };
    const Case cases[] = {
        {"desktop", [] { return std::shared_ptr<RecordingJavaSide>(); }},
        {"no activity class", [] { return std::make_shared<RecordingJavaSide>(); }},
        {"no SdkActivity field",
         [] {
             // The class exists but its static object does not, so finding the class alone must
             // not count as having the activity.
             auto java = std::make_shared<RecordingJavaSide>();
             java->AddClass(SDKForAndroid::kActivityClass);
             java->AddClass(SDKForAndroid::kNotificationClass);
             return java;
         }},
        {"no notification class",
         [] {
             auto java = std::make_shared<RecordingJavaSide>();
             java->AddStaticObject(SDKForAndroid::kActivityClass, SDKForAndroid::kActivityField, kActivity);
             return java;
         }},
    };
    // In the order of RunEverything: quit panel, SDK login, cut-out, safe insets, full screen,
    // then the two permission questions, which the desktop answers with yes.
    const std::vector<std::string> desktop = {"0", "0", "0", "0,0,0,0", "0", "1", "1"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine::testing::World world;
        // At this size the base class guesses a cut-out of 64 on Android 8.1, so the expected 0
        // can't be put down to a short screen.
        engine::Screen::SetResolution(2160, 1080);
        auto java = c.side();
        engine::JavaSide::Install(java);
        auto sdk = std::make_shared<SDKForAndroid>();

        EXPECT_FALSE(sdk->HasJavaSide());
        // On the desktop, where there is no Java side at all, that is a plain information line.
        const bool desktopSide = java == nullptr;
        // Exactly one of the two log types is expected: an error when a Java side is installed but
        // lacks a part, information when there is none.
        EXPECT_EQ(world.Log().Contains(engine::LogType::Error, "Kestrel.SDKForAndroid:"), !desktopSide);
        EXPECT_EQ(world.Log().Contains(engine::LogType::Info, "Kestrel.SDKForAndroid:"), desktopSide);
        EXPECT_EQ(RunEverything(*sdk), desktop);
        if (java) {
            // The message is built only when the check fails, that is when there is at least one
            // call, so front() is never read from an empty list.
            EXPECT_TRUE(java->Calls().empty()) << Describe(java->Calls().front());
        }
    }
}

TEST(SDKForAndroid, ShellMessagesReachTheBridgeByName) {
    engine::testing::World world;
    engine::Application::SetPlatform(engine::RuntimePlatform::Android);
    engine::JavaSide::Install(AndroidShell(/*sdkLogin=*/false));
    AssetDataPath::GetInstance();
    auto bridge = SDKManager::GetInstance();
    // The cast must succeed before the next line dereferences its result, hence ASSERT.
    ASSERT_NE(std::dynamic_pointer_cast<SDKForAndroid>(bridge->TesselApi), nullptr);
    EXPECT_TRUE(std::dynamic_pointer_cast<SDKForAndroid>(bridge->TesselApi)->HasJavaSide());
    std::vector<std::string> events;
    std::vector<std::string> audio;
    bridge->Listen([&](const std::optional<std::string>& s) { events.push_back(*s); });
    bridge->AudioUI("", [&](const std::optional<std::string>& s) { audio.push_back(s.value_or("<null>")); });
    // The audio pick also runs the desktop chooser (it is not overridden); let it hand over its answer
    // first, so that the order of the frame's work is fixed.
    bridge->TesselApi->JoinFileThread();

    // The first text names the scene object and the second its method. A "SetDic" event ends in
    // the dictionary, so the listener sees only "LoginSuccess".
    engine::SendJavaMessage("SDKManager", "JavaEvent", "SetDic,AppConfig,12-7");
    engine::SendJavaMessage("SDKManager", "JavaEvent", "LoginSuccess");
    engine::SendJavaMessage("SDKManager", "SetAudio", "/sdcard/rec.amr");
    // An empty path is the answer for "nothing picked"; the callback gets it as null, which the
    // lambda above records as "<null>".
    engine::SendJavaMessage("SDKManager", "SetAudio", "");
    world.Step();

    EXPECT_EQ(bridge->TesselApi->GetDic("AppConfig"), "12-7");
    EXPECT_EQ(events, (std::vector<std::string>{"LoginSuccess"}));
    EXPECT_EQ(audio, (std::vector<std::string>{"file:///sdcard/rec.amr", "<null>"}));
}

}  // namespace
