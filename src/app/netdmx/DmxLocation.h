#pragma once

// The Art-Net and sACN output locations. Each keeps its datagram pre-built:
// fixtures write straight into the packet's DMX area, and an output pass only
// stamps the sequence number and sends. The frozen copy holds the packet as
// it stood when blind mode was switched on.
//
// ArtDmx (530 bytes): "Art-Net\0", OpDmx 0x5000 low byte first, protocol
// version 14, sequence (1 to 255, then 1 again), physical 1, SubUni and Net
// (the universe as a 15-bit Port-Address: SubUni its low byte, Sub-Net and
// Universe, Net its high seven bits), length 512 high byte first, 512 slots.
//
// E1.31 data packet (638 bytes, multi-byte fields high byte first): root
// layer (preamble 0x0010, "ASC-E1.17", flags and length 0x726E, vector 4,
// the component identifier), framing layer (0x7258, vector 2, source name of
// 64 bytes, priority 100, sequence 0 to 255, options 0, universe), DMP layer
// (0x720B, vector 2, 0xA1, first address 0, increment 1, 513 values, start
// code 0), 512 slots.

#include "app/netdmx/NetworkLocation.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class SACNsender;

namespace netdmx {

inline constexpr std::size_t kArtDmxLength = 530;
inline constexpr std::size_t kArtDmxDataOffset = 18;
inline constexpr std::size_t kArtDmxSequenceOffset = 12;
inline constexpr std::size_t kArtDmxSubUniOffset = 14;
inline constexpr std::size_t kArtDmxNetOffset = 15;
// The highest Port-Address: Net 127, Sub-Net 15, Universe 15.
inline constexpr std::int32_t kMaxArtNetUniverse = 0x7FFF;
inline constexpr std::size_t kE131Length = 638;
inline constexpr std::size_t kE131DataOffset = 126;
inline constexpr std::size_t kE131SequenceOffset = 111;
inline constexpr std::size_t kE131OptionsOffset = 112;
inline constexpr std::uint8_t kE131StreamTerminated = 0x40;
inline constexpr std::size_t kE131UniverseOffset = 113;
inline constexpr std::size_t kE131CidOffset = 22;
inline constexpr std::size_t kE131SourceNameOffset = 44;
inline constexpr std::size_t kE131SourceNameLength = 64;
inline constexpr std::size_t kHubMessageLength = 12;
// The ACN packet identifier with its three zero bytes.
inline constexpr char kACNPacketIdentifier[12] = {'A', 'S', 'C', '-', 'E', '1', '.', '1', '7', 0, 0, 0};
inline constexpr char kArtNetIdentifier[8] = {'A', 'r', 't', '-', 'N', 'e', 't', 0};
inline constexpr std::uint16_t kArtOpDmx = 0x5000;

// Whether Art-Net can address the universe (0 to 32767).
inline bool IsArtNetUniverse(std::int32_t universe) {
    return universe >= 0 && universe <= kMaxArtNetUniverse;
}
// Writes the ArtDmx header for the universe into the first 18 bytes; a
// universe Art-Net cannot address gets Port-Address 0 (and is never sent).
void WriteArtDmxHeader(std::uint8_t* packet, std::int32_t universe);
// How Art-Net names a universe above 15 that it can address: "Net 1,
// Sub-Net 0, Universe 0" for 256. Empty for the others.
std::string ArtNetPortAddressText(std::int32_t universe);
// Writes the E1.31 header (126 bytes) with the component identifier and
// the source name (UTF-8, cut to 63 bytes at a character boundary).
void WriteE131Header(std::uint8_t* packet, std::int32_t universe, const std::uint8_t cid[16],
                     const std::string& sourceName);
// "Univ_req" (request 1) or "Univ_prf" (the enable flag) for a universe.
void WriteHubMessage(std::uint8_t* message, bool preference, std::uint8_t flag, std::uint8_t universe);
// 239.255.<high byte>.<low byte> of the low 16 bits of the universe (host order).
std::uint32_t SACNMulticastGroup(std::int32_t universe);

} // namespace netdmx

// On cache lines of its own: the fixtures of one universe write its packet
// and change counter every frame, and with the frame shared among threads
// the fixtures of the universe next to it in memory may run on another
// processor.
class alignas(64) DmxLocation final : public NetworkLocation {
public:
    // An Art-Net or sACN location with its packet; an sACN location also gets
    // its sender.
    explicit DmxLocation(const NetLocInfo& record);
    ~DmxLocation() override;

    std::uint8_t* packetData() override { return packet + dataOffset(); }
    bool isSACN() const { return info.protocol == kHelmarProtocolSACN; }
    std::size_t packetLength() const { return isSACN() ? netdmx::kE131Length : netdmx::kArtDmxLength; }
    std::size_t dataOffset() const { return isSACN() ? netdmx::kE131DataOffset : netdmx::kArtDmxDataOffset; }

    // The datagram of the next send (the frozen copy while blind), with its
    // sequence number advanced: Art-Net counts 1 to 255 and then 1 again,
    // sACN 0 to 255 and round.
    const std::uint8_t* nextDatagram();
    // Freezes (copies the packet) or thaws.
    void setBlind(bool on);
    // Whether the datagram of the next send would carry the slots the last
    // one carried (false before the first send).
    bool repeatsLastSent() const;
    // Asks ahead for the lines its turn in an output pass reads past the
    // record: the datagram and the slots last sent. Reads only the record's
    // first line.
    void prefetchForSend() const;
    // Whether the location may send at all: an Art-Net universe must be one
    // that Art-Net can address.
    bool addressable() const { return isSACN() || netdmx::IsArtNetUniverse(info.universe); }

    double lastSendTime = 0;
    // What the interface table said of the Art-Net address when it was at
    // routeGeneration (ThreadSafeTableGeneration): a send reads the table
    // only after it changed.
    bool routeKnown = false;
    bool routeLocal = false;
    bool routeReachable = false;
    // Everything a send reads besides the datagram and the last slots sits
    // on the record's lines or the datagram's head: the pass walks hundreds
    // of locations the frame wrote all over memory, and each line more is a
    // miss per universe and frame.
    bool blind = false;

private:
    // The sequence byte of the last datagram sent; none sent yet at first.
    std::uint8_t mSequence = 0;
    bool mSentAny = false;

public:
    std::uint64_t routeGeneration = 0;
    std::uint8_t packet[netdmx::kE131Length] = {};
    std::uint8_t blindPacket[netdmx::kE131Length] = {};
    std::unique_ptr<SACNsender> sender;

private:
    // The slots of the last datagram sent, on lines of their own.
    alignas(64) std::uint8_t mLastSentSlots[kDmxUniverseSlots] = {};
};
