// File helpers of the engine: whole-file reads and atomic writes.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine::files {

// The whole file, or nothing when it cannot be read.
std::optional<std::string> ReadAll(const std::string& path);
// Writes `bytes` to `path` atomically: a temporary file beside it is written, flushed and renamed over
// the old file, so a reader sees the old or the new content, never a part. Throws std::runtime_error
// with the reason on failure (the old file is left as it was).
void WriteAtomic(const std::string& path, std::string_view bytes);
// Creates the directory and its parents; true when it exists afterwards.
bool EnsureDirectory(const std::string& path);
bool Exists(const std::string& path);
// `a` + "/" + `b`, without doubling the separator.
std::string Join(std::string_view a, std::string_view b);

// Tests: called by WriteAtomic after the temporary file is complete and before the rename; a hook that
// throws stands for a process that died at that moment.
void SetBeforeRenameHookForTesting(std::function<void(const std::string& tempPath)> hook);

}  // namespace engine::files
