// The LTC decoder's cost on the audio thread: the CPU time to decode one
// second of 48 kHz audio in the capture's 512-sample blocks (30 fps LTC from
// libltc's encoder, and silence, where every sample is still looked at).

#include "control/ltc/PexaTimecodeReader.h"

#include <benchmark/benchmark.h>
#include <ltc.h>

#include <vector>

namespace {

constexpr double kRate = 48000;
constexpr int kBlock = 512;

std::vector<float> OneSecondOfLtc() {
    LTCEncoder* e = ltc_encoder_create(kRate, 30, LTC_TV_1125_60, 0);
    SMPTETimecode tc{"+0000", 0, 0, 0, 1, 0, 0, 0};
    ltc_encoder_set_timecode(e, &tc);
    std::vector<ltcsnd_sample_t> buf(ltc_encoder_get_buffersize(e));
    std::vector<float> out;
    while (out.size() < static_cast<std::size_t>(kRate)) {
        ltc_encoder_encode_frame(e);
        const int n = ltc_encoder_copy_buffer(e, buf.data());
        for (int k = 0; k < n; ++k) out.push_back((static_cast<float>(buf[k]) - 128.0f) / 127.0f);
        ltc_encoder_inc_timecode(e);
    }
    ltc_encoder_free(e);
    out.resize(static_cast<std::size_t>(kRate) / kBlock * kBlock);
    return out;
}

void DecodeOneSecond(benchmark::State& bench, const std::vector<float>& audio) {
    PexaTimecodeReader reader;
    std::vector<float> block(kBlock);
    platform::AudioBuffer buffer{1, kBlock * sizeof(float), block.data()};
    platform::AudioBufferList list{1, &buffer};
    std::uint64_t host = 1'000'000'000ULL;
    for (auto _ : bench) {
        for (std::size_t at = 0; at < audio.size(); at += kBlock) {
            std::copy(audio.begin() + static_cast<std::ptrdiff_t>(at),
                      audio.begin() + static_cast<std::ptrdiff_t>(at + kBlock), block.begin());
            smpteRead(kBlock, &list, reader.state(), host);
            host += static_cast<std::uint64_t>(kBlock * 1e9 / kRate);
        }
        benchmark::DoNotOptimize(reader.state()->record.frames);
    }
    // The share of one core the decoder takes while capturing.
    bench.counters["audio_s_per_cpu_s"] =
        benchmark::Counter(static_cast<double>(audio.size()) / kRate, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_LtcDecoderOneSecond48k(benchmark::State& bench) {
    static const std::vector<float> audio = OneSecondOfLtc();
    DecodeOneSecond(bench, audio);
}
BENCHMARK(BM_LtcDecoderOneSecond48k)->Unit(benchmark::kMicrosecond);

void BM_LtcDecoderOneSecondOfSilence48k(benchmark::State& bench) {
    static const std::vector<float> audio(static_cast<std::size_t>(kRate) / kBlock * kBlock, 0.0f);
    DecodeOneSecond(bench, audio);
}
BENCHMARK(BM_LtcDecoderOneSecondOfSilence48k)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
