#pragma once

#include "foundation/VMsg.h"

namespace vlum {

// The engine's own message buffer: a full-size message record.
class CommBuffer : public VMsgMax {
public:
    CommBuffer(std::uint8_t id, std::uint8_t subId, std::uint16_t dest) : VMsgMax(id, subId, dest) {}
};

} // namespace vlum
