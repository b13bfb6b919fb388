// Faults the resource store can be told to show, for tests and the demo: a slow or thin network, a
// connection that breaks in the middle of a file, a file whose bytes are not the published ones, and a
// server that fails now and then. All are off by default.
#pragma once

#include <cstdint>
#include <string>

namespace devserver {

struct Faults {
    // Milliseconds waited before each store answer.
    int delayMs = 0;
    // Body bytes per second of each store answer (0: no limit).
    std::int64_t bytesPerSecond = 0;
    // The connection is closed after this many body bytes of a store answer (0: never), so the client
    // receives a truncated file.
    std::int64_t dropAfterBytes = 0;
    // A store path (below the root, without the leading "/") answered with other bytes of the same
    // length.
    std::string wrongBodyFor;
    // Every Nth store request, counted from when the faults were set, is answered with the status 503
    // (0: never).
    int failEveryNth = 0;

    bool Any() const {
        return delayMs > 0 || bytesPerSecond > 0 || dropAfterBytes > 0 || !wrongBodyFor.empty() ||
               failEveryNth > 0;
    }
};

// Reads "delay=MS,bandwidth=BYTES,drop-after=BYTES,wrong-body=PATH,fail-every=N" (any subset, any
// order; an empty text is no fault). Throws std::invalid_argument naming the part that is wrong.
Faults ParseFaults(const std::string& text);

}  // namespace devserver
