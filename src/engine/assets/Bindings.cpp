// What scripts see of the asset layer: asset bundles (opened from a file or from bytes, synchronously or as
// an operation), the requests that load them and their assets, the bundle manifest, text assets and the
// built-in resources. The script API reference is generated from
// these registrations.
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
    // False in one case only, a name that the registry does not know; callers test it before they
    // use `type`.
    bool found = true;
    // Null has two meanings, any type while `found` is true and no such type while it is false, so
    // it cannot be read on its own.
    const TypeInfo* type = nullptr;
};
// Keeps "no type asked for" apart from "asked for a type that does not exist". When the script
// leaves the name out the result is {true, null}; a registered name such as "TextAsset" gives
// {true, its TypeInfo}; an unregistered one gives {false, null}. The first and the last both carry
// a null type, so the loads below check `found` first.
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
    // The result members keep their defaults, a null `asset` and, in AssetBundleRequest, an empty
    // `allAssets`, which a script reads as nothing found.
    auto request = std::make_shared<Request>();
    // Has to happen here: no work is queued for this request, so nothing else would complete it
    // and a script polling `isDone` would wait for ever.
    request->Complete();
    return request;
}

// The request classes come before AssetBundle, whose asynchronous functions return two of them.
// ResourceRequest is registered here too, although it is Resources.LoadAsync that returns it.
// Lambdas stand where an argument is optional, is moved on, or has to be turned from a type name
// into a TypeInfo; the other members are bound directly.
void RegisterBundles(LuaEnv& env) {
    Class<AssetBundleCreateRequest, AsyncOperation>(env, "AssetBundleCreateRequest")
        .ReadOnlyField(
            "assetBundle", &AssetBundleCreateRequest::assetBundle,
            "The opened bundle once done; nil when it could not be opened (the reason is in the log).");
    // LoadAssetAsync and LoadAllAssetsAsync both return this class, so it shows both result
    // members. After an unknown type name `asset` is nil and `allAssets` is empty.
    Class<AssetBundleRequest, AsyncOperation>(env, "AssetBundleRequest")
        .ReadOnlyField("asset", &AssetBundleRequest::asset)
        .ReadOnlyField("allAssets", &AssetBundleRequest::allAssets);
    Class<ResourceRequest, AsyncOperation>(env, "ResourceRequest")
        .ReadOnlyField("asset", &ResourceRequest::asset);

    // The loaders are registered with Function and need no open bundle; the lambdas given to
    // Method receive the bundle as their first parameter, `b`.
    Class<AssetBundle, Object>(env, "AssetBundle")
        .Function(
            "LoadFromFile",
            [](const std::string& path, std::optional<uint64_t> offset) {
                // An omitted offset becomes 0, so the bundle is taken to start at the first byte
                // of the file. For a file with a 16-byte prefix the script passes 16.
                return AssetBundle::LoadFromFile(path, offset.value_or(0));
            },
            "(path, offset) Opens the bundle that starts `offset` bytes into the file (repackaged files "
            "carry a prefix). `path` is a plain file path, not a URL. Nil, with the reason in the log, when "
            "the file is missing, is not a bundle, is damaged, or a bundle of the same name is open already.")
        .Function(
            "LoadFromFileAsync",
            [](const std::string& path, std::optional<uint64_t> offset) {
                return AssetBundle::LoadFromFileAsync(path, offset.value_or(0));
            },
            "(path, offset) An `AssetBundleCreateRequest`")
        .Function(
            "LoadFromMemory", [](std::string bytes) { return AssetBundle::LoadFromMemory(std::move(bytes)); },
            "(bytes) From the bundle's bytes (a Lua string); nil as above.")
        .Function(
            "LoadFromMemoryAsync",
            [](std::string bytes) { return AssetBundle::LoadFromMemoryAsync(std::move(bytes)); },
            "(bytes) An `AssetBundleCreateRequest`")
        .Function("GetAllLoadedAssetBundles", &AssetBundle::GetAllLoadedAssetBundles, "The open bundles.")
        .Property(
            "isStreamedSceneAssetBundle", &AssetBundle::IsStreamedSceneAssetBundle,
            "A scene bundle: its scenes are loaded through the scene manager, no assets come out of it.")
        .Method("GetAllAssetNames", &AssetBundle::GetAllAssetNames,
                "Full names in the bundle's order (the first is its main asset)")
        .Method("GetAllScenePaths", &AssetBundle::GetAllScenePaths, "The scenes of a scene bundle.")
        .Method("Contains", &AssetBundle::Contains, "(name) ")
        .Method(
            "LoadAsset",
            [](AssetBundle& b, std::string_view name, std::optional<std::string_view> typeName) {
                // The name is resolved before the bundle is touched, so an unknown one costs a
                // registry lookup and builds no asset.
                NamedType t = TypeNamed(typeName);
                // Without the `found` test the null type of an unknown name would be passed on and
                // mean any type: LoadAsset("Login", "NoSuchType") would then return whatever asset
                // is called Login instead of nil.
                return t.found ? b.LoadAsset(name, t.type) : nullptr;
            },
            "(name, typeName) By full name (`\"Assets/UI/Login.prefab\"`, any letter case) or file name "
            "without extension (`\"Login\"`); nil when there is none of that name and type. Each asset is "
            "built once: a second load gives the same object.")
        .Method(
            "LoadAllAssets",
            [](AssetBundle& b, std::optional<std::string_view> typeName) {
                NamedType t = TypeNamed(typeName);
                // The empty vector is written with its full type because a bare `{}` cannot be an
                // arm of a conditional. Scripts get an empty array rather than nil, so they can
                // loop over the result without a check.
                return t.found ? b.LoadAllAssets(t.type) : std::vector<std::shared_ptr<Object>>{};
            },
            "(typeName) Every asset (of that type), in order.")
        .Method(
            "LoadAssetAsync",
            [](AssetBundle& b, std::string_view name, std::optional<std::string_view> typeName) {
                NamedType t = TypeNamed(typeName);
                // An unknown type is answered with a finished request, not with nil, so a script
                // waits on the result in the same way in both cases and then reads a nil `asset`.
                return t.found ? b.LoadAssetAsync(name, t.type) : EmptyRequest<AssetBundleRequest>();
            },
            "(name, typeName) An `AssetBundleRequest`")
        .Method(
            "LoadAllAssetsAsync",
            [](AssetBundle& b, std::optional<std::string_view> typeName) {
                NamedType t = TypeNamed(typeName);
                return t.found ? b.LoadAllAssetsAsync(t.type) : EmptyRequest<AssetBundleRequest>();
            },
            "(typeName) An `AssetBundleRequest`")
        .Method("Unload", &AssetBundle::Unload,
                "(unloadAllLoadedObjects) Closes the bundle; `true` also destroys what was loaded from it "
                "(`Object.IsNull` is then true for those objects)");

    Class<AssetBundleManifest, Object>(
        env, "AssetBundleManifest",
        R"md(The asset "AssetBundleManifest" of the manifest bundle. Bundle names are logical names in lower case.

`GetAllAssetBundles()`; `GetAllDependencies(bundle)` (direct and indirect, itself excluded; empty for an
unknown bundle); `GetDirectDependencies(bundle)`.)md")
        .Method("GetAllAssetBundles", &AssetBundleManifest::GetAllAssetBundles)
        .Method("GetAllDependencies", &AssetBundleManifest::GetAllDependencies)
        .Method("GetDirectDependencies", &AssetBundleManifest::GetDirectDependencies);

    // Both properties have a getter and no setter here, so scripts can read the content but not
    // replace it. Lua strings may hold zero bytes, so binary content can pass through one.
    Class<TextAsset, Object>(
        env, "TextAsset",
        R"md(`text`, `bytes` (ro): the same bytes, exactly as the file held them (zero bytes kept).)md")
        .Property("text", &TextAsset::Text,
                  "The same bytes, exactly as the file held them (zero bytes kept).")
        .Property("bytes", &TextAsset::Bytes);
}

