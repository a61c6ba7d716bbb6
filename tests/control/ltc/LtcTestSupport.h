#pragma once

// LTC signals made by libltc's encoder, an independent implementation of the
// code, with the time and the last sample of every frame it wrote; and a
// client that keeps every new record the reader hands it.

#include "control/ltc/PexaTimecodeReader.h"

#include <ltc.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace ltctest {

struct FrameTime {
    int h = 0, m = 0, s = 0, f = 0;
    bool operator==(const FrameTime&) const = default;
    std::string text() const {
        char b[32];
        std::snprintf(b, sizeof b, "%02d:%02d:%02d:%02d", h, m, s, f);
        return b;
    }
};

struct Signal {
    double sampleRate = 48000;
    std::vector<float> samples;
    std::vector<FrameTime> frames;
    std::vector<std::size_t> frameEnds; // one past each frame's last sample
};

struct Rate {
    double fps;
    LTC_TV_STANDARD standard;
    int rateByte;
    const char* name;
};

inline const Rate kRates[] = {
    {24, LTC_TV_FILM_24, 24, "24"},
    {25, LTC_TV_625_50, 25, "25"},
    {29.97, LTC_TV_525_60, 158, "29.97 drop"},
    {30, LTC_TV_1125_60, 30, "30"},
};

// `count` frames from the start time, frame i at volume(i) dB below full
// scale; `repeat` encodes the start frame again and again (a stopped tape).
inline void AppendLtc(Signal& out, const Rate& rate, FrameTime start, int count,
                      const std::function<double(int)>& volume = {}, bool repeat = false) {
    LTCEncoder* e = ltc_encoder_create(out.sampleRate, rate.fps, rate.standard, 0);
    ltc_encoder_set_volume(e, -3);
    SMPTETimecode tc{};
    std::snprintf(tc.timezone, sizeof tc.timezone, "+0000");
    tc.hours = static_cast<unsigned char>(start.h);
    tc.mins = static_cast<unsigned char>(start.m);
    tc.secs = static_cast<unsigned char>(start.s);
    tc.frame = static_cast<unsigned char>(start.f);
    ltc_encoder_set_timecode(e, &tc);
    std::vector<ltcsnd_sample_t> buf(ltc_encoder_get_buffersize(e));
    for (int i = 0; i < count; ++i) {
        if (volume) ltc_encoder_set_volume(e, volume(i));
        ltc_encoder_get_timecode(e, &tc);
        ltc_encoder_encode_frame(e);
        const int n = ltc_encoder_copy_buffer(e, buf.data());
        for (int k = 0; k < n; ++k) out.samples.push_back((static_cast<float>(buf[k]) - 128.0f) / 127.0f);
        out.frames.push_back({tc.hours, tc.mins, tc.secs, tc.frame});
        out.frameEnds.push_back(out.samples.size());
        if (!repeat) ltc_encoder_inc_timecode(e);
    }
    ltc_encoder_free(e);
}

inline void AppendSilence(Signal& out, double seconds) {
    out.samples.insert(out.samples.end(), static_cast<std::size_t>(seconds * out.sampleRate), 0.0f);
}

// Gaussian noise of the given RMS over the whole signal (fixed seed).
inline void AddNoise(Signal& out, double rms, unsigned seed = 7) {
    std::mt19937 gen(seed);
    std::normal_distribution<float> noise(0.0f, static_cast<float>(rms));
    for (float& v : out.samples) v += noise(gen);
}

// The frame of the signal whose sync word ended at the sample.
inline int FrameEndingAt(const Signal& sig, double sample) {
    int best = -1;
    double bestDistance = 1e18;
    for (std::size_t i = 0; i < sig.frameEnds.size(); ++i) {
        const double d = std::fabs(static_cast<double>(sig.frameEnds[i]) - sample);
        if (d < bestDistance) {
            bestDistance = d;
            best = static_cast<int>(i);
        }
    }
    // A sync word ends within a bit cell of its frame's last sample.
    return bestDistance < sig.sampleRate / 1000 ? best : -1;
}

// Keeps each record that brings a new frame or a change of validity.
class RecordingClient final : public PexaTimecodeClient {
public:
    explicit RecordingClient(PexaTimecodeReader& reader) : reader_(reader) {}
    void newTimecodeValueSmpte(TCRecord* record) override {
        ++calls;
        reader_.getCurrentTC(record);
        if (record->bitZeroTime == lastBitZero_ && record->valid == lastValid_) return;
        lastBitZero_ = record->bitZeroTime;
        lastValid_ = record->valid;
        records.push_back(*record);
        blocks.push_back(calls - 1);
    }
    std::vector<TCRecord> records;
    std::vector<int> blocks; // the block (from 0) that brought each record
    int calls = 0;

private:
    PexaTimecodeReader& reader_;
    std::uint64_t lastBitZero_ = 0;
    bool lastValid_ = false;
};

inline FrameTime TimeOf(const TCRecord& r) {
    return {r.hours, r.minutes, r.seconds, r.frames};
}

// Runs the decoder over the signal in blocks of `block` samples on one
// channel, the first sample taken at `hostTime`.
inline void Decode(PexaTimecodeState* state, const Signal& sig, std::uint64_t hostTime, int block = 512) {
    std::vector<float> chunk(static_cast<std::size_t>(block));
    platform::AudioBuffer buffer{1, static_cast<std::uint32_t>(block * sizeof(float)), chunk.data()};
    platform::AudioBufferList list{1, &buffer};
    for (std::size_t at = 0; at + static_cast<std::size_t>(block) <= sig.samples.size(); at += static_cast<std::size_t>(block)) {
        std::copy(sig.samples.begin() + static_cast<std::ptrdiff_t>(at),
                  sig.samples.begin() + static_cast<std::ptrdiff_t>(at) + block, chunk.begin());
        smpteRead(static_cast<std::uint32_t>(block), &list, state,
                  hostTime + static_cast<std::uint64_t>(static_cast<double>(at) * 1e9 / sig.sampleRate));
    }
}

// The sample at which a host time falls.
inline double SampleAt(const Signal& sig, std::uint64_t hostTime, std::uint64_t start) {
    return static_cast<double>(hostTime - start) * sig.sampleRate / 1e9;
}

} // namespace ltctest
