// Checks before routing.
#include "RequestGuard.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

namespace devserver {
namespace {

namespace fs = std::filesystem;

// Whether `path` (canonical) is `root` (canonical) or below it.
bool Inside(const std::string& root, const std::string& path) {
    // A bare prefix match would accept a sibling: with root "/srv/www", "/srv/www2/a" matches the
    // prefix, but the character after it is "2", not "/".
    return path == root ||
           (path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/');
}

void Answer(httplib::Response& res, int status, const std::string& why) {
    res.status = status;
    // The reason goes into a header field: the server library applies a request's ranges to any body.
    res.set_header("X-Refused", why);
}

// The ranges of a "bytes=first-last, first-, -suffix" header; first = -1 marks a suffix range and last
// = -1 an open end. Nothing when it is not of that form (the server library answers those itself).
std::optional<std::vector<std::pair<long long, long long>>> ParseRanges(const std::string& header) {
    const std::string prefix = "bytes=";
    if (header.compare(0, prefix.size(), prefix) != 0) {
        return std::nullopt;
    }
    std::vector<std::pair<long long, long long>> out;
    std::size_t at = prefix.size();
    // The bound is inclusive so that a trailing comma yields one more, empty item; it has no dash,
    // so the whole header is declined.
    while (at <= header.size()) {
        std::size_t comma = header.find(',', at);
        if (comma == std::string::npos) {
            comma = header.size();
        }
        std::string item = header.substr(at, comma - at);
        item.erase(0, item.find_first_not_of(' '));
        item.erase(item.find_last_not_of(' ') + 1);
        const std::size_t dash = item.find('-');
        if (dash == std::string::npos) {
            return std::nullopt;
        }
        // Answers -2 for text that is not a plain number, as -1 already marks an absent one.
        // Eighteen digits fit a long long, so stoll cannot throw.
        auto number = [](const std::string& text) -> long long {
            if (text.empty() || text.size() > 18 ||
                text.find_first_not_of("0123456789") != std::string::npos) {
                return -2;
            }
            return std::stoll(text);
        };
        const std::string a = item.substr(0, dash), b = item.substr(dash + 1);
        const long long first = a.empty() ? -1 : number(a);
        const long long last = b.empty() ? -1 : number(b);
        if (first == -2 || last == -2 || (first == -1 && last == -1) ||
            (first >= 0 && last >= 0 && last < first)) {
            return std::nullopt;
        }
        // "bytes=0-99, 200-, -50" gives (0, 99), (200, -1), (-1, 50).
        out.emplace_back(first, last);
        at = comma + 1;
    }
    return out;
}

}  // namespace

RequestGuard::RequestGuard(std::string rootDir, std::size_t maxRanges) : _maxRanges(maxRanges) {
    // An empty root stays empty, and StaticFile then finds no file for any path.
    if (!rootDir.empty()) {
        std::error_code ec;
        fs::path canonical = fs::canonical(rootDir, ec);
        _root = ec ? fs::absolute(rootDir).lexically_normal().string() : canonical.string();
    }
}

// Maps a request path to the regular file it names, or to an empty string. `*outside` becomes true
// only when the target exists but resolves to a place beyond the root; a missing file or dangling
// link leaves it false.
std::string RequestGuard::StaticFile(const std::string& path, bool* outside) const {
    *outside = false;
    if (_root.empty() || path.empty() || path.front() != '/') {
        return {};
    }
    std::error_code ec;
    // The leading slash is cut because appending an absolute path would replace the root. A path
    // starting with two slashes still replaces it, and the Inside check below catches that.
    fs::path target = fs::path(_root) / fs::path(path.substr(1));
    if (fs::is_directory(target, ec)) {
        target /= "index.html";
    }
    if (!fs::exists(target, ec)) {
        return {};
    }
    // Resolved only after index.html is appended, so a link in that place is followed too. Inside
    // compares text, so links and ".." must be gone by then.
    const fs::path real = fs::canonical(target, ec);
    if (ec) {
        return {};
    }
    if (!Inside(_root, real.string())) {
        *outside = true;
        return {};
    }
    return fs::is_regular_file(real, ec) ? real.string() : std::string();
}

// True means `res` already holds the refusal. A missing or unparsable Range header is not refused
// here.
bool RequestGuard::RefuseRanges(const httplib::Request& req, httplib::Response& res,
                                const std::string& file) const {
    if (!req.has_header("Range")) {
        return false;
    }
    auto ranges = ParseRanges(req.get_header_value("Range"));
    if (!ranges) {
        return false;
    }
    if (ranges->size() > _maxRanges) {
        Answer(res, 416, "more than " + std::to_string(_maxRanges) + " ranges");
        return true;
    }
    // Offsets of the ranges that are known: all of them for a file, whose size is known; only the
    // explicit first-last ones for other answers.
    std::optional<long long> size;
    if (!file.empty()) {
        std::error_code ec;
        const auto bytes = fs::file_size(file, ec);
        if (!ec) {
            size = static_cast<long long>(bytes);
        }
    }
    std::vector<std::pair<long long, long long>> spans;
    for (auto [first, last] : *ranges) {
        if (size) {
            // For 1000 bytes, "-100" becomes 900-999 and "-5000" is cut to 0-999; "1000-" becomes
            // 1000-999 and is skipped.
            if (first < 0) {
                first = std::max(0LL, *size - last);
                last = *size - 1;
            } else if (last < 0 || last >= *size) {
                last = *size - 1;
            }
            if (first > last) {
                continue;  // past the end: the server library answers it
            }
        } else if (first < 0 || last < 0) {
            continue;
        }
        spans.emplace_back(first, last);
    }
    // Once sorted by start, any overlap shows up between neighbours, so one pass is enough. Ends
    // are inclusive: 0-99 and 100-199 pass, 0-99 and 99-150 do not.
    std::sort(spans.begin(), spans.end());
    for (std::size_t i = 1; i < spans.size(); ++i) {
        if (spans[i].first <= spans[i - 1].second) {
            if (size) {
                res.set_header("Content-Range", "bytes */" + std::to_string(*size));
            }
            Answer(res, 416, "overlapping ranges");
            return true;
        }
    }
    return false;
}

bool RequestGuard::Refuse(const httplib::Request& req, httplib::Response& res) const {
    // Must precede the file lookup: system calls end a path at its first zero byte, so a shorter
    // name would be checked.
    if (req.path.find('\0') != std::string::npos) {
        Answer(res, 400, "a zero byte in the path");
        return true;
    }
    std::string file;
    if (req.method == "GET" || req.method == "HEAD") {
        bool outside = false;
        file = StaticFile(req.path, &outside);
        if (outside) {
            Answer(res, 404, "a link out of the served directory");
            return true;
        }
    }
    // `file` is empty for other methods and for paths without a static file; their ranges are then
    // compared without a size.
    return RefuseRanges(req, res, file);
}

}  // namespace devserver
