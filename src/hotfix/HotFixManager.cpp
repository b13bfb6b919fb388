// The hot-update manager: the client check, the three version copies, the comparison, the hand-over to
// the worker and the download-while-playing task, saving the new version and the launch.
#include "hotfix/HotFixManager.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include <kestrel/ReleaseSettings.h>

#include "engine/core/Application.h"
#include "engine/core/Debug.h"
#include "engine/core/Files.h"
#include "engine/core/SceneObject.h"
#include "hotfix/HotFixComparison.h"
#include "hotfix/HotFixDisk.h"
#include "hotfix/HotFixDownLoader.h"
#include "hotfix/HotFixPlayAndDown.h"
#include "hotfix/HotFixPrompts.h"
#include "hotfix/HotFixSignature.h"
#include "hotfix/HotFixWork.h"
#include "launch/config/ServerConfig.h"
#include "launch/paths/AssetDataPath.h"
#include "launch/texts/L.h"
#include "sdk/SDKManager.h"

// Drives the resource update as a chain of callbacks: Start, ClientCheck, the local version file,
// the package's one where needed, the remote one with its signature, then the comparison. An
// answer either leads to the next step or ends the update with a quit prompt, and Launch is the
// common exit. The parsed versions, the raw remote bytes and the stored names are members shared
// by these steps, so each step relies on those before it having run. The raw remote bytes are
// saved last, once the downloads have finished.
std::shared_ptr<HotFixManager> HotFixManager::_instance;
std::string HotFixManager::SignatureKey{release::HotFixManager_SignatureKey};
bool HotFixManager::VerifySignature = release::HotFixManager_VerifySignature;

namespace {

std::function<void()>& ScriptHostFactory() {
    // A function-local static is made at first use, so a factory can be installed at any point of
    // static initialisation.
    static std::function<void()> create;
    return create;
}

// The hashed stored name of a logical name (the bundle manager's rule, which stands above this layer).
std::string StoredName(const std::string& logical) {
    // Lower-casing first makes names that differ only in ASCII case share one hash.
    return ServerConfig::GetMD5HashFromString(engine::files::AsciiLower(logical));
}

// The shortest text that reads back as the same double, without an exponent (the values are below 1024).
std::string Shortest(double value) {
    char buffer[64];
    // Without a precision, to_chars writes no needless decimals: 1.5 gives "1.5" and 1.0 gives
    // "1".
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    return ec == std::errc{} ? std::string(buffer, end) : std::to_string(value);
}

// Rounds to two decimals, halves to even, as the size texts do.
double RoundTwoDecimals(double value) {
    // nearbyint follows the current rounding mode, by default halves to even: 1152 bytes are
    // 1.125KB, 112.5 becomes 112 and the text reads 1.12KB.
    return std::nearbyint(value * 100.0) / 100.0;
}

}  // namespace

engine::StaticReset HotFixManager::_reset{[] {
    _instance.reset();
    SignatureKey = std::string(release::HotFixManager_SignatureKey);
    VerifySignature = release::HotFixManager_VerifySignature;
}};

std::shared_ptr<HotFixManager> HotFixManager::GetInstance() {
    if (engine::IsNull(_instance)) {
        _instance.reset();
        auto object = engine::SceneObject::Create("HitFixManager");
        engine::DontDestroyOnLoad(object.get());
        // The component is constructed while _instance still counts as null, which the check in
        // the constructor needs.
        _instance = object->AddComponent<HotFixManager>();
        // Without hot updates Start launches straight away, so no version file has to be read.
        if (AssetDataPath::IsHotFix) {
            _instance->ReadPackageVersion();
        }
    }
    return _instance;
}

std::shared_ptr<HotFixManager> HotFixManager::Current() {
    return engine::IsNull(_instance) ? nullptr : _instance;
}

HotFixManager::HotFixManager() {
    // Stops a second component made beside a live one; GetInstance constructs only when there is
    // none.
    if (!engine::IsNull(_instance)) {
        engine::ThrowSingletonError();
    }
}

