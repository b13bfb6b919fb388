// The Android SDK object.
#include "sdk/SDKForAndroid.h"

#include <chrono>

#include "engine/core/Debug.h"
#include "engine/java/JavaSide.h"

SDKForAndroid::SDKForAndroid() {
    try {
        engine::JavaClass activity(kActivityClass);
        engine::JavaObject sdkActivity = activity.GetStatic<engine::JavaObject>(kActivityField);
        engine::JavaClass notification(kNotificationClass);
        // Both are needed: with only one of them the object stays on the fallback altogether.
        _androidJO = std::move(sdkActivity);
        _notificationJC = std::move(notification);
    } catch (const std::exception& e) {
        _androidJO = {};
        _notificationJC = {};
        // Without any Java side (the desktop) the fallback is the expected way of things, worth a line for
        // whoever looks, not an error on every run; a Java side that lacks the classes is an error.
        if (engine::JavaSide::Current() == nullptr) {
            engine::Debug::Log(std::string("Kestrel.SDKForAndroid: the desktop fallback serves (") +
                               e.what() + ")");
        } else {
            engine::Debug::LogError(std::string("Kestrel.SDKForAndroid:") + e.what());
        }
    }
}

SDKForAndroid::~SDKForAndroid() = default;

void SDKForAndroid::AfSdk_Event(const std::string& sNam) {
    // Without an SDK login of its own, logging out is the client's business: the base tells the scripts.
    if (_androidJO.IsNull() || (!IsSdkLogin() && (sNam == "Logout" || sNam == "SwitchAccount"))) {
        SDKBase::AfSdk_Event(sNam);
        return;
    }
    _androidJO.Call("AfSdk_Event", sNam);
}

void SDKForAndroid::PhotoUI(const std::string& sImg, int w, int h) {
    if (_androidJO.IsNull()) {
        SDKBase::PhotoUI(sImg, w, h);
        return;
    }
    _androidJO.Call("PhotoUI", sImg, std::int32_t{w}, std::int32_t{h});
}

bool SDKForAndroid::OpenQuitPanel() {
    if (_androidJO.IsNull() || !IsSdkLogin()) {
        return SDKBase::OpenQuitPanel();
    }
    return _androidJO.Call<bool>("OpenQuitPanel");
}

bool SDKForAndroid::IsSdkLoginIn() {
    if (_androidJO.IsNull()) {
        return SDKBase::IsSdkLoginIn();
    }
    return _androidJO.Call<bool>("IsSdkLogin");
}

int SDKForAndroid::GetLiuHai() {
    if (_androidJO.IsNull()) {
        return SDKBase::GetLiuHai();
    }
    return _androidJO.Call<std::int32_t>("GetLiuHai");
}

std::string SDKForAndroid::GetSafeInsets() {
    if (_androidJO.IsNull()) {
        return SDKBase::GetSafeInsets();
    }
    return _androidJO.Call<std::string>("GetSafeInsets");
}

bool SDKForAndroid::IsFullScreen() {
    if (_androidJO.IsNull()) {
        return SDKBase::IsFullScreen();
    }
    return _androidJO.Call<bool>("IsFullScreen");
}

bool SDKForAndroid::HasRight(const std::string& sRight) {
    if (_androidJO.IsNull()) {
        return SDKBase::HasRight(sRight);
    }
    return _androidJO.Call<bool>("HasRight", sRight);
}

bool SDKForAndroid::CanAskRight(const std::string& sRight) {
    if (_androidJO.IsNull()) {
        return SDKBase::HasRight(sRight);
    }
    return _androidJO.Call<bool>("CanAskRight", sRight);
}

void SDKForAndroid::NotificationMessage(int id, const std::string& title, const std::string& content,
                                        engine::WallClock::TimePoint newDate, bool isRepeatDay) {
    if (_androidJO.IsNull()) {
        SDKBase::NotificationMessage(id, title, content, newDate, isRepeatDay);
        return;
    }
    auto now = engine::WallClock::Now();
    if (newDate <= now) {
        return;
    }
    std::int64_t delay = std::chrono::ceil<std::chrono::milliseconds>(newDate - now).count();
    if (isRepeatDay) {
        _notificationJC.CallStatic("AddRepeatingNotification", std::int32_t{id}, delay, title, content,
                                   kDayMilliseconds);
    } else {
        _notificationJC.CallStatic("AddNotification", std::int32_t{id}, delay, title, content);
    }
}

void SDKForAndroid::CleanNotification() {
    if (_androidJO.IsNull()) {
        SDKBase::CleanNotification();
        return;
    }
    _notificationJC.CallStatic("CancelNotifications");
}
