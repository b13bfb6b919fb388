// `SendProtoMsg`: one outgoing message of the game-server connection (sequence number, message id, body)
// and the frame it goes out in. A value type; scripts receive copies.
#pragma once

#include <cstdint>
#include <utility>

#include "launch/shared/EventUtils.h"

class SendProtoMsg {
public:
    SendProtoMsg() = default;
    SendProtoMsg(std::int64_t ulSn, int protoId, EventUtils::Bytes bytes)
        : _ulSn(ulSn), _protoId(protoId), _bytes(std::move(bytes)) {}

    // The sequence number; 0 for an unsequenced message, which is sent once and never kept for resending.
    std::int64_t UlSn() const { return _ulSn; }
    void SetUlSn(std::int64_t ulSn) { _ulSn = ulSn; }
    int ProtoId() const { return _protoId; }
    const EventUtils::Bytes& GetBytes() const { return _bytes; }

    // The whole frame, every integer most significant byte first: the length 10 + body length (4 bytes),
    // the sequence number (8 bytes), the low 16 bits of the message id (2 bytes), then the body. Throws
    // std::length_error for a body whose length the 4-byte field cannot carry.
    EventUtils::Bytes SendStream() const;

private:
    std::int64_t _ulSn = 0;
    int _protoId = 0;
    EventUtils::Bytes _bytes;
};
