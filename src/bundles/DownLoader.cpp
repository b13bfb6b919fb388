// The loader of one resource bundle.
#include "bundles/DownLoader.h"

#include <algorithm>
#include <exception>

#include "bundles/ABDLManager.h"
#include "bundles/BundleRoutines.h"
#include "bundles/GameUtilsBundles.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/Resources.h"
#include "engine/core/Application.h"
#include "engine/core/Debug.h"
#include "engine/core/Files.h"
#include "launch/paths/AssetDataPath.h"
#include "launch/texts/L.h"

namespace {

bool StartsWith(const std::string& s, std::string_view prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}
bool EndsWith(const std::string& s, std::string_view suffix) {
    // The size test comes first because the unsigned subtraction would wrap for a string shorter
    // than the suffix.
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

// Naming takes two steps: the hash of the plain path is used to ask whether the packaged file is a
// repackaging file, and only then is the name recomputed with the key in front of the path.
// Pending checks, download requests and the disk path all use the final name.
DownLoader::DownLoader(std::string path) : _path(std::move(path)) {
    _md5Path = ABDLManager::GetStringByMd5(_path);
    _isMaJia = BundleUpdates::MaJia(_md5Path);
    if (_isMaJia) {
        _md5Path = ABDLManager::GetStringByMd5(AssetDataPath::KeyMaJia + _path);
    }
    const std::string lower = engine::files::AsciiLower(_path);
    if (EndsWith(lower, ".kestrel")) {
        _isLevel = true;
    } else if (StartsWith(lower, "atlas/dynamic/") || StartsWith(lower, "newatlas/dynamic/")) {
        _synchro = true;
        _isLoadAll = true;
    } else if (StartsWith(lower, "atlasasync/")) {
        _isLoadAll = true;
    }
    // Tested apart from the chain above, so a path can be load-all or a level and still be read
    // from the built-in resources.
    if (StartsWith(lower, "cs") || !AssetDataPath::IsAssetBundle) {
        _isBundle = false;
    }
}

DownLoader::~DownLoader() = default;

const std::string& DownLoader::BundlePath() {
    if (_bundlePath.empty()) {
        std::string persistent = engine::Application::PersistentDataPath() + "/" + _md5Path;
        _bundlePath =
            engine::files::Exists(persistent) ? persistent : AssetDataPath::SandPath + "/" + _md5Path;
    }
    return _bundlePath;
}

bool DownLoader::IsHotFixFile() const {
    return BundleUpdates::Pending(_md5Path);
}

// The returned reference points into a vector and holds only until _completes next grows or
// shrinks. Load may keep it across AddSign because that touches _sign alone.
std::vector<DownLoader::DownLoaderComplete>& DownLoader::CompletesOf(const std::string& sign) {
    for (auto& [s, list] : _completes) {
        if (s == sign) {
            return list;
        }
    }
    return _completes.emplace_back(sign, std::vector<DownLoaderComplete>{}).second;
}

void DownLoader::DropCompletes(const std::string& sign) {
    auto it =
        std::find_if(_completes.begin(), _completes.end(), [&](const auto& e) { return e.first == sign; });
    if (it != _completes.end()) {
        _completes.erase(it);
    }
}

void DownLoader::AddSign(const std::string& sign) {
    if (std::find(_sign.begin(), _sign.end(), sign) == _sign.end()) {
        _sign.push_back(sign);
    }
}

void DownLoader::RemoveSign(const std::string& sign) {
    auto it = std::find(_sign.begin(), _sign.end(), sign);
    if (it != _sign.end()) {
        _sign.erase(it);
    }
    // Dropping the callbacks with the sign keeps an owner that has withdrawn from being called
    // when the load finishes.
    DropCompletes(sign);
}

void DownLoader::Load(DownLoaderComplete complete, bool async, const std::string& sign) {
    std::vector<DownLoaderComplete>& list = CompletesOf(sign);
    AddSign(sign);
    // Cancels a release requested while the load was running: a new owner arriving before
    // completion keeps the bundle.
    _unload = false;
    switch (_state) {
        case DownLoaderState::Running:
            // Joins the load already under way; `async` has no effect here, so even a synchronous
            // request waits for that load's completion.
            list.push_back(std::move(complete));
            return;
        case DownLoaderState::Complete:
            if (complete) {
                complete(shared_from_this());
            }
            return;
        case DownLoaderState::None:
            break;
    }
    list.push_back(std::move(complete));
    // The callback is filed and the state set before any loading starts, because LoadSync runs
    // Completes inside this call. Setting Running afterwards would overwrite Complete and leave
    // the loader waiting forever.
    _state = DownLoaderState::Running;
    // A pending file takes precedence over the sync or async choice, since its content must first
    // come from the download task.
    if (IsHotFixFile()) {
        LoadByDownload();
    } else if (async && !_synchro) {
        try {
            BundleRoutines::Start(LoadAsync(shared_from_this()));
        } catch (const std::logic_error& e) {
            // Without a component to resume on, the load still happens, at once.
            engine::Debug::LogError(std::string("DownLoader: ") + e.what());
            LoadSync();
        }
    } else {
        LoadSync();
    }
}

std::uint64_t DownLoader::FileOffset() const {
    return _isMaJia ? GameUtils::detail::RepackagingKeyLength() : 0;
}

std::string DownLoader::ResourcePath() const {
    // "cs/ui.main.txt" becomes "cs/ui"; without a dot, find returns npos and substr yields the
    // whole path.
    return _path.substr(0, _path.find('.'));
}

void DownLoader::LoadSync() {
    if (_isBundle) {
        // A failure leaves what was loaded so far; the completion reports a missing main asset.
        try {
            _assetBundle = engine::AssetBundle::LoadFromFile(BundlePath(), FileOffset());
            // A level bundle is only opened; its main asset stays null, which Completes accepts as
            // success.
            if (_assetBundle && !_isLevel) {
                if (_isLoadAll) {
                    _allAssets = _assetBundle->LoadAllAssets();
                    _mainAsset = _allAssets.empty() ? nullptr : _allAssets.front();
                } else {
                    std::vector<std::string> names = _assetBundle->GetAllAssetNames();
                    if (!names.empty()) {
                        _mainAsset = _assetBundle->LoadAsset(names.front());
                    }
                }
            }
        } catch (const std::exception& e) {
            engine::Debug::LogWarning("DownLoader: " + engine::Debug::Quote(_path) + ": " +
                                      engine::Debug::Quote(e.what()));
        }
    } else {
        const std::string path = ResourcePath();
        if (_isLoadAll) {
            _allAssets = engine::Resources::LoadAll(path);
            if (!_isLevel && !_allAssets.empty()) {
                _mainAsset = _allAssets.front();
            }
        } else {
            _mainAsset = engine::Resources::Load(path);
        }
    }
    Completes();
}

// Static with an owning `self` parameter, so the coroutine frame keeps the loader alive while it
// is suspended. The state stays Running across every co_await; an UnLoad in between only sets a
// flag, and the fields written here are released in Completes.
engine::Routine DownLoader::LoadAsync(std::shared_ptr<DownLoader> self) {
    try {
        if (self->_isBundle) {
            auto open = engine::AssetBundle::LoadFromFileAsync(self->BundlePath(), self->FileOffset());
            co_await open;
            self->_assetBundle = open->assetBundle;
            if (self->_assetBundle && !self->_isLevel) {
                if (self->_isLoadAll) {
                    auto all = self->_assetBundle->LoadAllAssetsAsync();
                    co_await all;
                    self->_allAssets = all->allAssets;
                    self->_mainAsset = self->_allAssets.empty() ? nullptr : self->_allAssets.front();
                } else {
                    std::vector<std::string> names = self->_assetBundle->GetAllAssetNames();
                    if (!names.empty()) {
                        auto one = self->_assetBundle->LoadAssetAsync(names.front());
                        co_await one;
                        self->_mainAsset = one->asset;
                    }
                }
            }
        } else if (self->_isLoadAll) {
            const std::string path = self->ResourcePath();
            // This branch has no co_await, so the whole folder loads in one step even for an
            // asynchronous request.
            self->_allAssets = engine::Resources::LoadAll(path);
            if (!self->_isLevel && !self->_allAssets.empty()) {
                self->_mainAsset = self->_allAssets.front();
            }
        } else {
            auto one = engine::Resources::LoadAsync(self->ResourcePath());
            co_await one;
            self->_mainAsset = one->asset;
        }
    } catch (const std::exception& e) {
        engine::Debug::LogWarning("DownLoader: " + engine::Debug::Quote(self->_path) + ": " +
                                  engine::Debug::Quote(e.what()));
    }
    self->Completes();
}

void DownLoader::LoadByDownload() {
    auto self = shared_from_this();
    // Current() is not null here because Load calls this only after IsHotFixFile returned true,
    // which needs an installed side. The captured `self` keeps the loader alive until the
    // delivery.
    BundleUpdates::Current()->LoadHoxFixFile(_md5Path, [self](bool complete, const Bytes& bytes) {
        if (!complete) {
            // Finishes without a main asset: the error is logged, the state becomes Complete and
            // waiting owners are still called, so they must check MainAsset.
            self->Completes();
            return;
        }
        try {
            // The bytes are copied into the routine's by-value parameter, because the delivered
            // reference need not outlive this callback.
            BundleRoutines::Start(OpenDownloaded(self, bytes));
        } catch (const std::logic_error& e) {
            engine::Debug::LogError(std::string("DownLoader: ") + e.what());
            self->Completes();
        }
    });
}

engine::Routine DownLoader::OpenDownloaded(std::shared_ptr<DownLoader> self, Bytes bytes) {
    try {
        // The open from memory is given no offset, so the prefix that FileOffset skips on disk has
        // to be cut off here.
        Bytes plain = self->ABDecryption(bytes);
        bytes.clear();
        auto open = engine::AssetBundle::LoadFromMemoryAsync(std::string(plain.begin(), plain.end()));
        co_await open;
        self->_assetBundle = open->assetBundle;
        if (self->_assetBundle && !self->_isLevel) {
            // Only the first asset, also for a load-all bundle.
            std::vector<std::string> names = self->_assetBundle->GetAllAssetNames();
            if (!names.empty()) {
                auto one = self->_assetBundle->LoadAssetAsync(names.front());
                co_await one;
                self->_mainAsset = one->asset;
            }
        }
    } catch (const std::exception& e) {
        engine::Debug::LogWarning("DownLoader: " + engine::Debug::Quote(self->_path) + ": " +
                                  engine::Debug::Quote(e.what()));
    }
    self->Completes();
}

DownLoader::Bytes DownLoader::ABDecryption(const Bytes& bt) const {
    if (!_isMaJia) {
        return bt;
    }
    const std::size_t skip = GameUtils::detail::RepackagingKeyLength();
    // Also keeps begin() + skip within the array. With a skip of 4, ten bytes give the last six,
    // and four bytes give an empty result.
    if (bt.size() <= skip) {
        return {};
    }
    return Bytes(bt.begin() + static_cast<std::ptrdiff_t>(skip), bt.end());
}

// Every load path ends here, failed ones included, so Complete means finished rather than
// successful.
void DownLoader::Completes() {
    if (_mainAsset || _isLevel) {
        L::Log("DownLoader: " + engine::Debug::Quote(_path));
    } else {
        L::LogError("DownLoaderError:" + engine::Debug::Quote(_path));
    }
    // Set before the callbacks run, so that one calling Load again is answered at once, and before
    // UnLoad, which releases only in this state.
    _state = DownLoaderState::Complete;
    if (_unload) {
        UnLoad();
        return;
    }
    std::vector<DownLoaderComplete> dlFunc;
    for (auto& [sign, list] : _completes) {
        for (auto& f : list) {
            if (f) {
                dlFunc.push_back(std::move(f));
            }
        }
    }
    // The callbacks were moved out and the list emptied before the first call, because a callback
    // may call Load or UnLoad on this loader and change _completes. It also means each one runs at
    // most once.
    _completes.clear();
    auto self = shared_from_this();
    for (const DownLoaderComplete& f : dlFunc) {
        // One failing owner must not keep the others from hearing of the completion.
        try {
            f(self);
        } catch (const std::exception& e) {
            engine::Debug::LogError("DownLoader.Completes: " + engine::Debug::Quote(_path) + ": " +
                                    engine::Debug::Quote(e.what()));
        }
    }
}

void DownLoader::UnLoad(const std::string& sign) {
    RemoveSign(sign);
    // With signs "a" and "b", withdrawing "a" leaves the bundle open and withdrawing "b" releases
    // it. During a running load the release waits for Completes.
    if (_sign.empty() && _state != DownLoaderState::None) {
        UnLoad();
    }
}

void DownLoader::UnLoad(const std::vector<std::string>& sign) {
    if (_state == DownLoaderState::None) {
        return;
    }
    for (const std::string& s : sign) {
        RemoveSign(s);
    }
    if (_sign.empty()) {
        UnLoad();
    }
}

void DownLoader::UnLoadUnnecessary(const std::vector<std::string>& sign, const std::string& keepStartsWith) {
    if (_state == DownLoaderState::None) {
        return;
    }
    std::vector<std::string> kept;
    for (const std::string& s : _sign) {
        // With signs "shop", "scene_1" and "batch", a list of "shop" and the prefix "scene" keep
        // the first two, and "batch" loses its callbacks. An empty prefix matches every sign and
        // so keeps them all.
        if (std::find(sign.begin(), sign.end(), s) != sign.end() || StartsWith(s, keepStartsWith)) {
            kept.push_back(s);
        } else {
            DropCompletes(s);
        }
    }
    _sign = std::move(kept);
    if (_sign.empty()) {
        UnLoad();
    }
}

void DownLoader::Dispose() {
    _sign.clear();
    UnLoad();
}

void DownLoader::UnLoad() {
    _completes.clear();
    _unload = true;
    // While Running, only the flag is left behind, because the load is still filling the fields;
    // Completes sees it and calls this again.
    if (_state == DownLoaderState::Complete) {
        UnLoadAssetBundle();
    }
}

void DownLoader::UnLoadAssetBundle() {
    L::Log("UnLoad: " + engine::Debug::Quote(_path));
    // Back to None, so the next Load starts afresh; the signs are not touched here.
    _state = DownLoaderState::None;
    if (!engine::IsNull(_assetBundle)) {
        _assetBundle->Unload(true);
    }
    _assetBundle.reset();
    _assetByName.clear();
    // Must be reset together with the map, otherwise AssetByName would search an empty index after
    // a reload.
    _assetByNameBuilt = false;
    _mainAsset.reset();
    _allAssets.clear();
}

std::shared_ptr<engine::Object> DownLoader::AssetByName(const std::string& name) {
    // Returning before the index is built keeps a call made too early from marking an empty index
    // as final.
    if (_allAssets.empty()) {
        return nullptr;
    }
    if (!_assetByNameBuilt) {
        for (const auto& a : _allAssets) {
            if (a) {
                // emplace leaves an existing entry alone, which is why the first asset of a
                // repeated name wins.
                _assetByName.emplace(a->Name(), a);
            }
        }
        _assetByNameBuilt = true;
    }
    auto it = _assetByName.find(name);
    return it == _assetByName.end() ? nullptr : it->second;
}

void DownLoader::SequenceHoxFixFile() {
    // The check also guarantees an installed side, so Current() can be dereferenced.
    if (IsHotFixFile()) {
        BundleUpdates::Current()->SequenceHoxFixFile(_md5Path);
    }
}
