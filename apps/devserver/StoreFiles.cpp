// The resource store's answers: ranges, bodies read from disk as they are sent, and injected faults.
#include "StoreFiles.h"

#include <fcntl.h>
#include <httplib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

namespace devserver {
namespace {

// A store path below the root, or empty when it could leave it.
std::string SafeRelative(const std::string& path) {
    std::string rel = path;
    while (!rel.empty() && rel.front() == '/') {
        rel.erase(0, 1);
    }
    if (rel.empty() || rel.find('\\') != std::string::npos || rel.find('\0') != std::string::npos) {
        return {};
    }
    std::size_t start = 0;
    while (start <= rel.size()) {
        std::size_t end = rel.find('/', start);
        std::string_view part(rel.data() + start, (end == std::string::npos ? rel.size() : end) - start);
        if (part.empty() || part == "." || part == "..") {
            return {};
        }
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return rel;
}

// An open file that closes itself; shared by the content provider's calls.
struct OpenFile {
    int fd = -1;
    ~OpenFile() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

}  // namespace

StoreFiles::StoreFiles(std::string rootDir) : _root(std::move(rootDir)) {}

void StoreFiles::SetFaults(Faults faults) {
    std::lock_guard lock(_mutex);
    _faults = std::move(faults);
    // "Every Nth request" counts from the moment the faults are set.
    _requests = 0;
}

Faults StoreFiles::GetFaults() const {
    std::lock_guard lock(_mutex);
    return _faults;
}

bool StoreFiles::Has(const std::string& path) const {
    const std::string rel = SafeRelative(path);
    struct stat st {};
    return !rel.empty() && ::stat((_root + "/" + rel).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void StoreFiles::Answer(const httplib::Request& req, httplib::Response& res) {
    const Faults faults = GetFaults();
    const long long n = ++_requests;
    if (faults.delayMs > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(faults.delayMs));
    }
    if (faults.failEveryNth > 0 && n % faults.failEveryNth == 0) {
        res.status = 503;
        res.set_content("injected failure", "text/plain");
        return;
    }
    const std::string rel = SafeRelative(req.path);
    auto file = std::make_shared<OpenFile>();
    struct stat st {};
    if (!rel.empty()) {
        file->fd = ::open((_root + "/" + rel).c_str(), O_RDONLY | O_CLOEXEC);
    }
    if (file->fd < 0 || ::fstat(file->fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        res.status = 404;
        res.set_content("not found", "text/plain");
        return;
    }
    const auto size = static_cast<std::size_t>(st.st_size);

    // httplib answers a single range itself (206 with "Content-Range", the provider asked for the
    // range's bytes); a range that starts past the end is refused here.
    if (req.ranges.size() == 1) {
        auto [first, last] = req.ranges.front();
        const bool suffix = first < 0;
        if ((!suffix && static_cast<std::size_t>(first) >= size) || (suffix && (last <= 0 || size == 0)) ||
            (!suffix && last >= 0 && last < first)) {
            res.status = 416;
            res.set_header("Content-Range", "bytes */" + std::to_string(size));
            return;
        }
    }
    res.set_header("Accept-Ranges", "bytes");
    if (req.method == "HEAD") {
        res.set_header("Content-Length", std::to_string(size));
        return;
    }

    const bool wrongBody = !faults.wrongBodyFor.empty() && rel == faults.wrongBodyFor;
    const auto start = std::chrono::steady_clock::now();
    auto sent = std::make_shared<std::size_t>(0);
    // The provider is handed positions within the file.
    res.set_content_provider(
        size, "application/octet-stream",
        [file, faults, wrongBody, start, sent](std::size_t offset, std::size_t length,
                                               httplib::DataSink& sink) {
            char buffer[64 * 1024];
            std::size_t want = std::min(length, sizeof buffer);
            if (faults.bytesPerSecond > 0) {
                // Small pieces, sent no earlier than the bandwidth allows.
                want = std::min<std::size_t>(want, std::max<std::int64_t>(1, faults.bytesPerSecond / 20));
                auto due = start + std::chrono::duration<double>(static_cast<double>(*sent) /
                                                                 static_cast<double>(faults.bytesPerSecond));
                std::this_thread::sleep_until(due);
            }
            if (faults.dropAfterBytes > 0) {
                const auto limit = static_cast<std::size_t>(faults.dropAfterBytes);
                if (*sent >= limit) {
                    return false;  // closes the connection in the middle of the body
                }
                want = std::min(want, limit - *sent);
            }
            ssize_t got = ::pread(file->fd, buffer, want, static_cast<off_t>(offset));
            if (got <= 0) {
                return false;
            }
            if (wrongBody) {
                for (ssize_t i = 0; i < got; ++i) {
                    buffer[i] = static_cast<char>(buffer[i] ^ 0x5a);
                }
            }
            *sent += static_cast<std::size_t>(got);
            return sink.write(buffer, static_cast<std::size_t>(got));
        });
}

}  // namespace devserver
