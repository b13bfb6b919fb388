// Deferral of asynchronous asset work to the next frame.
#include "engine/assets/AssetRequests.h"

#include "engine/core/Player.h"

namespace engine::detail {

void RunAssetWorkLater(std::function<void()> work) {
    if (Player* p = Player::Current(); p != nullptr && !p->IsShutDown()) {
        p->PostToMainThread(std::move(work));
    } else {
        work();
    }
}

}  // namespace engine::detail
