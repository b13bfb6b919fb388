// An asset bundle: a bundle file (docs/formats/bundle.md) opened from a file at a byte offset or from
// memory, synchronously or asynchronously. Its assets are listed by name and loaded one by one or all
// together, synchronously or asynchronously; each is built once and kept until the bundle is released.
// A scene bundle registers its scenes with the scene manager while it is open.
//
// Names: an asset is found by its full name ("Assets/UI/Login.prefab"), case-insensitively, or by its
// file name without extension ("Login"), optionally restricted to a registered type. References to
// assets of other bundles resolve against the bundles open at load time.
//
// Ownership: callers hold the bundle (shared_ptr); the open-bundle registry holds it weakly. The bundle
// holds the objects it built until `Unload`; `Unload(true)` also destroys them (a prefab template with its
// hierarchy, a shader leaves the shader registry), `Unload(false)` leaves them to whoever still holds them.
// A released bundle counts as null. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/assets/AssetRequests.h"
#include "engine/assets/BundleFile.h"
#include "engine/core/Object.h"
#include "engine/core/TypeRegistry.h"

namespace engine {

class AssetBundle final : public Object {
public:
    // Opens the bundle that starts `offset` bytes into the file (a repackaged file carries a prefix).
    // Null, with the reason logged as an error, when it cannot be opened: missing file, not a bundle,
    // truncated, corrupted, or a bundle of the same name is already open.
    static std::shared_ptr<AssetBundle> LoadFromFile(const std::string& path, uint64_t offset = 0);
    static std::shared_ptr<AssetBundleCreateRequest> LoadFromFileAsync(const std::string& path,
                                                                       uint64_t offset = 0);
    static std::shared_ptr<AssetBundle> LoadFromMemory(std::string bytes);
    static std::shared_ptr<AssetBundleCreateRequest> LoadFromMemoryAsync(std::string bytes);
    // The open bundle of that name, or null.
    static std::shared_ptr<AssetBundle> FindLoaded(std::string_view bundleName);
    static std::vector<std::shared_ptr<AssetBundle>> GetAllLoadedAssetBundles();

    ~AssetBundle() override;

    // The logical name the bundle was built under.
    const std::string& BundleName() const { return _header.name; }
    bool IsStreamedSceneAssetBundle() const { return _header.IsSceneBundle(); }
    bool IsUnloaded() const { return _unloaded; }

    // The names of the bundle's assets in the bundle's order (the first is its main asset); empty for a
    // scene bundle.
    std::vector<std::string> GetAllAssetNames() const;
    // The names of the scenes of a scene bundle (as the scene manager knows them), in order.
    std::vector<std::string> GetAllScenePaths() const;
    bool Contains(std::string_view name) const;

    // The asset, or null (logged) when there is none of that name and type or it cannot be built.
    std::shared_ptr<Object> LoadAsset(std::string_view name, const TypeInfo* type = nullptr);
    template <class T>
    std::shared_ptr<T> LoadAsset(std::string_view name) {
        return std::dynamic_pointer_cast<T>(LoadAsset(name, TypeRegistry::Find(typeid(T))));
    }
    // Every asset (of that type), in the bundle's order; assets that cannot be built are left out (logged).
    std::vector<std::shared_ptr<Object>> LoadAllAssets(const TypeInfo* type = nullptr);
    template <class T>
    std::vector<std::shared_ptr<T>> LoadAllAssets() {
        std::vector<std::shared_ptr<T>> out;
        for (auto& o : LoadAllAssets(TypeRegistry::Find(typeid(T)))) {
            if (auto t = std::dynamic_pointer_cast<T>(o)) {
                out.push_back(std::move(t));
            }
        }
        return out;
    }
    std::shared_ptr<AssetBundleRequest> LoadAssetAsync(std::string_view name, const TypeInfo* type = nullptr);
    std::shared_ptr<AssetBundleRequest> LoadAllAssetsAsync(const TypeInfo* type = nullptr);

    // Closes the bundle; with `unloadAllLoadedObjects` the objects built from it are destroyed too.
    void Unload(bool unloadAllLoadedObjects);

    // Internal: the entry of that exact name (listed or not), built; used to resolve references.
    std::shared_ptr<Object> LoadEntry(const std::string& entryName);

    struct Token {};
    AssetBundle(Token, std::unique_ptr<ByteSource> source, BundleHeader header);

private:
    static std::shared_ptr<AssetBundle> Open(std::unique_ptr<ByteSource> source, const std::string& what);
    std::shared_ptr<Object> LoadIndex(std::size_t index);
    int FindIndex(std::string_view name, const TypeInfo* type) const;
    void RegisterScenes();
    void UnregisterScenes();
    void BuildScene(std::size_t index, class Scene& scene);
    std::string What(std::size_t index) const;
    // The decoded content of entry `index`, checked against its checksum (BundleFormatError otherwise).
    struct AssetData ReadEntryData(std::size_t index);
    // How references of entry `index` resolve: to this bundle's entries, or to other open bundles.
    struct AssetBuildContext BuildContextFor(std::size_t index);

    std::unique_ptr<ByteSource> _source;
    BundleHeader _header;
    std::vector<std::shared_ptr<Object>> _loaded;
    std::vector<bool> _building;
    std::vector<std::string> _scenes;
    // The entries by lower-cased full name and by lower-cased file name without extension, each list in
    // the bundle's order, so that finding an asset does not scan the bundle.
    std::unordered_map<std::string, std::vector<std::uint32_t>> _byName;
    std::unordered_map<std::string, std::vector<std::uint32_t>> _byStem;
    bool _unloaded = false;
};

// The file name of an asset name without directory and extension: "Assets/UI/Login.prefab" → "Login".
std::string AssetStem(std::string_view assetName);

// The registered type of the objects an entry kind builds.
const TypeInfo* TypeOfAssetKind(AssetKind kind);

}  // namespace engine
