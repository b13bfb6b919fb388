// The SDK object's base behaviour.
#include "sdk/SDKBase.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/core/Application.h"
#include "engine/core/Debug.h"
#include "engine/core/Files.h"
#include "engine/core/Player.h"
#include "engine/core/PlayerPrefs.h"
#include "engine/core/Screen.h"
#include "engine/core/Statics.h"
#include "engine/core/SystemInfo.h"
#include "sdk/FetchPickedFile.h"
#include "sdk/SDKManager.h"

namespace {

// Supplies the answers used when no platform class overrides them, keeps a string dictionary, and
// runs a media pick in stages. FileUI marks the pick busy and starts a thread, FileUI2 calls the
// chooser there and posts the result to the main thread, and Update picks it up. Audio and video
// paths then go straight to SDKManager, while a picture is first read, scaled and saved by
// CheckTalk. Update must keep being called, or an answer is never delivered. Dictionary access
// settles the login type first, because that decides whether UserID lives in PlayerPrefs.
constexpr const char* kUserId = "UserID";

SDKBase::FileChooser& Chooser() {
    static SDKBase::FileChooser chooser;
    return chooser;
}

// Once this has run, FileUI2 finds no chooser and answers with an empty path.
engine::StaticReset g_reset{[] { Chooser() = nullptr; }};

bool StartsWith(const std::string& s, std::string_view prefix) {
    return s.rfind(prefix, 0) == 0;
}

}  // namespace

SDKBase::SDKBase() {
    _sDirExe = DesktopPictureDirectory(engine::Application::StreamingAssetsPath(), '/');
}

// Destroying a joinable std::thread terminates the process, so the thread is joined first; this
// blocks while a chooser is still open.
SDKBase::~SDKBase() {
    JoinFileThread();
}

void SDKBase::AfSdk_Event(const std::string& sNam) {
    SetSdkLog(sNam);
    if (sNam == "Logout" || sNam == "SwitchAccount") {
        SDKManager::GetInstance()->JavaEvent("LogoutCallBack");
    }
}

void SDKBase::Update() {
    if (!_sImgEnd) {
        return;
    }
    // The pick is over: clear its state first, so that the answer may start the next pick.
    std::string chosen = *_sImgEnd;
    std::string filter = _sFileRight;
    _sFileRight.clear();
    _sImgEnd.reset();
    _sImgPhoto.reset();
    // The filter decides who gets the answer: "*.jpg;*.png;*.bmp" contains png, while audio and
    // video use the bare words. An empty path takes the same route, and for a picture CheckTalk
    // turns it into an empty SetPhoto answer.
    if (filter.find("png") != std::string::npos) {
        _http = SDKManager::GetInstance()->StartCoroutine(CheckTalk(shared_from_this(), chosen));
    } else if (filter.find("mp3") != std::string::npos) {
        SDKManager::GetInstance()->SetAudio(chosen);
    } else if (filter.find("mp4") != std::string::npos) {
        SDKManager::GetInstance()->SetVideo(chosen);
    }
}

void SDKBase::OnApplicationQuit() {}

void SDKBase::QuitNow() {
    engine::Application::Quit();
}

void SDKBase::PhotoUI(const std::string& /*sImg*/, int w, int h) {
    // CheckTalk reads _iW and _iH only after the file has been fetched, so a new request must not
    // change them meanwhile.
    if (_http.IsRunning()) {
        return;
    }
    _iW = w;
    _iH = h;
    FileUI("*.jpg;*.png;*.bmp");
}

void SDKBase::AudioUI(const std::string& /*sFile*/) {
    FileUI("mp3");
}

void SDKBase::VideoUI(const std::string& /*sFile*/) {
    FileUI("mp4");
}

bool SDKBase::OpenQuitPanel() {
    return false;
}

bool SDKBase::IsSdkLoginIn() {
    return false;
}

int SDKBase::GetLiuHai() {
    if (_isAndroidP == -1) {
        const std::string& os = engine::SystemInfo::OperatingSystem();
        _isAndroidP =
            (os.find("Android OS 8.1") != std::string::npos || os.find("API-27") != std::string::npos) ? 1
                                                                                                       : 0;
    }
    if (_isAndroidP == 0) {
        return 0;
    }
    int width = engine::Screen::Width();
    int height = engine::Screen::Height();
    if (height <= 0) {
        return 0;
    }
    // A 2160 x 1080 screen gives 2.0 and so 64; 1920 x 1080 gives about 1.78 and so 0, as does any
    // portrait size.
    return static_cast<float>(width) / static_cast<float>(height) > 1.87f ? 64 : 0;
}

std::string SDKBase::GetSafeInsets() {
    return "0,0,0,0";
}

bool SDKBase::IsFullScreen() {
    return false;
}

bool SDKBase::HasRight(const std::string& /*sRight*/) {
    return true;
}

bool SDKBase::CanAskRight(const std::string& /*sRight*/) {
    return true;
}

void SDKBase::RegisterRight() {}

