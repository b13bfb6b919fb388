// The SDK bridge.
#include "sdk/SDKManager.h"

#include "engine/core/Debug.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Statics.h"
#include "launch/paths/AssetDataPath.h"
#include "launch/texts/L.h"
#include "sdk/FetchPickedFile.h"
#include "sdk/SDKForAndroid.h"

// Carries requests from the scripts to the SDK object and brings the platform's answers back. A
// picker call stores its callback and then opens the picker; the answer enters by method name
// through `ReceiveJavaMessage`, which hands it to the matching setter. Audio and video answers
// reach the callback as an address, while a photo is first read into bytes by a coroutine. Other
// events pass through `JavaEvent`, which sorts them by prefix. `GetInstance` sets `_instance`
// last, because the constructor throws while another bridge is held there.
std::shared_ptr<SDKManager> SDKManager::_instance;

namespace {

// A function-local static is built on the first call, so the receiver can be installed during
// static initialization in whatever order the files run.
std::function<void(const std::string&)>& ScreenLog() {
    static std::function<void(const std::string&)> screenLog;
    return screenLog;
}

engine::StaticReset g_reset{[] { SDKManager::SetScreenLog(nullptr); }};

// The path registry creates the bridge when it is constructed (it stands below this layer).
[[maybe_unused]] const bool g_factoryInstalled =
    (AssetDataPath::SetSdkBridgeFactory([] { SDKManager::GetInstance(); }), true);

// With position 0, `rfind` can match only at the start and does not search the rest: "ScreenLog,x"
// gives 0, "a ScreenLog,x" gives npos.
bool StartsWith(const std::string& s, std::string_view prefix) {
    return s.rfind(prefix, 0) == 0;
}

bool IsPhone() {
    return AssetDataPath::OS == OperatingSystem::ANDROID || AssetDataPath::OS == OperatingSystem::IOS;
}

}  // namespace

std::shared_ptr<SDKManager> SDKManager::GetInstance() {
    // Registered here, where the private instance is in reach; the reset of process state drops it.
    static engine::StaticReset reset{[] { _instance.reset(); }};
    if (engine::IsNull(_instance)) {
        auto object = engine::SceneObject::Create("SDKManager");
        engine::DontDestroyOnLoad(object.get());
        auto bridge = object->AddComponent<SDKManager>();
        // Set before `_instance`, so that whoever gets the bridge from here finds its SDK object
        // in place.
        bridge->TesselApi = std::make_shared<SDKForAndroid>();
        _instance = bridge;
    }
    return _instance;
}

SDKManager::SDKManager() : CallBack([](const std::optional<std::string>&) {}) {
    if (!engine::IsNull(_instance)) {
        engine::ThrowSingletonError();
    }
}

SDKManager::~SDKManager() = default;

// An empty `func` is allowed: `JavaEvent` tests the listener and then drops the events meant for
// it.
void SDKManager::Listen(EventUtils::EventWithString func) {
    CallBack = std::move(func);
}

void SDKManager::PhotoUI(const std::string& sImg, int w, int h, EventUtils::EventWithByte func) {
    _funcImg = std::move(func);
    // The callback is stored before the SDK call, so an answer that comes during the call already
    // finds its receiver.
    if (_funcImg && TesselApi) {
        TesselApi->PhotoUI(sImg, w, h);
    }
}

void SDKManager::AudioUI(const std::string& sFile, EventUtils::EventWithString func) {
    _funcAudio = std::move(func);
    if (_funcAudio && TesselApi) {
        TesselApi->AudioUI(sFile);
    }
}

void SDKManager::VideoUI(const std::string& sFile, EventUtils::EventWithString func) {
    _funcVideo = std::move(func);
    if (_funcVideo && TesselApi) {
        TesselApi->VideoUI(sFile);
    }
}

