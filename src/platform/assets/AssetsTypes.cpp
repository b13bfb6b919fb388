// Registration of the asset layer's object types.
#include "platform/assets/AssetBundle.h"
#include "platform/assets/AssetBundleManifest.h"
#include "platform/assets/TextAsset.h"
#include "platform/core/TypeRegistry.h"

namespace engine {

void RegisterAssetsTypes() {
    TypeBuilder<TextAsset, Object>("TextAsset");
    TypeBuilder<AssetBundle, Object>("AssetBundle");
    TypeBuilder<AssetBundleManifest, Object>("AssetBundleManifest");
}

}  // namespace engine
