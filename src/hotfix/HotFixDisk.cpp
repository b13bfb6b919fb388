// File work of the hot update: temporary files, digests, atomic commits, free space.
#include "hotfix/HotFixDisk.h"

#include <dirent.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "engine/core/Digest.h"
#include "engine/web/WebLoader.h"

namespace HotFixDisk {
namespace {

std::atomic<void (*)(const std::string&)> g_beforeCommit{nullptr};

std::string Reason(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

}  // namespace

std::string PartPath(const std::string& finalPath) {
    return finalPath + ".part";
}

struct Md5::State {
    EVP_MD_CTX* ctx = nullptr;
};

Md5::Md5() : _state(std::make_unique<State>()) {
    _state->ctx = EVP_MD_CTX_new();
    if (_state->ctx == nullptr || EVP_DigestInit_ex(_state->ctx, EVP_md5(), nullptr) != 1) {
        throw std::runtime_error("HotFixDisk: cannot start an MD5 digest");
    }
}

Md5::~Md5() {
    EVP_MD_CTX_free(_state->ctx);
}

void Md5::Update(std::string_view bytes) {
    EVP_DigestUpdate(_state->ctx, bytes.data(), bytes.size());
}

std::string Md5::Finish() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_DigestFinal_ex(_state->ctx, digest, &n);
    EVP_DigestInit_ex(_state->ctx, EVP_md5(), nullptr);
    return engine::digest::Hex(digest, n);
}

std::optional<std::uint64_t> FileSize(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(st.st_size);
}

std::optional<std::unordered_set<std::string>> NamesIn(const std::string& directory) {
    DIR* dir = ::opendir(directory.c_str());
    if (dir == nullptr) {
        return std::nullopt;
    }
    std::unordered_set<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        names.emplace(entry->d_name);
    }
    ::closedir(dir);
    return names;
}

std::optional<std::uint64_t> HashInto(const std::string& path, Md5& md5) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    std::uint64_t total = 0;
    char buffer[64 * 1024];
    for (;;) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            ::close(fd);
            return std::nullopt;
        }
        if (got == 0) {
            break;
        }
        md5.Update(std::string_view(buffer, static_cast<std::size_t>(got)));
        total += static_cast<std::uint64_t>(got);
    }
    ::close(fd);
    return total;
}

std::optional<FileDigest> DigestOfFile(const std::string& path) {
    Md5 md5;
    auto size = HashInto(path, md5);
    if (!size) {
        return std::nullopt;
    }
    return FileDigest{md5.Finish(), *size};
}

PartFile::PartFile(const std::string& path, bool append) : _path(path) {
    _fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC), 0644);
    if (_fd < 0) {
        throw std::runtime_error(Reason("cannot write", path));
    }
}

PartFile::~PartFile() {
    if (_fd >= 0) {
        ::close(_fd);
    }
}

