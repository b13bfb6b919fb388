// The built-in resource tree.
#include "engine/assets/Resources.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "engine/assets/AssetBuilder.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/SourceImporter.h"
#include "engine/core/Debug.h"
#include "engine/core/Files.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Statics.h"

namespace engine {
namespace {

// Serves assets straight from a directory of source files, importing and building one when it is
// first asked for. A single Tree holds the root, the path index, the cache and the registered
// scene names; SetRoot replaces it and fills the index again. Load and LoadAll turn a path into
// file names and hand those to LoadFile, which reads, imports, builds and caches. References
// inside an asset come back into LoadFile through the resolve callback, so loading recurses, and
// the set of files being built stops a cycle.
constexpr const char* kLog = "Resources: ";

struct Tree {
    std::string root;
    // Lower-case path without extension → files (relative, with extension), in path order.
    std::map<std::string, std::vector<std::string>, std::less<>> byKey;
    std::vector<std::string> files;  // every file, in path order
    // Keyed by the relative path as LoadFile receives it, extension and letter case included,
    // unlike the lower-case keys of byKey.
    std::map<std::string, std::shared_ptr<Object>> cache;
    // Files whose build is still on the call stack; meeting one of them again means a reference
    // cycle.
    std::set<std::string> building;
    std::vector<std::string> scenes;
    // Shader name → the shader file that defines it, read when a material first needs it.
    std::map<std::string, std::string> shaders;
    bool shadersIndexed = false;
};

Tree& T() {
    static Tree t;
    return t;
}

// Has to run before the Tree is replaced, because the list of names to take back lives inside it.
void UnregisterTreeScenes() {
    for (const auto& name : T().scenes) {
        SceneManager::UnregisterScene(name);
    }
    T().scenes.clear();
}

StaticReset g_reset{[] { T() = Tree{}; }};

// The tree's shader files by shader name, so that a material finds its shader file as the bundle tool does.
std::string FindShaderFile(const std::string& shaderName) {
    Tree& t = T();
    // Indexing imports the tree's shader files, so it waits for the first material. The flag is
    // set before the loop, so a file that fails is reported once and not tried again until the
    // root changes.
    if (!t.shadersIndexed) {
        t.shadersIndexed = true;
        for (const auto& f : t.files) {
            if (SourceKindOf(f) != AssetKind::Shader) {
                continue;
            }
            auto bytes = files::ReadAll(files::Join(t.root, f));
            try {
                if (bytes) {
                    // emplace keeps the first entry, so when two files define the same shader name
                    // the earlier one in path order wins.
                    t.shaders.emplace(ImportSource(f, *bytes, {}).As<ShaderData>().name, f);
                }
            } catch (const std::exception& e) {
                Debug::LogError(std::string(kLog) + e.what());
            }
        }
    }
    auto it = t.shaders.find(shaderName);
    return it == t.shaders.end() ? std::string() : it->second;
}

// mapReference stays unset, so Reader::Ref leaves paths relative to the tree, which is the form
// LoadFile takes.
ImportContext TreeContext() {
    ImportContext ctx;
    ctx.findShader = FindShaderFile;
    return ctx;
}

const TypeInfo* TypeOfFile(const std::string& relativePath) {
    return TypeOfAssetKind(SourceKindOf(relativePath));
}

// Without a type anything but a scene fits. With one, a file whose kind has no registered type is
// refused.
bool Fits(const std::string& file, const TypeInfo* type) {
    if (type == nullptr) {
        return SourceKindOf(file) != AssetKind::Scene;
    }
    const TypeInfo* t = TypeOfFile(file);
    return t != nullptr && t->IsSubclassOf(*type);
}

// Gives a caller's path the form of the byKey keys: "\UI\Main\" becomes "ui/main". An extension is
// not removed, so a path that includes one normally finds nothing.
std::string NormalisePath(std::string_view path) {
    std::string p(path);
    std::replace(p.begin(), p.end(), '\\', '/');
    while (!p.empty() && p.back() == '/') {
        p.pop_back();
    }
    while (!p.empty() && p.front() == '/') {
        p.erase(p.begin());
    }
    return engine::files::AsciiLower(p);
}

}  // namespace

void Resources::SetRoot(std::string directory) {
    UnregisterTreeScenes();
    T() = Tree{};
    T().root = std::move(directory);
    if (T().root.empty()) {
        return;
    }
    std::error_code ec;
    std::filesystem::path root(T().root);
    if (!std::filesystem::is_directory(root, ec)) {
        Debug::LogWarning(std::string(kLog) + "the resource tree " + T().root + " is not a directory");
        return;
    }
    const std::vector<std::string> files = engine::files::ListFiles(T().root, ec);
    for (const auto& f : files) {
        // Files that differ only in extension or letter case share a key: "UI/Icon.png" and
        // "UI/Icon.sprite" both land under "ui/icon", and Load picks between them by type.
        T().byKey[engine::files::AsciiLower(engine::files::WithoutExtension(f))].push_back(f);
        if (SourceKindOf(f) == AssetKind::Scene) {
            // Built-in scenes are known by their file name without extension and by their path.
            for (const std::string& name : {AssetStem(f), engine::files::WithoutExtension(f)}) {
                // The callback keeps its own copy of the file name and imports the file anew on
                // each call, so no built scene is cached.
                SceneManager::RegisterScene(name, [f](Scene& scene) {
                    auto bytes = files::ReadAll(files::Join(T().root, f));
                    if (!bytes) {
                        Debug::LogError(std::string(kLog) + "cannot read " + f);
                        return;
                    }
                    try {
                        AssetData data = ImportSource(f, *bytes, TreeContext());
                        AssetBuildContext ctx;
                        ctx.what = std::string(kLog) + f;
                        ctx.resolve = [](const AssetRef& ref) { return LoadFile(ref.path); };
                        BuildSceneInto(data.As<HierarchyData>(), scene, ctx);
                    } catch (const std::exception& e) {
                        Debug::LogError(std::string(kLog) + e.what());
                    }
                });
                T().scenes.push_back(name);
            }
        }
    }
    T().files = std::move(files);
}

const std::string& Resources::Root() {
    return T().root;
}

std::shared_ptr<Object> Resources::LoadFile(const std::string& relativePath) {
    Tree& t = T();
    if (t.root.empty()) {
        return nullptr;
    }
    // An entry that IsNull reports as null does not count as a hit; the file is then loaded again
    // and the entry replaced.
    if (auto it = t.cache.find(relativePath); it != t.cache.end() && !IsNull(it->second)) {
        return it->second;
    }
    try {
        CheckSourcePath(relativePath);
    } catch (const std::exception& e) {
        Debug::LogError(std::string(kLog) + e.what());
        return nullptr;
    }
    if (SourceKindOf(relativePath) == AssetKind::Scene) {
        return nullptr;
    }
    // If a refers to b and b back to a, the inner request for a ends here with null. b is then
    // finished and cached with that reference empty.
    if (t.building.count(relativePath) != 0) {
        Debug::LogWarning(std::string(kLog) + relativePath +
                          " refers back to itself; that reference stays empty");
        return nullptr;
    }
    auto bytes = files::ReadAll(files::Join(t.root, relativePath));
    if (!bytes) {
        Debug::LogError(std::string(kLog) + "cannot read " + relativePath);
        return nullptr;
    }
    t.building.insert(relativePath);
    std::shared_ptr<Object> obj;
    try {
        AssetData data = ImportSource(relativePath, *bytes, TreeContext());
        AssetBuildContext ctx;
        ctx.what = std::string(kLog) + relativePath;
        ctx.resolve = [](const AssetRef& ref) { return LoadFile(ref.path); };
        obj = BuildAsset(data, AssetStem(relativePath), ctx);
    } catch (const std::exception& e) {
        Debug::LogError(std::string(kLog) + e.what());
    }
    // The tree may have been replaced while the asset was built (a resource that sets the root is
    // not a thing, but a failed build must not leave the path marked).
    T().building.erase(relativePath);
    // A failed build is not cached, so the next request tries the file again.
    if (obj) {
        T().cache[relativePath] = obj;
    }
    return obj;
}

std::shared_ptr<Object> Resources::Load(std::string_view path, const TypeInfo* type) {
    auto it = T().byKey.find(NormalisePath(path));
    if (it == T().byKey.end()) {
        return nullptr;
    }
    // Iterates over a copy, so the loop does not depend on the index staying unchanged during a
    // load. The first file that fits decides the result: if it fails to load, null is returned and
    // later files are not tried.
    for (const auto& file : std::vector<std::string>(it->second)) {
        if (Fits(file, type)) {
            return LoadFile(file);
        }
    }
    return nullptr;
}

std::vector<std::shared_ptr<Object>> Resources::LoadAll(std::string_view path, const TypeInfo* type) {
    std::string key = NormalisePath(path);
    std::vector<std::string> matches;
    for (const auto& f : T().files) {
        std::string k = engine::files::AsciiLower(engine::files::WithoutExtension(f));
        // The slash test keeps a match on whole path parts: "ui" takes in "ui/main" but not
        // "uimain".
        if (key.empty() || k == key ||
            (k.size() > key.size() && k.compare(0, key.size(), key) == 0 && k[key.size()] == '/')) {
            if (Fits(f, type)) {
                matches.push_back(f);
            }
        }
    }
    std::vector<std::shared_ptr<Object>> out;
    // Loading starts after the matches are collected, so nothing walks T().files meanwhile. Files
    // that fail to load are left out of the result.
    for (const auto& f : matches) {
        if (auto obj = LoadFile(f)) {
            out.push_back(std::move(obj));
        }
    }
    return out;
}

std::shared_ptr<ResourceRequest> Resources::LoadAsync(std::string_view path, const TypeInfo* type) {
    auto request = std::make_shared<ResourceRequest>();
    // The path is copied because the caller's view may be gone when the work runs. The asset is
    // stored before Complete, and a failed load completes too, with null.
    detail::RunAssetWorkLater([request, p = std::string(path), type] {
        request->asset = Load(p, type);
        request->Complete();
    });
    return request;
}

}  // namespace engine
