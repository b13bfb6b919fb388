// Registration of the asset layer's object types.
#include "engine/assets/AssetsTypes.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetBundleManifest.h"
#include "engine/assets/TextAsset.h"

#include "engine/core/TypeRegistry.h"

namespace engine {

void RegisterAssetsTypes() {
    TypeBuilder<TextAsset, Object>("TextAsset");
    TypeBuilder<AssetBundle, Object>("AssetBundle");
    TypeBuilder<AssetBundleManifest, Object>("AssetBundleManifest");
}

}  // namespace engine
