// The layer name table.
#include "engine/core/LayerMask.h"

#include <array>

#include "engine/core/Statics.h"

namespace engine {
namespace {

std::array<std::string, 32> Defaults() {
    std::array<std::string, 32> names;
    names[0] = "Default";
    names[4] = "Water";
    names[5] = "UI";
    return names;
}

std::array<std::string, 32>& Names() {
    // Built on first use, so the table is ready even when another static initialiser asks for a
    // name.
    static std::array<std::string, 32> names = Defaults();
    return names;
}

// The reset puts the default table back and so drops the names set by the game.
StaticReset g_reset{[] { Names() = Defaults(); }};

}  // namespace

int LayerMask::NameToLayer(std::string_view name) {
    // Unnamed layers are stored as empty strings, so without this check an empty name would match
    // layer 1.
    if (name.empty()) {
        return -1;
    }
    auto& names = Names();
    for (int i = 0; i < 32; ++i) {
        if (names[i] == name) {
            return i;
        }
    }
    return -1;
}

std::string LayerMask::LayerToName(int layer) {
    return layer >= 0 && layer < 32 ? Names()[layer] : std::string{};
}

void LayerMask::SetLayerName(int layer, std::string name) {
    if (layer >= 0 && layer < 32) {
        Names()[layer] = std::move(name);
    }
}

uint32_t LayerMask::GetMask(std::initializer_list<std::string_view> names) {
    uint32_t mask = 0;
    for (auto n : names) {
        // An unknown name arrives as -1, which Bit turns into 0. "Default" and "UI" give 1 | 32 =
        // 33.
        mask |= Bit(NameToLayer(n));
    }
    return mask;
}

}  // namespace engine