void SDKBase::NotificationMessage(int /*id*/, const std::string& /*title*/, const std::string& /*content*/,
                                  engine::WallClock::TimePoint /*newDate*/, bool /*isRepeatDay*/) {}

void SDKBase::CleanNotification() {}

void SDKBase::SetSdkLog(const std::string& sNam) {
    // The log switch is read before the entry is stored, so the event "SetDic,sdk_log,1" that
    // turns logging on is not logged itself, while the one that turns it off still is.
    auto it = _dic.find("sdk_log");
    if (it != _dic.end() && it->second == "1") {
        engine::Debug::Log("Kestrel.SDKBase.AfSdk_Event:" + sNam);
    }
    constexpr std::string_view kSetDic = "SetDic,";
    if (StartsWith(sNam, kSetDic)) {
        SetDic(sNam.substr(kSetDic.size()));
    }
}

// IsSdkLoginIn is virtual, so a platform class decides. The answer is kept from the first use on,
// and a later change of it goes unnoticed.
void SDKBase::DetermineLoginType() {
    if (SdkLoginType == 0) {
        SdkLoginType = IsSdkLoginIn() ? 2 : 1;
    }
}

std::string SDKBase::GetDic(const std::string& sNam) {
    DetermineLoginType();
    if (SdkLoginType == 1 && sNam == kUserId) {
        return engine::PlayerPrefs::GetString(kUserId, "");
    }
    // Using find instead of operator[] keeps a query for a missing key from adding an empty entry.
    auto it = _dic.find(sNam);
    return it == _dic.end() ? std::string() : it->second;
}

void SDKBase::SetDic(const std::string& sNam) {
    // Only the first comma divides: "a,b,c" stores "b,c" under "a", "a" alone stores an empty
    // value, and ",b" is ignored.
    std::size_t comma = sNam.find(',');
    if (comma == 0) {
        return;
    }
    std::string key = comma == std::string::npos ? sNam : sNam.substr(0, comma);
    std::string value = comma == std::string::npos ? std::string() : sNam.substr(comma + 1);
    DetermineLoginType();
    if (SdkLoginType == 1 && key == kUserId) {
        engine::PlayerPrefs::SetString(kUserId, value);
        return;
    }
    _dic[key] = value;
}

bool SDKBase::IsSdkLogin() {
    DetermineLoginType();
    return SdkLoginType == 2;
}

void SDKBase::FileUI(const std::string& sImg) {
    if (_sImgPhoto) {
        return;
    }
    engine::Player* player = engine::Player::Current();
    // Checked before the busy marker is set, so that a refused start does not block later picks.
    if (player == nullptr) {
        engine::Debug::LogError("Kestrel.SDKBase.FileUI: no running player");
        return;
    }
    // The previous chooser thread has handed its answer over already (the pick was cleared after it), so
    // this only collects the finished thread.
    JoinFileThread();
    // Only the presence of this value is ever tested; its text is not used.
    _sImgPhoto = engine::Application::StreamingAssetsPath();
    _sFileRight = sImg;
    // Assigning over a std::thread that is still joinable would terminate the process, hence the
    // join above.
    _fileThread = std::thread([this] { FileUI2(); });
}

void SDKBase::FileUI2() {
    // Runs on the picker's thread: it reads only what FileUI set before starting it, and writes nothing
    // but the one answer it posts to the main thread.
    std::string chosen;
    const FileChooser& chooser = Chooser();
    if (chooser) {
        // An exception leaving a thread's function ends the process, so a chooser's failure is
        // logged and treated as nothing chosen.
        try {
            chosen = chooser(_sFileRight);
        } catch (const std::exception& e) {
            engine::Debug::LogError(std::string("Kestrel.SDKBase.FileUI2:") + e.what());
            chosen.clear();
        }
    }
    engine::Player* player = engine::Player::Current();
    if (player == nullptr) {
        return;
    }
    // The queued answer holds only a weak reference, so it neither prolongs the object's life nor
    // touches it after it is gone.
    std::weak_ptr<SDKBase> weak = weak_from_this();
    player->PostToMainThread([weak, chosen = std::move(chosen)] {
        auto self = weak.lock();
        if (self && self->_sImgPhoto && !self->_sImgEnd) {
            self->_sImgEnd = chosen;
        }
    });
}

void SDKBase::JoinFileThread() {
    // A thread that joins itself would get a std::system_error, so a call from the picker's own
    // thread does nothing.
    if (_fileThread.joinable() && _fileThread.get_id() != std::this_thread::get_id()) {
        _fileThread.join();
    }
}

void SDKBase::SetFileChooser(FileChooser chooser) {
    Chooser() = std::move(chooser);
}

