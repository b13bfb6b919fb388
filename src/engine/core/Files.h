// File helpers of the engine: whole-file reads and atomic writes.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace engine::files {

// The whole file, or nothing when it cannot be read.
std::optional<std::string> ReadAll(const std::string& path);
// Writes `bytes` to `path` atomically: a temporary file beside it is written, flushed and renamed over
// the old file, so a reader sees the old or the new content, never a part. Throws std::runtime_error
// with the reason on failure (the old file is left as it was). The temporary file is created afresh
// under a name of its own, never opened where something already stands. Without `flush` the file is not
// forced to the disk before the rename (tools whose output is simply made again after a crash).
void WriteAtomic(const std::string& path, std::string_view bytes, bool flush = true);
// Creates the directory and its parents; true when it exists afterwards.
bool EnsureDirectory(const std::string& path);
bool Exists(const std::string& path);
// `path` as an absolute, plain directory path: taken from the working directory when relative, "." and
// ".." parts and doubled separators resolved by the text alone, no separator at the end ("/" stays "/").
// Paths are built by appending "/" + name to it.
std::string AbsoluteDirectory(std::string_view path);
// `a` + "/" + `b`, without doubling the separator.
std::string Join(std::string_view a, std::string_view b);
// The path without the extension of its last part ("ui/Bag.prefab" → "ui/Bag"); a name that only starts
// with a dot (".hidden") has no extension.
std::string WithoutExtension(std::string_view path);
// Only the ASCII letters lower-cased: names and paths are compared this way everywhere (bundle names,
// resource paths, extensions), so that every side agrees whatever the locale.
std::string AsciiLower(std::string_view text);

// Every regular file below the directory `root`, as paths relative to it with "/" separators, sorted;
// files and folders whose names start with a dot are left out unless `withHidden`. When listing fails
// `error` says why and the files found until then are returned.
std::vector<std::string> ListFiles(const std::string& root, std::error_code& error, bool withHidden = false);

// Tests: called by WriteAtomic after the temporary file is complete and before the rename; a hook that
// throws stands for a process that died at that moment.
void SetBeforeRenameHookForTesting(std::function<void(const std::string& tempPath)> hook);

}  // namespace engine::files