// A known prefix consumes the event even when its receiver is not there; it never falls through to
// `CallBack`. The receiver gets the text after the comma: "ScreenLog,ready" arrives as "ready".
void SDKManager::JavaEvent(const std::string& sData) {
    constexpr std::string_view kSetDic = "SetDic,";
    constexpr std::string_view kScreenLog = "ScreenLog,";
    if (StartsWith(sData, kSetDic)) {
        if (TesselApi) {
            TesselApi->SetDic(sData.substr(kSetDic.size()));
        }
    } else if (StartsWith(sData, kScreenLog)) {
        if (auto& screenLog = ScreenLog()) {
            screenLog(sData.substr(kScreenLog.size()));
        }
    } else if (CallBack) {
        CallBack(sData);
    }
}

void SDKManager::SetPhoto(const std::string& sUrl) {
    if (sUrl.empty()) {
        // The member is emptied before the call, so a callback that starts another pick through
        // `PhotoUI` does not lose its new callback. The explicit null is needed since a moved-from
        // `std::function` has an unspecified value.
        if (auto func = std::move(_funcImg)) {
            _funcImg = nullptr;
            func(std::nullopt);
        }
        return;
    }
    StartCoroutine(Cor_Photo(SharedAs<SDKManager>(), sUrl));
}

// Both parameters are taken by value because the coroutine outlives the call that starts it:
// `self` keeps the bridge alive across the wait and `sUrl` stays valid.
engine::Routine SDKManager::Cor_Photo(std::shared_ptr<SDKManager> self, std::string sUrl) {
    std::string address = self->GetPhonePath(sUrl);
    L::Log("Kestrel.SDKManager.Cor_Photo:" + address);
    PickedFile fetched;
    co_await FetchPickedFile(address, fetched);
    // Stays empty on a failed read. A file of zero bytes that reads without error still gives a
    // filled optional, so the callback can tell the two apart.
    std::optional<EventUtils::Bytes> bytes;
    if (fetched.error.empty()) {
        bytes.emplace(fetched.bytes.begin(), fetched.bytes.end());
    } else {
        // A picked file that cannot be read answers "nothing chosen" rather than leaving the script waiting.
        engine::Debug::LogError("Kestrel.SDKManager.Cor_Photo:" + engine::Debug::Quote(address) + ">" +
                                engine::Debug::Quote(fetched.error));
    }
    if (auto func = std::move(self->_funcImg)) {
        self->_funcImg = nullptr;
        func(bytes);
    }
}

// `pending` refers to the member itself, so clearing it here ends the audio or video request.
void SDKManager::Answer(EventUtils::EventWithString& pending, const std::string& sUrl) {
    if (!pending) {
        return;
    }
    if (sUrl.empty()) {
        auto func = std::move(pending);
        pending = nullptr;
        func(std::nullopt);
        return;
    }
    // The callback stays pending: a picker may answer more than once. A copy is called, so that the
    // callback may replace itself.
    auto func = pending;
    func(GetPhonePath(sUrl));
}

void SDKManager::SetAudio(const std::string& sUrl) {
    Answer(_funcAudio, sUrl);
}

void SDKManager::SetVideo(const std::string& sUrl) {
    Answer(_funcVideo, sUrl);
}

std::string SDKManager::GetPhonePath(const std::string& sUrl) const {
    return IsPhone() ? "file://" + sUrl : sUrl;
}

void SDKManager::SetScreenLog(std::function<void(const std::string&)> screenLog) {
    ScreenLog() = std::move(screenLog);
}

void SDKManager::Update() {
    if (TesselApi) {
        TesselApi->Update();
    }
}

void SDKManager::OnApplicationQuit() {
    if (TesselApi) {
        TesselApi->OnApplicationQuit();
    }
}

void SDKManager::OnDestroy() {
    // The picker's thread posts to the player; it must be done before the player goes.
    if (TesselApi) {
        TesselApi->JoinFileThread();
    }
}

// Names must match exactly; false tells the caller that no handler took the message.
bool SDKManager::ReceiveJavaMessage(const std::string& method, const std::string& text) {
    if (method == "JavaEvent") {
        JavaEvent(text);
    } else if (method == "SetPhoto") {
        SetPhoto(text);
    } else if (method == "SetAudio") {
        SetAudio(text);
    } else if (method == "SetVideo") {
        SetVideo(text);
    } else {
        return false;
    }
    return true;
}