PixelImage SDKBase::ReSetTextureSize(const PixelImage& imgOld, int iW, int iH) {
    // The sampling below indexes the pixels without a bounds check and relies on the buffer
    // matching the dimensions exactly.
    if (imgOld.Empty() || imgOld.channels < 1 ||
        imgOld.pixels.size() != static_cast<std::size_t>(imgOld.width) * imgOld.height * imgOld.channels) {
        throw std::invalid_argument("ReSetTextureSize: empty or malformed picture");
    }
    if (iW <= 0 || iH <= 0) {
        throw std::invalid_argument("ReSetTextureSize: size " + std::to_string(iW) + "x" +
                                    std::to_string(iH));
    }
    const int c = imgOld.channels;
    PixelImage out;
    out.width = iW;
    out.height = iH;
    out.channels = c;
    out.pixels.resize(static_cast<std::size_t>(iW) * iH * c);

    // Each target pixel centre maps into the source; the four nearest source pixels are blended.
    auto axis = [](int i, int target, int source, int& i0, int& i1, float& f) {
        // Reducing 4 pixels to 2, target 0 maps to 0.5 and blends source 0 and 1 equally.
        // Enlarging 2 to 4, target 0 maps to -0.25 and target 3 to 1.25; the clamp moves them to 0
        // and 1, so the edge pixels are repeated instead of read out of range.
        float s =
            (static_cast<float>(i) + 0.5f) * static_cast<float>(source) / static_cast<float>(target) - 0.5f;
        s = std::clamp(s, 0.0f, static_cast<float>(source - 1));
        i0 = static_cast<int>(std::floor(s));
        i1 = std::min(i0 + 1, source - 1);
        f = s - static_cast<float>(i0);
    };
    auto at = [&](int x, int y, int ch) {
        return static_cast<float>(imgOld.pixels[(static_cast<std::size_t>(y) * imgOld.width + x) * c + ch]);
    };
    for (int y = 0; y < iH; ++y) {
        int y0, y1;
        float fy;
        axis(y, iH, imgOld.height, y0, y1, fy);
        for (int x = 0; x < iW; ++x) {
            int x0, x1;
            float fx;
            axis(x, iW, imgOld.width, x0, x1, fx);
            for (int ch = 0; ch < c; ++ch) {
                float top = at(x0, y0, ch) + (at(x1, y0, ch) - at(x0, y0, ch)) * fx;
                float bottom = at(x0, y1, ch) + (at(x1, y1, ch) - at(x0, y1, ch)) * fx;
                float v = top + (bottom - top) * fy;
                out.pixels[(static_cast<std::size_t>(y) * iW + x) * c + ch] =
                    static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
            }
        }
    }
    return out;
}

std::optional<std::string> SDKBase::DesktopPictureDirectory(const std::string& streamingAssets,
                                                            char separator) {
    std::string s = streamingAssets;
    std::replace(s.begin(), s.end(), '/', '\\');
    std::string result;
    // "C:/Games/Game_Data/StreamingAssets" yields the directory "C:/Games/", and
    // "/work/Project/Assets/StreamingAssets" yields "/work/Project/SdkFile/AfterBuild_PC/NoSdk/",
    // both with '/' as separator. The player form is tested first and wins if a path matches both.
    std::size_t player = s.find("_Data\\StreamingAssets");
    std::size_t editor = s.find("\\Assets\\");
    if (player != std::string::npos) {
        // The directory that holds "<name>_Data".
        std::size_t cut = s.rfind('\\', player);
        result = cut == std::string::npos ? std::string() : s.substr(0, cut + 1);
    } else if (editor != std::string::npos) {
        result = s.substr(0, editor + 1) + "SdkFile\\AfterBuild_PC\\NoSdk\\";
    } else {
        return std::nullopt;
    }
    if (separator != '\\') {
        std::replace(result.begin(), result.end(), '\\', separator);
    }
    return result;
}

engine::Routine SDKBase::CheckTalk(std::shared_ptr<SDKBase> self, std::string address) {
    // This lives in the coroutine's frame, so it survives the suspension and outlives the routine
    // that fills it.
    PickedFile fetched;
    co_await FetchPickedFile(address, fetched);
    std::string error = fetched.error;
    std::string saved;
    if (error.empty()) {
        try {
            PixelImage picture = PixelImage::Decode(fetched.bytes);
            // A width that is not positive falls back to the height, so 0 and 256 give 256 x 256.
            // A height that is not positive makes the scaling throw, which ends as an empty
            // answer.
            int w = self->_iW > 0 ? self->_iW : self->_iH;
            PixelImage scaled = ReSetTextureSize(picture, w, self->_iH);
            // Without a desktop player's or an editor's directory the picture goes to the persistent
            // data directory, never to wherever the process happens to run.
            std::string dir =
                self->_sDirExe ? *self->_sDirExe : engine::Application::PersistentDataPath() + "/";
            saved = dir + "cut.png";
            engine::files::WriteAtomic(saved, scaled.EncodePng());
        } catch (const std::exception& e) {
            error = e.what();
        }
    }
    // Cleared before the answer goes out, so that a listener which asks for another picture at
    // once is not turned away by PhotoUI because of this fetch.
    self->_http = {};
    if (error.empty()) {
        SDKManager::GetInstance()->SetPhoto(saved);
    } else {
        engine::Debug::LogError("Kestrel.SDKForWin.CheckTalk:" + engine::Debug::Quote(address) + ">" +
                                engine::Debug::Quote(error));
        SDKManager::GetInstance()->SetPhoto("");
    }
}
