// kestrel-devserver's request log: one line per answered request, for a person watching what a client
// asks for:
//
//   GET /login/getLoginParams 200 142 B 0.4 ms
//
// method, path (without the query, which carries signatures), status, bytes of the answer's body and the
// time from the request's first byte to the end of the answer. The path is outside input: it is cut to
// 200 bytes and its control and non-ASCII bytes are written as \xNN.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace devserver {

// Receives each line (without a line feed); called on the listeners' threads, one call at a time.
using RequestLogSink = std::function<void(const std::string& line)>;

std::string RequestLogLine(const std::string& method, const std::string& path, int status, std::size_t bytes,
                           double seconds);

}  // namespace devserver
