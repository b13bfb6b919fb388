// The hot update's file work in the persistent data directory: a file being downloaded under its
// temporary name with a running digest, the atomic step that makes it the stored file, digests of files
// on disk and the free space of the directory.
//
// A download is written to "<name>.part" beside its final name. Only a file whose size and digest match
// its version-file entry is renamed to its name (after it was flushed to the device), so a process killed
// at any moment leaves the old file, the new one or a partial file under the temporary name, never a
// truncated file under the real name.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace HotFixDisk {

// The temporary name of a file being downloaded.
std::string PartPath(const std::string& finalPath);

// An MD5 digest computed piece by piece.
class Md5 {
public:
    Md5();
    ~Md5();
    Md5(const Md5&) = delete;
    Md5& operator=(const Md5&) = delete;
    void Update(std::string_view bytes);
    // The digest as 32 lower-case hexadecimal digits; the digest starts over afterwards.
    std::string Finish();

private:
    struct State;
    std::unique_ptr<State> _state;
};

// The digest (lower-case hexadecimal) and size of a file, or nothing when it cannot be read.
struct FileDigest {
    std::string md5;
    std::uint64_t size = 0;
};
std::optional<FileDigest> DigestOfFile(const std::string& path);
// The size of a regular file, or nothing.
std::optional<std::uint64_t> FileSize(const std::string& path);
// Feeds the file's bytes into `md5` and returns how many there were (nothing when it cannot be read).
std::optional<std::uint64_t> HashInto(const std::string& path, Md5& md5);

// A file opened for appending the pieces of a download. Throws std::runtime_error with the reason when a
// write fails (a full device).
class PartFile {
public:
    // Opens `path`, truncating it unless `append`.
    PartFile(const std::string& path, bool append);
    ~PartFile();
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;
    void Write(std::string_view bytes);
    // Flushes the bytes to the device and closes the file.
    void Close();

private:
    std::string _path;
    int _fd = -1;
};

// Renames the completed temporary file over `finalPath` and makes the rename durable (the directory is
// flushed). Throws std::runtime_error with the reason.
void Commit(const std::string& partPath, const std::string& finalPath);

// Bytes that may still be written in the directory (for an unprivileged process), or nothing when the
// directory cannot be asked.
std::optional<std::uint64_t> FreeBytes(const std::string& directory);

// Tests: called by Commit before the rename; a hook that throws stands for a failing device.
void SetBeforeCommitHookForTesting(void (*hook)(const std::string& finalPath));

}  // namespace HotFixDisk
