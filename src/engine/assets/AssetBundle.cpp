// Asset bundles: opening, listing, loading, releasing.
#include "engine/assets/AssetBundle.h"

#include <algorithm>
#include <map>

#include "engine/animation/AnimationClip.h"
#include "engine/assets/AssetBuilder.h"
#include "engine/assets/AssetBundleManifest.h"
#include "engine/assets/TextAsset.h"
#include "engine/audio/AudioClip.h"
#include "engine/core/Debug.h"
#include "engine/core/Files.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Statics.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Shader.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture2D.h"

namespace engine {
namespace {

// Opens bundles, finds and builds their entries on demand, and undoes the registrations on
// release. Open reads the header, enters the bundle in a registry shared by all bundles and
// registers its scenes; LoadAsset then goes through FindIndex to LoadIndex, which reads, checks
// and builds an entry and caches the object in _loaded. While an entry is built, its references
// come back through BuildContextFor into LoadEntry and LoadIndex, so loading is recursive. The
// asynchronous calls run the synchronous ones later and then complete a request. Unload ends
// loading for good; the header stays, so names and log lines still work.
constexpr const char* kLog = "AssetBundle: ";

struct Registry {
    // The transparent comparator lets FindLoaded look up a string_view without building a string.
    // An entry may outlast its bundle as an expired pointer, so readers must lock it and test the
    // result.
    std::map<std::string, std::weak_ptr<AssetBundle>, std::less<>> open;
    // Scene name → the bundle that registered it (scenes of a later bundle replace earlier ones).
    std::map<std::string, const AssetBundle*, std::less<>> sceneOwners;
};

// A function-local static is constructed on first use, so it is ready whatever order the static
// objects of other source files are initialised in.
Registry& Reg() {
    static Registry r;
    return r;
}

// A bundle that outlives a reset no longer finds its names in sceneOwners, so its later
// UnregisterScenes leaves the scene manager alone.
StaticReset g_reset{[] { Reg() = Registry{}; }};

}  // namespace

std::string AssetStem(std::string_view assetName) {
    auto slash = assetName.find_last_of('/');
    std::string_view file = slash == std::string_view::npos ? assetName : assetName.substr(slash + 1);
    auto dot = file.find_last_of('.');
    // A dot in first place is part of the name, so ".config" stays whole. Only the last extension
    // goes: "data/a.tar.gz" gives "a.tar".
    if (dot != std::string_view::npos && dot > 0) {
        file = file.substr(0, dot);
    }
    return std::string(file);
}

const TypeInfo* TypeOfAssetKind(AssetKind kind) {
    switch (kind) {
        case AssetKind::Text:
            return TypeRegistry::Find(typeid(TextAsset));
        case AssetKind::Texture:
            return TypeRegistry::Find(typeid(Texture2D));
        case AssetKind::Sprite:
            return TypeRegistry::Find(typeid(Sprite));
        case AssetKind::Shader:
            return TypeRegistry::Find(typeid(Shader));
        case AssetKind::Material:
            return TypeRegistry::Find(typeid(Material));
        case AssetKind::Mesh:
            return TypeRegistry::Find(typeid(Mesh));
        case AssetKind::AudioClip:
            return TypeRegistry::Find(typeid(AudioClip));
        case AssetKind::AnimationClip:
            return TypeRegistry::Find(typeid(AnimationClip));
        case AssetKind::Prefab:
            return TypeRegistry::Find(typeid(SceneObject));
        case AssetKind::Scene:
            // Scenes are built into an existing Scene and yield no object, so a lookup restricted
            // to a type rejects them.
            return nullptr;
        case AssetKind::Manifest:
            return TypeRegistry::Find(typeid(AssetBundleManifest));
    }
    return nullptr;
}

// The base class reads header.name before the member initialiser moves the header away, as bases
// are initialised first. _loaded and _building run parallel to the header's entries: one index
// serves all three.
AssetBundle::AssetBundle(Token, std::unique_ptr<ByteSource> source, BundleHeader header)
    : Object(header.name), _source(std::move(source)), _header(std::move(header)) {
    _loaded.resize(_header.entries.size());
    _building.assign(_header.entries.size(), false);
    for (std::size_t i = 0; i < _header.entries.size(); ++i) {
        const std::string& name = _header.entries[i].name;
        _byName[files::AsciiLower(name)].push_back(static_cast<std::uint32_t>(i));
        _byStem[files::AsciiLower(AssetStem(name))].push_back(static_cast<std::uint32_t>(i));
    }
}

// Covers a bundle dropped without Unload. The last owner is gone by now, so this bundle's own
// registry entry is already expired; an entry that still locks belongs to another bundle of the
// same name and must stay.
AssetBundle::~AssetBundle() {
    if (!_unloaded) {
        UnregisterScenes();
        auto& open = Reg().open;
        if (auto it = open.find(_header.name); it != open.end() && it->second.expired()) {
            open.erase(it);
        }
    }
}

std::shared_ptr<AssetBundle> AssetBundle::Open(std::unique_ptr<ByteSource> source, const std::string& what) {
    BundleHeader header = ReadBundleHeader(*source, what);
    // FindLoaded ignores expired and unloaded bundles, so a name is free again as soon as its
    // bundle is unloaded, even if callers still hold that bundle.
    if (auto existing = FindLoaded(header.name)) {
        throw std::runtime_error(what + ": another bundle named '" + header.name + "' is already loaded");
    }
    auto bundle = std::make_shared<AssetBundle>(Token{}, std::move(source), std::move(header));
    Reg().open[bundle->_header.name] = bundle;
    // Has to follow make_shared: RegisterScenes takes a weak pointer to the bundle through
    // SharedAs, which needs an owning shared_ptr and so cannot run in the constructor.
    bundle->RegisterScenes();
    return bundle;
}

std::shared_ptr<AssetBundle> AssetBundle::LoadFromFile(const std::string& path, uint64_t offset) {
    try {
        return Open(std::make_unique<FileSource>(path, offset), path);
    } catch (const std::exception& e) {
        Debug::LogError(std::string(kLog) + "cannot open " + path + ": " + e.what());
        return nullptr;
    }
}

std::shared_ptr<AssetBundle> AssetBundle::LoadFromMemory(std::string bytes) {
    try {
        auto shared = std::make_shared<const std::string>(std::move(bytes));
        return Open(std::make_unique<MemorySource>(std::move(shared)), "bundle in memory");
    } catch (const std::exception& e) {
        Debug::LogError(std::string(kLog) + "cannot open a bundle from memory: " + e.what());
        return nullptr;
    }
}

std::shared_ptr<AssetBundleCreateRequest> AssetBundle::LoadFromFileAsync(const std::string& path,
                                                                         uint64_t offset) {
    auto request = std::make_shared<AssetBundleCreateRequest>();
    // LoadFromFile turns exceptions into null, so a failed open still reaches Complete, with
    // assetBundle null. The path is captured by value because the caller's string may be gone when
    // the work runs.
    detail::RunAssetWorkLater([request, path, offset] {
        request->assetBundle = LoadFromFile(path, offset);
        request->Complete();
    });
    return request;
}

std::shared_ptr<AssetBundleCreateRequest> AssetBundle::LoadFromMemoryAsync(std::string bytes) {
    auto request = std::make_shared<AssetBundleCreateRequest>();
    // Holding the bytes behind a shared_ptr keeps copies of the lambda cheap and lets its const
    // call operator move the string out. The move empties it, so the work can run only once.
    auto shared = std::make_shared<std::string>(std::move(bytes));
    detail::RunAssetWorkLater([request, shared] {
        request->assetBundle = LoadFromMemory(std::move(*shared));
        request->Complete();
    });
    return request;
}

std::shared_ptr<AssetBundle> AssetBundle::FindLoaded(std::string_view bundleName) {
    auto& open = Reg().open;
    auto it = open.find(bundleName);
    if (it == open.end()) {
        return nullptr;
    }
    auto b = it->second.lock();
    return (b && !b->_unloaded) ? b : nullptr;
}

// The result is ordered by bundle name, the order of the map, not by the time of opening.
std::vector<std::shared_ptr<AssetBundle>> AssetBundle::GetAllLoadedAssetBundles() {
    std::vector<std::shared_ptr<AssetBundle>> out;
    for (auto& [name, weak] : Reg().open) {
        if (auto b = weak.lock(); b && !b->_unloaded) {
            out.push_back(std::move(b));
        }
    }
    return out;
}

std::string AssetBundle::What(std::size_t index) const {
    return std::string(kLog) + _header.name + ": " + _header.entries[index].name;
}

std::vector<std::string> AssetBundle::GetAllAssetNames() const {
    std::vector<std::string> out;
    if (_unloaded || IsStreamedSceneAssetBundle()) {
        return out;
    }
    for (const auto& e : _header.entries) {
        // Unlisted entries are hidden here and from FindIndex, but references still reach them
        // through LoadEntry.
        if (e.listed) {
            out.push_back(e.name);
        }
    }
    return out;
}

std::vector<std::string> AssetBundle::GetAllScenePaths() const {
    std::vector<std::string> out;
    for (const auto& e : _header.entries) {
        if (e.listed && e.kind == AssetKind::Scene) {
            out.push_back(e.name);
        }
    }
    return out;
}

// Returns the index of the first fitting entry, or -1. An entry of the wrong type does not end the
// search: with a texture "UI/Login.png" at 0 and a prefab "UI/Login.prefab" at 1, "login" misses
// _byName and finds {0, 1} in _byStem; without a type the answer is 0, with a type only the prefab
// satisfies it is 1.
int AssetBundle::FindIndex(std::string_view name, const TypeInfo* type) const {
    auto fits = [&](const BundleEntryInfo& e) {
        if (!e.listed || e.kind == AssetKind::Scene) {
            return false;
        }
        if (type == nullptr) {
            return true;
        }
        const TypeInfo* t = TypeOfAssetKind(e.kind);
        return t != nullptr && t->IsSubclassOf(*type);
    };
    // A full name wins over a short one.
    const std::string key = files::AsciiLower(name);
    for (const auto* index : {&_byName, &_byStem}) {
        if (auto it = index->find(key); it != index->end()) {
            for (std::uint32_t i : it->second) {
                if (fits(_header.entries[i])) {
                    return static_cast<int>(i);
                }
            }
        }
    }
    return -1;
}

bool AssetBundle::Contains(std::string_view name) const {
    return !_unloaded && FindIndex(name, nullptr) >= 0;
}

// The one place where assets are built and cached. The bundle must not be unloaded, since Unload
// empties _loaded and drops _source; callers check that first.
std::shared_ptr<Object> AssetBundle::LoadIndex(std::size_t index) {
    // A cached object that has since been destroyed counts as null, so the entry is built anew
    // instead of handing out a dead object.
    if (_loaded[index] && !IsNull(_loaded[index])) {
        return _loaded[index];
    }
    const BundleEntryInfo& e = _header.entries[index];
    // Stops endless recursion on circular references. If A refers to B and B back to A, loading A
    // builds B, whose request for A ends here with null; B is cached with that reference empty,
    // and A then completes.
    if (_building[index]) {
        Debug::LogWarning(What(index) +
                          ": refers back to itself through its references; that reference stays empty");
        return nullptr;
    }
    _building[index] = true;
    try {
        AssetData data = ReadEntryData(index);
        _loaded[index] = BuildAsset(data, AssetStem(e.name), BuildContextFor(index));
    } catch (const std::exception& ex) {
        // The flag must be cleared on failure too, or each later attempt would be mistaken for a
        // circular reference. As it is, a later call tries again from the start.
        _building[index] = false;
        Debug::LogError(What(index) + ": " + ex.what());
        return nullptr;
    }
    _building[index] = false;
    return _loaded[index];
}

// Matches the exact, case-sensitive name by scanning the entries, without the type and listing
// filters of FindIndex. It also works in a scene bundle, whose scenes may refer to other entries
// beside them.
std::shared_ptr<Object> AssetBundle::LoadEntry(const std::string& entryName) {
    if (_unloaded) {
        return nullptr;
    }
    for (std::size_t i = 0; i < _header.entries.size(); ++i) {
        if (_header.entries[i].name == entryName && _header.entries[i].kind != AssetKind::Scene) {
            return LoadIndex(i);
        }
    }
    return nullptr;
}

std::shared_ptr<Object> AssetBundle::LoadAsset(std::string_view name, const TypeInfo* type) {
    // Must come before the lookup: the header still finds the entry after Unload, but _loaded has
    // no slot for its index.
    if (_unloaded) {
        Debug::LogError(std::string(kLog) + _header.name + ": the bundle was released; cannot load " +
                        std::string(name));
        return nullptr;
    }
    if (IsStreamedSceneAssetBundle()) {
        Debug::LogError(std::string(kLog) + _header.name + ": assets cannot be loaded out of a scene bundle");
        return nullptr;
    }
    int index = FindIndex(name, type);
    if (index < 0) {
        return nullptr;
    }
    return LoadIndex(static_cast<std::size_t>(index));
}

std::vector<std::shared_ptr<Object>> AssetBundle::LoadAllAssets(const TypeInfo* type) {
    std::vector<std::shared_ptr<Object>> out;
    if (_unloaded || IsStreamedSceneAssetBundle()) {
        return out;
    }
    for (std::size_t i = 0; i < _header.entries.size(); ++i) {
        const auto& e = _header.entries[i];
        if (!e.listed) {
            continue;
        }
        if (type != nullptr) {
            const TypeInfo* t = TypeOfAssetKind(e.kind);
            if (t == nullptr || !t->IsSubclassOf(*type)) {
                continue;
            }
        }
        if (auto obj = LoadIndex(i)) {
            out.push_back(std::move(obj));
        }
    }
    return out;
}

std::shared_ptr<AssetBundleRequest> AssetBundle::LoadAssetAsync(std::string_view name, const TypeInfo* type) {
    auto request = std::make_shared<AssetBundleRequest>();
    // The strong reference keeps the bundle alive until the work runs, but not open: if Unload
    // comes first, LoadAsset logs an error and the request completes with a null asset. The name
    // is copied because a string_view does not own its text.
    auto self = SharedAs<AssetBundle>();
    detail::RunAssetWorkLater([request, self, n = std::string(name), type] {
        request->asset = self->LoadAsset(n, type);
        if (request->asset) {
            request->allAssets.push_back(request->asset);
        }
        request->Complete();
    });
    return request;
}

std::shared_ptr<AssetBundleRequest> AssetBundle::LoadAllAssetsAsync(const TypeInfo* type) {
    auto request = std::make_shared<AssetBundleRequest>();
    auto self = SharedAs<AssetBundle>();
    detail::RunAssetWorkLater([request, self, type] {
        // The results are stored before Complete, so whoever sees the request finished finds them
        // in place.
        request->allAssets = self->LoadAllAssets(type);
        request->asset = request->allAssets.empty() ? nullptr : request->allAssets.front();
        request->Complete();
    });
    return request;
}

void AssetBundle::Unload(bool unloadAllLoadedObjects) {
    if (_unloaded) {
        return;
    }
    // Set before anything is torn down, so that code reached during the release can no longer load
    // from this bundle or find it by name.
    _unloaded = true;
    UnregisterScenes();
    auto& open = Reg().open;
    if (auto it = open.find(_header.name); it != open.end()) {
        auto held = it->second.lock();
        // The name may belong to another live bundle; only this bundle's own entry or an expired
        // one is removed.
        if (!held || held.get() == this) {
            open.erase(it);
        }
    }
    // Taking the objects into a local leaves the member empty before any is released. Without
    // unloadAllLoadedObjects, the local's end merely drops the bundle's references, and objects
    // held elsewhere live on.
    auto loaded = std::move(_loaded);
    _loaded.clear();
    _source.reset();
    if (unloadAllLoadedObjects) {
        for (auto& obj : loaded) {
            ReleaseAssetObject(obj);
        }
    }
    SetDestroyedFlag();
}

void AssetBundle::RegisterScenes() {
    if (!IsStreamedSceneAssetBundle()) {
        return;
    }
    // The scene manager's callback holds the bundle weakly, so a registration does not keep it
    // alive. During a build the locked pointer does.
    std::weak_ptr<AssetBundle> weak = SharedAs<AssetBundle>();
    for (std::size_t i = 0; i < _header.entries.size(); ++i) {
        const auto& e = _header.entries[i];
        if (e.kind != AssetKind::Scene || !e.listed) {
            continue;
        }
        // A scene is known by its short name and by its full name.
        for (const std::string& name : {AssetStem(e.name), e.name}) {
            SceneManager::RegisterScene(name, [weak, i, name](Scene& scene) {
                auto b = weak.lock();
                if (!b || b->_unloaded) {
                    Debug::LogError(std::string(kLog) + "the bundle of scene " + name + " was released");
                    return;
                }
                b->BuildScene(i, scene);
            });
            Reg().sceneOwners[name] = this;
            _scenes.push_back(name);
        }
    }
}

// Removes only names this bundle still owns. If bundles A and B both registered "Main", B being
// later, releasing A leaves B's scene in place, and releasing B removes it.
void AssetBundle::UnregisterScenes() {
    auto& owners = Reg().sceneOwners;
    for (const auto& name : _scenes) {
        auto it = owners.find(name);
        if (it != owners.end() && it->second == this) {
            owners.erase(it);
            SceneManager::UnregisterScene(name);
        }
    }
    _scenes.clear();
}

AssetData AssetBundle::ReadEntryData(std::size_t index) {
    const BundleEntryInfo& e = _header.entries[index];
    // Entry offsets count from the start of the data, not of the bundle: with dataStart 256 and
    // offset 64, the read begins at 320.
    std::string bytes = _source->Read(_header.dataStart + e.offset, static_cast<std::size_t>(e.size));
    // The checksum is compared before decoding, so DecodeAsset is not given altered bytes. The
    // message omits the entry's name because LoadIndex and BuildScene put What(index) in front.
    if (Crc32(bytes) != e.crc) {
        throw BundleFormatError("corrupted (checksum mismatch)");
    }
    return DecodeAsset(e.kind, bytes, AssetKindName(e.kind));
}

AssetBuildContext AssetBundle::BuildContextFor(std::size_t index) {
    AssetBuildContext ctx;
    ctx.what = What(index);
    // The resolver captures a plain this, so it must not be kept beyond the bundle's life. An
    // empty bundle name means this bundle; another bundle must be open at the moment of resolving,
    // otherwise the reference yields null.
    ctx.resolve = [this](const AssetRef& ref) -> std::shared_ptr<Object> {
        if (ref.bundle.empty() || ref.bundle == _header.name) {
            return LoadEntry(ref.path);
        }
        auto other = FindLoaded(ref.bundle);
        return other ? other->LoadEntry(ref.path) : nullptr;
    };
    return ctx;
}

// Runs from the callback given to the scene manager. Standard exceptions end here as a log line,
// so a damaged scene entry does not throw into the scene manager.
void AssetBundle::BuildScene(std::size_t index, Scene& scene) {
    try {
        AssetData data = ReadEntryData(index);
        BuildSceneInto(data.As<HierarchyData>(), scene, BuildContextFor(index));
    } catch (const std::exception& ex) {
        Debug::LogError(What(index) + ": " + ex.what());
    }
}

}  // namespace engine
