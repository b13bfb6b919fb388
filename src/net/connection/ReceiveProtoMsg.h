// `ReceiveProtoMsg`: one message from the game server, as the frame after its length field carries it:
// sequence number (8 bytes), message id (2 bytes, unsigned), body. A value type; scripts receive copies.
#pragma once

#include <cstdint>
#include <utility>

#include "launch/shared/EventUtils.h"

class ReceiveProtoMsg {
public:
    ReceiveProtoMsg() = default;
    // From the L bytes that follow a frame's length field. Throws std::invalid_argument for fewer than 10.
    explicit ReceiveProtoMsg(const EventUtils::Bytes& bytes);
    ReceiveProtoMsg(std::int64_t dlSn, int protoId, EventUtils::Bytes body)
        : _bytes(std::move(body)), _dlSn(dlSn), _protoId(protoId) {}

    const EventUtils::Bytes& Bytes() const { return _bytes; }
    // Moves the body out (the connection reuses the memory of bodies it has handed over).
    EventUtils::Bytes ReleaseBytes() { return std::move(_bytes); }
    std::int64_t DlSn() const { return _dlSn; }
    int ProtoId() const { return _protoId; }

    // `count` bytes of `bytes` from `offset` as an unsigned big-endian number, kept in the result's width
    // (0 when count ≤ 0). Throws std::out_of_range when they are not all inside `bytes`.
    static std::int64_t ReadBytesLong(const EventUtils::Bytes& bytes, int offset, int count);
    static int ReadBytesInt(const EventUtils::Bytes& bytes, int offset, int count);

private:
    EventUtils::Bytes _bytes;
    std::int64_t _dlSn = 0;
    int _protoId = 0;
};
