#pragma once

// Output locations: one per distinct DMX destination of the show (an Art-Net
// universe at a server's address, an sACN universe, the show-control buffer,
// a serial-over-Ethernet device). Fixtures patched to the same destination
// write into the same location's buffer at their own DMX addresses; the
// network DMX controller sends the buffer.
//
// A location's key (protocol, universe, address, port) never changes: moving
// a fixture elsewhere makes another location.

#include "app/netdmx/PassthroughArtnet.h"
#include "fixtures/FixtureServices.h"
#include "luminaire/DmxPort.h"
#include "platform/foundation/Foundation.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// The protocol numbers (HelmarProtocol) are the fixture model's; 0 marks a
// Location dictionary that names none.
inline constexpr std::int32_t kHelmarProtocolInvalid = 0;

inline constexpr int kArtNetPort = 6454;
inline constexpr int kSACNPort = 5568;
inline constexpr int kDmxUniverseSlots = 512;
inline constexpr int kShowControlBufferSize = 64;

// The record made from a fixture's "Location" dictionary; also what the
// serial-device support copies whole into its play-thread messages.
struct NetLocInfo {
    std::int32_t protocol = kHelmarProtocolInvalid;
    std::int32_t universe = 0;    // "Universe" + "UniverseOffsetV4"
    std::uint32_t ip_address = 0; // host order
    std::int32_t port = 0;
    bool disableArtnet = false;
    bool enablePassthroughArtnet = false;
    bool enablePassthroughSACN = false;
    std::int32_t passthroughArtnetUniv = 0; // "passthroughArtnetUniv" + "UniverseOffsetV4"
    bool serialDeviceDisconnect = false;

    bool SameKey(const NetLocInfo& other) const {
        return protocol == other.protocol && universe == other.universe && ip_address == other.ip_address &&
               port == other.port;
    }
};

// Turns the serial-command text of "ProtocolHeader" and "ProtocolFooter"
// into bytes: the external-control subsystem owns that conversion (text
// beginning with 0x as hexadecimal bytes, anything else as its UTF-8 bytes)
// and installs it at start-up.
using NetSerialCommandFormatter = std::function<std::vector<std::uint8_t>(const platform::PlString& text)>;
void InstallNetSerialCommandFormatter(NetSerialCommandFormatter formatter);

// The fixtures reach their location through NetworkLocationInterface.
class NetworkLocation : public NetworkLocationInterface {
public:
    ~NetworkLocation() override;
    NetworkLocation(const NetworkLocation&) = delete;
    NetworkLocation& operator=(const NetworkLocation&) = delete;

    // Takes the parts of the Location dictionary that are not in the record.
    virtual void updateLocation(const platform::PlDictionary& location);
    virtual const std::vector<std::uint8_t>* protocolHeader() const { return nullptr; }
    virtual const std::vector<std::uint8_t>* protocolFooter() const { return nullptr; }
    virtual bool protocolDisconnect() const { return false; }

    bool isDmx() const {
        return info.protocol == kHelmarProtocolArtNet || info.protocol == kHelmarProtocolSACN;
    }
    // The packet's DMX area (the buffer of a location without pass-through
    // input); null for the kinds without a packet.
    virtual std::uint8_t* packetData() { return nullptr; }

    // Creates the location's DMX port over its buffer and change flag, once;
    // the first fixture on a 512-slot location does this.
    vlum::dmxPort* makeDmxPort();

    // What a fixture uses of its location.
    int protocol() const override { return info.protocol; }
    std::uint32_t ipAddress() const override { return info.ip_address; }
    int universe() const override { return info.universe; }
    bool isDisabled() const override { return info.disableArtnet; }
    std::uint8_t* buffer() override { return mBuffer; }
    int bufferLength() const override { return bufferSize; }
    void incrementChangeCounter() override { ++outputIncrement; }
    std::uint8_t* forceSendFlag() override { return &changed; }
    vlum::dmxPort* dmxPort() override { return mDmxPort.get(); }
    // The location owns the port from now on.
    void setDmxPort(vlum::dmxPort* port) override {
        if (port != mDmxPort.get()) mDmxPort.reset(port);
    }
    std::uint8_t* passthroughUnivBuffer() override { return passthrough->univBuffer(); }
    std::uint8_t* passthroughMergedBuffer() override { return passthrough->mergedBuffer(); }
    std::uint32_t changeCounter() const override { return outputIncrement; }
    void setChangeCounter(std::uint32_t value) override { outputIncrement = value; }
    std::uint32_t lastSentCounter() const override { return sentIncrement; }
    void setLastSentCounter(std::uint32_t value) override { sentIncrement = value; }
    bool passthroughArtnetInfo(PassthroughArtnetInfo* out) const override {
        if (!passthrough) return false;
        out->enableArtNet = passthrough->enableArtNet();
        out->enableSACN = passthrough->enableSACN();
        out->lastReceiveTime = passthrough->lastReceiveTime();
        out->stale = passthrough->stale();
        out->statusIncrement = passthrough->status_increment();
        return true;
    }

    NetworkLocation* next = nullptr;
    NetLocInfo info;
    // Moved by every fixture whose run changed the buffer; equality with
    // sentIncrement means nothing new since the last output pass. Unsigned
    // so that it wraps in a long run.
    std::uint32_t outputIncrement = 0;
    std::uint32_t sentIncrement = 0;
    std::int32_t repeatCount = 0;
    std::int32_t txSocket = 0;
    // buffer: where fixtures write: the packet's DMX area, or the private
    // block while pass-through input is merged.
    std::uint8_t* mBuffer = nullptr;
    std::unique_ptr<PassthroughArtnet> passthrough;
    std::uint8_t changed = 0;
    // dmxPort: the port that merges pass-through input with the fixtures' output.
    std::unique_ptr<vlum::dmxPort> mDmxPort;
    std::int32_t bufferSize = 0;
    bool markedForDeletion = false;

    // The two 512-byte blocks of pass-through input: the input universe and
    // the private output block. Held here so that the location frees them.
    std::unique_ptr<std::uint8_t[]> passthroughInputBlock;
    std::unique_ptr<std::uint8_t[]> privateOutputBlock;

protected:
    explicit NetworkLocation(const NetLocInfo& record);
};

// The show controller's 64-byte buffer; nothing is sent.
class ShowControlLocation final : public NetworkLocation {
public:
    explicit ShowControlLocation(const NetLocInfo& record);
    std::uint8_t showControlData[kShowControlBufferSize] = {};
};

// A serial-over-Ethernet device: the record, plus the bytes sent before and
// after every command and whether the device disconnects after each.
class SerialOverEthernetLocation final : public NetworkLocation {
public:
    SerialOverEthernetLocation(const NetLocInfo& record, const platform::PlDictionary& location);
    void updateLocation(const platform::PlDictionary& location) override;
    const std::vector<std::uint8_t>* protocolHeader() const override { return header.get(); }
    const std::vector<std::uint8_t>* protocolFooter() const override { return footer.get(); }
    bool protocolDisconnect() const override { return disconnect; }

    std::unique_ptr<std::vector<std::uint8_t>> header;
    std::unique_ptr<std::vector<std::uint8_t>> footer;
    bool disconnect = false;
};
