#include "servers/status/PxOStatWire.h"

#include "servers/citp/CitpWire.h"

#include <algorithm>
#include <cstring>

namespace pxostat {

const pxo_v3_statreq blank_stat{};

namespace {

void PutBE16(Bytes& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v >> 8));
    b.push_back(static_cast<uint8_t>(v));
}

void PutBE32(Bytes& b, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(v >> s));
}

void PutLE32(Bytes& b, uint32_t v) {
    for (int s = 0; s < 32; s += 8) b.push_back(static_cast<uint8_t>(v >> s));
}

Bytes Header(uint16_t size, uint8_t operation, uint16_t flags) {
    pxo_v3_statreq h = blank_stat;
    h.size = size;
    h.operation = operation;
    h.flags = flags;
    return Encode(h);
}

// The text from `from` to its zero byte, when the zero lies inside.
std::optional<std::string> TextAt(const uint8_t* bytes, size_t length, size_t from, size_t* next = nullptr) {
    if (from >= length) return std::nullopt;
    const void* zero = std::memchr(bytes + from, 0, length - from);
    if (zero == nullptr) return std::nullopt;
    const size_t stop = static_cast<size_t>(static_cast<const uint8_t*>(zero) - bytes);
    if (next) *next = stop + 1;
    return std::string(reinterpret_cast<const char*>(bytes + from), stop - from);
}

std::string FixedText(const uint8_t* p, size_t capacity, size_t maxChars) {
    size_t n = 0;
    while (n < capacity && n < maxChars && p[n] != 0) ++n;
    return std::string(reinterpret_cast<const char*>(p), n);
}

} // namespace

Bytes Encode(const pxo_v3_statreq& h) {
    Bytes b;
    // Room for the whole header at once: one allocation, and GCC 12's
    // optimiser no longer misreads the growth from two bytes as an overrun.
    b.reserve(kHeaderSize);
    PutBE16(b, h.size);
    b.insert(b.end(), h.magic, h.magic + 8);
    b.push_back(h.version);
    b.push_back(h.operation);
    PutBE16(b, h.flags);
    return b;
}

uint16_t StatusRequestFlags(const PxReqV4& r) {
    if (r.type == 1) return 1;
    if (r.type == 2) return r.num;
    return static_cast<uint16_t>(r.type | r.num | r.optionBits);
}

Bytes StatusRequest(const PxReqV4& r) {
    if (r.type == 0) return {};
    return Header(kHeaderSize, kStatusRequest, StatusRequestFlags(r));
}

Bytes LayerDetailRequest(int layerIndex) {
    return Header(kHeaderSize, kStatusRequest, static_cast<uint16_t>(0x8000 | (layerIndex & 0x7FFF)));
}

Bytes PrefsListRequest() {
    return Header(kHeaderSize, kPrefsListRequest, 0);
}

Bytes GetPref(const std::string& name) {
    const size_t total = kHeaderSize + 2 + name.size() + 1;
    Bytes b = Header(static_cast<uint16_t>(total), kGetPref, 0);
    PutBE16(b, static_cast<uint16_t>(name.size() + 1));
    b.insert(b.end(), name.begin(), name.end());
    b.push_back(0);
    return b;
}

Bytes SetPref(const std::string& name, const std::string& value, uint16_t flags) {
    Bytes b = Header(kHeaderSize, kSetPref, flags);
    PutBE16(b, static_cast<uint16_t>(name.size() + value.size() + 2));
    b.insert(b.end(), name.begin(), name.end());
    b.push_back(0);
    b.insert(b.end(), value.begin(), value.end());
    b.push_back(0);
    return b;
}

Bytes RemoteCommand(uint32_t word) {
    return Header(kHeaderSize, static_cast<uint8_t>(word & 0xFF), static_cast<uint16_t>((word >> 8) & 0xFFFF));
}

Bytes RemoteCommand(uint32_t word, const uint8_t* data, size_t length) {
    Bytes b;
    b.reserve(12 + length);
    PutBE16(b, static_cast<uint16_t>(12 + length));
    b.insert(b.end(), blank_stat.magic, blank_stat.magic + 8);
    b.push_back(0);
    b.push_back(static_cast<uint8_t>(word & 0xFF));
    if (data && length) b.insert(b.end(), data, data + length);
    return b;
}

Bytes ContentMessage(const std::string& text, bool set) {
    Bytes b = Header(kHeaderSize, set ? kContentSet : kContentRequest, 0);
    PutBE16(b, static_cast<uint16_t>(text.size() + 2));
    b.insert(b.end(), text.begin(), text.end());
    b.push_back(0);
    b.push_back(0);
    return b;
}

