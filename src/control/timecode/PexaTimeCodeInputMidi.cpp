// The MIDI side of the timecode input: quarter frames assembled into a frame
// count, three frames in step before the count drives playback, and every
// other parsed MIDI message handed on to the play-thread queue.

#include "control/midi/MidiPort.h"
#include "control/timecode/PexaTimeCodeInput.h"

#include "app/PxOController.h"
#include "runtime/SbPGlue.h"

#include <mutex>

void notifyPlaythread(int status, std::uint64_t data2, std::uint64_t data3) {
    PexaTimeCodeInput::instance()->notifyPlaythread(status, data2, data3);
}

void PexaTimeCodeInput::notifyPlaythread(int status, std::uint64_t data2, std::uint64_t data3) {
    if (status != 0xF1) {
        Post(status, static_cast<std::uintptr_t>(data2), static_cast<std::uintptr_t>(data3));
        return;
    }
    if (!MTC.load()) return;
    MTC_alive.store(true);
    const int data = static_cast<int>((data2 >> 8) & 0x7F);
    const int piece = (data >> 4) & 0x07;
    const int nibble = data & 0x0F;
    bool complete = false;
    switch (piece) {
    case 0: fl = nibble; tc_bitsval.store(0.25f); break;
    case 1: fh = nibble; tc_bitsval.store(0.5f); break;
    case 2: sl = nibble; tc_bitsval.store(0.75f); break;
    case 3:
        sh = nibble;
        tc_bitsval.store(0);
        {
            std::lock_guard lock(timecodeSemaphore);
            tc_pkt.frames = static_cast<std::uint8_t>(tc_pkt.frames + 1);
        }
        complete = true;
        break;
    case 4: ml = nibble; tc_bitsval.store(0.25f); break;
    case 5: mh = nibble; tc_bitsval.store(0.5f); break;
    case 6: hl = nibble; tc_bitsval.store(0.75f); break;
    default: {
        hh = data & 0x01;
        tc_bitsval.store(0);
        static constexpr std::uint8_t kRates[4] = {24, 25, 30 | kTimecodeRateDropFrame, 30};
        std::lock_guard lock(timecodeSemaphore);
        tc_pkt.frames = static_cast<std::uint8_t>(fh * 16 + fl);
        tc_pkt.seconds = static_cast<std::uint8_t>(sh * 16 + sl);
        tc_pkt.minutes = static_cast<std::uint8_t>(mh * 16 + ml);
        tc_pkt.hours = static_cast<std::uint8_t>(hh * 16 + hl);
        tc_pkt.fps = kRates[(data >> 1) & 0x03];
        midiPresent.store(true);
        if (tc_pkt.frames != 0) inited.store(true);
        complete = true;
        break;
    }
    }
    if (complete) midiFrameComplete();
    if (!inited.load()) return;
    tc_bits.store(static_cast<int>(tc_bitsval.load() * 80));
    newTimecodeValueMidi(data3);
}

bool PexaTimeCodeInput::midiFrameComplete() {
    std::lock_guard lock(timecodeSemaphore);
    const int h = tc_pkt.hours, m = tc_pkt.minutes, s = tc_pkt.seconds, f = tc_pkt.frames;
    switch (tc_pkt.fps) {
    case 24:
        midiTimePerFrame = 1.0 / 24;
        midiCurrentFrame = h * 86400 + m * 1440 + s * 24 + f;
        return false;
    case 25:
        midiTimePerFrame = 0.04;
        midiCurrentFrame = h * 90000 + m * 1500 + s * 25 + f;
        return false;
    case 30:
        midiTimePerFrame = 1.0 / 30;
        midiCurrentFrame = h * 108000 + m * 1800 + s * 30 + f;
        return false;
    case 30 | kTimecodeRateDropFrame:
        midiTimePerFrame = 1.001 / 30;
        midiCurrentFrame = h * 107892 + m * 1798 + (m / 10) * 2 + s * 30 + f;
        return false;
    default:
        return true;
    }
}

void PexaTimeCodeInput::newTimecodeValueMidi(std::uint64_t) {
    if (!playthreadQueue_.load()) return;
    bool changed = midiPresent.load() != midiValid.load();
    bool regained = false;
    const int step = midiCurrentFrame - midiLastFrame;
    if (step == 1) {
        if (last_error.load() != 0) last_error.fetch_sub(1);
        if (midiStabilityCount.load() != 0) {
            last_error.store(30);
            if (midiStabilityCount.fetch_sub(1) - 1 == 0) {
                regained = true;
                if (playing.load()) PostTime(kPlayThreadTimeCodeStarted, midiLastFrame * midiTimePerFrame);
            }
        }
        midiLastFrame = midiCurrentFrame;
    } else if (step != 0) {
        midiLastFrame = midiCurrentFrame;
        changed = true;
    }
    {
        std::lock_guard lock(timecodeSemaphore);
        if (changed || tc_pkt.hours > 23 || tc_pkt.minutes > 59 || tc_pkt.seconds > 59 || tc_pkt.frames >= 30) {
            midiValid.store(midiPresent.load());
            midiStabilityCount.store(3);
        }
    }
    if (midiStabilityCount.load() != 0 || midiCurrentFrame == 0) {
        std::lock_guard lock(timecodeSemaphore);
        absTime = SbPGlue::UpTime();
        return;
    }
    std::lock_guard lock(timecodeSemaphore);
    absTime = SbPGlue::UpTime();
    const double previous = actual_time;
    actual_time = (midiCurrentFrame + tc_bitsval.load()) * midiTimePerFrame;
    if (!(actual_time > previous)) {
        midiStabilityCount.store(3);
        return;
    }
    if (regained) {
        log_start = log_last = absTime;
        log_bits = -80 - tc_bits.load();
        log_timecode_start = actual_time;
    }
    log_timecode_last = actual_time;
    lastRxTime = doubleToTCvalue(actual_time);
    dispatchTime();
}
