#pragma once

// The LTC decoder and the reader that owns it. The decoder turns the samples
// of one audio channel into SMPTE linear timecode: 80-bit frames sent least
// significant bit first in biphase-mark code, BCD time in bits 0 to 59, the
// drop-frame flag in bit 10 and the sync word in bits 64 to 79. It runs
// inside the audio input's callback, once per block of samples: it follows
// the bit cells, assembles each frame, tests it for continuity with the one
// before, publishes the last frame that passed into the record and hands the
// record to the reader's client (the timecode input).

#include "control/ltc/averageValue.h"
#include "control/timecode/PexaTimeCodeServices.h"
#include "platform/audio/AudioHardware.h"
#include "platform/foundation/Foundation.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class PexaAudioInput;
class PexaTimecodeReader;
struct AudioDevicePopUp;

// For how many published frames the error indication stays on after the
// decoder locked again.
extern std::atomic<int> gErrorDecayTime;
// The bits of the hours-tens nibble that count (15 after openAllHours).
extern std::atomic<std::uint8_t> gHourTensMask;

// The decoder's whole state, owned by the reader for the run. The record is
// guarded by `lock`; everything else belongs to the audio thread, except the
// channel, which the main thread sets.
struct PexaTimecodeState {
    PexaTimecodeReader* reader = nullptr;
    std::mutex lock;
    averageValue bitCell;
    TCRecord record;

    // Working state of the decoder.
    int rate = 0; // 0 unknown, 24, 25, 30 or 158 (29.97 drop frame)
    int frames = 0;
    int prevFrames = 0;
    std::uint32_t published = 0;
    int hours = 0, minutes = 0, seconds = 0;
    std::uint32_t wraps = 0;
    bool signalQuality = false;
    bool dropFrame = false;
    bool reserved = false;
    bool sameFrame = false;
    std::atomic<int> channel{0};
    int candidate = 0;
    int candidateFrames = 0;
    std::atomic<bool> locked{false};
    bool measuring = false;
    std::uint32_t lockCount = 0;
    std::uint32_t rebaseLockCount = 0;
    int errorDecay = 0;
    int relockCountdown = 0;
    std::int64_t prevNominal = 0;
    std::uint32_t ringCounter = 0;
    double ring[8] = {};
    std::uint64_t bitsSinceMeasuring = 0;
    std::uint64_t measuringStart = 0;
    std::uint64_t prevBufferTime = 0;
    // Set by the reader's start: the next block has no block before it.
    std::atomic<bool> forgetBufferTime{false};
    std::uint64_t bitZeroTime = 0;
    std::uint64_t lastPublishedTime = 0;
    // Set when a frame was assembled since the last continuity test: the
    // first sync word of a signal ends no frame.
    bool assembled = false;

    // Host-to-timecode mapping kept by getCurrentTC.
    std::int64_t lastFrameCount = -1;
    std::uint64_t frameTime = 0;
    std::uint64_t pullDownTime = 0;
    std::uint64_t mappedTime = 0;
    std::int64_t timecodeZero = 0;
    std::uint64_t mappingOffset = 0;
    std::uint64_t mappingStart = 0;

    float bitFraction = 0;
    std::uint8_t nibbles[8] = {}; // hours tens .. frames units
    bool triggerHigh = false;
    int lastEdge = 0;     // sample index, relative to the current block
    int lastBoundary = 0; // of the last bit cell
    int halfCell = 0;     // samples
    std::uint16_t shift = 0;
    int bitCounter = 0;
    int bitPosition = 0;
    bool inFrame = false;
    int peak = 0;
    float highThreshold = 0;
    float lowThreshold = 0;

    // What the client is handed: a copy the audio thread owns.
    TCRecord clientRecord;
};

// The decoder, for one block of `frames` samples taken from `hostTime` on.
void smpteRead(std::uint32_t frames, const platform::AudioBufferList* buffers, PexaTimecodeState* state,
               std::uint64_t hostTime);

class PexaTimecodeReader final : public PexaTimecodeReaderService {
public:
    // The program's reader, made on first use and kept for the run.
    static PexaTimecodeReader& instance();
    PexaTimecodeReader();
    ~PexaTimecodeReader() override;
    PexaTimecodeReader(const PexaTimecodeReader&) = delete;
    PexaTimecodeReader& operator=(const PexaTimecodeReader&) = delete;

    void setClient(PexaTimecodeClient* client) override;
    void setChannel(int channel) override;
    void selectAudioInput(const platform::PlString& uid) override;
    void start() override;
    bool getCurrentTC(TCRecord* record) override;
    bool timecodeValid() const;
    void setErrorDecayTime(int frames);
    void openAllHours(bool open);

    platform::PlArray audioInputs();
    void loadPopUpWithInputs(AudioDevicePopUp& popUp, const platform::PlString& uid);
    platform::PlString uidFromPopUp(const AudioDevicePopUp& popUp) const;

    // Fills the process-wide copy of the record the mapping functions read.
    void sampleTC();
    unsigned epoch() const { return epoch_; }
    void setEpoch(unsigned epoch) { epoch_ = epoch; }

    PexaAudioInput& input() { return *input_; }
    PexaTimecodeState* state() { return tcRec_.get(); }
    // The audio thread's hand-over to the client.
    void notifyClient(PexaTimecodeState* state);

    int channel = 0;

private:
    std::unique_ptr<PexaTimecodeState> tcRec_;
    std::unique_ptr<PexaAudioInput> input_;
    std::atomic<PexaTimecodeClient*> client_{nullptr};
    unsigned epoch_ = 0;
    platform::PlArray inputArray_;
};

// The process-wide sampled record and host-time mapping. Nothing in the
// program samples the record, so these answer 0 or their argument; they are
// kept for the media-time conversions that would read it.
const TCRecord* globalTC();
std::uint64_t mach_to_timecode(std::uint64_t t);
std::uint64_t mach_to_time_code(std::uint64_t t);
std::uint64_t pexa_to_mach_time(std::uint64_t t);
std::uint64_t mach_to_pexa_time(std::uint64_t t);
std::uint64_t mach_frame_align(std::uint64_t t);
std::uint64_t convert_tc_movie_time(std::uint64_t t, std::uint64_t start);
std::int64_t pexatime_offset();
