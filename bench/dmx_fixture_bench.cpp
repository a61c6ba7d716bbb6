// What the play thread pays each frame for a large rig: 1,000 generic DMX
// fixtures of 20 parameters each, every parameter fading, stepped and written
// into their universes. A frame at 60 Hz lasts 16.67 ms; the engine's share
// should stay far below that.

#include "luminaire/DmxFixture.h"
#include "luminaire/DmxPort.h"
#include "luminaire/EngineClock.h"
#include "luminaire/LParam.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

namespace {
std::atomic<long> gAllocations{0};
}

// Counts every heap allocation, so the benchmark shows that a frame makes
// none. Out of line, so the compiler does not pair new-expressions with the
// free() inside.
[[gnu::noinline]] void* operator new(std::size_t size) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

constexpr int kFixtures = 1000;
constexpr int kFrames = 600;
constexpr std::uint16_t kFootprint = 24;
constexpr int kPerUniverse = 512 / kFootprint;

// A moving head: 16-bit intensity, 16-bit pan and tilt with separate fine
// slots, four colours, thirteen further 8-bit parameters, two of which share
// a speed slot. 20 records, 24 slots.
vlum::GenericProfile MakeProfile() {
    vlum::GenericProfile p;
    p.mProfileNumber = 1;
    p.mChannelCount = kFootprint;
    p.m3DGeometry[0] = p.m3DGeometry[1] = 32768;
    p.m3DGeometry[2] = 540;
    p.m3DGeometry[3] = 270;
    auto add = [&p](std::uint8_t id, std::int8_t offset, std::uint16_t max, std::uint8_t flags = 0,
                    std::uint8_t more = 0, std::int8_t fine = -1, std::uint8_t extraCode = 0,
                    std::uint8_t extraValue = 0) {
        ParamInfo& r = p.mParams[p.mParamCount++];
        r.mParamID = id;
        r.mDmxChannelOffset = offset;
        r.mEncoderMaxVal = max;
        r.mParamFlags = flags;
        r.mMoreDataFlags = more;
        r.mExtraDMXAddressOffset = fine;
        r.mExtraCode = extraCode;
        r.mExtraValue = extraValue;
    };
    add(1, 0, 255, 0, kMoreData16BitIntensity);
    add(2, 2, 65535, kParamFlagTwoChannels, 0, 3);
    add(3, 4, 65535, kParamFlagTwoChannels, 0, 5);
    std::int8_t slot = 6;
    for (std::uint8_t id = 5; id <= 8; ++id) add(id, slot++, 255);
    for (std::uint8_t id = 9; id <= 21; ++id) {
        if (id == 14 || id == 15)
            add(id, slot++, 255, 0, 0, -1, kExtraCodeTimingChannel, 23);
        else
            add(id, slot++, 255);
    }
    return p;
}

struct Rig {
    Rig() {
        const int universes = (kFixtures + kPerUniverse - 1) / kPerUniverse;
        frames.resize(static_cast<std::size_t>(universes) * 512);
        flags.resize(static_cast<std::size_t>(universes));
        for (int u = 0; u < universes; ++u)
            ports.push_back(
                std::make_unique<vlum::dmxPort>(&frames[static_cast<std::size_t>(u) * 512], &flags[u]));
        for (int i = 0; i < kFixtures; ++i) {
            profiles.push_back(std::make_unique<vlum::GenericProfile>(MakeProfile()));
            vlum::SGenFixtureInfo info;
            info.mProfile = profiles.back().get();
            info.mPort = ports[static_cast<std::size_t>(i / kPerUniverse)].get();
            info.mIntensityPort = info.mPort;
            info.mBaseSlot = static_cast<std::uint16_t>((i % kPerUniverse) * kFootprint);
            fixtures.emplace_back(new vlum::DmxFixture(info, static_cast<std::uint16_t>(i)));
            for (vlum::LParam* p : fixtures.back()->mParams)
                if (p && p->mParamId != 3) params.push_back(p);
        }
        // Staggered fades of 2 to 4 s, so that arrivals spread over the frames.
        for (std::size_t k = 0; k < params.size(); ++k) Restart(*params[k], k);
    }

    static void Restart(vlum::LParam& p, std::size_t k) {
        const std::uint16_t goal = p.Hot().mCurrentValue < p.mUpperLimit / 2 ? p.mUpperLimit : 0;
        p.DoManualMove(goal, vlum::kNoTime, static_cast<std::uint16_t>(0x4000 + 200 + k % 200), 0);
    }

    std::vector<std::uint8_t> frames;
    std::vector<std::uint8_t> flags;
    std::vector<std::unique_ptr<vlum::dmxPort>> ports;
    std::vector<std::unique_ptr<vlum::GenericProfile>> profiles;
    std::vector<std::unique_ptr<vlum::DmxFixture>> fixtures;
    std::vector<vlum::LParam*> params;
};

void BM_GenericFixtureFrame(benchmark::State& state) {
    Rig rig;
    vlum::FrameCadence cadence;
    long allocations = 0;
    long restarts = 0;
    for (auto _ : state) {
        const long before = gAllocations.load(std::memory_order_relaxed);
        cadence.Next();
        for (auto& f : rig.fixtures) {
            f->TicService();
            f->DoOutputs();
        }
        benchmark::ClobberMemory();
        allocations += gAllocations.load(std::memory_order_relaxed) - before;
        // Edits from the main thread: a fade that arrived turns round.
        state.PauseTiming();
        for (std::size_t k = 0; k < rig.params.size(); ++k)
            if (rig.params[k]->Hot().mFadeRemaining == 0) {
                Rig::Restart(*rig.params[k], k);
                ++restarts;
            }
        state.ResumeTiming();
    }
    state.counters["fixtures"] = kFixtures;
    state.counters["params"] = static_cast<double>(rig.params.size());
    state.counters["allocs_per_frame"] =
        benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(state.iterations()));
    state.counters["restarts_per_frame"] =
        benchmark::Counter(static_cast<double>(restarts) / static_cast<double>(state.iterations()));
}

void BM_MergeUniverses(benchmark::State& state) {
    Rig rig;
    std::vector<std::uint8_t> input(rig.frames.size(), 7), merged(rig.frames.size());
    for (std::size_t u = 0; u < rig.ports.size(); ++u) {
        rig.ports[u]->setPorts(&rig.frames[u * 512], &input[u * 512], &merged[u * 512]);
        for (std::uint16_t s = 0; s < 512; s += 5) rig.ports[u]->passthroughChannel(s, 1);
    }
    long allocations = 0;
    for (auto _ : state) {
        const long before = gAllocations.load(std::memory_order_relaxed);
        int changed = 0;
        for (auto& port : rig.ports) changed += port->merge();
        benchmark::DoNotOptimize(changed);
        allocations += gAllocations.load(std::memory_order_relaxed) - before;
    }
    state.counters["universes"] = static_cast<double>(rig.ports.size());
    state.counters["allocs_per_frame"] =
        benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(state.iterations()));
}

} // namespace

BENCHMARK(BM_GenericFixtureFrame)->Iterations(kFrames)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MergeUniverses)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
