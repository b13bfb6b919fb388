// The incoming message.
#include "net/connection/ReceiveProtoMsg.h"

#include <stdexcept>
#include <string>

namespace {

// Each step shifts the earlier bytes up by eight bits, so the first byte ends most significant: 01
// 02 gives 0x0102 = 258.
std::uint64_t Accumulate(const EventUtils::Bytes& bytes, int offset, int count) {
    if (count <= 0) {
        return 0;
    }
    // The sign test comes first because a negative offset cast to std::size_t would become huge.
    // Adding as std::size_t keeps the sum from overflowing int.
    if (offset < 0 || static_cast<std::size_t>(offset) + static_cast<std::size_t>(count) > bytes.size()) {
        throw std::out_of_range("ReceiveProtoMsg: " + std::to_string(count) + " bytes from offset " +
                                std::to_string(offset) + " are outside " + std::to_string(bytes.size()));
    }
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i) {
        value = (value << 8) | bytes[static_cast<std::size_t>(offset + i)];
    }
    return value;
}

}  // namespace

ReceiveProtoMsg::ReceiveProtoMsg(const EventUtils::Bytes& bytes) {
    // Guards the two reads and `begin() + 10` below; exactly 10 bytes make a message with an empty
    // body.
    if (bytes.size() < 10) {
        throw std::invalid_argument(
            "ReceiveProtoMsg: a frame needs 10 bytes for its sequence number and id, got " +
            std::to_string(bytes.size()));
    }
    _dlSn = ReadBytesLong(bytes, 0, 8);
    _protoId = ReadBytesInt(bytes, 8, 2);
    _bytes.assign(bytes.begin() + 10, bytes.end());
}

std::int64_t ReceiveProtoMsg::ReadBytesLong(const EventUtils::Bytes& bytes, int offset, int count) {
    // Eight bytes of FF come out as -1.
    return static_cast<std::int64_t>(Accumulate(bytes, offset, count));
}

int ReceiveProtoMsg::ReadBytesInt(const EventUtils::Bytes& bytes, int offset, int count) {
    return static_cast<int>(static_cast<std::uint32_t>(Accumulate(bytes, offset, count)));
}
