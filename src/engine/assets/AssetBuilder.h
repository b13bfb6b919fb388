// Turns asset records into engine objects: textures are decoded, materials find their shaders, prefabs
// and scenes become scene-object hierarchies whose components are created by registered type name and
// receive their authored fields through the type registry. References to other assets are resolved
// through a resolver supplied by the caller (the bundle, or the resource tree); references inside a
// prefab or scene point at the objects built for it.
//
// Prefab templates live in the asset store: a scene of their own, outside the player's scenes, under an
// inactive holder object, so that nothing of a template wakes up, is found by name or renders; only
// Instantiate brings copies of them into the active scene.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/assets/AssetData.h"
#include "engine/core/Object.h"

namespace engine {

class Scene;
class SceneObject;

// The object an asset reference names, or null when it cannot be found (the caller logs why).
using AssetResolver = std::function<std::shared_ptr<Object>(const AssetRef&)>;

struct AssetBuildContext {
    AssetResolver resolve;
    // The prefix of log lines and error messages: "AssetBundle: ui/login.prefab: Assets/UI/Login.prefab".
    std::string what;
};

// Builds the engine object of an asset. `objectName` is the object's name (the asset's file name without
// extension). Throws BundleFormatError when the record cannot become an object (a picture that does not
// decode); problems with single fields or components are logged as warnings and skipped.
std::shared_ptr<Object> BuildAsset(const AssetData& asset, const std::string& objectName,
                                   const AssetBuildContext& context);

// Builds the objects of a scene into `scene`: every root is built inactive, filled in, then switched to
// its authored activity, so that Awake and OnEnable see complete objects.
void BuildSceneInto(const HierarchyData& data, Scene& scene, const AssetBuildContext& context);

// Releases an object built by BuildAsset as a bundle does when it is released with its objects: a prefab
// template and its holder are torn down, a shader leaves the shader registry, anything else is destroyed.
void ReleaseAssetObject(const std::shared_ptr<Object>& object);

// True for a scene object that is a prefab template in the asset store.
bool IsPrefabTemplate(const SceneObject& object);

}  // namespace engine
