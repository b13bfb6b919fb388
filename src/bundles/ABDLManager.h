// The bundle manager: the scripts' entry point to resource bundles. It keeps one bundle loader per
// lower-cased path and the dependency table read once from the build's manifest bundle, expands a set of
// bundles into every bundle they need (each after the bundles it depends on), loads a bundle with its
// dependencies synchronously, and withdraws signs from many loaders at once.
//
// The dependency table lists, for each bundle, every bundle it needs directly or indirectly (itself
// excluded), in the order a breadth-first walk over the manifest's lists reaches them. Names are kept as
// numbers internally, so that expanding a request costs time in proportion to what it touches, not to
// the size of the table.
//
// Ownership: a plain singleton that lives for the process (the reset of process state drops it); its
// loaders are never dropped. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/Statics.h"

class DownLoader;
namespace engine {
class AssetBundleManifest;
}

class ABDLManager {
public:
    // The instance, created on first use.
    static std::shared_ptr<ABDLManager> GetInstance();

    // Throws std::logic_error("单件实例错误") while another manager lives.
    ABDLManager();
    ~ABDLManager();
    ABDLManager(const ABDLManager&) = delete;
    ABDLManager& operator=(const ABDLManager&) = delete;

    // The stored file name of a logical name: the MD5 digest of the lower-cased name's UTF-8 bytes as 32
    // lower-case hexadecimal digits ("script/lua.bytes" → its digest; no extension, no directory).
    static std::string GetStringByMd5(const std::string& str);

    // The cached loader of the lower-cased path, created on first request.
    std::shared_ptr<::DownLoader> DownLoader(const std::string& path);
    // The bundle's main asset, loading the bundle and its dependencies synchronously when it is not
    // loaded (under `sign`, or the path when the sign is empty); a loaded bundle gets the sign on its own
    // loader only. Null while a load is still running.
    std::shared_ptr<engine::Object> GetAsset(const std::string& path, const std::string& sign);
    // The same, then the asset of that name of a load-all bundle.
    std::shared_ptr<engine::Object> GetAssetByName(const std::string& path, const std::string& name,
                                                   const std::string& sign);
    // The same, answering the loader.
    std::shared_ptr<::DownLoader> GetDownLoader(const std::string& path, const std::string& sign);

    // The bundle or one of its dependencies is still pending download.
    bool IsHotFixFile(const std::string& path);
    // Asks the download task to fetch soon every pending bundle of these bundles and their dependencies.
    void OnSequenceHoxFixFile(const std::vector<std::string>& path);

    // Withdraws the sign from the bundle and its dependencies (nothing when the bundle is not loaded).
    void UnLoadAsset(const std::string& path, const std::string& sign);
    // Withdraws the sign from every bundle of the ordered expansion of the paths.
    void UnLoadAsset(const std::vector<std::string>& path, const std::string& sign);
    // Withdraws these signs from every cached loader.
    void UnLoad(const std::vector<std::string>& sign);
    // Every cached loader keeps only these signs and the signs beginning with `keepStartsWith`.
    void UnLoadUnnecessary(const std::vector<std::string>& sign, const std::string& keepStartsWith);
    // Every cached loader withdraws all signs and releases its bundle.
    void Dispose();

    // The table's list for the lower-cased path (a path the table does not list gets an empty entry);
    // with `contain` the lower-cased path follows at the end.
    std::vector<std::string> GetDependencies(const std::string& path, bool contain);
    // The ordered expansion of the paths: with `contain`, the given paths (as given) and every bundle
    // they need, each after the bundles it depends on (within a mutual dependency the order first reached
    // stays); without `contain`, empty.
    std::vector<std::string> GetDependencies(const std::vector<std::string>& paths, bool contain);

    // Reads the manifest bundle "streamingassets" once (only with bundles) and builds the table.
    void WriteDependencies();
    // Builds the table from a manifest: for each bundle it lists, the closure over the manifest's lists
    // of all dependencies. What WriteDependencies does once it has opened the manifest.
    void ReadDependencies(const engine::AssetBundleManifest& manifest);
    // The same from a table of names and lists (the manifest's content), in the table's order.
    void ReadDependencies(const std::vector<std::pair<std::string, std::vector<std::string>>>& table);

    // The cached loaders, in the order they were created.
    const std::vector<std::shared_ptr<::DownLoader>>& DownLoaders() const { return _order; }

private:
    using Id = std::int32_t;

    Id Intern(std::string_view name);
    // The table entry of the lower-cased name (created empty when missing).
    const std::vector<Id>& EntryOf(Id id);

    static std::shared_ptr<ABDLManager> _instance;
    static ABDLManager* _live;
    static engine::StaticReset _reset;

    std::unordered_map<std::string, std::shared_ptr<::DownLoader>> _downLoader;
    std::vector<std::shared_ptr<::DownLoader>> _order;
    bool _isWrite = false;

    // Every name seen (table names, requested paths) by number; `_lower` maps a number to the number of
    // its lower-cased name, under which the table is keyed.
    std::unordered_map<std::string, Id> _ids;
    std::vector<std::string> _names;
    std::vector<Id> _lower;
    // The table, by the number of a lower-cased name; `_hasEntry` tells whether the table lists it.
    std::vector<std::vector<Id>> _dependencies;
    // Each list as (name, position in the list), sorted by name: whether a list holds a name, and where.
    std::vector<std::vector<std::pair<Id, std::uint32_t>>> _sortedDependencies;
    std::vector<char> _hasEntry;
};
