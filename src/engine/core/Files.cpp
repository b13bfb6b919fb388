// File helpers.
#include "engine/core/Files.h"

#include <algorithm>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "engine/core/Statics.h"

namespace engine::files {
namespace {

// Reads, writes and lists files, and works on path text without touching the disk where it can.
// Failures are reported in different ways: reading returns an empty optional, writing throws with
// the system's message, listing fills an error code, and the directory checks answer false.
// Writing goes through a temporary file beside the target that is renamed over it, with a hook
// just before the rename.
std::function<void(const std::string&)>& BeforeRenameHook() {
    static std::function<void(const std::string&)> hook;
    return hook;
}

// Registers the clearing of the hook with the other static resets, so a hook need not outlive the
// test that set it.
StaticReset g_reset{[] { BeforeRenameHook() = nullptr; }};

std::string Errno(const char* what, const std::string& path) {
    return std::string(what) + " " + path + ": " + std::strerror(errno);
}

}  // namespace

std::optional<std::string> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    // In large pieces into a string sized up front where the size is known: read character by
    // character, the fonts every launcher window opens (megabytes) cost tens of milliseconds.
    std::string data;
    std::error_code ec;
    // The size is only a hint for the reservation; the loop reads to the real end even if the size
    // is unknown or has changed.
    if (const auto size = std::filesystem::file_size(path, ec); !ec) {
        data.reserve(static_cast<std::size_t>(size));
    }
    char buffer[64 * 1024];
    // The last piece is usually short, which makes read fail although bytes arrived, so gcount
    // decides. A file of 100 KiB gives 65536 bytes, then 36864 with a failed read, then 0, which
    // ends the loop.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        data.append(buffer, static_cast<std::size_t>(in.gcount()));
    }
    // Reaching the end sets only the end and fail bits; bad means a real read error, and the
    // partial data is dropped.
    if (in.bad()) {
        return std::nullopt;
    }
    return data;
}

void WriteAtomic(const std::string& path, std::string_view bytes, bool flush) {
    // The temporary file is created, never opened: whatever stands at a name (a file, a symbolic link
    // planted by someone else) is not written through; another name is tried instead.
    static std::atomic<unsigned> serial{0};
    std::string temp;
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        // The process id separates processes and the atomic serial separates threads. Being in the
        // target's directory, the file can be renamed without crossing file systems.
        temp = path + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(serial++);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        // Only a taken name is worth another try, and after 101 attempts even that is an error.
        if (fd < 0 && (errno != EEXIST || attempt == 100)) {
            throw std::runtime_error(Errno("cannot create", temp));
        }
    }
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        // A write may accept fewer bytes than asked, so the loop advances by what was taken; an
        // interrupted write is simply repeated.
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            // The message is built before close and unlink, which may overwrite errno.
            std::string err = Errno("cannot write", temp);
            ::close(fd);
            ::unlink(temp.c_str());
            throw std::runtime_error(err);
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    if ((flush && ::fsync(fd) != 0) || ::close(fd) != 0) {
        std::string err = Errno("cannot flush", temp);
        ::unlink(temp.c_str());
        throw std::runtime_error(err);
    }
    // At this point the new content is complete under the temporary name while the target still
    // has its old content.
    if (auto& hook = BeforeRenameHook()) {
        hook(temp);
    }
    // The rename replaces the target in one step, so a reader opening the path finds the old file
    // or the new one, not a half-written one.
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        std::string err = Errno("cannot replace", path);
        ::unlink(temp.c_str());
        throw std::runtime_error(err);
    }
}

bool EnsureDirectory(const std::string& path) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    // The final state decides, not the creation result: an existing directory gives true, a plain
    // file at that path false.
    return std::filesystem::is_directory(path, ec);
}

bool Exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

std::string AbsoluteDirectory(std::string_view path) {
    // Dots are resolved on the text alone, without following symbolic links: "/srv/a/../b/"
    // becomes "/srv/b/", and the loop then drops the slash but keeps a lone "/".
    std::string out = std::filesystem::absolute(std::filesystem::path(path)).lexically_normal().string();
    while (out.size() > 1 && out.back() == '/') {
        out.pop_back();
    }
    return out;
}

std::string Join(std::string_view a, std::string_view b) {
    if (a.empty()) {
        return std::string(b);
    }
    std::string out(a);
    if (out.back() != '/') {
        out += '/';
    }
    // With the separator already in place, one leading slash of the second part is dropped: "a/"
    // and "/b" give "a/b". An empty second part leaves "a/".
    if (!b.empty() && b.front() == '/') {
        b.remove_prefix(1);
    }
    out += b;
    return out;
}

std::string WithoutExtension(std::string_view path) {
    auto slash = path.find_last_of('/');
    auto dot = path.find_last_of('.');
    std::size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
    // A dot in a directory name or at the start of the file name does not begin an extension:
    // "x.d/name" and ".profile" stay whole, while "a/b.tar.gz" loses only ".gz".
    if (dot == std::string_view::npos || dot < nameStart || dot == nameStart) {
        return std::string(path);
    }
    return std::string(path.substr(0, dot));
}

std::string AsciiLower(std::string_view text) {
    std::string out(text);
    // Changes only the bytes A to Z, whatever the locale, so UTF-8 sequences pass through intact.
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

void SetBeforeRenameHookForTesting(std::function<void(const std::string&)> hook) {
    BeforeRenameHook() = std::move(hook);
}

std::vector<std::string> ListFiles(const std::string& root, std::error_code& error, bool withHidden) {
    std::vector<std::string> out;
    error.clear();
    const std::filesystem::path base(root);
    for (auto it = std::filesystem::recursive_directory_iterator(base, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (!withHidden && !name.empty() && name.front() == '.') {
            if (it->is_directory()) {
                // Without this the walk would still enter the hidden directory and list the files
                // inside it.
                it.disable_recursion_pending();
            }
            continue;
        }
        if (it->is_regular_file()) {
            out.push_back(std::filesystem::relative(it->path(), base).generic_string());
        }
    }
    // Directory order is unspecified, so sorting gives the same list each time. After an error the
    // list may be partial, so callers check the error first.
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace engine::files
