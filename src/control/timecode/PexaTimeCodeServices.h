#pragma once

// What the timecode input calls of its neighbours. The LTC reader and the
// audio device list, the MIDI input and its preferences, the scene editor and
// the CITP transport come later or live in other subsystems, so each is
// reached through a small interface named after the class whose calls it
// carries; start-up installs the real ones (PexaTimeCodeInput::installServices)
// and tests install their own. A neighbour that is not installed is skipped:
// with none of them the generator and the time of day work fully.

#include "platform/foundation/Foundation.h"

#include <cstdint>

class PxAlertService;

// The store of the timecode user defaults; the main controller is one.
class TimeCodeDelegate {
public:
    virtual ~TimeCodeDelegate() = default;
    // Nil when nothing is stored under the key.
    virtual platform::PlObject getTimeCodePrefForKey(platform::PlTextRef key) = 0;
    // Stores the value and writes the defaults out.
    virtual void setTimeCodePref(const platform::PlObject& value, platform::PlTextRef key) = 0;
    virtual void removeTimeCodePref(platform::PlTextRef key) = 0;
};

// The delegate over the standard user defaults, as the main controller
// answers it.
class StandardTimeCodeDelegate final : public TimeCodeDelegate {
public:
    platform::PlObject getTimeCodePrefForKey(platform::PlTextRef key) override;
    void setTimeCodePref(const platform::PlObject& value, platform::PlTextRef key) override;
    void removeTimeCodePref(platform::PlTextRef key) override;
};

// One decoded LTC frame as the reader hands it to its client. The decoder
// fills the bit-zero time, measured rate, wraps, time bytes, sub-frame, rate
// byte and paused flag; the reader's getCurrentTC completes the rest.
struct TCRecord {
    std::uint64_t reserved[3] = {};
    std::uint64_t mappingStart = 0; // host time the current host-to-timecode mapping began
    std::uint64_t bitZeroTime = 0;  // host time (ns) the sync word ending the frame finished
    std::uint64_t frameTime = 0;    // the frame's time, nanoseconds since midnight
    std::uint64_t pullDownTime = 0; // frameTime × 1001/1000 with pull-down, else frameTime
    std::uint64_t mappedTime = 0;   // frameTime less the mapping offset
    std::int64_t timecodeZero = 0;  // host time of 00:00:00:00 under the mapping
    double nanosecondsPerFrame = 0;
    double framesPerNanosecond = 0;
    double measuredRate = 0; // frames per second
    std::uint32_t wraps = 0; // times the time went past midnight
    std::uint32_t reserved2 = 0;
    std::uint8_t hours = 0, minutes = 0, seconds = 0, frames = 0; // plain numbers
    std::uint16_t subFrame = 0;                                   // 1/65536 frame
    float bitFraction = 0;                                        // bit position / 80
    int bitPosition = 0;                                          // 0 to 79
    std::uint8_t rateByte = 0;                                    // 24, 25, 30, 158 (29.97 drop frame), 159
    bool paused = false; // the frame repeated the previous one (tape stopped)
    bool stale = false;
    bool valid = false; // the decoder is locked
    bool error = false;
    bool pullDown = false;
    bool rebased = false;
};

// Who receives the reader's records: the timecode input.
class PexaTimecodeClient {
public:
    virtual ~PexaTimecodeClient() = default;
    // Audio thread, after every audio buffer.
    virtual void newTimecodeValueSmpte(TCRecord* record) = 0;
};

// The LTC reader (PexaTimecodeReader): the decoder, its audio input and the
// choice of device and channel.
class PexaTimecodeReaderService {
public:
    virtual ~PexaTimecodeReaderService() = default;
    virtual void setClient(PexaTimecodeClient* client) = 0;
    virtual void setChannel(int channel) = 0;
    // A device's unique identifier, or "None" for no capture.
    virtual void selectAudioInput(const platform::PlString& uid) = 0;
    virtual void start() = 0;
    // Completes the record (frame time, rate, validity); false without one.
    virtual bool getCurrentTC(TCRecord* record) = 0;
};

// The current audio input devices (PexaAudioInput's device list).
class PexaAudioDevicesService {
public:
    virtual ~PexaAudioDevicesService() = default;
    virtual bool hasAudioInputWithUID(const platform::PlString& uid) = 0;
    // The device's display name; nil when it is absent.
    virtual platform::PlString deviceNameForUID(const platform::PlString& uid) = 0;
};

// The MIDI side the source switch needs: the MIDI preference (MidiPrefs), the
// set-up of the MIDI input and the running input (MIDI_Input). Main thread.
class MidiTimecodeInputService {
public:
    virtual ~MidiTimecodeInputService() = default;
    virtual bool isMidiEnabled() = 0;
    // Whether a MIDI input runs already.
    virtual bool hasMidiInput() = 0;
    // Makes sure a MIDI input runs, asking the operator when the MIDI
    // services failed.
    virtual void setUpMIDIInput() = 0;
    virtual void safeStartWaitUntilDone(bool wait) = 0;
    virtual void stop() = 0;
};

// The scene editor (DScenesViewController), told when play starts or stops.
class DScenesPlayStateService {
public:
    virtual ~DScenesPlayStateService() = default;
    virtual void setIsPlaying(bool playing) = 0;
};

// The CITP transport (CitpClient's UDP endpoint), told when the operator
// chose another sync interface so that it rescans the interfaces.
class CitpEthernetConfigService {
public:
    virtual ~CitpEthernetConfigService() = default;
    virtual void EthernetConfigChanged() = 0;
};

struct PexaTimeCodeInputServices {
    PexaTimecodeReaderService* reader = nullptr;
    PexaAudioDevicesService* audioDevices = nullptr;
    MidiTimecodeInputService* midi = nullptr;
    PxAlertService* alerts = nullptr;
    DScenesPlayStateService* sceneEditor = nullptr;
    CitpEthernetConfigService* citp = nullptr;
};
