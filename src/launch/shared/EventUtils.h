// The callback types that every subsystem shares: what the client calls back into the scripts (and into
// its own classes) with. The script bridge turns a Lua function into any of them.
//
// Values that may be null on the script side (a picker answer when nothing was chosen) are optionals:
// an empty optional reaches a script as nil.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Value.h"

namespace engine {
class Image;
}
class TablePhysical;

namespace EventUtils {

// A byte array (a Lua string on the script side).
using Bytes = std::vector<std::uint8_t>;

// No arguments.
using Event = std::function<void()>;
using EventWithFloat = std::function<void(float)>;
using EventWithInt = std::function<void(int)>;
// Bytes, or null.
using EventWithByte = std::function<void(const std::optional<Bytes>&)>;
// One value of any kind.
using EventWithParam = std::function<void(const engine::Value&)>;
// A text, or null.
using EventWithString = std::function<void(const std::optional<std::string>&)>;
// A prompt answer: true confirms.
using EventWithBool = std::function<void(bool)>;
// A marked object that entered or left a trigger volume.
using EventPhysical = std::function<void(const std::shared_ptr<TablePhysical>&)>;
// One message from the game server: sequence number, message id, body.
using SocketDispatchEvent = std::function<void(std::int64_t, int, const Bytes&)>;
// The colour of a link, from its target.
using LinkTexthEvent = std::function<std::string(const std::string&)>;
// Puts the sprite named by the text into the image element.
using ImageTexthEvent = std::function<void(const std::shared_ptr<engine::Image>&, const std::string&)>;

}  // namespace EventUtils
