// Asynchronous asset operations: opening a bundle, loading assets out of one, loading a resource. Each is
// an AsyncOperation, so routines `co_await` it. The work runs on the main thread at the start of the next
// frame (through the player's main-thread queue) and completes there; without a running player it runs
// at once.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "engine/core/AsyncOperation.h"
#include "engine/core/Object.h"

namespace engine {

class AssetBundle;

class AssetBundleCreateRequest final : public AsyncOperation {
public:
    // The opened bundle; null when it could not be opened (the reason is in the log).
    std::shared_ptr<AssetBundle> assetBundle;
};

class AssetBundleRequest final : public AsyncOperation {
public:
    // The loaded asset (a single load), or the first of `allAssets` (a load of all assets).
    std::shared_ptr<Object> asset;
    std::vector<std::shared_ptr<Object>> allAssets;
};

class ResourceRequest final : public AsyncOperation {
public:
    std::shared_ptr<Object> asset;
};

namespace detail {
// Runs `work` at the start of the next frame, or at once when no player runs.
void RunAssetWorkLater(std::function<void()> work);
}  // namespace detail

}  // namespace engine