void PartFile::Write(std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(_fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw std::runtime_error(Reason("cannot write", _path));
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void PartFile::Close() {
    if (_fd < 0) {
        return;
    }
    int fd = _fd;
    _fd = -1;
    // The device starts taking the bytes now; HotFixDisk::Flush waits for them before the file is listed.
    ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    if (::close(fd) != 0) {
        throw std::runtime_error(Reason("cannot close", _path));
    }
}

namespace {

// The threads the writers run on: kept for the next download instead of made for each file. A writer
// occupies its thread until its file is done, so a writer posted while every thread is busy gets a new
// one (a posted writer never waits behind another, whose owner may be waiting for it).
class WriterThreads {
public:
    static WriterThreads& Instance() {
        static WriterThreads threads;
        return threads;
    }

    void Post(std::function<void()> job) {
        std::lock_guard lock(_mutex);
        _jobs.push_back(std::move(job));
        if (_available > 0) {
            --_available;
            _wake.notify_one();
        } else {
            _threads.emplace_back([this] { Loop(); });
        }
    }

    ~WriterThreads() {
        {
            std::lock_guard lock(_mutex);
            _stopping = true;
        }
        _wake.notify_all();
        for (auto& t : _threads) {
            t.join();
        }
    }

private:
    void Loop() {
        std::unique_lock lock(_mutex);
        for (;;) {
            _wake.wait(lock, [&] { return _stopping || !_jobs.empty(); });
            if (_jobs.empty()) {
                return;  // stopping
            }
            std::function<void()> job = std::move(_jobs.front());
            _jobs.pop_front();
            lock.unlock();
            job();
            lock.lock();
            ++_available;
        }
    }

    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<std::function<void()>> _jobs;
    std::vector<std::thread> _threads;
    int _available = 0;
    bool _stopping = false;
};

}  // namespace

struct PartWriter::State {
    std::string path;
    bool append = false;
    std::optional<Target> target;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::string> queue;
    std::size_t queued = 0;
    bool finishing = false;
    // Store: the finished file is checked against the target and stored when it matches.
    bool decide = false;
    bool done = false;
    // The end of the file was announced to the web loader, so that a waiting frame loop wakes up.
    bool announced = false;
    std::string error;
    Md5 md5;
    std::uint64_t size = 0;
    std::string digest;
    bool stored = false;

    void Run() {
        std::unique_ptr<PartFile> file;
        try {
            if (append) {
                auto had = HashInto(path, md5);
                size = had.value_or(0);
            }
            file = std::make_unique<PartFile>(path, append);
        } catch (const std::exception& e) {
            std::lock_guard lock(mutex);
            error = e.what();
        }
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [&] { return finishing || !queue.empty(); });
            if (queue.empty() && finishing) {
                break;
            }
            std::string piece = std::move(queue.front());
            queue.pop_front();
            const bool failed = !error.empty();
            lock.unlock();
            if (!failed && file) {
                try {
                    file->Write(piece);
                    md5.Update(piece);
                    size += piece.size();
                } catch (const std::exception& e) {
                    lock.lock();
                    error = e.what();
                    lock.unlock();
                }
            }
            lock.lock();
            queued -= piece.size();
            changed.notify_all();
        }
        const bool check = decide && target.has_value() && error.empty();
        lock.unlock();
        std::string failure;
        if (file) {
            try {
                file->Close();
            } catch (const std::exception& e) {
                failure = e.what();
            }
        }
        std::string hex = md5.Finish();
        bool renamed = false;
        if (check && failure.empty() && size == target->size && hex == target->md5) {
            try {
                Commit(path, target->finalPath);
                renamed = true;
            } catch (const std::exception& e) {
                failure = e.what();
            }
        }
        lock.lock();
        if (error.empty()) {
            error = std::move(failure);
        }
        digest = std::move(hex);
        stored = renamed;
        // The owner may destroy this state as soon as it sees `done`: nothing here is touched after the
        // lock is let go.
        if (announced) {
            engine::WebLoader::Instance().FinishOutsideWork();
        }
        done = true;
        changed.notify_all();
    }
};

PartWriter::PartWriter(std::string path, bool append, std::optional<Target> target)
    : _state(std::make_unique<State>()) {
    _state->path = std::move(path);
    _state->append = append;
    _state->target = std::move(target);
}

PartWriter::~PartWriter() {
    if (!_posted) {
        return;  // nothing was handed over and no thread knows the state
    }
    std::unique_lock lock(_state->mutex);
    _state->finishing = true;
    _state->changed.notify_all();
    _state->changed.wait(lock, [&] { return _state->done; });
}

void PartWriter::HandOver() {
    State& s = *_state;
    if (!_posted) {
        _posted = true;
        State* state = &s;
        WriterThreads::Instance().Post([state] { state->Run(); });
    }
    if (_chunk.empty()) {
        return;
    }
    std::unique_lock lock(s.mutex);
    // The disk is behind by more than the bound: wait for it rather than hold the file in memory.
    s.changed.wait(lock, [&] { return s.queued < kMaxQueuedBytes || !s.error.empty(); });
    s.queued += _chunk.size();
    s.queue.push_back(std::move(_chunk));
    _chunk.clear();
    s.changed.notify_all();
}

void PartWriter::Write(std::string_view bytes) {
    State& s = *_state;
    if (_posted) {
        std::lock_guard lock(s.mutex);
        if (!s.error.empty()) {
            throw std::runtime_error(s.error);
        }
    }
    if (_chunk.empty() && bytes.size() >= kChunkBytes) {
        _chunk.assign(bytes);
        HandOver();
        return;
    }
    if (_chunk.capacity() == 0) {
        // A small file's bytes fit in one chunk of its own size.
        const std::uint64_t expected = s.target ? s.target->size : kChunkBytes;
        _chunk.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(kChunkBytes, expected)));
    }
    _chunk.append(bytes);
    if (_chunk.size() >= kChunkBytes) {
        HandOver();
    }
}

