// The hot update's file work in the persistent data directory: a file being downloaded under its
// temporary name with a running digest, the atomic step that makes it the stored file, digests of files
// on disk and the free space of the directory.
//
// A download is written to "<name>.part" beside its final name. Only a file whose size and digest match
// its version-file entry is renamed to its name, so a process killed
// at any moment leaves the old file, the new one or a partial file under the temporary name, never a
// truncated file under the real name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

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
// The names of the entries of a directory, or nothing when it cannot be read.
std::optional<std::unordered_set<std::string>> NamesIn(const std::string& directory);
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

// A file being downloaded, written and digested on a writer thread (threads are kept for the next file),
// so that neither the disk nor the digest holds up the frame. Pieces are gathered into chunks of up to
// `kChunkBytes`, and a chunk goes to the thread when it is full or the file ends, so a small file costs the
// thread one wake-up and no thread waits for a transfer that has not sent its first chunk. Chunks wait in a
// queue of bounded size: when the disk falls behind by more than `kMaxQueuedBytes`, Write waits for it, so
// memory does not grow with the file. With `append`, the bytes already in the file are digested first (a
// resumed download).
//
// With a target, Store also decides the file on the thread: when the whole file has the target's size and
// digest, it is renamed to the target's path (Commit) there; otherwise it stays under its temporary name
// for the owner to deal with.
class PartWriter {
public:
    static constexpr std::size_t kMaxQueuedBytes = std::size_t{4} << 20;
    static constexpr std::size_t kChunkBytes = std::size_t{256} << 10;

    struct Target {
        std::string finalPath;
        std::uint64_t size = 0;
        std::string md5;
    };

    PartWriter(std::string path, bool append, std::optional<Target> target = std::nullopt);
    // Waits until the file is done; what was queued is still written.
    ~PartWriter();
    PartWriter(const PartWriter&) = delete;
    PartWriter& operator=(const PartWriter&) = delete;

    // Adds a piece. Throws std::runtime_error when an earlier write failed (a full device).
    void Write(std::string_view bytes);
    // No more pieces: the thread writes what is queued and closes the file, which stays under its name (a
    // later attempt resumes after its bytes). Until it is done, the web loader's wait for activity waits
    // for it too (WebLoader::BeginOutsideWork), so a frame loop that waits between frames wakes up when
    // the file is ready.
    void Close();
    // Like Close, for a transfer that completed: with a target, the whole file is then checked and stored
    // when it matches.
    void Store();
    // After Close or Store: nothing more happens to the file (written and closed, stored, or failed).
    bool IsDone() const;

    struct Result {
        std::string error;       // empty when every byte was written (and the file stored when it matched)
        std::string md5;         // of the whole file, earlier bytes included
        std::uint64_t size = 0;  // of the whole file
        bool stored = false;     // with a target: the file matched and is now under the target's path
    };
    // Closes (when not closed or stored yet), waits until the file is done and gives the digest and size.
    Result Finish();

private:
    // Hands the gathered chunk to the thread, posting the thread's job the first time.
    void HandOver();
    void End(bool decide);

    struct State;
    std::unique_ptr<State> _state;
    std::string _chunk;
    bool _posted = false;
};

// Renames the completed temporary file over `finalPath`. Throws std::runtime_error with the reason.
void Commit(const std::string& partPath, const std::string& finalPath);

// Waits until the bytes of the files, and their names in their directories, are on the device. Files
// whose writing was started when they were closed (PartFile::Close) share the file system's flushes, and
// up to `kFlushThreads` files are flushed at once, so a batch costs about one. Throws std::runtime_error
// with the first failure.
inline constexpr std::size_t kFlushThreads = 16;
void Flush(const std::vector<std::string>& paths);

// Bytes that may still be written in the directory (for an unprivileged process), or nothing when the
// directory cannot be asked.
std::optional<std::uint64_t> FreeBytes(const std::string& directory);

// Tests: called by Commit before the rename (also on a writer thread); a hook that throws stands for a
// failing device.
void SetBeforeCommitHookForTesting(void (*hook)(const std::string& finalPath));

}  // namespace HotFixDisk
