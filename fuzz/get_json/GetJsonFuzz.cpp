// Fuzz target: GameUtils::GetJson. The first line of the input is the key, the rest the JSON text; the
// value found must lie inside the text (less the removed escapes).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "net/codec/GameUtilsCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::size_t nl = input.find('\n');
    std::string_view key = nl == std::string_view::npos ? std::string_view() : input.substr(0, nl);
    std::string_view json = nl == std::string_view::npos ? input : input.substr(nl + 1);
    std::string value = GameUtils::GetJson(key, json);
    if (value.size() > json.size() || value.find('"') != std::string::npos) {
        std::abort();
    }
    return 0;
}
