// The request kinds, outcomes and loader states of the hot update's downloads, and its callback types.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Where a HotFixDownLoader fetches its file from.
enum class HotFixPathStatus : std::int32_t {
    // The package: StreamingAssetsPath + PathMj (when set) or the file name, through the web loader.
    InSideReques = 1,
    // The persistent data directory, read as a file; the package copy when that file does not exist.
    LocalReques = 2,
    // The resource store: ServerConfig::Resource + "/" + name, then "_" + version when one is set.
    HttpWebReques = 3,
};

// The outcome passed to a loader's callbacks.
enum class HotFixEvent : std::int32_t {
    Complete = 0,  // bytes delivered (or, for a file streamed to disk, the file is there to be stored)
    Error = 1,     // nothing delivered
};

enum class HotFixDLState : std::int32_t {
    Running = 0,
    Complete = 1,
    None = 2,
};

// A loader's answer: the outcome and the bytes (empty on Error).
using HotFixDownLoaderEvent = std::function<void(HotFixEvent, const std::string&)>;
// A worker or task has finished its list.
using HotFixCompletes = std::function<void()>;
