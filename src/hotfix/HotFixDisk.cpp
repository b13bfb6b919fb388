// File work of the hot update: temporary files, digests, atomic commits, free space.
#include "hotfix/HotFixDisk.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace HotFixDisk {
namespace {

void (*g_beforeCommit)(const std::string&) = nullptr;

std::string Reason(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

std::string DirectoryOf(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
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
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < n; ++i) {
        out.push_back(kHex[digest[i] >> 4]);
        out.push_back(kHex[digest[i] & 15]);
    }
    return out;
}

std::optional<std::uint64_t> FileSize(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(st.st_size);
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
    if (::fsync(fd) != 0) {
        ::close(fd);
        throw std::runtime_error(Reason("cannot flush", _path));
    }
    if (::close(fd) != 0) {
        throw std::runtime_error(Reason("cannot close", _path));
    }
}

void Commit(const std::string& partPath, const std::string& finalPath) {
    if (g_beforeCommit != nullptr) {
        g_beforeCommit(finalPath);
    }
    if (::rename(partPath.c_str(), finalPath.c_str()) != 0) {
        throw std::runtime_error(Reason("cannot store", finalPath));
    }
    // The rename is durable once the directory's entry is on the device.
    int dir = ::open(DirectoryOf(finalPath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

std::optional<std::uint64_t> FreeBytes(const std::string& directory) {
    struct statvfs st {};
    if (::statvfs(directory.c_str(), &st) != 0) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(st.f_bavail) * static_cast<std::uint64_t>(st.f_frsize);
}

void SetBeforeCommitHookForTesting(void (*hook)(const std::string& finalPath)) {
    g_beforeCommit = hook;
}

}  // namespace HotFixDisk
