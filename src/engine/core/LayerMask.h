// Layer names and masks. Layers are numbered 0 to 31; the game names the ones it uses.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace engine {

class LayerMask {
public:
    // The layer's number, or -1 when no layer has this name.
    static int NameToLayer(std::string_view name);
    // The layer's name ("" for an unnamed layer or a number outside 0 to 31).
    static std::string LayerToName(int layer);
    static void SetLayerName(int layer, std::string name);
    // The mask with the bits of the named layers (unknown names add nothing).
    static uint32_t GetMask(std::initializer_list<std::string_view> names);
    static constexpr uint32_t Bit(int layer) { return layer >= 0 && layer < 32 ? (1u << layer) : 0u; }
    static constexpr uint32_t Everything = 0xFFFFFFFFu;
};

}  // namespace engine
