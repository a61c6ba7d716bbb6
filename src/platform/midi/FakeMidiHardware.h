#pragma once

// The stand-in MIDI system for tests: endpoints the test adds and removes,
// packets the test delivers as if a source sent them, and every packet the
// program sent, recorded.

#include "platform/midi/MidiHardware.h"

#include <map>
#include <mutex>

namespace platform {

class FakeMidiHardware final : public MidiHardware {
public:
    struct Sent {
        std::uint32_t destinationID;
        std::uint64_t timeStamp;
        std::vector<std::uint8_t> bytes;
    };

    int createClient(const std::string& name, MidiNotifyProc notify) override;
    int createInputPort(const std::string& name, MidiReadProc read) override;
    int createOutputPort(const std::string& name) override;
    std::vector<MidiEndpointInfo> sources() override;
    std::vector<MidiEndpointInfo> destinations() override;
    int findObject(std::uint32_t uniqueID) override;
    int connectSource(std::uint32_t uniqueID, std::uintptr_t context) override;
    int disconnectSource(std::uint32_t uniqueID) override;
    int send(std::uint32_t destinationID, std::uint64_t timeStamp, const std::uint8_t* bytes,
             std::size_t length) override;

    // Test side. Adding or removing an endpoint notifies the client.
    void addSource(const MidiEndpointInfo& info);
    void addDestination(const MidiEndpointInfo& info);
    void remove(std::uint32_t uniqueID);
    // Delivers the packet from the source when it is connected; false when not.
    bool deliver(std::uint32_t sourceID, std::uint64_t timeStamp, std::vector<std::uint8_t> bytes);
    std::vector<Sent> takeSent();
    std::map<std::uint32_t, std::uintptr_t> connections();
    int outputPortStatus = 0;
    int failConnectOf = 0; // a unique ID whose connection fails
    std::string clientName, inputPortName, outputPortName;

private:
    std::mutex mu_;
    MidiNotifyProc notify_;
    MidiReadProc read_;
    std::vector<MidiEndpointInfo> sources_, destinations_;
    std::map<std::uint32_t, std::uintptr_t> connected_;
    std::vector<Sent> sent_;
};

} // namespace platform