// The three loads treat type names as the bundle methods do: TypeNamed first, then either the real
// load or an empty answer of the matching shape, which is nil, an empty array or a finished
// request.
void RegisterResources(LuaEnv& env) {
    Namespace(env, "Resources",
              R"md(The built-in resource tree of the package. Paths run from its root without extension
(`"CSWindow/Prefabs/HotFixView"`), in any letter case.)md")
        .Function(
            "Load",
            [](std::string_view path, std::optional<std::string_view> typeName) {
                NamedType t = TypeNamed(typeName);
                // An unknown name never reaches Resources::Load; its null type would drop the
                // filter and let a resource of another type through.
                return t.found ? Resources::Load(path, t.type) : nullptr;
            },
            "(path, typeName) The resource, or nil; a second load gives the same object.")
        .Function(
            "LoadAll",
            [](std::string_view path, std::optional<std::string_view> typeName) {
                NamedType t = TypeNamed(typeName);
                // With the path "" and an unknown type, this test is the difference between an
                // empty array and the whole tree.
                return t.found ? Resources::LoadAll(path, t.type) : std::vector<std::shared_ptr<Object>>{};
            },
            "(path, typeName) Everything at the path or below it, in path order (`\"\"` is the whole tree)")
        .Function(
            "LoadAsync",
            [](std::string_view path, std::optional<std::string_view> typeName) {
                NamedType t = TypeNamed(typeName);
                return t.found ? Resources::LoadAsync(path, t.type) : EmptyRequest<ResourceRequest>();
            },
            "(path, typeName) A `ResourceRequest`");
}

}  // namespace

