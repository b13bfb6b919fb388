// The Android SDK object: sends the platform-dependent operations to the Java side of the application
// (the activity's static "SdkActivity" object and the notification class). Where the Java side is not
// there (the desktop, the editor, or classes that cannot be found) every operation falls back to the
// SDKBase behaviour, so one object serves every platform.
#pragma once

#include "engine/java/JavaClass.h"
#include "engine/java/JavaObject.h"
#include "sdk/SDKBase.h"

class SDKForAndroid : public SDKBase {
public:
    static constexpr const char* kActivityClass = "com.varnholt.qelu.wd.MainActivity";
    static constexpr const char* kActivityField = "SdkActivity";
    static constexpr const char* kNotificationClass = "com.varnholt.qelu.wd.Utils.KestrelNotificationManager";
    // One day in milliseconds: the repeat interval of a daily notification.
    static constexpr std::int64_t kDayMilliseconds = 86400000;

    // Looks the Java side up; a failure is logged and leaves the object on the fallback for the run.
    SDKForAndroid();
    ~SDKForAndroid() override;

    // True when the Java side was found.
    bool HasJavaSide() const { return !_androidJO.IsNull(); }

    void AfSdk_Event(const std::string& sNam) override;
    void PhotoUI(const std::string& sImg, int w, int h) override;
    bool OpenQuitPanel() override;
    bool IsSdkLoginIn() override;
    int GetLiuHai() override;
    std::string GetSafeInsets() override;
    bool IsFullScreen() override;
    bool HasRight(const std::string& sRight) override;
    bool CanAskRight(const std::string& sRight) override;
    void NotificationMessage(int id, const std::string& title, const std::string& content,
                             engine::WallClock::TimePoint newDate, bool isRepeatDay) override;
    void CleanNotification() override;

private:
    engine::JavaObject _androidJO;
    engine::JavaClass _notificationJC;
};