Bytes DaemonCommand(uint32_t code) {
    Bytes b = {'P', 'x', 'O', 'C'};
    PutLE32(b, 12);
    PutBE32(b, code);
    return b;
}

Bytes DaemonCommand(uint32_t code, const uint8_t* data, size_t length) {
    Bytes b = {'P', 'x', 'O', 'C'};
    PutLE32(b, static_cast<uint32_t>(16 + length));
    PutBE32(b, code);
    PutBE32(b, static_cast<uint32_t>(length));
    if (data && length) b.insert(b.end(), data, data + length);
    return b;
}

Bytes FileTransferRequest(uint32_t code, const std::array<uint8_t, 4>& item) {
    Bytes b = {'P', 'x', 'O', 'C'};
    PutBE32(b, 20);
    PutBE32(b, code);
    b.insert(b.end(), item.begin(), item.end());
    PutBE32(b, 0);
    return b;
}

bool IsStatusProtocol(const uint8_t* bytes, size_t length) {
    return bytes != nullptr && length >= kHeaderSize && std::memcmp(bytes + 2, "PxOStat", 8) == 0;
}

Kind Classify(const uint8_t* bytes, size_t length) {
    if (IsStatusProtocol(bytes, length)) return Kind::kStatusProtocol;
    if (citp::HasTag(bytes, length, 0, "CITP"))
        return ReadServerPresence(bytes, length) ? Kind::kPresence : Kind::kIgnored;
    if (citp::HasTag(bytes, length, 0, "BFTP"))
        return citp::HasTag(bytes, length, 32, "BFTT") ? Kind::kDaemonStatus : Kind::kIgnored;
    return Kind::kOther;
}

StatusItem ClassifyItem(uint16_t size, uint16_t type, const uint8_t* body, size_t bodyLength) {
    StatusItem item;
    item.size = size;
    item.type = type;
    item.body = body;
    item.bodyLength = bodyLength;
    if (type & 0xE000) {
        const uint16_t kind = type & 0xE000;
        const uint16_t index = type & 0x3FF;
        if (type & 0x800) {
            if (kind == kLayerImage && index > 0) {
                item.kind = ItemKind::kLayerDetail;
                item.layer = index - 1;
            } else {
                item.kind = ItemKind::kGeneralStatus;
            }
            return item;
        }
        if ((kind == kLayerImage && index > 0) || kind == kOutputImage || kind == kMixImage) {
            item.kind = ItemKind::kImage;
            item.imageRequest = PxReqV4{kind, index, static_cast<uint16_t>(type & 0x400)};
        }
        return item;
    }
    const int imageSlot = (type >> 8) & 0x0F;
    const int statusSlot = type & 0x0F;
    if (imageSlot != 0) {
        item.kind = ItemKind::kImage;
        item.imageRequest = PxReqV4{2, type, 0};
    } else if (statusSlot == 1 || statusSlot == 2) {
        item.kind = ItemKind::kGeneralStatus;
    } else if (statusSlot >= 3) {
        item.kind = ItemKind::kLayerDetail;
        item.layer = statusSlot - 3;
    }
    return item;
}

bool StatusItemReader::Next(StatusItem* item) {
    if (at_ + 2 > length_) return false;
    const uint16_t size = BE16(data_ + at_);
    if (size == 0) return false;
    if (size < 4 || size > length_ - at_) {
        damaged_ = true;
        return false;
    }
    *item = ClassifyItem(size, BE16(data_ + at_ + 2), data_ + at_ + 4, size - 4u);
    at_ += size;
    return true;
}

std::optional<ImageItem> ReadImageItem(const StatusItem& item) {
    if (item.kind != ItemKind::kImage || item.bodyLength < 10) return std::nullopt;
    ImageItem image;
    image.width = BE16(item.body);
    image.height = BE16(item.body + 2);
    image.sourceWidth = BE16(item.body + 4);
    image.sourceHeight = BE16(item.body + 6);
    image.jpegLength = BE16(item.body + 8);
    if (image.jpegLength > item.bodyLength - 10) return std::nullopt;
    image.jpeg = item.body + 10;
    return image;
}

LayerStats GeneralStatus::flexLayerStats(int i) const {
    LayerStats s;
    if (i < 0 || i >= kFlexLayerStats) return s;
    std::memcpy(s.bytes.data(), &bytes[40 + static_cast<size_t>(i) * kLayerStatsSize], kLayerStatsSize);
    return s;
}

