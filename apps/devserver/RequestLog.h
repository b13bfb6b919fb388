// kestrel-devserver's request log: one line per answered request, for a person watching what a client
// asks for:
//
//   GET /login/getLoginParams 200 142 B 0.4 ms
//
// method, path (without the query, which carries signatures), status, bytes of the answer's body and the
// time from the request's first byte to the end of the answer. The method and the path are outside input,
// quoted as the engine's log quotes it (engine::Debug::Quote): control characters and bytes that are not
// UTF-8 escaped, the path cut to 200 bytes and the method to 16, with the length of what was cut.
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
