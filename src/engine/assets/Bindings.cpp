// What scripts see of the asset layer: asset bundles (opened from a file or from bytes, synchronously or as
// an operation), the requests that load them and their assets, the bundle manifest, text assets and the
// built-in resources. docs/script-api/assets.md lists the members.
//
// Where C++ takes a type, scripts pass its registered name ("TextAsset", "Texture2D", "SceneObject"), as
// they do for GetComponent. An unknown type name finds nothing: nothing can be of a type that does not
// exist.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetBundleManifest.h"
#include "engine/assets/AssetRequests.h"
#include "engine/assets/AssetsTypes.h"
#include "engine/assets/Resources.h"
#include "engine/assets/TextAsset.h"
#include "engine/core/TypeRegistry.h"
#include "engine/script/Binder.h"

namespace engine::script::bindings {
namespace {

// The type a script named: {found, type}; a missing name is "any type" (found, null).
struct NamedType {
    bool found = true;
    const TypeInfo* type = nullptr;
};
NamedType TypeNamed(const std::optional<std::string_view>& name) {
    if (!name) {
        return {};
    }
    const TypeInfo* type = TypeRegistry::Find(*name);
    return {type != nullptr, type};
}

// An operation that is done already and found nothing, for a load that names an unknown type.
template <class Request>
std::shared_ptr<Request> EmptyRequest() {
    auto request = std::make_shared<Request>();
    request->Complete();
    return request;
}

void RegisterBundles(LuaEnv& env) {
    Class<AssetBundleCreateRequest, AsyncOperation>(env, "AssetBundleCreateRequest")
        // The opened bundle once done; nil when it could not be opened (the reason is in the log).
        .ReadOnlyField("assetBundle", &AssetBundleCreateRequest::assetBundle);
    Class<AssetBundleRequest, AsyncOperation>(env, "AssetBundleRequest")
        .ReadOnlyField("asset", &AssetBundleRequest::asset)
        .ReadOnlyField("allAssets", &AssetBundleRequest::allAssets);
    Class<ResourceRequest, AsyncOperation>(env, "ResourceRequest")
        .ReadOnlyField("asset", &ResourceRequest::asset);

    Class<AssetBundle, Object>(env, "AssetBundle")
        // A plain file path (not a URL); `offset` skips a prefix in front of the bundle. Nil, with the
        // reason in the log, when the file is missing, is not a bundle, is damaged, or a bundle of the same
        // name is open already.
        .Function("LoadFromFile",
                  [](const std::string& path, std::optional<uint64_t> offset) {
                      return AssetBundle::LoadFromFile(path, offset.value_or(0));
                  })
        .Function("LoadFromFileAsync",
                  [](const std::string& path, std::optional<uint64_t> offset) {
                      return AssetBundle::LoadFromFileAsync(path, offset.value_or(0));
                  })
        // The bundle's bytes (a Lua string).
        .Function("LoadFromMemory",
                  [](std::string bytes) { return AssetBundle::LoadFromMemory(std::move(bytes)); })
        .Function("LoadFromMemoryAsync",
                  [](std::string bytes) { return AssetBundle::LoadFromMemoryAsync(std::move(bytes)); })
        .Function("GetAllLoadedAssetBundles", &AssetBundle::GetAllLoadedAssetBundles)
        .Property("isStreamedSceneAssetBundle", &AssetBundle::IsStreamedSceneAssetBundle)
        .Method("GetAllAssetNames", &AssetBundle::GetAllAssetNames)
        .Method("GetAllScenePaths", &AssetBundle::GetAllScenePaths)
        .Method("Contains", &AssetBundle::Contains)
        // By full name ("Assets/UI/Login.prefab", any letter case) or file name ("Login"), of any type or of
        // the named one; nil when there is none.
        .Method("LoadAsset",
                [](AssetBundle& b, std::string_view name, std::optional<std::string_view> typeName) {
                    NamedType t = TypeNamed(typeName);
                    return t.found ? b.LoadAsset(name, t.type) : nullptr;
                })
        .Method("LoadAllAssets",
                [](AssetBundle& b, std::optional<std::string_view> typeName) {
                    NamedType t = TypeNamed(typeName);
                    return t.found ? b.LoadAllAssets(t.type) : std::vector<std::shared_ptr<Object>>{};
                })
        .Method("LoadAssetAsync",
                [](AssetBundle& b, std::string_view name, std::optional<std::string_view> typeName) {
                    NamedType t = TypeNamed(typeName);
                    return t.found ? b.LoadAssetAsync(name, t.type) : EmptyRequest<AssetBundleRequest>();
                })
        .Method("LoadAllAssetsAsync",
                [](AssetBundle& b, std::optional<std::string_view> typeName) {
                    NamedType t = TypeNamed(typeName);
                    return t.found ? b.LoadAllAssetsAsync(t.type) : EmptyRequest<AssetBundleRequest>();
                })
        // Closes the bundle; true also destroys the objects loaded from it.
        .Method("Unload", &AssetBundle::Unload);

    Class<AssetBundleManifest, Object>(env, "AssetBundleManifest")
        .Method("GetAllAssetBundles", &AssetBundleManifest::GetAllAssetBundles)
        .Method("GetAllDependencies", &AssetBundleManifest::GetAllDependencies)
        .Method("GetDirectDependencies", &AssetBundleManifest::GetDirectDependencies);

    Class<TextAsset, Object>(env, "TextAsset")
        // The same bytes, exactly as the file held them (zero bytes kept).
        .Property("text", &TextAsset::Text)
        .Property("bytes", &TextAsset::Bytes);
}

void RegisterResources(LuaEnv& env) {
    Namespace(env, "Resources")
        // A path from the resource root without extension ("CSWindow/Prefabs/HotFixView"), any letter case.
        .Function("Load",
                  [](std::string_view path, std::optional<std::string_view> typeName) {
                      NamedType t = TypeNamed(typeName);
                      return t.found ? Resources::Load(path, t.type) : nullptr;
                  })
        // Everything at the path or below it, in path order ("" is the whole tree).
        .Function("LoadAll",
                  [](std::string_view path, std::optional<std::string_view> typeName) {
                      NamedType t = TypeNamed(typeName);
                      return t.found ? Resources::LoadAll(path, t.type)
                                     : std::vector<std::shared_ptr<Object>>{};
                  })
        .Function("LoadAsync", [](std::string_view path, std::optional<std::string_view> typeName) {
            NamedType t = TypeNamed(typeName);
            return t.found ? Resources::LoadAsync(path, t.type) : EmptyRequest<ResourceRequest>();
        });
}

}  // namespace

void engine_assets(LuaEnv& env) {
    // The members that the type registry declares become properties of the classes below.
    engine::RegisterAssetsTypes();
    RegisterBundles(env);
    RegisterResources(env);
}

}  // namespace engine::script::bindings
