#pragma once

// The CITP messages the program reads, taken apart within the bytes that
// arrived: the common header, the presence message of a media server
// ("PINF" "PLoc"), the MSEX stream frame ("StFr") and server information
// ("SInf"), and the relay wrapper "FWD " that a process on this computer
// puts in front of a packet it passes on. CITP is little-endian throughout;
// the wrapper's address is in network order.
//
// Every reader answers nothing rather than reading past the datagram or past
// the size the message declares for itself.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace citp {

inline constexpr uint16_t kCitpPort = 4809;
inline constexpr uint32_t kCitpGroup = 0xE00000B4;    // 224.0.0.180
inline constexpr uint32_t kNewCitpGroup = 0xEFE000B4; // 239.224.0.180
inline constexpr size_t kHeaderSize = 20;
inline constexpr size_t kForwardHeaderSize = 8;
// The smallest message size a media server's presence may declare.
inline constexpr uint32_t kMinPresenceMessageSize = 38;

inline uint16_t ReadLE16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t ReadLE32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
inline uint32_t ReadBE32(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

// Whether the four characters stand at the offset, inside the bytes.
bool HasTag(const uint8_t* bytes, size_t length, size_t offset, const char (&tag)[5]);

struct Header {
    uint32_t messageSize = 0;
    uint16_t partCount = 0;
    uint16_t part = 0;
    char contentType[5] = {};
};
// "CITP" and the 20 bytes of the header; nothing for anything shorter.
std::optional<Header> ReadHeader(const uint8_t* bytes, size_t length);

// A presence message, its texts read up to their zero bytes inside both the
// datagram and the declared message size.
struct Presence {
    uint16_t tcpPort = 0;
    std::string type;
    std::string name;
    std::string state;
};
enum class PresenceResult {
    kTaken,
    kNotPresence,     // another content type, or not "PLoc"
    kTooSmall,        // a message size below 38
    kBadText,         // a text not ended inside the bounds, not UTF-8, or an empty name
};
PresenceResult ReadPresence(const uint8_t* bytes, size_t length, Presence* out);

// The stream frame of MSEX 1.0; the buffer points into the datagram.
struct StreamFrame {
    uint8_t versionMajor = 0;
    uint8_t versionMinor = 0;
    uint16_t sourceIdentifier = 0;
    // The four format characters as one number, the first character in the
    // most significant byte ("JPEG" is 0x4A504547).
    uint32_t frameFormat = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    const uint8_t* buffer = nullptr;
    uint16_t bufferSize = 0;
};
// Nothing unless the packet is "MSEX" "StFr" with its whole buffer inside
// the datagram.
std::optional<StreamFrame> ReadStreamFrame(const uint8_t* bytes, size_t length);

// The MSEX content type at offset 22 of an "MSEX" packet, or empty.
std::string MsexContentType(const uint8_t* bytes, size_t length);

// Server information as a media server sends it first on a CITP TCP
// connection. The product name keeps the low byte of each 16-bit character,
// up to a zero character or the end of the bytes, at most 63 characters.
struct ServerInformation {
    std::string productName;
    // The version and layer count follow a terminated name only.
    bool haveVersion = false;
    uint8_t versionMajor = 0;
    uint8_t versionMinor = 0;
    uint8_t layerCount = 0;
};
inline constexpr size_t kMinServerInformationBytes = 35;
inline constexpr size_t kMaxProductNameChars = 63;
std::optional<ServerInformation> ReadServerInformation(const uint8_t* bytes, size_t length);

// The relay wrapper: the originator (host order) and the packet behind it.
struct Forwarded {
    uint32_t originator = 0;
    const uint8_t* packet = nullptr;
    size_t length = 0;
};
// Nothing unless "FWD " and "CITP" at byte 8 are both there.
std::optional<Forwarded> ReadForwarded(const uint8_t* bytes, size_t length);

} // namespace citp
