// The loader of one resource bundle, identified by its logical path (a window, an atlas, a scene): it
// loads the bundle synchronously, asynchronously (resuming once per frame on the script host's
// component) or, while the bundle's file is still pending in download-while-playing mode, after the
// download task has delivered it; it keeps what it loaded and releases it when the last sign is withdrawn.
//
// Signs are free strings naming the owners (a window, a scene, a batch); each user registers its sign
// with Load or AddSign. Without bundles (AssetDataPath::IsAssetBundle false), and for paths beginning
// with "cs", the same loader reads the engine's built-in resources. A loader does not resolve
// dependencies: the bundle manager loads them through their own loaders first.
//
// Ownership: the bundle manager creates one loader per lower-cased path and keeps it for the whole run;
// the loader holds the open bundle and the objects loaded from it until it releases them. Callbacks may
// be called from inside Load (synchronous loads, complete loaders). Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "bundles/BundleUpdates.h"
#include "bundles/DownLoaderState.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"

namespace engine {
class AssetBundle;
}

class DownLoader : public std::enable_shared_from_this<DownLoader> {
public:
    using Bytes = std::vector<std::uint8_t>;
    // Called with the loader that finished.
    using DownLoaderComplete = std::function<void(const std::shared_ptr<DownLoader>&)>;

    // A loader of the lower-cased logical `path`; it names its file and reads the path rules (scene
    // bundle, dynamic atlas, load-all, built-in resources). Normally created by the bundle manager only.
    explicit DownLoader(std::string path);
    ~DownLoader();
    DownLoader(const DownLoader&) = delete;
    DownLoader& operator=(const DownLoader&) = delete;

    // Adds the sign unless it is present.
    void AddSign(const std::string& sign);
    // Registers the sign and the callback and starts loading when nothing is loaded; a complete loader
    // calls `complete` before returning.
    void Load(DownLoaderComplete complete, bool async, const std::string& sign);
    // Withdraws one sign and its pending callbacks; releases the bundle when no sign is left.
    void UnLoad(const std::string& sign);
    // The same for several signs; nothing while not loaded.
    void UnLoad(const std::vector<std::string>& sign);
    // Keeps only the listed signs and the signs beginning with `keepStartsWith`; releases the bundle when
    // none remains. Nothing while not loaded.
    void UnLoadUnnecessary(const std::vector<std::string>& sign, const std::string& keepStartsWith);
    // Withdraws every sign and releases the bundle.
    void Dispose();
    // Releases the bundle now, or when the running load completes (its callbacks are then dropped).
    void UnLoad();
    // The release itself: the bundle is closed together with every object loaded from it.
    void UnLoadAssetBundle();
    // An asset of a load-all bundle by its name (the first of that name wins), or null.
    std::shared_ptr<engine::Object> AssetByName(const std::string& name);
    // Asks the download task to fetch the bundle's file soon when it is still pending.
    void SequenceHoxFixFile();
    // Strips the repackaging prefix from a repackaging file's bytes; other bytes come back unchanged.
    Bytes ABDecryption(const Bytes& bt) const;

    const std::shared_ptr<engine::Object>& MainAsset() const { return _mainAsset; }
    const std::string& Path() const { return _path; }
    DownLoaderState State() const { return _state; }
    const std::shared_ptr<engine::AssetBundle>& AssetBundle() const { return _assetBundle; }
    // The download-while-playing task still has the bundle's file pending.
    bool IsHotFixFile() const;
    // Loads every asset, not only the first (for a load that has not started yet).
    void SetIsLoadAll(bool isLoadAll) { _isLoadAll = isLoadAll; }
    // The bundle's file: the persistent data directory's copy when it exists, else the package's; found
    // once and kept.
    const std::string& BundlePath();

    // What the path rules and the naming made of the path.
    const std::string& Md5Path() const { return _md5Path; }
    bool IsMaJia() const { return _isMaJia; }
    bool IsBundle() const { return _isBundle; }
    bool IsLevel() const { return _isLevel; }
    bool IsSynchro() const { return _synchro; }
    bool IsLoadAll() const { return _isLoadAll; }
    // The signs that hold the bundle, in the order they came.
    const std::vector<std::string>& Signs() const { return _sign; }
    // All assets of a load-all bundle or resource folder (empty otherwise).
    const std::vector<std::shared_ptr<engine::Object>>& AllAssets() const { return _allAssets; }

private:
    void LoadSync();
    static engine::Routine LoadAsync(std::shared_ptr<DownLoader> self);
    void LoadByDownload();
    static engine::Routine OpenDownloaded(std::shared_ptr<DownLoader> self, Bytes bytes);
    void Completes();
    std::uint64_t FileOffset() const;
    // The built-in resource path: the path without everything from its first ".".
    std::string ResourcePath() const;
    void RemoveSign(const std::string& sign);
    std::vector<DownLoaderComplete>& CompletesOf(const std::string& sign);
    void DropCompletes(const std::string& sign);

    std::string _path;
    std::string _md5Path;
    std::string _bundlePath;
    bool _isMaJia = false;
    bool _isBundle = true;
    bool _isLevel = false;
    bool _synchro = false;
    bool _isLoadAll = false;
    DownLoaderState _state = DownLoaderState::None;
    bool _unload = true;
    std::shared_ptr<engine::AssetBundle> _assetBundle;
    std::shared_ptr<engine::Object> _mainAsset;
    std::vector<std::shared_ptr<engine::Object>> _allAssets;
    std::unordered_map<std::string, std::shared_ptr<engine::Object>> _assetByName;
    bool _assetByNameBuilt = false;
    std::vector<std::string> _sign;
    // Pending callbacks filed by the sign they came with, the signs in the order they were first filed.
    std::vector<std::pair<std::string, std::vector<DownLoaderComplete>>> _completes;
};