HotFixManager::~HotFixManager() = default;

void HotFixManager::OnDestroy() {
    // A component that is not the registered one must leave the pointer alone.
    if (_instance.get() == this) {
        _instance.reset();
    }
}

void HotFixManager::SetScriptHostFactory(std::function<void()> create) {
    ScriptHostFactory() = std::move(create);
}

void HotFixManager::QuitApplication() {
    auto sdk = SDKManager::GetInstance();
    // The engine's own quit is the fallback where the SDK or its API object is absent.
    if (sdk && sdk->TesselApi) {
        sdk->TesselApi->QuitNow();
    } else {
        engine::Application::Quit();
    }
}

// --- the sizes and the repackaging rule ---------------------------------------------------------------

std::string HotFixManager::GetSizeString(double size) {
    if (size <= 0) {
        return "0B";
    }
    if (size < 1024) {
        return Shortest(size) + "B";
    }
    if (size < 1048576) {
        // A size just below the limit can round up within its unit: 1048575 bytes read "1024KB",
        // not "1MB".
        return Shortest(RoundTwoDecimals(static_cast<double>(static_cast<float>(size) / 1024.0f))) + "KB";
    }
    if (size < 1073741824) {
        return Shortest(RoundTwoDecimals(static_cast<double>(static_cast<float>(size) / 1048576.0f))) + "MB";
    }
    char buffer[64];
    // Gigabytes keep both decimals, unlike the smaller units: 1610612736 bytes read "1.50GB".
    std::snprintf(buffer, sizeof buffer, "%.2f", size / 1073741824.0);
    return std::string(buffer) + "GB";
}

bool HotFixManager::IsMaJia(const std::string& md5) const {
    if (AssetDataPath::KeyMaJia.empty()) {
        return false;
    }
    // With hot updates off no comparison runs to fill ListMaJia, so once a key is set every name
    // counts.
    return std::find(ListMaJia.begin(), ListMaJia.end(), md5) != ListMaJia.end() || !AssetDataPath::IsHotFix;
}

// --- the download-while-playing task ------------------------------------------------------------------

void HotFixManager::LuaPlayAndDownEvent(EventUtils::EventWithInt event) {
    if (_hotFixPlayAndDown) {
        _hotFixPlayAndDown->LuaPlayAndDownEvent(std::move(event));
    }
}

void HotFixManager::StartPlayAndDown() {
    CancelInvoke();
    if (_hotFixPlayAndDown) {
        _hotFixPlayAndDown->StartPlayAndDown();
    }
}

bool HotFixManager::IsHotFixFile(const std::string& name) const {
    return _hotFixPlayAndDown && _hotFixPlayAndDown->IsHotFixFile(name);
}

void HotFixManager::LoadHoxFixFile(const std::string& name, HotFixDownLoaderEvent event) {
    if (_hotFixPlayAndDown) {
        _hotFixPlayAndDown->LoadHoxFixFile(name, std::move(event));
    }
}

void HotFixManager::SequenceHoxFixFile(const std::string& name) {
    if (_hotFixPlayAndDown) {
        _hotFixPlayAndDown->SequenceHoxFixFile(name);
    }
}

bool HotFixManager::IsHoxFixComplete() const {
    // The task is missing when nothing was left for later, after SaveNewVersion retired it, and
    // also before the comparison has run; the answer is true in each case.
    return !_hotFixPlayAndDown || _hotFixPlayAndDown->IsComplete();
}

// --- the update ---------------------------------------------------------------------------------------

std::string HotFixManager::PersistentPath(const std::string& name) const {
    return engine::files::Join(engine::Application::PersistentDataPath(), name);
}

void HotFixManager::DeletePersistent(const std::string& name) const {
    const std::string path = PersistentPath(name);
    std::remove(path.c_str());
    // The file under the part path goes too, so no piece of the old content stays behind. A file
    // that does not exist is no error, as the results are ignored.
    std::remove(HotFixDisk::PartPath(path).c_str());
}

