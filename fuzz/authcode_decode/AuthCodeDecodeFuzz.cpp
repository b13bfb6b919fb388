// Fuzz target: AuthCode decoding of arbitrary tokens, and the round trip of texts. A decoded token is
// never longer than the token; an encoded ASCII text always decodes back to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/core/Debug.h"
#include "net/codec/GameUtilsCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (engine::Debug::ClearSinks(), true);
    (void)quiet;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string decoded = GameUtils::AuthCode(input, false, "fuzz-key", 0, 0);
    if (decoded.size() > input.size()) {
        std::abort();
    }
    // The input as a text to encode: ASCII texts (every byte escapes to itself or %XX and back) must
    // come back unchanged.
    bool ascii = true;
    for (char c : input) {
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    }
    if (ascii) {
        std::string token = GameUtils::AuthCode(input, true, "fuzz-key", 3600, 1700000000);
        if (GameUtils::AuthCode(token, false, "fuzz-key", 0, 0) != input) {
            std::abort();
        }
    }
    return 0;
}
