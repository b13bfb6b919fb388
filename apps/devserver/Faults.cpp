// The text form of the store's faults.
#include "Faults.h"

#include <charconv>
#include <stdexcept>
#include <string_view>

namespace devserver {
namespace {

// Turns a comma-separated line of key=value parts into a Faults value, starting from the defaults
// so that a part left out keeps its fault off. Number takes a value only when the whole text is
// one number: "12x", "+5", an empty value and one beyond 64 bits throw. The first bad part ends
// the parse, so the caller gets no half-filled result.
std::int64_t Number(std::string_view key, std::string_view value) {
    std::int64_t n = 0;
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
    if (ec != std::errc{} || end != value.data() + value.size() || n < 0) {
        throw std::invalid_argument("faults: " + std::string(key) +
                                    " needs a number that is not negative, not \"" + std::string(value) +
                                    "\"");
    }
    return n;
}

}  // namespace

Faults ParseFaults(const std::string& text) {
    Faults f;
    std::string_view rest(text);
    while (!rest.empty()) {
        std::size_t comma = rest.find(',');
        std::string_view part = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
        if (part.empty()) {
            // Skips the empty parts a doubled or trailing comma leaves: "delay=50,," reads as
            // "delay=50".
            continue;
        }
        std::size_t eq = part.find('=');
        if (eq == std::string_view::npos) {
            throw std::invalid_argument("faults: expected key=value, not \"" + std::string(part) + "\"");
        }
        std::string_view key = part.substr(0, eq);
        // The split is at the first '=', so "wrong-body=a=b" gives the path "a=b". A repeated key
        // overwrites the earlier value.
        std::string_view value = part.substr(eq + 1);
        if (key == "delay") {
            f.delayMs = static_cast<int>(Number(key, value));
        } else if (key == "bandwidth") {
            f.bytesPerSecond = Number(key, value);
        } else if (key == "drop-after") {
            f.dropAfterBytes = Number(key, value);
        } else if (key == "wrong-body") {
            f.wrongBodyFor = std::string(value);
        } else if (key == "fail-every") {
            f.failEveryNth = static_cast<int>(Number(key, value));
        } else {
            throw std::invalid_argument("faults: unknown fault \"" + std::string(key) + "\"");
        }
    }
    return f;
}

}  // namespace devserver