void HotFixManager::ShowBubble(const std::string& text) {
    // Without a prompts object the update carries on and the text goes to the log.
    if (auto* prompts = HotFixPrompts::Get()) {
        prompts->ShowBubbleTips(text, false);
    } else {
        L::Log("HotFixManager: " + text);
    }
}

void HotFixManager::ShowQuit(const std::string& text) {
    // Callers return right after this, so no further step of the update follows. The button quits;
    // without a prompts object the text is only logged.
    if (auto* prompts = HotFixPrompts::Get()) {
        prompts->ShowTipsOneKey(
            text, [](bool) { QuitApplication(); }, false);
    } else {
        L::LogError("HotFixManager: " + text);
    }
}

void HotFixManager::Update() {
    // Workers and tasks that finished are dropped here, outside their own calls.
    _retired.clear();
}

void HotFixManager::Start() {
    if (!AssetDataPath::IsHotFix) {
        Launch();
        return;
    }
    L::Log("Check HitFix!");
    ShowBubble(L::Language(3));
    // Both names must be set before ClientCheck: it looks for the saved file by the first, and
    // WithPackageVersion compares both with those of the early read.
    _versionFileName = StoredName("Version");
    // The key is put in front before hashing, so a key "x1" hashes "x1version". With an empty key
    // both names are equal.
    _versionMaJia = StoredName(AssetDataPath::KeyMaJia + "Version");
    ClientCheck();
}

void HotFixManager::ClientCheck() {
    // A client that is too old gets no resource update: the only way on is the button that opens
    // the download page and quits.
    if (AssetDataPath::ClientVersion < ServerConfig::ClientVersion) {
        if (!AssetDataPath::HotFixPlayAndDown) {
            // Every file directly in the persistent directory; folders (the settings among them) stay.
            std::error_code ec;
            for (const auto& entry :
                 std::filesystem::directory_iterator(engine::Application::PersistentDataPath(), ec)) {
                // Each entry has its own error code, so a file that cannot be examined or removed
                // is passed over and the loop goes on.
                std::error_code typeError;
                if (entry.is_regular_file(typeError)) {
                    std::filesystem::remove(entry.path(), typeError);
                }
            }
        }
        // Copied into the callback, which runs only when the button is pressed and so does not
        // depend on the configuration of that moment.
        const std::string url = ServerConfig::Client;
        if (auto* prompts = HotFixPrompts::Get()) {
            prompts->ShowTipsOneKey(
                L::Language(5),
                [url](bool) {
                    engine::Application::OpenURL(url);
                    QuitApplication();
                },
                false);
        } else {
            L::LogError("HotFixManager: " + L::Language(5));
        }
        return;
    }
    // Remembered for the later steps: true means the local version comes from an earlier update
    // and must still be compared with the package's.
    _hasUp = engine::files::Exists(PersistentPath(_versionFileName));
    auto answer = [this](HotFixEvent event, const std::string& bytes) { OnLocalAnswer(event, bytes); };
    if (!_hasUp) {
        // The local version is the package's.
        WithPackageVersion(std::move(answer));
        return;
    }
    auto loader = std::make_shared<HotFixDownLoader>(_versionFileName);
    loader->PathMj = _versionMaJia;
    loader->Load(HotFixPathStatus::LocalReques, std::move(answer));
}

// Every update reads the package's version file: as the local version where the persistent directory
// has none, else to see whether the package is newer than the last update. Its read starts when the
// manager is made, a frame before Start, so that the update finds it there instead of waiting a frame.
struct HotFixManager::PackageVersionRead {
    std::string name;
    std::string maJiaName;
    // Tells a read that failed from one still running, because `event` starts out as Error.
    bool answered = false;
    HotFixEvent event = HotFixEvent::Error;
    std::string bytes;
    // Callers that asked before the answer came, served in the order they asked.
    std::vector<HotFixDownLoaderEvent> waiting;
};