std::string GeneralStatus::alias() const {
    return FixedText(&bytes[396], 60, 60);
}

std::string LayerDetail::texname() const {
    return FixedText(&bytes[64], 64, 63);
}

std::string LayerDetail::objname() const {
    return FixedText(&bytes[128], 64, 63);
}

std::optional<std::string> ReadPrefsList(const uint8_t* bytes, size_t length) {
    if (!IsStatusProtocol(bytes, length) || length < kHeaderSize + 2) return std::nullopt;
    const size_t declared = BE16(bytes + kHeaderSize);
    const size_t available = length - kHeaderSize - 2;
    std::string text(reinterpret_cast<const char*>(bytes + kHeaderSize + 2), std::min(declared, available));
    // A server may count a zero byte at the end.
    while (!text.empty() && text.back() == 0) text.pop_back();
    return text;
}

std::optional<PrefValue> ReadPrefValue(const uint8_t* bytes, size_t length) {
    if (!IsStatusProtocol(bytes, length)) return std::nullopt;
    size_t next = 0;
    const std::optional<std::string> name = TextAt(bytes, length, 16, &next);
    if (!name) return std::nullopt;
    const std::optional<std::string> value = TextAt(bytes, length, next);
    if (!value) return std::nullopt;
    return PrefValue{*name, *value};
}

std::optional<std::string> ReadContentItem(const uint8_t* bytes, size_t length) {
    if (!IsStatusProtocol(bytes, length)) return std::nullopt;
    return TextAt(bytes, length, 16);
}

std::optional<DaemonStatus> ReadDaemonStatus(const uint8_t* bytes, size_t length) {
    if (length < kMinDaemonStatusSize || !citp::HasTag(bytes, length, 0, "BFTP") ||
        !citp::HasTag(bytes, length, 32, "BFTT"))
        return std::nullopt;
    DaemonStatus d;
    d.daemonVersion = BE32(bytes + 36);
    d.appVersion = BE32(bytes + 40);
    d.hasProgress = d.daemonVersion >= 0x04000000;
    if (d.hasProgress) {
        d.progressSecs = BE16(bytes + 44);
        d.progressMax = BE16(bytes + 46);
        d.subnetMask = BE32(bytes + 48);
    }
    d.fileTransferPort = BE16(bytes + 60);
    d.collectionID = bytes[62];
    // The stamp runs to its zero byte, or to the end of what arrived.
    const uint8_t* stamp = bytes + 63;
    const size_t room = length - 63;
    const void* zero = std::memchr(stamp, 0, room);
    const size_t n = zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - stamp) : room;
    d.timeStamp.assign(reinterpret_cast<const char*>(stamp), n);
    return d;
}

std::optional<uint32_t> ReadFileTransferReplyHeader(const uint8_t* bytes, size_t length) {
    if (length < kFileTransferReplyHeaderSize || !citp::HasTag(bytes, length, 0, "PxOC") ||
        !citp::HasTag(bytes, length, 8, "DATA"))
        return std::nullopt;
    return BE32(bytes + 12);
}

std::optional<ServerPresence> ReadServerPresence(const uint8_t* bytes, size_t length) {
    if (length < 26 || !citp::HasTag(bytes, length, 0, "CITP") || !citp::HasTag(bytes, length, 16, "PINF") ||
        !citp::HasTag(bytes, length, 20, "PLoc"))
        return std::nullopt;
    const uint32_t declared = citp::ReadLE32(bytes + 8);
    if (declared < kMinServerPresenceSize) return std::nullopt;
    const size_t end = std::min<size_t>(length, declared);
    ServerPresence p;
    p.tcpPort = citp::ReadLE16(bytes + 24);
    size_t next = 0;
    const std::optional<std::string> type = TextAt(bytes, end, 26, &next);
    if (!type || *type != "MediaServer") return std::nullopt;
    const std::optional<std::string> name = TextAt(bytes, end, next, &next);
    if (!name || name->rfind("Pexa", 0) != 0) return std::nullopt;
    const std::optional<std::string> state = TextAt(bytes, end, next);
    if (!state) return std::nullopt;
    p.name = *name;
    p.state = *state;
    return p;
}

std::optional<std::string> ReadProductName(const uint8_t* bytes, size_t length) {
    const std::optional<citp::ServerInformation> info = citp::ReadServerInformation(bytes, length);
    if (!info) return std::nullopt;
    return info->productName;
}

} // namespace pxostat
