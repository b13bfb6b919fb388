// The request log's lines.
#include "RequestLog.h"

#include <cstdio>

#include "engine/core/Debug.h"

namespace devserver {
namespace {

constexpr std::size_t kMaxLoggedMethod = 16;
constexpr std::size_t kMaxLoggedPath = 200;

}  // namespace

std::string RequestLogLine(const std::string& method, const std::string& path, int status, std::size_t bytes,
                           double seconds) {
    char tail[96];
    // An overlong tail is cut at the buffer's end instead of overrunning it. The time is turned
    // into milliseconds with one decimal, so 0.0123 seconds is logged as " 12.3 ms".
    std::snprintf(tail, sizeof tail, " %d %zu B %.1f ms", status, bytes, seconds * 1000.0);
    return engine::Debug::Quote(method, kMaxLoggedMethod) + " " + engine::Debug::Quote(path, kMaxLoggedPath) +
           tail;
}

}  // namespace devserver