void HotFixManager::ReadPackageVersion() {
    // The loader's callback holds this state itself, so a read can still finish after
    // _packageVersion was replaced by one for other names.
    auto read = std::make_shared<PackageVersionRead>();
    // The names are worked out here because the first call comes from GetInstance, before Start
    // has set the members.
    read->name = StoredName("Version");
    read->maJiaName = StoredName(AssetDataPath::KeyMaJia + "Version");
    _packageVersion = read;
    auto loader = std::make_shared<HotFixDownLoader>(read->name);
    loader->PathMj = read->maJiaName;
    loader->Load(HotFixPathStatus::InSideReques, [read](HotFixEvent event, const std::string& bytes) {
        read->answered = true;
        read->event = event;
        read->bytes = bytes;
        // The list is moved out before it runs, so the read keeps no callbacks afterwards.
        // `answered` is already set, so a callback that asks again is served at once instead of
        // being queued.
        auto waiting = std::move(read->waiting);
        read->waiting.clear();
        for (auto& then : waiting) {
            then(read->event, read->bytes);
        }
    });
}

void HotFixManager::WithPackageVersion(HotFixDownLoaderEvent then) {
    // A read made for other names (the repackaging key changed since) does not answer for these.
    if (!_packageVersion || _packageVersion->name != _versionFileName ||
        _packageVersion->maJiaName != _versionMaJia) {
        ReadPackageVersion();
    }
    // Tested after a new read may have been started, so it does not matter whether that read
    // answers inside Load or later.
    if (_packageVersion->answered) {
        // A reference of its own keeps the bytes alive during the call even if _packageVersion is
        // replaced meanwhile; the callbacks here take them by reference.
        auto read = _packageVersion;
        then(read->event, read->bytes);
    } else {
        _packageVersion->waiting.push_back(std::move(then));
    }
}

void HotFixManager::OnLocalAnswer(HotFixEvent event, const std::string& bytes) {
    if (event == HotFixEvent::Error) {
        ShowQuit(L::Language(7) + "!");
        return;
    }
    try {
        _localVersion = std::make_unique<HotFixVersion>(HotFixVersion::Read(bytes));
    } catch (const HotFixFormatError& e) {
        L::LogError(std::string("HotFixManager: the local version file: ") + e.what());
        ShowQuit(L::Language(7) + "!");
        return;
    }
    // Without a saved file the local version is already the package's, so there is nothing to
    // compare it with and _inSideVersion stays null.
    if (!_hasUp) {
        OnCompareLocal();
        return;
    }
    WithPackageVersion([this](HotFixEvent answer, const std::string& inside) {
        if (answer == HotFixEvent::Error) {
            ShowQuit(L::Language(7));
            return;
        }
        try {
            _inSideVersion = std::make_unique<HotFixVersion>(HotFixVersion::Read(inside));
        } catch (const HotFixFormatError& e) {
            L::LogError(std::string("HotFixManager: the package's version file: ") + e.what());
            ShowQuit(L::Language(7));
            return;
        }
        OnCompareLocal();
    });
}

