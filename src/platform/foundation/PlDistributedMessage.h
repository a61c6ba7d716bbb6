#pragma once
// Internal: the datagram of the distributed notification centre.

#include "platform/foundation/PlNotificationCenter.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform::detail {

// "PXDN", version 1, flags (bit 0: has a sender), name length (u16), sender
// length (u32), user-information length (u32), all big-endian; then the name,
// the sender and the user information as a binary property list.
bool EncodeDistributedMessage(std::string_view name, const PlString& object, const PlDictionary& userInfo,
                              std::string& out, std::string& error);
// Every length is checked against the datagram; the user information is read
// with tight limits and must be a dictionary.
bool DecodeDistributedMessage(const std::uint8_t* bytes, std::size_t length, PlNotification& note,
                              std::string& error);

} // namespace platform::detail
