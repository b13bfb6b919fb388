// The picked-file fetch.
#include "sdk/FetchPickedFile.h"

#include "engine/core/Files.h"

// Reduces the address to a local path and reads it whole, reporting failure through out.error with
// out.bytes left empty.
engine::Routine FetchPickedFile(std::string address, PickedFile& out) {
    out = {};
    std::string path = address;
    constexpr std::string_view kFileScheme = "file://";
    if (path.rfind(kFileScheme, 0) == 0) {
        path.erase(0, kFileScheme.size());
    } else if (path.find("://") != std::string::npos) {
        out.error = "not a local file: " + address;
        co_return;
    }
    if (path.empty()) {
        out.error = "no file was chosen";
        co_return;
    }
    auto bytes = engine::files::ReadAll(path);
    if (!bytes) {
        out.error = "cannot read " + path;
        co_return;
    }
    out.bytes = std::move(*bytes);
}
