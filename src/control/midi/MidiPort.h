#pragma once

// The MIDI byte parser: turns the raw byte stream of the MIDI input into
// complete messages (running status, real-time bytes anywhere, system-common
// and system-exclusive messages), drops channel messages on channels the
// operator switched off, and decodes MIDI Show Control exclusives into a
// command number and a value. Complete messages leave through one sink: the
// timecode input's notifyPlaythread, which consumes quarter frames itself and
// queues everything else for the play thread.
//
// All bytes come from the MIDI read thread, one at a time; nothing here is
// locked. The ring of message slots is only read while a message is being
// delivered, and the sink copies the first eight bytes, so no other thread
// ever sees the ring.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

// The MIDI channels the parser accepts: bit n set = channel n + 1. The MIDI
// preferences write it (all 16 when the operator never chose); read here
// without a lock, so a change takes effect with the next message.
extern std::atomic<std::uint16_t> gMidiChannelMask;

// The MIDI Show Control command numbers the parser decodes.
enum : int {
    kMSCcmd_Go = 0x01,
    kMSCcmd_Stop = 0x02,
    kMSCcmd_Resume = 0x03,
    kMSCcmd_Load = 0x05,
    kMSCcmd_Set = 0x06,
    kMSCcmd_Fire = 0x07,
    kMSCcmd_AllOff = 0x08,
    kMSCcmd_Restore = 0x09,
    kMSCcmd_Reset = 0x0A,
    kMSCcmd_GoOff = 0x0B,
    kMSCcmd_OpenCueList = 0x1B,
    kMSCcmd_CloseCueList = 0x1C,
};

// The timecode input's entry for parsed messages (MIDI read thread): channel
// messages with the status reduced to its upper four bits, 0xF1 for quarter
// frames, 0xF0 for show-control commands (data2 the command, data3 its value).
// For the others data2 holds the first eight message bytes, byte 0 lowest,
// and data3 the packet's time stamp.
void notifyPlaythread(int status, std::uint64_t data2, std::uint64_t data3);

class LogDropCounter;

namespace zub {

// What MIDI input drops off the play thread (an overlong message, a packet
// heard twice): each kind said at once and then at most once a second,
// however fast it comes.
LogDropCounter& MidiDrops();

// The parser's sink, the same shape as notifyPlaythread.
using MidiSink = std::function<void(int status, std::uint64_t data2, std::uint64_t data3)>;

struct MidiStreamState {
    std::uint8_t runningStatus = 0;  // 0 = none
    std::uint8_t expectedLength = 0; // 255 = open exclusive, 0 = nothing open
    std::uint8_t byteCount = 0;      // counts on to 129 at most
    std::uint8_t bytes[128] = {};
};

// The settings of a MIDI timecode transmitter. This program never sends MIDI
// timecode: the transmitter is kept so that the parser's interface stays
// whole, and nothing starts it.
struct MidiTimecodeOutputSettings {
    std::uint8_t hours = 0, minutes = 0, seconds = 0, frames = 0;
    std::uint8_t frameType = 3; // 0 24 fps, 1 25, 2 30 drop, 3 30
    std::uint8_t unused[3] = {0, 0, 1};
    std::uint8_t framesPerSecond = 30;
    std::uint8_t dropFrame = 0;
};

class MidiPort {
public:
    static constexpr int kRingSlots = 10;
    static constexpr int kSlotBytes = 128;

    // The program's parser, delivering to notifyPlaythread; made on first use.
    static MidiPort& Instance();

    // A parser of its own with another sink (tests and the fuzz target).
    explicit MidiPort(MidiSink sink);

    // Feeds one byte of parser port 0 or 1; 1 when it completed a message
    // (delivered or dropped for its size), else 0.
    int BuildMessage(std::uint8_t byte, int port, std::uint64_t timeStamp);

    // Decodes the show-control message in the ring slot and posts it.
    void ShowControl(int slot);

    // The total length of a message with this status (255 = exclusive, open
    // until 0xF7), and the running status that follows it.
    static int ExpectedBytes(std::uint8_t status, std::uint8_t* runningStatus);

    // A number of a show-control cue field from `pos`: the position of the
    // byte that ended it; the value is the packed cue number (hundredths,
    // list from bit 20).
    int ParseNumber(int slot, int pos, std::uint32_t* value) const;
    // The cue fields from byte 6: the count read, 0 on error.
    int ParseSCQData(int slot, std::uint32_t* qNum, bool* hasQNum, std::uint32_t* qList, bool* hasQList,
                     std::uint32_t* qPath, bool* hasQPath) const;

    // The idle transmitter.
    void SetType(int frameType);
    void SetFrame(std::uint32_t packedTime);
    void SendMessage() {}
    const MidiTimecodeOutputSettings& timecodeOutput() const { return mtcOut_; }

    const std::uint8_t* slot(int index) const { return sMessage[index]; }

private:
    void Deliver(MidiStreamState& s, int port, std::uint64_t timeStamp);
    void Post(int command, std::uint32_t value);
    void SCDoGo(int slot);
    void SCDoStop(int slot);
    void SCDoResume(int slot);
    void SCDoLoad(int slot);
    void SCDoSet(int slot);
    void SCDoFire(int slot);
    void SCDoSimple(int slot, int command, const char* line);
    void SCDoCueListNumber(int slot, int command, const char* line);
    void SCDoGoOff(int slot);
    std::size_t SlotLength(int slot) const { return lengths_[slot]; }

    MidiSink sink_;
    MidiStreamState ports_[2];
    int messageIndex_ = 0;
    std::uint8_t transmitterState_ = 0;
    MidiTimecodeOutputSettings mtcOut_;
    std::uint8_t sMessage[kRingSlots][kSlotBytes] = {};
    std::uint8_t lengths_[kRingSlots] = {};
};

// "CC", "PC", "kMidiNoteOn"… for a status byte, as the input's warnings name it.
const char* midiTypeStr(std::uint8_t status);

} // namespace zub
