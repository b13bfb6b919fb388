// The bundle subsystem's registration.
#include "bundles/BundleTypes.h"

#include "bundles/AssetsList.h"
#include "engine/core/TypeRegistry.h"

void RegisterBundleTypes() {
    // The builder states the base as engine::Behaviour and binds the field by member pointer, so
    // renaming Assets must be followed here.
    engine::TypeBuilder<AssetsList, engine::Behaviour>("AssetsList")
        .Field("Assets", &AssetsList::Assets, "The objects authored on a scene or template object.");
}
