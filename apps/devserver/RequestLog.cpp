// The request log's lines.
#include "RequestLog.h"

#include <cstdio>

namespace devserver {
namespace {

constexpr std::size_t kMaxLoggedPath = 200;

std::string Printable(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (out.size() >= kMaxLoggedPath) {
            out += "...";
            break;
        }
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c >= 0x7F || c == '\\') {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

}  // namespace

std::string RequestLogLine(const std::string& method, const std::string& path, int status, std::size_t bytes,
                           double seconds) {
    char tail[96];
    std::snprintf(tail, sizeof tail, " %d %zu B %.1f ms", status, bytes, seconds * 1000.0);
    return Printable(method) + " " + Printable(path) + tail;
}

}  // namespace devserver