void HotFixManager::OnCompareLocal() {
    // With 120 saved and 125 in the package, the files of 120 are deleted and 125 becomes the
    // local version. At equal numbers the saved version is kept.
    if (_hasUp && _inSideVersion && _localVersion->ResVersion < _inSideVersion->ResVersion) {
        // The package was updated since the last resource update: its files replace the old ones.
        for (const auto& f : _localVersion->ResFileByName) {
            DeletePersistent(std::string(f.Name));
        }
        // The version file goes after the files it lists: if the process ends in the middle, the
        // next start still finds the list and repeats the deletions.
        std::remove(PersistentPath(_versionFileName).c_str());
        // Only now may the old list be replaced, as the names in the loop are views into its
        // storage.
        _localVersion = std::move(_inSideVersion);
    }
    _inSideVersion.reset();
    // An equal number alone is not enough: without IsResFull the remote file is still fetched and
    // compared.
    if (_localVersion->IsResFull && _localVersion->ResVersion == ServerConfig::ResVersion) {
        Launch();
        return;
    }
    L::Log("Qz3.HotFixManager.OnCompareLocal:" + AssetDataPath::PersistentDataPath);
    auto loader = std::make_shared<HotFixDownLoader>(_versionFileName);
    loader->SetHttpWebVersion(std::to_string(ServerConfig::ResVersion));
    // Kept for the log line in RemoteFailed.
    _remoteUrl = loader->StoreUrl();

    // The version file and its signature are fetched side by side (one round trip, not two); the
    // answers are taken in that order once both are in.
    struct Answers {
        // Answers still to come: 1 for the version file, 2 when a signature is fetched as well.
        int missing = 1;
        HotFixEvent version = HotFixEvent::Error;
        std::string versionBytes;
        HotFixEvent signature = HotFixEvent::Error;
        std::string signatureBytes;
        std::string signatureUrl;
    };
    auto answers = std::make_shared<Answers>();
    // Shared by both loaders. Whichever answers last brings the count to 0 and moves on, so their
    // order does not matter: with a signature it goes from 2 to 1 to 0.
    auto taken = [this, answers] {
        if (--answers->missing == 0) {
            OnRemoteAnswer(answers->version, answers->versionBytes, answers->signature,
                           answers->signatureBytes, answers->signatureUrl);
        }
    };
    std::shared_ptr<HotFixDownLoader> signature;
    if (VerifySignature) {
        // Raised before either Load starts. Otherwise a version file that answers at once would
        // bring the count to 0 and be handled without its signature.
        ++answers->missing;
        signature = std::make_shared<HotFixDownLoader>(HotFixSignature::SignatureName(
            _versionFileName + "_" + std::to_string(ServerConfig::ResVersion)));
        signature->SetMaxBytes(4096);  // 128 hexadecimal digits and a line feed
        // Being non-empty, this address also tells OnRemoteAnswer that a signature is required.
        answers->signatureUrl = signature->StoreUrl();
    }
    loader->Load(HotFixPathStatus::HttpWebReques,
                 [answers, taken](HotFixEvent event, const std::string& bytes) {
                     answers->version = event;
                     answers->versionBytes = bytes;
                     taken();
                 });
    if (signature) {
        signature->Load(HotFixPathStatus::HttpWebReques,
                        [answers, taken](HotFixEvent event, const std::string& bytes) {
                            answers->signature = event;
                            answers->signatureBytes = bytes;
                            taken();
                        });
    }
}

void HotFixManager::RemoteFailed(const std::string& reason) {
    L::LogError("HotFixManager: the version file " + engine::Debug::Quote(_remoteUrl) +
                " was refused: " + reason);
    ShowQuit(L::Language(6));
}

void HotFixManager::OnRemoteAnswer(HotFixEvent event, const std::string& bytes, HotFixEvent signatureEvent,
                                   const std::string& signature, const std::string& signatureUrl) {
    if (event == HotFixEvent::Error) {
        ShowQuit(L::Language(6));
        return;
    }
    if (signatureUrl.empty()) {
        OnCompareHotFixNext(bytes);
        return;
    }
    if (signatureEvent == HotFixEvent::Error) {
        // For the log line: the address is outside input (the store comes with the server configuration).
        RemoteFailed("its signature " + engine::Debug::Quote(signatureUrl) + " could not be fetched");
        return;
    }
    // An empty result means the signature verified, any other text is the reason for refusal. The
    // check covers the raw bytes and therefore comes before they are parsed.
    const std::string why = HotFixSignature::Verify(bytes, signature, SignatureKey);
    if (!why.empty()) {
        RemoteFailed(why);
        return;
    }
    OnCompareHotFixNext(bytes);
}

