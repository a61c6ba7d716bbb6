#pragma once

// The OSC 1.0 wire form as the program speaks it: the decoder that turns a
// received packet (one message, several messages back to back, or a bundle)
// into message records, and the writers of the few message shapes the program
// sends (an address with no argument or one float, the feedback messages'
// ready-made prefixes).
//
// The decoder reads the packet in place and never reads past its end; every
// length is the packet's own. It understands the numeric argument types the
// address space uses and refuses the packet at the first argument it cannot
// size (strings and blobs are not part of any input address).
//
// A message record (OscMessage) is a mutable dictionary:
//   "path"        the address as text
//   "values"      the numbers of the arguments in order; present only when
//                 the message carried a type-tag string (possibly empty)
//   "hasFloatVal" "1" when at least one argument was a float
//   "client"      the sender's dotted IPv4 address (network packets only)

#include "platform/foundation/Foundation.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

// The most type tags of one message whose values are kept; further
// arguments are read past but not kept.
inline constexpr std::size_t kOscMaxTypeTags = 10;

// Decodes the packet and hands each message record to `each` as soon as it is
// decoded, so the messages of a packet are processed in order and those
// before a fault stay processed. True when the whole packet was decoded (an
// empty packet is, and does nothing); false when it was rejected. `client`
// (nil for internal packets) goes into every record as "client".
bool OscDecodePacket(std::span<const std::uint8_t> packet, const platform::PlString& client,
                     const std::function<void(const platform::PlDictionary& message)>& each);

// Writes `text`, its NUL and zero padding to a multiple of 4 at `out`; the
// bytes written, or 0 when they would not fit in `capacity`.
std::size_t OscWritePaddedString(std::uint8_t* out, std::size_t capacity, std::string_view text);

// A message of the address with no argument (type tags ",") or with one float
// (",f"), as the keyboard macros and the internal resend send it.
platform::PlData OscMessageForPath(std::string_view path, std::optional<float> number);

// Big-endian IEEE float, as OSC carries it.
void OscPutFloat(std::uint8_t* out, float value);
