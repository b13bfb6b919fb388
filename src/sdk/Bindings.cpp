// What scripts see of the SDK bridge: `SDKManager` (the bridge component, its pickers and its listener)
// and the SDK object `SDKManager.TesselApi` (the platform SDK's operations, its dictionary and login
// state). The script API reference is generated from
// these registrations.
#include <chrono>

#include "engine/script/Binder.h"
#include "sdk/SDKBase.h"
#include "sdk/SDKManager.h"

namespace engine::script::bindings {

// Registers one documentation page and two classes with the Lua environment, tying script names to
// C++ members and giving most of them a help text. Scripts start at SDKManager.GetInstance() and
// reach the SDKBase object through its TesselApi field, so the two classes are used together. The
// function keeps no state of its own; everything goes into env. The quoted names are what scripts
// call, so changing one breaks its callers even when the C++ member stays the same, while a
// renamed C++ member needs only its pointer changed here.
void sdk(LuaEnv& env) {
    // The page is a raw string that ends only at the closing parenthesis followed by md and a
    // quote, so quotes, backticks and parentheses inside need no escaping. Its table repeats
    // behaviour that lives in SDKBase, such as the 64 and the 1.87 of GetLiuHai, and the help
    // texts further down repeat it again. A change to one of those answers has to be made in all
    // of these places.
    Page(
        env, "SDK bridge",
        R"md(What scripts see of the platform SDK bridge. The bridge is the component `SDKManager` on the scene
object "SDKManager", which survives scene changes.

## The SDK object (`SDKManager.GetInstance().TesselApi`)

An `SDKForAndroid` (derived from `SDKBase`); on the desktop every operation gives the desktop answer.

| Member | Desktop answer | Android |
|---|---|---|
| `AfSdk_Event(name)` | logs when the dictionary's "sdk_log" is "1"; "SetDic,…" sets an entry; "Logout"/"SwitchAccount" send "LogoutCallBack" | Java "AfSdk_Event" (logout without an SDK login as on the desktop) |
| `GetDic(key)` | the dictionary value, "" when missing; "UserID" is the persisted one without an SDK login | same |
| `SetDic("key,value")` | sets the entry; "UserID" is persisted without an SDK login | same |
| `IsSdkLogin()` | false | whether the SDK has its own login |
| `SdkLoginType` | 0 undetermined, 1 no SDK login, 2 SDK login | same |
| `QuitNow()` | ends the application | same |
| `PhotoUI(sImg, w, h)`, `AudioUI(sFile)`, `VideoUI(sFile)` | desktop picker | Java "PhotoUI"; audio and video as on the desktop |
| `OpenQuitPanel()` | false | the SDK's quit dialog (false without an SDK login) |
| `IsSdkLoginIn()` | false | Java "IsSdkLogin" |
| `GetLiuHai()` | 64 on an Android 8.1 device wider than 1.87 : 1, else 0 | Java "GetLiuHai" |
| `GetSafeInsets()` | "0,0,0,0" | Java "GetSafeInsets" |
| `IsFullScreen()` | false | Java "IsFullScreen" |
| `HasRight(name)`, `CanAskRight(name)` | true | Java "HasRight", "CanAskRight" |
| `RegisterRight()` | nothing | nothing |
| `NotificationMessage(id, title, content, date, isRepeatDay)` | nothing | a local notification at that moment (`date` in seconds since 1970-01-01 UTC, as `os.time()` gives), daily when `isRepeatDay`; moments not in the future are not armed |
| `CleanNotification()` | nothing | cancels the armed notifications |

## Callback types (`EventUtils`)

`Event()`, `EventWithFloat(number)`, `EventWithInt(integer)`, `EventWithByte(bytes or nil)`,
`EventWithParam(value)`, `EventWithString(text or nil)`, `EventWithBool(boolean; true confirms)`,
`EventPhysical(TablePhysical)`, `SocketDispatchEvent(sequence, messageId, body)`,
`LinkTexthEvent(target) → colour`, `ImageTexthEvent(image, name)`. A Lua function passed where one
of these is expected becomes the callback.)md");
    // Pointers to virtual members still dispatch on the object's real type, so a platform class's
    // overrides run although only the base is named here. The pick methods take no callback: their
    // answers arrive later through SetPhoto, SetAudio and SetVideo of SDKManager. FileUI takes the
    // raw filter, and SDKBase::Update delivers an answer only if that filter contains png, mp3 or
    // mp4. SdkLoginType is bound as a plain field, so reading it does not determine it; in SDKBase
    // it stays 0 until IsSdkLogin, GetDic or SetDic has run.
    Class<SDKBase>(env, "SDKBase")
        .Method("AfSdk_Event", &SDKBase::AfSdk_Event,
                "(name) Desktop: logs when the dictionary's \"sdk_log\" is \"1\"; \"SetDic,…\" sets an "
                "entry; \"Logout\"/\"SwitchAccount\" send \"LogoutCallBack\". Android: Java \"AfSdk_Event\" "
                "(logout without an SDK login as on the desktop).")
        .Method("QuitNow", &SDKBase::QuitNow, "Desktop: ends the application. Android: same.")
        .Method("PhotoUI", &SDKBase::PhotoUI,
                "(sImg, w, h) Desktop: the desktop picker. Android: Java \"PhotoUI\".")
        .Method("AudioUI", &SDKBase::AudioUI,
                "(sFile) Desktop: the desktop picker. Android: as on the desktop.")
        .Method("VideoUI", &SDKBase::VideoUI,
                "(sFile) Desktop: the desktop picker. Android: as on the desktop.")
        .Method("OpenQuitPanel", &SDKBase::OpenQuitPanel,
                "Desktop: false. Android: the SDK's quit dialog (false without an SDK login).")
        .Method("IsSdkLoginIn", &SDKBase::IsSdkLoginIn, "Desktop: false. Android: Java \"IsSdkLogin\".")
        .Method(
            "GetLiuHai", &SDKBase::GetLiuHai,
            "Desktop: 64 on an Android 8.1 device wider than 1.87 : 1, else 0. Android: Java \"GetLiuHai\".")
        .Method("GetSafeInsets", &SDKBase::GetSafeInsets,
                "Desktop: \"0,0,0,0\". Android: Java \"GetSafeInsets\".")
        .Method("IsFullScreen", &SDKBase::IsFullScreen, "Desktop: false. Android: Java \"IsFullScreen\".")
        .Method("HasRight", &SDKBase::HasRight,
                "(name) Desktop: true. Android: Java \"HasRight\", \"CanAskRight\".")
        .Method("CanAskRight", &SDKBase::CanAskRight,
                "(name) Desktop: true. Android: Java \"HasRight\", \"CanAskRight\".")
        .Method("RegisterRight", &SDKBase::RegisterRight, "Desktop: nothing. Android: nothing.")
        .Method(
            "NotificationMessage",
            [](SDKBase& sdk, int id, const std::string& title, const std::string& content, double unixSeconds,
               bool isRepeatDay) {
                // A lambda is bound here because scripts pass a number where the C++ method takes
                // a time point. The double keeps fractions of a second, and the explicit cast is
                // needed because a floating-point duration does not convert implicitly to one with
                // integer ticks; what is finer than a tick is cut off towards zero. The result
                // counts from the clock's epoch, so 86400 means one day after it, 1970-01-02 00:00
                // UTC, which relies on WallClock starting at 1970.
                auto moment = engine::WallClock::TimePoint(
                    std::chrono::duration_cast<engine::WallClock::TimePoint::duration>(
                        std::chrono::duration<double>(unixSeconds)));
                // The call is virtual: SDKBase ignores it, so without a platform override the
                // script gets no notification and no error.
                sdk.NotificationMessage(id, title, content, moment, isRepeatDay);
            },
            "The moment is given in seconds since 1970-01-01 UTC (os.time() of the scripts).")
        .Method("CleanNotification", &SDKBase::CleanNotification,
                "Desktop: nothing. Android: cancels the armed notifications.")
        .Method("SetSdkLog", &SDKBase::SetSdkLog)
        .Method("GetDic", &SDKBase::GetDic,
                "(key) Desktop: the dictionary value, \"\" when missing; \"UserID\" is the persisted one "
                "without an SDK login. Android: same.")
        .Method("SetDic", &SDKBase::SetDic,
                "Desktop: sets the entry; \"UserID\" is persisted without an SDK login. Android: same.")
        .Method("IsSdkLogin", &SDKBase::IsSdkLogin,
                "Desktop: false. Android: whether the SDK has its own login.")
        .Method("FileUI", &SDKBase::FileUI)
        .Field("SdkLoginType", &SDKBase::SdkLoginType,
               "Desktop: 0 undetermined, 1 no SDK login, 2 SDK login. Android: same.");

    // Naming engine::Behaviour as the second type declares the component's base class to the
    // binder. GetInstance is a Function, called without an object, while the Methods need the
    // instance it returns. The pick methods here take a callback as their last argument, unlike
    // those of the same name on SDKBase. JavaEvent, SetPhoto, SetAudio and SetVideo are also the
    // way SDKBase reports back: a logout event calls JavaEvent with "LogoutCallBack", and a
    // cancelled picture pick ends in SetPhoto with an empty string.
    Class<SDKManager, engine::Behaviour>(
        env, "SDKManager",
        R"md(Events the client itself sends to the listener: "LogoutCallBack" (the player logged out or switched
account and the platform SDK has no login of its own).)md")
        .Function("GetInstance", &SDKManager::GetInstance, "The bridge, created on first use.")
        .Method("Listen", &SDKManager::Listen, "(func) `CallBack = func`")
        .Method("PhotoUI", &SDKManager::PhotoUI,
                "(sImg, w, h, func) Pick a picture scaled to w × h; `func(bytes)` gets its PNG or JPEG "
                "bytes, or nil when nothing was chosen.")
        .Method("AudioUI", &SDKManager::AudioUI,
                "(sFile, func) Pick an audio or video file; `func(address)` gets its address (kept for "
                "further answers), or nil (then cleared)")
        .Method("VideoUI", &SDKManager::VideoUI,
                "(sFile, func) Pick an audio or video file; `func(address)` gets its address (kept for "
                "further answers), or nil (then cleared)")
        .Method("JavaEvent", &SDKManager::JavaEvent,
                "(sData) A platform event: \"SetDic,key,value\" sets an SDK dictionary entry, "
                "\"ScreenLog,text\" goes to the on-screen log, anything else to `CallBack`")
        .Method("SetPhoto", &SDKManager::SetPhoto, "(sUrl) Picker answers; \"\" means nothing was chosen.")
        .Method("SetAudio", &SDKManager::SetAudio, "(sUrl) Picker answers; \"\" means nothing was chosen.")
        .Method("SetVideo", &SDKManager::SetVideo, "(sUrl) Picker answers; \"\" means nothing was chosen.")
        .Method("GetPhonePath", &SDKManager::GetPhonePath,
                "(sUrl) \"file://\" + sUrl on Android and iPhone, sUrl elsewhere.")
        .Field("TesselApi", &SDKManager::TesselApi, "The SDK object (below)")
        .Field("CallBack", &SDKManager::CallBack,
               "The listener for platform events; initially ignores them.");
}

}  // namespace engine::script::bindings