// The order matters: the object types go into the type registry first, because the class
// registrations that follow draw properties from it.
void engine_assets(LuaEnv& env) {
    // The members that the type registry declares become properties of the classes below.
    engine::RegisterAssetsTypes();
    // The type names and WrapMode numbers in this text are plain prose, not taken from the
    // registry, so a type that is added or renamed has to be changed here by hand.
    Page(env, "Assets for scripts: bundles, resources, audio and animation data",
         R"md(What scripts see of the asset, audio and animation layers (`src/engine/assets/Bindings.cpp`,
`src/engine/audio/Bindings.cpp`, `src/engine/animation/Bindings.cpp`). The bundle format is
docs/formats/bundle.md; the resource tree's source files are docs/formats/asset-sources.md.

Where C++ takes a type, scripts pass its registered name as a string, as for `GetComponent`:
`"TextAsset"`, `"Texture2D"`, `"Sprite"`, `"Material"`, `"Shader"`, `"Mesh"`, `"AudioClip"`,
`"AnimationClip"`, `"AssetBundleManifest"`, `"SceneObject"` (prefabs). Leaving it out means any type. An
unknown name finds nothing (nil, or an empty array), since nothing can be of a type that does not exist.

Asynchronous loads answer a request, an `AsyncOperation` (engine-core.md): poll `isDone` once per frame; the
work runs at the start of the next frame.

## Animation data

Keyframes and curves are values (a read gives a copy: `local k = curve.keys; k[1].value = 2` changes the
copy only; assign `curve.keys = k` to keep it). Clips are objects.

`WrapMode` (numbers): `Default 0`, `Once 1`, `Clamp 1` (the same mode), `Loop 2`, `PingPong 4`,
`ClampForever 8`.)md");
    RegisterBundles(env);
    // LoadAsync in here returns a ResourceRequest, a class that RegisterBundles has registered by
    // this point.
    RegisterResources(env);
}

}  // namespace engine::script::bindings
