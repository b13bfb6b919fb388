// The outgoing frame.
#include "net/connection/SendProtoMsg.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

EventUtils::Bytes SendProtoMsg::SendStream() const {
    // The head is 4 + 8 + 2 = 14 bytes, while the length field counts only the 10 that follow it.
    constexpr std::size_t kHead = 14;
    // Subtracting the 10 here keeps the sum below from wrapping in 32 bits.
    if (_bytes.size() > std::numeric_limits<std::uint32_t>::max() - 10u) {
        throw std::length_error("SendProtoMsg.SendStream: a body of " + std::to_string(_bytes.size()) +
                                " bytes does not fit in a frame");
    }
    const auto length = static_cast<std::uint32_t>(10 + _bytes.size());
    const auto sn = static_cast<std::uint64_t>(_ulSn);
    // An id above 65535 loses its upper bits: 70000 goes out as 4464.
    const auto id = static_cast<std::uint16_t>(static_cast<std::uint32_t>(_protoId) & 0xFFFFu);
    EventUtils::Bytes frame(kHead + _bytes.size());
    for (int i = 0; i < 4; ++i) {
        // The shifts run 24, 16, 8, 0: a 5-byte body has length 15, sent as 00 00 00 0F.
        frame[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(length >> (24 - 8 * i));
    }
    for (int i = 0; i < 8; ++i) {
        frame[static_cast<std::size_t>(4 + i)] = static_cast<std::uint8_t>(sn >> (56 - 8 * i));
    }
    frame[12] = static_cast<std::uint8_t>(id >> 8);
    frame[13] = static_cast<std::uint8_t>(id);
    std::copy(_bytes.begin(), _bytes.end(), frame.begin() + kHead);
    return frame;
}
