// Per-parameter cost of one frame's move step: what the play thread pays for
// every parameter of every fixture sixty times a second.

#include "luminaire/EngineClock.h"
#include "luminaire/Fixture.h"
#include "luminaire/LParam.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

// Counts every heap allocation, so the benchmark shows that a frame makes
// none.
namespace {
std::atomic<long> gAllocations{0};
}

// Out of line on purpose: inlined, the compiler pairs the new-expressions
// with the free() inside and reports a mismatch that is not there.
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

struct BenchFixture : vlum::Fixture {};

enum class Kind { AtRest, Linear, SCurve, Rock };

// 2000 parameters, about what a large rig's fixtures hold.
constexpr int kParams = 2000;

// The longest packable fades, so that hardly any parameter arrives while
// measured.
std::uint16_t FadeOf(Kind kind) {
    switch (kind) {
    case Kind::AtRest:
        return vlum::kNoTime;
    case Kind::SCurve:
        return 0xBFFF;
    default:
        return 0x9FFF;
    }
}

void Start(vlum::LParam& p, Kind kind) {
    p.SetupImmediateMove(0);
    p.DoManualMove(p.mUpperLimit, vlum::kNoTime, FadeOf(kind), 0);
}

std::vector<std::unique_ptr<vlum::LParam>> MakeParams(vlum::Fixture* fixture, Kind kind) {
    std::vector<std::unique_ptr<vlum::LParam>> params;
    params.reserve(kParams);
    for (int i = 0; i < kParams; ++i) {
        auto p = std::make_unique<vlum::LParam>(static_cast<std::uint16_t>(4 + i % 50), 1, 0,
                                                i % 2 ? 255 : 65535, fixture, 1);
        if (kind == Kind::Rock) {
            vlum::DynamicState& d = p->Hot().mCurSlot->mDynamic;
            d.mKind = vlum::DynamicState::kRock;
            d.mBaseRate = d.mRate = 2000;
            d.mBaseSize = d.mSize = 100;
        }
        Start(*p, kind);
        params.push_back(std::move(p));
    }
    return params;
}

void MoveStep(benchmark::State& state, Kind kind) {
    std::unique_ptr<BenchFixture> fixture(new BenchFixture);
    auto params = MakeParams(fixture.get(), kind);
    vlum::FrameCadence cadence;
    long allocations = 0;
    for (auto _ : state) {
        const long before = gAllocations.load(std::memory_order_relaxed);
        cadence.Next();
        for (auto& p : params) p->GenericExecuteMove(1);
        benchmark::DoNotOptimize(params.front()->Hot().mCurrentValue);
        benchmark::ClobberMemory();
        allocations += gAllocations.load(std::memory_order_relaxed) - before;
        if (kind != Kind::AtRest && params.front()->Hot().mFadeRemaining < 1000) {
            state.PauseTiming();
            for (auto& p : params) Start(*p, kind);
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations() * kParams);
    state.counters["allocs_per_frame"] =
        benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(state.iterations()));
}

void BM_MoveStepAtRest(benchmark::State& state) {
    MoveStep(state, Kind::AtRest);
}
void BM_MoveStepLinearFade(benchmark::State& state) {
    MoveStep(state, Kind::Linear);
}
void BM_MoveStepSCurveFade(benchmark::State& state) {
    MoveStep(state, Kind::SCurve);
}
void BM_MoveStepRock(benchmark::State& state) {
    MoveStep(state, Kind::Rock);
}

void BM_SetupMove(benchmark::State& state) {
    std::unique_ptr<BenchFixture> fixture(new BenchFixture);
    vlum::LParam p(7, 1, 0, 255, fixture.get(), 1);
    std::uint16_t goal = 0;
    for (auto _ : state) {
        goal = static_cast<std::uint16_t>((goal + 37) & 0xFF);
        p.DoManualMove(goal, vlum::kNoTime, 0x4000 + 100, 0);
        benchmark::DoNotOptimize(p.Hot().mStep);
    }
}

} // namespace

BENCHMARK(BM_MoveStepAtRest);
BENCHMARK(BM_MoveStepLinearFade);
BENCHMARK(BM_MoveStepSCurveFade);
BENCHMARK(BM_MoveStepRock);
BENCHMARK(BM_SetupMove);
BENCHMARK_MAIN();
