// Fuzz target of the version-file reader: a text from the resource store either reads, and then writes
// back to a text that reads the same, or is refused with a format error.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "hotfix/HotFixVersion.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        HotFixVersion v = HotFixVersion::Read(text);
        std::string written = v.Write();
        if (HotFixVersion::Read(written).Write() != written) {
            std::abort();
        }
    } catch (const HotFixFormatError&) {
    }
    return 0;
}
