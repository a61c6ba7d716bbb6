#pragma once

// The servers' own status and control protocol as it travels: the 14-byte
// "PxOStat" header with its operations (status requests and replies,
// preference lists, reads and writes, remote commands, content requests),
// the daemon's "PxOC" commands and file-transfer requests and replies, the
// daemon's "BFTP" status, and the status records the replies carry (general
// status, layer statistics, layer detail, images). Everything is big-endian
// but the "PxOC" size field (little-endian) and CITP (little-endian).
//
// Builders give the exact datagram; readers take a datagram apart only
// within its own bytes and answer nothing for one that is too short.

#include "fixtures/FixtureCell.h" // PxReqV4

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pxostat {

using Bytes = std::vector<uint8_t>;

inline constexpr uint16_t kStatusPort = 4810;
inline constexpr uint16_t kControlPort = 6437;
inline constexpr size_t kHeaderSize = 14;

enum Operation : uint8_t {
    kStatusRequest = 10,
    kStatusReply = 11,
    kIgnored12 = 12,
    kPrefsListRequest = 16,
    kPrefsList = 17,
    kGetPref = 18,
    kPrefValue = 19,
    kSetPref = 20,
    kRemoteControl = 21,
    kContentRequest = 22,
    kContentItem = 23,
    kContentSet = 24,
    kIgnored254 = 254,
};

// The common header (its blank form: size 0, the magic, version 0,
// operation 0, flags 0).
struct pxo_v3_statreq {
    uint16_t size = 0;
    char magic[8] = {'P', 'x', 'O', 'S', 't', 'a', 't', 0};
    uint8_t version = 0;
    uint8_t operation = 0;
    uint16_t flags = 0;
};
extern const pxo_v3_statreq blank_stat;
Bytes Encode(const pxo_v3_statreq& header);

inline uint16_t BE16(const uint8_t* p) {
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}
inline uint32_t BE32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// ---- Requests ----------------------------------------------------------------

// The flags a request word sends: type 1 sends 1, type 2 its code, any
// other type OR number OR options.
uint16_t StatusRequestFlags(const PxReqV4& request);
// Nothing for a word of type 0.
Bytes StatusRequest(const PxReqV4& request);
Bytes LayerDetailRequest(int layerIndex);
Bytes PrefsListRequest();
Bytes GetPref(const std::string& name);
Bytes SetPref(const std::string& name, const std::string& value, uint16_t flags = 0);
// The low byte of the word is the operation, bits 8 to 23 the flags.
Bytes RemoteCommand(uint32_t commandWord);
Bytes RemoteCommand(uint32_t commandWord, const uint8_t* data, size_t length);
// Operation 24 when set, else 22.
Bytes ContentMessage(const std::string& text, bool set);
// "PxOC": the short form, and the long form with data.
Bytes DaemonCommand(uint32_t code);
Bytes DaemonCommand(uint32_t code, const uint8_t* data, size_t length);
// The 20-byte file-transfer request: operation and four bytes of item.
Bytes FileTransferRequest(uint32_t code, const std::array<uint8_t, 4>& item);

constexpr uint32_t FourCC(const char (&c)[5]) {
    return (uint32_t(uint8_t(c[0])) << 24) | (uint32_t(uint8_t(c[1])) << 16) | (uint32_t(uint8_t(c[2])) << 8) |
           uint32_t(uint8_t(c[3]));
}

// ---- Telling datagrams apart ---------------------------------------------------

enum class Kind { kStatusProtocol, kPresence, kDaemonStatus, kIgnored, kOther };
// "PxOStat" from byte 2, a Pexa server's CITP presence, the daemon's status;
// a "CITP" or "BFTP" datagram that is not what this protocol reads is
// ignored; anything else is other.
Kind Classify(const uint8_t* bytes, size_t length);
bool IsStatusProtocol(const uint8_t* bytes, size_t length);

// ---- Status replies ---------------------------------------------------------

inline constexpr size_t kGeneralStatusSize = 456;
inline constexpr size_t kLayerDetailSize = 192;
inline constexpr size_t kLayerStatsSize = 24;
inline constexpr int kFlexLayerStats = 14;

enum class ItemKind { kImage, kGeneralStatus, kLayerDetail, kUnknown };
enum ImageKind : uint16_t { kMixImage = 0x2000, kOutputImage = 0x4000, kLayerImage = 0x8000 };

struct StatusItem {
    uint16_t size = 0;
    uint16_t type = 0;
    const uint8_t* body = nullptr; // after the four bytes of size and type
    size_t bodyLength = 0;
    ItemKind kind = ItemKind::kUnknown;
    // Images: the request word that names the picture (kind and index, or
    // the older code); layer details: the layer (0-based).
    PxReqV4 imageRequest;
    int layer = -1;
};
StatusItem ClassifyItem(uint16_t size, uint16_t type, const uint8_t* body, size_t bodyLength);

// Walks the items of a status reply: stops at a size of 0, at the end of
// the datagram and at an item that would run past it.
class StatusItemReader {
public:
    StatusItemReader(const uint8_t* datagram, size_t length) : data_(datagram), length_(length), at_(kHeaderSize) {}
    bool Next(StatusItem* item);
    // The walk stopped at an item that claimed more than was left.
    bool damaged() const { return damaged_; }

private:
    const uint8_t* data_;
    size_t length_;
    size_t at_;
    bool damaged_ = false;
};

struct ImageItem {
    uint16_t width = 0, height = 0, sourceWidth = 0, sourceHeight = 0;
    const uint8_t* jpeg = nullptr;
    uint16_t jpegLength = 0;
};
// Nothing when the declared JPEG reaches past the item.
std::optional<ImageItem> ReadImageItem(const StatusItem& item);

// One of the 14 layer-statistics entries of a general status, and of the
// 24 a server model keeps.
struct LayerStats {
    std::array<uint8_t, kLayerStatsSize> bytes{};
    uint8_t level() const { return bytes[0]; }
    uint8_t allegiance() const { return bytes[1]; }
    uint8_t media_folder() const { return bytes[2]; }
    uint8_t media_file() const { return bytes[3]; }
    uint8_t object_folder() const { return bytes[4]; }
    uint8_t object_file() const { return bytes[5]; }
    uint8_t flags() const { return bytes[6]; }
    uint32_t length() const { return BE32(&bytes[8]); }
    uint32_t posn() const { return BE32(&bytes[12]); }
    uint32_t in_pt() const { return BE32(&bytes[16]); }
    uint32_t out_pt() const { return BE32(&bytes[20]); }
    void setLevel(uint8_t v) { bytes[0] = v; }
    void setMedia(uint8_t folder, uint8_t file) {
        bytes[2] = folder;
        bytes[3] = file;
    }
    void setTimes(const uint8_t* fromLengthOn) {
        for (int i = 0; i < 16; ++i) bytes[8 + i] = fromLengthOn[i];
    }
    friend bool operator==(const LayerStats&, const LayerStats&) = default;
};

struct GeneralStatus {
    std::array<uint8_t, kGeneralStatusSize> bytes{};
    uint8_t flags() const { return bytes[0]; }
    uint8_t usb_stat() const { return bytes[1]; }
    uint8_t universe() const { return bytes[2]; }
    uint8_t profile() const { return bytes[4]; }
    uint8_t is_windowed() const { return bytes[5]; }
    uint16_t width() const { return BE16(&bytes[6]); }
    uint16_t height() const { return BE16(&bytes[8]); }
    uint32_t tc_value() const { return BE32(&bytes[20]); }
    uint8_t expanded() const { return bytes[24]; }
    uint8_t layercount() const { return bytes[25]; }
    uint8_t portrait() const { return bytes[27]; }
    uint8_t vMajor() const { return bytes[28]; }
    uint8_t vMinor() const { return bytes[29]; }
    uint8_t dimmer1() const { return bytes[30]; }
    uint8_t dimmer2() const { return bytes[31]; }
    uint8_t group(int screen) const { return bytes[32 + screen]; }
    uint8_t prefUpdates() const { return bytes[35]; }
    uint8_t pref_incr_t() const { return bytes[36]; }
    uint8_t DMX_MasterCount() const { return bytes[37]; }
    uint8_t pref_incr() const { return bytes[38]; }
    uint8_t flex_data() const { return bytes[39]; }
    LayerStats flexLayerStats(int i) const;
    // The user's name for the server: the 60 bytes of `alias` up to a zero.
    std::string alias() const;
    const uint8_t* aliasBytes() const { return &bytes[396]; }
    friend bool operator==(const GeneralStatus&, const GeneralStatus&) = default;
};

struct LayerDetail {
    std::array<uint8_t, kLayerDetailSize> bytes{};
    uint8_t level() const { return bytes[0]; }
    uint8_t texlib() const { return bytes[1]; }
    uint8_t texnum() const { return bytes[2]; }
    uint16_t width() const { return BE16(&bytes[14]); }
    uint16_t height() const { return BE16(&bytes[16]); }
    const uint8_t* codec() const { return &bytes[18]; }
    const uint8_t* times() const { return &bytes[24]; } // length, posn, in_pt, out_pt
    uint16_t file_fps() const { return BE16(&bytes[44]); }
    uint16_t play_fps() const { return BE16(&bytes[46]); }
    // At most 63 characters, up to a zero.
    std::string texname() const;
    std::string objname() const;
    friend bool operator==(const LayerDetail&, const LayerDetail&) = default;
};

// ---- Other replies ------------------------------------------------------------

// Operation 17: the property-list text, bounded by its length and the datagram.
std::optional<std::string> ReadPrefsList(const uint8_t* bytes, size_t length);
// Operation 19: the name at 16 and the value after it, each ending in a zero.
struct PrefValue {
    std::string name, value;
};
std::optional<PrefValue> ReadPrefValue(const uint8_t* bytes, size_t length);
// Operation 23: the text at 16, ending in a zero.
std::optional<std::string> ReadContentItem(const uint8_t* bytes, size_t length);

// "BFTP" ... "BFTT": the daemon's status.
struct DaemonStatus {
    uint32_t daemonVersion = 0;
    uint32_t appVersion = 0;
    bool hasProgress = false; // daemon version 4 and later
    uint16_t progressSecs = 0, progressMax = 0;
    uint32_t subnetMask = 0;
    uint16_t fileTransferPort = 0;
    uint8_t collectionID = 0;
    std::string timeStamp;
};
inline constexpr size_t kMinDaemonStatusSize = 63;
std::optional<DaemonStatus> ReadDaemonStatus(const uint8_t* bytes, size_t length);

// The 16 bytes in front of a file-transfer payload: "PxOC", four bytes,
// "DATA" and the payload length. Nothing for any other beginning.
inline constexpr size_t kFileTransferReplyHeaderSize = 16;
// A payload larger than this is refused before anything is allocated.
inline constexpr uint32_t kMaxFileTransferPayload = 64u << 20;
std::optional<uint32_t> ReadFileTransferReplyHeader(const uint8_t* bytes, size_t length);

// A Pexa server's presence as this protocol reads it: message size at
// least 42, "PINF" "PLoc", type "MediaServer", a name beginning with "Pexa".
struct ServerPresence {
    uint16_t tcpPort = 0;
    std::string name;
    std::string state;
    bool running() const { return state == "Running"; }
};
inline constexpr uint32_t kMinServerPresenceSize = 42;
std::optional<ServerPresence> ReadServerPresence(const uint8_t* bytes, size_t length);

// The product name from the server information a server sends first on its
// CITP TCP port (at least 35 bytes).
std::optional<std::string> ReadProductName(const uint8_t* bytes, size_t length);

} // namespace pxostat