void HotFixManager::OnCompareHotFixNext(std::string bytes) {
    try {
        _httpWebVersion = std::make_unique<HotFixVersion>(HotFixVersion::Read(bytes));
    } catch (const HotFixFormatError& e) {
        RemoteFailed(e.what());
        return;
    }
    // Kept only after parsing succeeded, so a malformed file never reaches SaveNewVersion, which
    // writes these bytes unchanged.
    _hotBytes = std::move(bytes);
    HotFixComparison comparison =
        HotFixComparison::Compare(*_localVersion, *_httpWebVersion, AssetDataPath::HotFixPlayAndDown);
    // This has to precede the downloads, because deleting by name afterwards would also take away
    // a new file stored under that name.
    for (const auto& name : comparison.Stale) {
        DeletePersistent(name);
    }
    ListMaJia.insert(ListMaJia.end(), comparison.ListMaJia.begin(), comparison.ListMaJia.end());
    // The worker and the download-while-playing task share this one text, so whatever the worker
    // adds is there when the task continues it.
    auto text = std::make_shared<std::string>(std::move(comparison.VersionText));
    std::vector<HotFixFile> download = std::move(comparison.Download);
    std::vector<HotFixFile> later = std::move(comparison.Later);

    // Runs at most once, directly or when the worker has finished, because it moves `later` into
    // the task.
    auto next = [this, text, later = std::move(later)]() mutable {
        if (later.empty()) {
            // With nothing left over, the new version must be on disk before the launch; if saving
            // fails, the quit prompt is shown and nothing is launched.
            if (!SaveNewVersion()) {
                return;
            }
        } else {
            L::Log("Start HotFixPlayAndDown!");
            _hotFixPlayAndDown =
                std::make_shared<HotFixPlayAndDown>(_versionFileName, text, std::move(later), [this] {
                    // The remote file replaces the persistent version file only when the last file
                    // is in. Until then the task's own version writer works on that same path.
                    SaveNewVersion();
                    L::Log("End HotFixPlayAndDown!");
                });
        }
        Launch();
    };
    if (download.empty()) {
        next();
        return;
    }
    L::Log("Start HitFix!");
    _hotFixWork =
        std::make_shared<HotFixWork>(_versionFileName, text, std::move(download), [this, next]() mutable {
            L::Log("End HitFix!");
            // The worker is still running this callback, so freeing it here would destroy the
            // callback and its captures in mid-call. The next Update drops it.
            _retired.push_back(std::move(_hotFixWork));
            next();
        });
}

bool HotFixManager::SaveNewVersion() {
    try {
        engine::files::WriteAtomic(PersistentPath(_versionFileName), _hotBytes);
    } catch (const std::exception& e) {
        L::LogError(std::string("HotFixManager: cannot save the new version: ") + e.what());
        // Once the game has been launched, a failed save is only logged and does not interrupt
        // play with a quit prompt.
        if (!_launched) {
            ShowQuit(L::Language(8));
        }
        return false;
    }
    if (_hotFixPlayAndDown) {
        // When a task exists, this is called from its completion callback, so the task must
        // outlive the call. With the pointer emptied, the forwarding methods act as if there had
        // been no task.
        _retired.push_back(std::move(_hotFixPlayAndDown));
    }
    _hotBytes.clear();
    // clear alone would keep the buffer's capacity for the rest of the process.
    _hotBytes.shrink_to_fit();
    return true;
}

void HotFixManager::Launch() {
    // Set before the script host is created, so that every later failure to save counts as one
    // during play.
    _launched = true;
    // The parsed lists can go, since the task holds its own HotFixFile copies. _hotBytes stays,
    // because the end of the task still has to save it.
    _localVersion.reset();
    _inSideVersion.reset();
    _httpWebVersion.reset();
    ShowBubble(L::Language(4));
    if (auto& create = ScriptHostFactory()) {
        create();
    } else {
        L::LogError("HotFixManager: no script host to start");
    }
}
