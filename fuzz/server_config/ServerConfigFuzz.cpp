// Fuzz target: ServerConfig::ReadServerConfig on arbitrary server answers. A format error is the
// expected refusal; anything else (a crash, another exception, a sanitizer report) is a finding.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "engine/core/Debug.h"
#include "launch/config/ServerConfig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (engine::Debug::ClearSinks(), true);
    (void)quiet;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        ServerConfig::ReadServerConfig(text);
    } catch (const std::invalid_argument&) {
    }
    return 0;
}
