// The SDK object's base: the string dictionary that the platform fills, the login-type rule, the SDK
// event entry point, and the answers used when no platform SDK is present (the desktop and the editor),
// among them the desktop media picker.
//
// Ownership: the SDK bridge (`SDKManager::TesselApi`) holds the object by shared_ptr; routines it starts
// on the bridge keep it alive while they run. The desktop picker runs its chooser on one thread of its
// own, which hands the chosen file to the main thread; the object joins that thread when it goes.
// Everything else runs on the main thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>

#include "engine/core/Routine.h"
#include "engine/core/WallClock.h"
#include "sdk/PixelImage.h"

class SDKBase : public std::enable_shared_from_this<SDKBase> {
public:
    // The desktop file chooser: given the filter ("*.jpg;*.png;*.bmp", "mp3", "mp4"), the chosen file's
    // path, or "" for nothing. It runs on the picker's thread.
    using FileChooser = std::function<std::string(const std::string& filter)>;

    SDKBase();
    virtual ~SDKBase();
    SDKBase(const SDKBase&) = delete;
    SDKBase& operator=(const SDKBase&) = delete;

    // The operations a platform SDK overrides, in slot order.

    // An SDK event: SetSdkLog(sNam); "Logout" and "SwitchAccount" reach the scripts as "LogoutCallBack".
    virtual void AfSdk_Event(const std::string& sNam);
    // Per-frame step of the desktop picker.
    virtual void Update();
    virtual void OnApplicationQuit();
    // Ends the application.
    virtual void QuitNow();
    // Desktop picture pick, scaled to w × h; the answer reaches SDKManager::SetPhoto.
    virtual void PhotoUI(const std::string& sImg, int w, int h);
    virtual void AudioUI(const std::string& sFile);
    virtual void VideoUI(const std::string& sFile);
    // Whether the SDK shows a quit dialog of its own.
    virtual bool OpenQuitPanel();
    // Whether the platform SDK has a login of its own.
    virtual bool IsSdkLoginIn();
    // Height of a screen cut-out, in pixels.
    virtual int GetLiuHai();
    // Four comma-separated insets.
    virtual std::string GetSafeInsets();
    virtual bool IsFullScreen();
    virtual bool HasRight(const std::string& sRight);
    virtual bool CanAskRight(const std::string& sRight);
    virtual void RegisterRight();
    // Arms a local notification for the moment `newDate`, repeated daily when `isRepeatDay`.
    virtual void NotificationMessage(int id, const std::string& title, const std::string& content,
                                     engine::WallClock::TimePoint newDate, bool isRepeatDay);
    virtual void CleanNotification();

    // Logs the SDK event when the dictionary's "sdk_log" is "1"; a "SetDic," event sets a dictionary entry.
    void SetSdkLog(const std::string& sNam);
    // The dictionary value of `sNam` ("" when missing); without an SDK login "UserID" is the persisted one.
    std::string GetDic(const std::string& sNam);
    // Sets an entry given as key "," value; without an SDK login "UserID" is persisted instead.
    void SetDic(const std::string& sNam);
    // Whether the platform SDK has its own login (determines the login type on first need).
    bool IsSdkLogin();
    // Starts a desktop pick with the filter `sImg` unless one is running.
    void FileUI(const std::string& sImg);
    // The desktop chooser, run on the picker's thread: hands the chosen file ("" for nothing) to the
    // main thread, where it becomes the pick's answer unless one is there already.
    void FileUI2();
    // `imgOld` scaled to iW × iH by bilinear sampling, with the same channels. Throws
    // std::invalid_argument for an empty picture or a size that is not positive.
    static PixelImage ReSetTextureSize(const PixelImage& imgOld, int iW, int iH);

    // Waits until the picker's thread has finished (it only ever runs briefly).
    void JoinFileThread();

    // The chooser FileUI2 runs. The release has none: it chooses nothing.
    static void SetFileChooser(FileChooser chooser);

    // Where the scaled desktop picture is written: from a desktop player's streaming-assets directory
    // ("…/Game_Data/StreamingAssets") the directory holding its data directory; from an editor's
    // ("…/Project/Assets/StreamingAssets") the project's "SdkFile/AfterBuild_PC/NoSdk/" directory;
    // otherwise none. `separator` is the system's path separator, which the result uses.
    static std::optional<std::string> DesktopPictureDirectory(const std::string& streamingAssets,
                                                              char separator);

    // 0 not yet determined, 1 the platform SDK has no login of its own, 2 it has.
    int SdkLoginType = 0;

protected:
    // Determines the login type if it is still 0.
    void DetermineLoginType();

    std::unordered_map<std::string, std::string> _dic;
    // -1 not yet determined; 1 when the device reports Android 8.1.
    int _isAndroidP = -1;
    // Desktop pick: busy marker, filter, chosen file.
    std::optional<std::string> _sImgPhoto;
    std::string _sFileRight;
    std::optional<std::string> _sImgEnd;
    int _iW = 0;
    int _iH = 0;
    // The running fetch of a chosen desktop picture.
    engine::RoutineHandle _http;
    std::optional<std::string> _sDirExe;

private:
    static engine::Routine CheckTalk(std::shared_ptr<SDKBase> self, std::string address);

    std::thread _fileThread;
};
