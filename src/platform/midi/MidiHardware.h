#pragma once

// The computer's MIDI system as the MIDI input sees it: one client with an
// input port and an output port, the sources and destinations with their
// texts and unique IDs, connections of sources to the input port, sending a
// packet to a destination, and a notification whenever the set-up changes.
// The real back end speaks to the ALSA sequencer; tests install the stand-in
// of FakeMidiHardware.h.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

enum : int {
    kMidiObjectNone = 0,
    kMidiObjectSource = 2,
    kMidiObjectDestination = 3,
};

// The set-up notification kinds.
enum : int {
    kMidiMsgSetupChanged = 1,
    kMidiMsgObjectAdded = 2,
    kMidiMsgObjectRemoved = 3,
    kMidiMsgPropertyChanged = 4,
    kMidiMsgThruConnectionsChanged = 5,
    kMidiMsgSerialPortOwnerChanged = 6,
    kMidiMsgIOError = 7,
};

struct MidiEndpointInfo {
    std::uint32_t uniqueID = 0; // never 0 for a real endpoint
    std::string manufacturer;   // any text may be empty
    std::string model;
    std::string name;
};

// One received packet: its bytes, its up-time stamp (ns) and the context its
// source was connected with.
using MidiReadProc = std::function<void(const std::uint8_t* bytes, std::size_t length, std::uint64_t timeStamp,
                                        std::uintptr_t sourceContext)>;
using MidiNotifyProc = std::function<void(int kind)>;

class MidiHardware {
public:
    virtual ~MidiHardware() = default;
    // 0 on success, else an error number. The callbacks run on a thread of
    // the back end's.
    virtual int createClient(const std::string& name, MidiNotifyProc notify) = 0;
    virtual int createInputPort(const std::string& name, MidiReadProc read) = 0;
    virtual int createOutputPort(const std::string& name) = 0;
    virtual std::vector<MidiEndpointInfo> sources() = 0;
    virtual std::vector<MidiEndpointInfo> destinations() = 0;
    // kMidiObjectSource, kMidiObjectDestination or kMidiObjectNone.
    virtual int findObject(std::uint32_t uniqueID) = 0;
    virtual int connectSource(std::uint32_t uniqueID, std::uintptr_t context) = 0;
    virtual int disconnectSource(std::uint32_t uniqueID) = 0;
    // One packet through the output port; 0 or an error number.
    virtual int send(std::uint32_t destinationID, std::uint64_t timeStamp, const std::uint8_t* bytes,
                     std::size_t length) = 0;
};

// The ALSA sequencer, or null (with the reason) when this computer has none.
MidiHardware* AlsaMidiHardware(std::string* whyNot);

} // namespace platform
