// The click sound's player slot.
#include "ui/ButtonSound.h"

#include <utility>

#include "engine/core/Statics.h"

namespace Brindle::UI::ButtonSound {
namespace {

// Keeps one process-wide player function and forwards sound ids to it while it is set; the
// function-local static is built on first use, so it does not depend on the order in which globals
// are initialised.
std::function<void(int)>& Player() {
    static std::function<void(int)> player;
    return player;
}

engine::StaticReset g_reset{[] { Player() = nullptr; }};

}  // namespace

void Play(int id) {
    if (Player()) {
        Player()(id);
    }
}

void SetPlayer(std::function<void(int)> player) {
    Player() = std::move(player);
}

}  // namespace Brindle::UI::ButtonSound
