#include "control/ltc/PexaTimecodeReader.h"

#include "control/ltc/PexaAudioDevices.h"
#include "control/ltc/PexaAudioInput.h"
#include "platform/runloop/Clock.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

std::atomic<int> gErrorDecayTime{30};
std::atomic<std::uint8_t> gHourTensMask{3};

namespace {

constexpr double kDefaultSampleNanos = 22675; // one sample at 44.1 kHz
constexpr int kNoSignalSamples = 501;
constexpr std::uint16_t kSyncWord = 0xBFFC; // bits 64 to 79, least significant first
constexpr int kThresholdBlock = 512;
constexpr float kTriggerBand = 0.001f;
constexpr std::uint64_t kLostAfterNanos = 45'000'000;
constexpr std::uint64_t kStaleAfterNanos = 500'000'000;
constexpr std::int64_t kWrapStep = -2'591'996;
constexpr int kSubFramePerBit = 819;
// Edge and boundary indexes fall by a block each time and would overflow
// after hours of silence; anything this far back already means no signal.
constexpr int kFarBack = -(1 << 24);

// A double outside the unsigned 64-bit range has no defined conversion.
std::uint64_t ToU64(double v) {
    if (!(v > 0)) return 0;
    if (v >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(v);
}

std::uint64_t Now() {
    return platform::CurrentClock().UpTimeNanos();
}

struct BlockFlags {
    bool frameStarted = false;
};

void Assemble(PexaTimecodeState& s) {
    const std::uint8_t mask = gHourTensMask.load(std::memory_order_relaxed);
    const int f = s.nibbles[6] * 10 + s.nibbles[7];
    if (f == 0) {
        // A new second: the frame before it names the rate.
        const int candidate = s.frames + 1 + (s.dropFrame ? 128 : 0);
        if (candidate != s.rate) {
            if (candidate == s.candidate) s.rate = candidate;
            s.candidate = candidate;
            s.candidateFrames = s.frames;
        }
    }
    s.prevFrames = s.frames;
    s.frames = f;
    s.hours = (s.nibbles[0] & mask) * 10 + s.nibbles[1];
    s.minutes = (s.nibbles[2] & 7) * 10 + s.nibbles[3];
    s.seconds = (s.nibbles[4] & 7) * 10 + s.nibbles[5];
    s.assembled = true;
}

void TakeBit(PexaTimecodeState& s, BlockFlags& flags) {
    if (!s.inFrame) return;
    const int index = s.bitCounter++;
    ++s.bitsSinceMeasuring;
    if (index >= 80) {
        s.inFrame = false; // no sync word where one was due
        return;
    }
    if (index == 0) flags.frameStarted = true;
    const auto nibble = static_cast<std::uint8_t>(s.shift >> 12);
    switch (index) {
    case 3: s.nibbles[7] = nibble; break;
    case 11:
        s.nibbles[6] = nibble & 3;
        s.dropFrame = (nibble & 4) != 0;
        break;
    case 19: s.nibbles[5] = nibble; break;
    case 27: s.nibbles[4] = nibble & 7; break;
    case 35: s.nibbles[3] = nibble; break;
    case 43: s.nibbles[2] = nibble & 7; break;
    case 51: s.nibbles[1] = nibble; break;
    case 59: s.nibbles[0] = nibble & gHourTensMask.load(std::memory_order_relaxed); break;
    case 63: Assemble(s); break;
    default: break;
    }
}

void Unlock(PexaTimecodeState& s) {
    s.locked.store(false);
    s.measuring = false;
    s.relockCountdown = 2;
}

bool StepAccepted(const PexaTimecodeState& s, std::int64_t step, std::int64_t nominal) {
    const bool wrap = step <= kWrapStep && nominal == 0;
    switch (s.rate) {
    case 24: return (s.prevFrames == 23 && s.frames == 0) || (wrap && s.prevFrames == 23);
    case 25: return (s.prevFrames == 24 && s.frames == 0) || (wrap && s.prevFrames == 24);
    case 30: return wrap && s.prevFrames == 29;
    case 158:
        // Frames 0 and 1 are dropped at every minute but the tenth.
        return (s.prevFrames == 29 && s.frames == 2 && s.minutes % 10 != 0) || (wrap && s.prevFrames == 29);
    default: return false;
    }
}

void Publish(PexaTimecodeState& s, std::uint64_t T) {
    const int average = s.bitCell.average();
    const std::int64_t sub = static_cast<std::int64_t>(s.bitCounter) * kSubFramePerBit +
                             (average ? static_cast<std::int64_t>(s.lastEdge) * kSubFramePerBit / average : 0);
    const auto rateByte =
        static_cast<std::uint8_t>(s.rate ? s.rate : (s.dropFrame ? 30 + 128 : 30));
    double measured;
    {
        std::lock_guard lock(s.lock);
        measured = s.record.measuredRate;
    }
    if (!s.measuring) {
        s.measuring = true;
        s.bitsSinceMeasuring = 0;
        s.measuringStart = T;
        s.ringCounter = 1;
        s.ring[0] = 0;
    } else {
        const std::uint32_t slot = s.ringCounter & 7;
        // From the 31st publication on, the record shows the measurement of
        // eight publications before, which has settled.
        if (s.ringCounter >= 30) measured = s.ring[slot];
        ++s.ringCounter;
        const double seconds = T > s.measuringStart ? static_cast<double>(T - s.measuringStart) * 1e-9 : 0;
        s.ring[slot] = seconds > 0 ? static_cast<double>(s.bitsSinceMeasuring) * 0.0125 / seconds : 0;
    }
    {
        std::lock_guard lock(s.lock);
        TCRecord& r = s.record;
        r.bitZeroTime = s.bitZeroTime;
        r.measuredRate = measured;
        r.wraps = s.wraps;
        r.hours = static_cast<std::uint8_t>(s.hours);
        r.minutes = static_cast<std::uint8_t>(s.minutes);
        r.seconds = static_cast<std::uint8_t>(s.seconds);
        r.frames = static_cast<std::uint8_t>(s.frames);
        r.subFrame = static_cast<std::uint16_t>(static_cast<std::uint64_t>(sub));
        r.rateByte = rateByte;
        r.paused = s.sameFrame;
    }
    if (s.errorDecay > 0) --s.errorDecay;
    ++s.published;
    s.lastPublishedTime = T;
}

// The frame assembled before this one, against the one before it.
void TestContinuity(PexaTimecodeState& s, std::uint64_t T) {
    const std::int64_t nominal = ((static_cast<std::int64_t>(s.hours) * 60 + s.minutes) * 60 + s.seconds) * 30 + s.frames;
    s.sameFrame = nominal == s.prevNominal;
    const std::int64_t step = s.sameFrame ? 1 : nominal - s.prevNominal;
    if (step == 1) {
        if (!s.locked.load()) {
            if (s.relockCountdown > 0) {
                --s.relockCountdown;
            } else {
                ++s.lockCount;
                s.locked.store(true);
            }
        }
    } else {
        if (!StepAccepted(s, step, nominal)) Unlock(s);
        if (step <= kWrapStep && nominal == 0) ++s.wraps;
    }
    s.prevNominal = nominal;
    if (s.locked.load())
        Publish(s, T);
    else
        s.errorDecay = gErrorDecayTime.load();
}

} // namespace

void smpteRead(std::uint32_t frames, const platform::AudioBufferList* buffers, PexaTimecodeState* state,
               std::uint64_t hostTime) {
    if (!state) return;
    PexaTimecodeState& s = *state;
    const std::uint64_t T = hostTime;
    if (s.forgetBufferTime.exchange(false)) s.prevBufferTime = 0;
    const double sampleNanos = s.prevBufferTime && frames && T > s.prevBufferTime
                                   ? static_cast<double>(T - s.prevBufferTime) / frames
                                   : kDefaultSampleNanos;
    s.prevBufferTime = T;

    const int channel = s.channel.load(std::memory_order_relaxed);
    if (!buffers || !buffers->mBuffers || channel < 0 || static_cast<std::uint32_t>(channel) >= buffers->mNumberBuffers)
        return;
    const platform::AudioBuffer& buffer = buffers->mBuffers[channel];
    if (!buffer.mData) return;
    const int n = static_cast<int>(std::min<std::uint64_t>(frames, buffer.mDataByteSize / sizeof(float)));
    const auto* x = static_cast<const float*>(buffer.mData);

    BlockFlags flags;
    double sum = 0;
    int longest = 0;
    for (int i = 0; i < n; ++i) {
        const float v = x[i];
        sum += v;
        bool edge = false;
        if (s.triggerHigh && v < s.lowThreshold) {
            s.triggerHigh = false;
            edge = true;
        } else if (!s.triggerHigh && v > s.highThreshold) {
            s.triggerHigh = true;
            edge = true;
        }
        const int interval = i - s.lastEdge;
        if (interval >= kNoSignalSamples) {
            s.rate = 0;
            s.inFrame = false;
        }
        if (!edge) continue;
        s.lastEdge = i;
        longest = std::max(longest, interval);
        if (interval > s.halfCell) {
            // A whole cell without a transition in its middle.
            s.lastBoundary = i;
            s.shift = static_cast<std::uint16_t>(s.shift >> 1);
            TakeBit(s, flags);
        } else if (i - s.lastBoundary > s.halfCell) {
            const int cell = i - s.lastBoundary;
            s.lastBoundary = i;
            s.shift = static_cast<std::uint16_t>((s.shift >> 1) | 0x8000);
            if (s.shift == kSyncWord) {
                s.inFrame = true;
                s.shift = 0;
                s.bitCounter = 0;
                ++s.bitsSinceMeasuring;
                s.bitCell.addSample(cell);
                s.bitZeroTime = T + static_cast<std::uint64_t>(i * sampleNanos);
            } else {
                TakeBit(s, flags);
            }
        }
        // Otherwise the transition in the middle of a 1 bit.
    }

    s.lastEdge = std::max(s.lastEdge - n, kFarBack);
    s.lastBoundary = std::max(s.lastBoundary - n, kFarBack);
    // The trigger band for the next block: its mean over a block of 512
    // samples (a shorter block biases it towards 0).
    const auto mean = static_cast<float>(sum / kThresholdBlock);
    s.highThreshold = mean + kTriggerBand;
    s.lowThreshold = mean - kTriggerBand;

    auto decay = [&s] {
        if (s.peak >= 6) s.peak = s.peak - s.peak / 8 - 1;
    };
    if (longest > 500) {
        decay();
    } else if (s.peak < longest) {
        s.peak = longest;
        s.halfCell = longest / 2 + longest / 4;
    } else {
        decay();
    }

    s.bitPosition = s.bitCounter >= 64 ? s.bitCounter - 64 : s.bitCounter + 16;
    s.bitFraction = static_cast<float>(s.bitPosition * 0.0125);

    bool tested = false;
    if (flags.frameStarted && s.assembled) {
        s.assembled = false;
        tested = true;
        TestContinuity(s, T);
    }
    if (!tested && s.locked.load() && T > s.lastPublishedTime + kLostAfterNanos) {
        std::printf("lost TC input\n");
        Unlock(s);
    }
    if (s.reader) s.reader->notifyClient(&s);
}

// ---- The reader ---------------------------------------------------------------------

namespace {

std::mutex sGlobalMu;
TCRecord sGlobalTC;
bool sGlobalTCValid = false;
bool sMappingInited = false;

} // namespace

PexaTimecodeReader& PexaTimecodeReader::instance() {
    // Lives for the run: the audio thread may still be in its decoder at exit.
    static PexaTimecodeReader* const sTimecodeReader = new PexaTimecodeReader();
    return *sTimecodeReader;
}

PexaTimecodeReader::PexaTimecodeReader() : tcRec_(std::make_unique<PexaTimecodeState>()) {
    tcRec_->reader = this;
    const std::uint64_t now = Now();
    tcRec_->mappingStart = now;
    tcRec_->record.mappingStart = now;
    tcRec_->mappingOffset = 1'000'000'000'000ULL;
    input_ = std::make_unique<PexaAudioInput>();
    input_->setTCrec(tcRec_.get());
    std::lock_guard lock(sGlobalMu);
    sGlobalTC = TCRecord();
    sGlobalTC.mappingStart = now;
    sGlobalTCValid = false;
    sMappingInited = true;
}

PexaTimecodeReader::~PexaTimecodeReader() {
    // The capture goes first, so that no block reaches the state after it.
    input_.reset();
}

void PexaTimecodeReader::setClient(PexaTimecodeClient* client) {
    client_.store(client);
}

void PexaTimecodeReader::setChannel(int c) {
    channel = c;
    tcRec_->channel.store(c);
}

void PexaTimecodeReader::selectAudioInput(const platform::PlString& uid) {
    std::printf("selectAudioInput %s\n", uid.isNil() ? "(null)" : uid.UTF8String());
    input_->selectAudioInput(uid);
}

void PexaTimecodeReader::start() {
    tcRec_->forgetBufferTime.store(true);
    input_->start();
}

void PexaTimecodeReader::notifyClient(PexaTimecodeState* state) {
    PexaTimecodeClient* client = client_.load();
    if (!client) return;
    {
        std::lock_guard lock(state->lock);
        state->clientRecord = state->record;
    }
    client->newTimecodeValueSmpte(&state->clientRecord);
}

bool PexaTimecodeReader::getCurrentTC(TCRecord* r) {
    PexaTimecodeState* s = tcRec_.get();
    if (!r || !s) return false;
    std::lock_guard lock(s->lock);
    if (r != &s->record) *r = s->record;
    const std::int64_t h = r->hours, m = r->minutes, sec = r->seconds, f = r->frames;
    double nspf = 1e9 / 30;
    double fpns = 3e-8;
    std::int64_t a = 0;
    bool pullDown = false;
    switch (r->rateByte) {
    case 24:
        nspf = 1e9 / 24;
        fpns = 2.4e-8;
        a = h * 86400 + m * 1440 + sec * 24 + f;
        pullDown = r->measuredRate < 23.988;
        break;
    case 25:
        nspf = 40'000'000;
        fpns = 2.5e-8;
        a = h * 90000 + m * 1500 + sec * 25 + f;
        break;
    case 30:
        a = h * 108000 + m * 1800 + sec * 30 + f;
        pullDown = r->measuredRate < 29.985;
        break;
    case 158: {
        nspf = 1.001e9 / 30;
        fpns = 30 / 1.001e9;
        const std::int64_t a0 = h * 108000 + m * 1800 + sec * 30 + f;
        a = a0 - 2 * (a0 / 1800) + 2 * (a0 / 18000);
        if (r->measuredRate > 29.985) r->rateByte = 159;
        break;
    }
    default: break;
    }
    r->nanosecondsPerFrame = nspf;
    r->framesPerNanosecond = fpns;
    r->pullDown = pullDown;
    const std::uint64_t now = Now();
    r->stale = now > r->bitZeroTime && now - r->bitZeroTime > kStaleAfterNanos;
    r->valid = s->locked.load();
    r->error = s->errorDecay != 0;
    r->frameTime = s->frameTime;
    r->pullDownTime = s->pullDownTime;
    r->mappedTime = s->mappedTime;
    r->timecodeZero = s->timecodeZero;
    r->mappingStart = s->mappingStart;
    r->rebased = false;
    if (!r->valid || a == s->lastFrameCount) return true;

    s->lastFrameCount = a;
    const std::uint64_t frameTime = nspf ? ToU64(static_cast<double>(a) * nspf) : static_cast<std::uint64_t>(a);
    const std::uint64_t pullDownTime = pullDown ? frameTime / 1000 * 1001 + frameTime % 1000 * 1001 / 1000 : frameTime;
    r->rebased = s->lockCount != s->rebaseLockCount;
    if (r->rebased) {
        const std::uint64_t wholeFrames = ToU64(std::trunc(fpns * static_cast<double>(s->mappedTime)));
        s->mappingOffset = pullDownTime - ToU64(nspf * static_cast<double>(wholeFrames));
        s->mappingStart = r->bitZeroTime;
        s->rebaseLockCount = s->lockCount;
    }
    const std::uint64_t mapped = pullDownTime - s->mappingOffset;
    s->frameTime = frameTime;
    s->pullDownTime = pullDownTime;
    s->mappedTime = mapped;
    s->timecodeZero = static_cast<std::int64_t>(r->bitZeroTime - mapped);
    r->frameTime = frameTime;
    r->pullDownTime = pullDownTime;
    r->mappedTime = mapped;
    r->timecodeZero = s->timecodeZero;
    r->mappingStart = s->mappingStart;
    r->bitPosition = s->bitPosition;
    r->bitFraction = s->bitFraction;
    return true;
}

bool PexaTimecodeReader::timecodeValid() const {
    return tcRec_ && tcRec_->locked.load();
}

void PexaTimecodeReader::setErrorDecayTime(int frames) {
    gErrorDecayTime.store(frames);
}

void PexaTimecodeReader::openAllHours(bool open) {
    gHourTensMask.store(open ? 15 : 3);
}

platform::PlArray PexaTimecodeReader::audioInputs() {
    return AudioDevices(false);
}

void PexaTimecodeReader::loadPopUpWithInputs(AudioDevicePopUp& popUp, const platform::PlString& uid) {
    inputArray_ = AudioDevices(false);
    popUp.items.clear();
    popUp.items.push_back({platform::PlString("None"), platform::PlString("None")});
    popUp.selectedIndex = 0;
    for (std::size_t i = 0; i < inputArray_.count(); ++i) {
        const platform::PlDictionary device = platform::PlDictionary::cast(inputArray_[i]);
        const platform::PlString deviceUID = device.objectForKey("deviceUID").stringValue();
        popUp.items.push_back({device.objectForKey("deviceName").stringValue(), deviceUID});
        if (!uid.isNil() && deviceUID.isEqualToString(uid)) popUp.selectedIndex = static_cast<int>(i + 1);
    }
}

platform::PlString PexaTimecodeReader::uidFromPopUp(const AudioDevicePopUp& popUp) const {
    const int index = popUp.selectedIndex;
    if (index <= 0 || static_cast<std::size_t>(index) > inputArray_.count()) return platform::PlString("None");
    return platform::PlDictionary::cast(inputArray_[static_cast<std::size_t>(index - 1)])
        .objectForKey("deviceUID")
        .stringValue();
}

// ---- The process-wide record and mapping ---------------------------------------------

void PexaTimecodeReader::sampleTC() {
    TCRecord copy;
    const bool ok = getCurrentTC(&copy);
    std::lock_guard lock(sGlobalMu);
    sGlobalTC = copy;
    sGlobalTCValid = ok;
}

const TCRecord* globalTC() {
    return &sGlobalTC;
}

namespace {

bool SampledValid() {
    return sGlobalTCValid && sGlobalTC.valid;
}

} // namespace

std::uint64_t mach_to_timecode(std::uint64_t t) {
    std::lock_guard lock(sGlobalMu);
    return SampledValid() ? t + sGlobalTC.frameTime - sGlobalTC.bitZeroTime : 0;
}

std::uint64_t mach_to_time_code(std::uint64_t t) {
    std::lock_guard lock(sGlobalMu);
    return sMappingInited && SampledValid() ? t + sGlobalTC.frameTime - sGlobalTC.bitZeroTime : 0;
}

std::uint64_t pexa_to_mach_time(std::uint64_t t) {
    std::lock_guard lock(sGlobalMu);
    return sMappingInited ? t + static_cast<std::uint64_t>(sGlobalTC.timecodeZero) : t;
}

std::uint64_t mach_to_pexa_time(std::uint64_t t) {
    std::lock_guard lock(sGlobalMu);
    return sMappingInited ? t - static_cast<std::uint64_t>(sGlobalTC.timecodeZero) : t;
}

std::uint64_t mach_frame_align(std::uint64_t t) {
    std::lock_guard lock(sGlobalMu);
    const TCRecord& r = sGlobalTC;
    if (!sMappingInited || !SampledValid() || r.nanosecondsPerFrame <= 0) return t;
    const auto zero = static_cast<std::uint64_t>(r.timecodeZero);
    const double frames = std::floor(r.framesPerNanosecond * static_cast<double>(t - zero));
    return zero + ToU64(frames * r.nanosecondsPerFrame);
}

std::uint64_t convert_tc_movie_time(std::uint64_t t, std::uint64_t start) {
    std::lock_guard lock(sGlobalMu);
    if (!SampledValid() || !sGlobalTC.pullDown) return t;
    return start + (t - start) / 1000 * 1001 + (t - start) % 1000 * 1001 / 1000;
}

std::int64_t pexatime_offset() {
    std::lock_guard lock(sGlobalMu);
    return sGlobalTC.timecodeZero;
}
