#include "app/netdmx/DmxLocation.h"

#include "app/netdmx/NetworkController.h"
#include "app/netdmx/SACNsender.h"

#include <cstring>

namespace netdmx {

namespace {

void PutBE16(std::uint8_t* at, unsigned value) {
    at[0] = static_cast<std::uint8_t>(value >> 8);
    at[1] = static_cast<std::uint8_t>(value);
}

// The longest prefix of at most `limit` bytes that does not end inside a
// UTF-8 sequence.
std::size_t Utf8Prefix(const std::string& text, std::size_t limit) {
    if (text.size() <= limit) return text.size();
    std::size_t n = limit;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    return n;
}

} // namespace

void WriteArtDmxHeader(std::uint8_t* packet, std::int32_t universe) {
    std::memcpy(packet, kArtNetIdentifier, sizeof kArtNetIdentifier);
    packet[8] = kArtOpDmx & 0xFF;
    packet[9] = kArtOpDmx >> 8;
    packet[10] = 0;
    packet[11] = 14;
    packet[12] = 0; // sequence, stamped at every send
    packet[13] = 1;
    const std::int32_t portAddress = IsArtNetUniverse(universe) ? universe : 0;
    packet[kArtDmxSubUniOffset] = static_cast<std::uint8_t>(portAddress & 0xFF);
    packet[kArtDmxNetOffset] = static_cast<std::uint8_t>(portAddress >> 8);
    PutBE16(packet + 16, kDmxUniverseSlots);
}

std::string ArtNetPortAddressText(std::int32_t universe) {
    if (!IsArtNetUniverse(universe) || universe < 16) return {};
    return "Net " + std::to_string(universe >> 8) + ", Sub-Net " + std::to_string((universe >> 4) & 0xF) +
           ", Universe " + std::to_string(universe & 0xF);
}

void WriteE131Header(std::uint8_t* packet, std::int32_t universe, const std::uint8_t cid[16],
                     const std::string& sourceName) {
    PutBE16(packet + 0, 0x0010);
    PutBE16(packet + 2, 0);
    std::memcpy(packet + 4, kACNPacketIdentifier, sizeof kACNPacketIdentifier);
    PutBE16(packet + 16, 0x726E);
    PutBE16(packet + 18, 0);
    PutBE16(packet + 20, 4);
    std::memcpy(packet + kE131CidOffset, cid, 16);
    PutBE16(packet + 38, 0x7258);
    PutBE16(packet + 40, 0);
    PutBE16(packet + 42, 2);
    std::memset(packet + kE131SourceNameOffset, 0, kE131SourceNameLength);
    std::memcpy(packet + kE131SourceNameOffset, sourceName.data(),
                Utf8Prefix(sourceName, kE131SourceNameLength - 1));
    packet[108] = 100;
    PutBE16(packet + 109, 0);
    packet[kE131SequenceOffset] = 0;
    packet[112] = 0;
    PutBE16(packet + kE131UniverseOffset, static_cast<std::uint16_t>(universe));
    PutBE16(packet + 115, 0x720B);
    packet[117] = 0x02;
    packet[118] = 0xA1;
    PutBE16(packet + 119, 0);
    PutBE16(packet + 121, 1);
    PutBE16(packet + 123, kDmxUniverseSlots + 1);
    packet[125] = 0;
}

void WriteHubMessage(std::uint8_t* message, bool preference, std::uint8_t flag, std::uint8_t universe) {
    std::memcpy(message, preference ? "Univ_prf" : "Univ_req", 8);
    message[8] = 0;
    message[9] = flag;
    message[10] = 0;
    message[11] = universe;
}

std::uint32_t SACNMulticastGroup(std::int32_t universe) {
    return 0xEFFF0000u | (static_cast<std::uint32_t>(universe) & 0xFFFFu);
}

} // namespace netdmx

DmxLocation::DmxLocation(const NetLocInfo& record) : NetworkLocation(record) {
    if (isSACN()) {
        NetworkController::TakeSACNIdentity();
        netdmx::WriteE131Header(packet, record.universe, gProcessUUID, NetworkController::sComputerName());
        sender = std::make_unique<SACNsender>(static_cast<std::uint16_t>(record.universe));
    } else {
        netdmx::WriteArtDmxHeader(packet, record.universe);
    }
    mBuffer = packet + dataOffset();
    bufferSize = kDmxUniverseSlots;
    changed = 1;
}

DmxLocation::~DmxLocation() = default;

const std::uint8_t* DmxLocation::nextDatagram() {
    if (isSACN()) {
        mSequence = mSentAny ? static_cast<std::uint8_t>(mSequence + 1) : 0;
    } else {
        mSequence = (!mSentAny || mSequence == 255) ? 1 : static_cast<std::uint8_t>(mSequence + 1);
    }
    mSentAny = true;
    std::uint8_t* datagram = blind ? blindPacket : packet;
    std::memcpy(mLastSentSlots, datagram + dataOffset(), sizeof mLastSentSlots);
    datagram[isSACN() ? netdmx::kE131SequenceOffset : netdmx::kArtDmxSequenceOffset] = mSequence;
    return datagram;
}

// The packet, not the frozen copy: blind mode is rare, and telling the two
// apart would read the datagram's head before it is there.
void DmxLocation::prefetchForSend() const {
    for (std::size_t at = 0; at < packetLength(); at += 64) __builtin_prefetch(packet + at);
    for (std::size_t at = 0; at < sizeof mLastSentSlots; at += 64) __builtin_prefetch(mLastSentSlots + at, 1);
}

bool DmxLocation::repeatsLastSent() const {
    const std::uint8_t* datagram = blind ? blindPacket : packet;
    return mSentAny && std::memcmp(mLastSentSlots, datagram + dataOffset(), sizeof mLastSentSlots) == 0;
}

void DmxLocation::setBlind(bool on) {
    blind = on;
    if (on) std::memcpy(blindPacket, packet, packetLength());
}