void PartWriter::End(bool decide) {
    State& s = *_state;
    if (_posted) {
        {
            std::lock_guard lock(s.mutex);
            if (s.finishing || s.done) {
                return;
            }
        }
        HandOver();
    }
    {
        std::lock_guard lock(s.mutex);
        if (!_posted && !_chunk.empty()) {
            // A file that fits in one chunk goes to the thread whole, with its end: one wake-up.
            s.queued += _chunk.size();
            s.queue.push_back(std::move(_chunk));
            _chunk.clear();
        }
        s.announced = true;
        engine::WebLoader::Instance().BeginOutsideWork();
        s.decide = decide;
        s.finishing = true;
    }
    if (!_posted) {
        _posted = true;
        State* state = &s;
        WriterThreads::Instance().Post([state] { state->Run(); });
    } else {
        s.changed.notify_all();
    }
}

void PartWriter::Close() {
    End(false);
}

void PartWriter::Store() {
    End(true);
}

bool PartWriter::IsDone() const {
    std::lock_guard lock(_state->mutex);
    return _state->done;
}

PartWriter::Result PartWriter::Finish() {
    State& s = *_state;
    Close();
    std::unique_lock lock(s.mutex);
    s.changed.wait(lock, [&] { return s.done; });
    return Result{s.error, s.digest, s.size, s.stored};
}

void Commit(const std::string& partPath, const std::string& finalPath) {
    if (auto hook = g_beforeCommit.load()) {
        hook(finalPath);
    }
    // The bytes were flushed to the device when the temporary file was closed, so the name never
    // points at data that is not there; the rename itself is atomic.
    if (::rename(partPath.c_str(), finalPath.c_str()) != 0) {
        throw std::runtime_error(Reason("cannot store", finalPath));
    }
}

std::optional<std::uint64_t> FreeBytes(const std::string& directory) {
    struct statvfs st {};
    if (::statvfs(directory.c_str(), &st) != 0) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(st.f_bavail) * static_cast<std::uint64_t>(st.f_frsize);
}

void Flush(const std::vector<std::string>& paths) {
    // Several flushes at once: the first ones commit the file system's journal for every file of the
    // batch and the others find little left to wait for, where one flush after the other would wait for
    // the device once per file.
    const std::size_t threads = std::min<std::size_t>(kFlushThreads, paths.size());
    std::atomic<std::size_t> next{0};
    std::mutex failedMutex;
    std::string failed;
    auto flushSome = [&] {
        for (std::size_t i = next++; i < paths.size(); i = next++) {
            const int fd = ::open(paths[i].c_str(), O_RDONLY | O_CLOEXEC);
            const bool ok = fd >= 0 && ::fdatasync(fd) == 0;
            const std::string why = ok ? std::string{} : Reason("cannot flush", paths[i]);
            if (fd >= 0) {
                ::close(fd);
            }
            if (!ok) {
                std::lock_guard lock(failedMutex);
                if (failed.empty()) {
                    failed = why;
                }
            }
        }
    };
    std::vector<std::thread> helpers;
    helpers.reserve(threads > 0 ? threads - 1 : 0);
    try {
        for (std::size_t t = 1; t < threads; ++t) {
            helpers.emplace_back(flushSome);
        }
    } catch (const std::system_error&) {
        // No more threads to be had: the ones started and this one share the files.
    }
    flushSome();
    for (auto& helper : helpers) {
        helper.join();
    }
    if (!failed.empty()) {
        throw std::runtime_error(failed);
    }
    // The files' names (their renames) are on the device too before anything lists them.
    std::vector<std::string> directories;
    for (const auto& path : paths) {
        const auto slash = path.rfind('/');
        std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
        if (std::find(directories.begin(), directories.end(), directory) == directories.end()) {
            directories.push_back(std::move(directory));
        }
    }
    for (const auto& directory : directories) {
        const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const bool ok = fd >= 0 && ::fsync(fd) == 0;
        const std::string why = ok ? std::string{} : Reason("cannot flush", directory);
        if (fd >= 0) {
            ::close(fd);
        }
        if (!ok) {
            throw std::runtime_error(why);
        }
    }
}

void SetBeforeCommitHookForTesting(void (*hook)(const std::string& finalPath)) {
    g_beforeCommit.store(hook);
}

}  // namespace HotFixDisk
