#include "servers/citp/CitpWire.h"

#include "platform/foundation/PlString.h"

#include <algorithm>
#include <cstring>

namespace citp {

namespace {

// The zero-terminated text starting at `from`, when its zero byte lies
// before `end`; `next` is the byte after the zero.
bool ReadText(const uint8_t* bytes, size_t from, size_t end, std::string* text, size_t* next) {
    if (from >= end) return false;
    const void* zero = std::memchr(bytes + from, 0, end - from);
    if (zero == nullptr) return false;
    const size_t stop = static_cast<size_t>(static_cast<const uint8_t*>(zero) - bytes);
    text->assign(reinterpret_cast<const char*>(bytes + from), stop - from);
    *next = stop + 1;
    return true;
}

bool IsText(const std::string& text) {
    return !platform::PlString::stringWithUTF8String(text.c_str()).isNil();
}

} // namespace

bool HasTag(const uint8_t* bytes, size_t length, size_t offset, const char (&tag)[5]) {
    return bytes != nullptr && length >= 4 && offset <= length - 4 && std::memcmp(bytes + offset, tag, 4) == 0;
}

std::optional<Header> ReadHeader(const uint8_t* bytes, size_t length) {
    if (length < kHeaderSize || !HasTag(bytes, length, 0, "CITP")) return std::nullopt;
    Header h;
    h.messageSize = ReadLE32(bytes + 8);
    h.partCount = ReadLE16(bytes + 12);
    h.part = ReadLE16(bytes + 14);
    std::memcpy(h.contentType, bytes + 16, 4);
    return h;
}

PresenceResult ReadPresence(const uint8_t* bytes, size_t length, Presence* out) {
    const std::optional<Header> header = ReadHeader(bytes, length);
    if (!header || std::memcmp(header->contentType, "PINF", 4) != 0 || !HasTag(bytes, length, 20, "PLoc"))
        return PresenceResult::kNotPresence;
    if (header->messageSize < kMinPresenceMessageSize) return PresenceResult::kTooSmall;
    // The texts must end inside what arrived and inside what the message
    // says it holds.
    const size_t end = std::min<size_t>(length, header->messageSize);
    if (end < 26) return PresenceResult::kBadText;
    Presence p;
    p.tcpPort = ReadLE16(bytes + 24);
    size_t next = 0;
    if (!ReadText(bytes, 26, end, &p.type, &next)) return PresenceResult::kBadText;
    if (!ReadText(bytes, next, end, &p.name, &next)) return PresenceResult::kBadText;
    if (p.name.empty() || !IsText(p.name)) return PresenceResult::kBadText;
    if (!ReadText(bytes, next, end, &p.state, &next)) return PresenceResult::kBadText;
    if (!IsText(p.type) || !IsText(p.state)) return PresenceResult::kBadText;
    if (out) *out = std::move(p);
    return PresenceResult::kTaken;
}

std::string MsexContentType(const uint8_t* bytes, size_t length) {
    const std::optional<Header> header = ReadHeader(bytes, length);
    if (!header || std::memcmp(header->contentType, "MSEX", 4) != 0 || length < 26) return {};
    return std::string(reinterpret_cast<const char*>(bytes + 22), 4);
}

std::optional<StreamFrame> ReadStreamFrame(const uint8_t* bytes, size_t length) {
    if (MsexContentType(bytes, length) != "StFr" || length < 38) return std::nullopt;
    StreamFrame f;
    f.versionMajor = bytes[20];
    f.versionMinor = bytes[21];
    f.sourceIdentifier = ReadLE16(bytes + 26);
    f.frameFormat = ReadBE32(bytes + 28);
    f.width = ReadLE16(bytes + 32);
    f.height = ReadLE16(bytes + 34);
    f.bufferSize = ReadLE16(bytes + 36);
    if (f.bufferSize > length - 38) return std::nullopt;
    f.buffer = bytes + 38;
    return f;
}

std::optional<ServerInformation> ReadServerInformation(const uint8_t* bytes, size_t length) {
    if (length < kMinServerInformationBytes || !HasTag(bytes, length, 0, "CITP") ||
        !HasTag(bytes, length, 16, "MSEX") || !HasTag(bytes, length, 22, "SInf"))
        return std::nullopt;
    ServerInformation info;
    size_t at = 26;
    bool terminated = false;
    for (; at + 1 < length; at += 2) {
        const uint16_t c = ReadLE16(bytes + at);
        if (c == 0) {
            terminated = true;
            break;
        }
        if (info.productName.size() < kMaxProductNameChars) info.productName.push_back(static_cast<char>(c & 0xFF));
    }
    if (terminated && at + 2 + 3 <= length) {
        info.haveVersion = true;
        info.versionMajor = bytes[at + 2];
        info.versionMinor = bytes[at + 3];
        info.layerCount = bytes[at + 4];
    }
    return info;
}

std::optional<Forwarded> ReadForwarded(const uint8_t* bytes, size_t length) {
    if (length < kForwardHeaderSize + 4 || !HasTag(bytes, length, 0, "FWD ") || !HasTag(bytes, length, 8, "CITP"))
        return std::nullopt;
    Forwarded f;
    f.originator = ReadBE32(bytes + 4);
    f.packet = bytes + kForwardHeaderSize;
    f.length = length - kForwardHeaderSize;
    return f;
}

} // namespace citp
