// The toolkit's frame hooks.
#include "engine/uikit/UIFrameHooks.h"

#include "engine/core/Player.h"
#include "engine/core/Statics.h"
#include "engine/uikit/Canvas.h"

namespace engine::detail {
namespace {

// The player that carries the hook; a fresh player (after the reset of process state) gets its own.
Player* g_hooked = nullptr;
StaticReset g_reset{[] { g_hooked = nullptr; }};

}  // namespace

void EnsureCanvasUpdateHook() {
    Player* player = Player::Current();
    if (player == nullptr || player == g_hooked) {
        return;
    }
    g_hooked = player;
    player->AddHook(
        FramePhase::PostLateUpdate, [] { Canvas::ForceUpdateCanvases(); }, 1000);
}

}  // namespace engine::detail
