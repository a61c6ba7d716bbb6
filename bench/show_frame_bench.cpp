// What a frame of the play thread costs with a real show: media servers
// patched through the controller's own patch operations and blueprints (one
// server per two universes), every parameter of every master, output and
// layer ramping between keyframes ("ramp"), or standing after one keyframe at
// the start ("static"). One iteration is one frame, from the queue to the
// Art-Net sends on loopback; the counters give the microseconds of processor
// time per frame and per universe-frame (what the play thread spends, which a
// loaded machine disturbs less than the clock), the clock's microseconds per
// frame, and the heap allocations per frame. The play thread shares its
// fixture loops with frame workers as the program does (PX_PLAYTHREAD_WORKERS
// sets how many; 0 for none): then the processor time of every thread of the
// process per frame is a counter too. The paced frames come sixty a second
// as in the running program, whose heap on huge pages the benchmark takes
// too. BM_StopAndPlay times the frames where the operator stops the show in
// the middle of its ramps, where it stands, and where play goes on.
// BM_ShowOpen times opening such a show at start-up and the memory it
// takes.
//
//   show_frame_bench [--benchmark_filter=…]

#include "../tests/app/BlueprintShow.h"

#include "fixtures/FixtureCell.h"
#include "platform/process/HugePageHeap.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include <time.h>

namespace {
std::atomic<bool> gCounting{false};
std::atomic<long> gAllocations{0};
} // namespace

// Out of line, so that the compiler does not pair new-expressions with the
// free() inside.
[[gnu::noinline]] void* operator new(std::size_t size) {
    if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1, std::memory_order_relaxed);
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

using blueprintshow::Motion;

constexpr int kFrames = 600;

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double ResidentMiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
    return 0;
}

void Frames(benchmark::State& state, Motion motion, bool paced = false) {
    const int universes = static_cast<int>(state.range(0));
    blueprintshow::ShowSpec spec;
    spec.universes = universes;
    spec.motion = motion;
    spec.seconds = kFrames / 60.0 + 2;
    blueprintshow::Rig rig;
    const platform::PlDictionary show = rig.Compose(spec);
    PxOController& c = rig.Open(show);
    c.startFrameWorkers();
    // A second to settle: the operator's go-to to the start once the show is
    // up, the first keyframes taken and the repeats of the first changes
    // sent.
    int frame = 0;
    for (; frame < 60; ++frame) rig.Frame(frame / 60.0, frame == 1);
    double seconds = 0, wall = 0, process = 0;
    long allocations = 0;
    auto next = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (paced) {
            // The program's frames come a sixtieth of a second apart, the
            // thread asleep in between while the machine's other work runs
            // through the caches.
            next += std::chrono::microseconds(16667);
            std::this_thread::sleep_until(next);
        }
        const auto start = std::chrono::steady_clock::now();
        const double cpu = ThreadCpuSeconds();
        const double all = ProcessCpuSeconds();
        gAllocations.store(0);
        gCounting.store(true);
        rig.Frame(frame++ / 60.0);
        gCounting.store(false);
        allocations += gAllocations.load();
        seconds += ThreadCpuSeconds() - cpu;
        process += ProcessCpuSeconds() - all;
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double frames = static_cast<double>(state.iterations());
    state.counters["universes"] = universes;
    state.counters["workers"] = c.frameWorkers();
    state.counters["all_threads_us_per_frame"] = process * 1e6 / frames;
    state.counters["fixtures"] = static_cast<double>(c.fixtureCells().size());
    // The frame's own processor time (what the play thread spends), and the
    // time it took on this machine's clock, which other programs' load adds
    // to.
    state.counters["us_per_frame"] = seconds * 1e6 / frames;
    state.counters["us_per_universe_frame"] = seconds * 1e6 / frames / universes;
    state.counters["wall_us_per_frame"] = wall * 1e6 / frames;
    state.counters["allocs_per_frame"] = static_cast<double>(allocations) / frames;
}

void BM_RampFrame(benchmark::State& state) {
    Frames(state, Motion::Ramp);
}
void BM_StaticFrame(benchmark::State& state) {
    Frames(state, Motion::Static);
}
// The same frames paced as the program paces them: sixty a second with the
// thread asleep in between, instead of one after the other. Beside the
// figures above, these say what a frame that finds its data out of the
// caches costs, which is what the running program's frames pay.
void BM_PacedRampFrame(benchmark::State& state) {
    Frames(state, Motion::Ramp, true);
}
void BM_PacedStaticFrame(benchmark::State& state) {
    Frames(state, Motion::Static, true);
}

// The frames that cross a keyframe: there every ramping parameter takes its
// keyframe and sets up the ramp to the next one, the costliest frames of a
// ramping show. Each crossing's processor time is a counter of its own, so
// that a cost growing from one keyframe to the next shows; the heap
// allocations of the crossings' frames are one too.
// Twenty seconds of ramps on the benchmark's universes.
blueprintshow::ShowSpec TwentySecondsOfRamps(const benchmark::State& state) {
    blueprintshow::ShowSpec spec;
    spec.universes = static_cast<int>(state.range(0));
    spec.motion = Motion::Ramp;
    spec.seconds = 20;
    return spec;
}

void Crossings(benchmark::State& state, bool paced) {
    const blueprintshow::ShowSpec spec = TwentySecondsOfRamps(state);
    const int universes = spec.universes;
    blueprintshow::Rig rig;
    PxOController& c = rig.Open(rig.Compose(spec));
    c.startFrameWorkers();
    const int perRamp = static_cast<int>(spec.rampSeconds * 60);
    const int crossings = static_cast<int>(spec.seconds / spec.rampSeconds);
    // With workers the play thread's own time is its share only: what the
    // frame takes on the clock is what decides whether it goes out late.
    std::vector<double> crossing(static_cast<std::size_t>(crossings), 0), crossingWall(crossing);
    double others = 0, othersWall = 0;
    long otherFrames = 0, crossingAllocations = 0;
    bool rewind = false;
    for (auto _ : state) {
        // Each run after the first begins where the operator's return to
        // the start puts the show: the fixtures only ever move on through
        // their keyframes, so a playhead taken back without it would cross
        // none of them again.
        if (rewind) c.goToStartOfSequence();
        rewind = true;
        auto next = std::chrono::steady_clock::now();
        for (int frame = 0; frame <= crossings * perRamp; ++frame) {
            if (paced) {
                next += std::chrono::microseconds(16667);
                std::this_thread::sleep_until(next);
            }
            const auto start = std::chrono::steady_clock::now();
            const double cpu = ThreadCpuSeconds();
            gAllocations.store(0);
            gCounting.store(true);
            rig.Frame(frame / 60.0, frame == 1);
            gCounting.store(false);
            const double spent = ThreadCpuSeconds() - cpu;
            const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (frame > 0 && frame % perRamp == 0) {
                crossing[static_cast<std::size_t>(frame / perRamp - 1)] += spent;
                crossingWall[static_cast<std::size_t>(frame / perRamp - 1)] += wall;
                crossingAllocations += gAllocations.load();
            } else if (frame > 60) {
                others += spent;
                othersWall += wall;
                ++otherFrames;
            }
        }
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["universes"] = universes;
    state.counters["workers"] = c.frameWorkers();
    for (int k = 0; k < crossings; ++k) {
        state.counters["keyframe_" + std::to_string(k + 1) + "_ms"] =
            crossing[static_cast<std::size_t>(k)] * 1e3 / runs;
        state.counters["keyframe_" + std::to_string(k + 1) + "_wall_ms"] =
            crossingWall[static_cast<std::size_t>(k)] * 1e3 / runs;
    }
    // Every cue value takes its keyframe at each crossing: what one costs
    // says how far a crossing is from the frames around it.
    std::size_t cueValues = 0;
    for (const auto& cell : c.fixtureCells()) cueValues += cell->controlList().size();
    double crossingSum = 0;
    for (const double spent : crossing) crossingSum += spent;
    state.counters["cue_values"] = static_cast<double>(cueValues);
    state.counters["crossing_ns_per_cue_value"] =
        cueValues ? crossingSum * 1e9 / (runs * crossings * static_cast<double>(cueValues)) : 0;
    // How many fixtures' crossings sent their universes before they
    // finished (the play thread alone), and how many values found then
    // that the start went the wrong way (none should).
    state.counters["crossings_sent_first"] = static_cast<double>(FixtureCell::SplitCrossings());
    state.counters["crossings_sent_first_astray"] = static_cast<double>(FixtureCell::SplitMismatches());
    state.counters["allocs_per_crossing"] = static_cast<double>(crossingAllocations) / (runs * crossings);
    state.counters["other_frame_ms"] = otherFrames ? others * 1e3 / static_cast<double>(otherFrames) : 0;
    state.counters["other_frame_wall_ms"] =
        otherFrames ? othersWall * 1e3 / static_cast<double>(otherFrames) : 0;
}

void BM_KeyframeCrossing(benchmark::State& state) {
    Crossings(state, false);
}
// The same crossings paced as the program paces its frames: what a
// crossing costs when the ramp's frames before it left the caches to the
// machine's other work, as in the running program. Several runs of the show
// give each crossing's figure over more than one sample.
void BM_PacedKeyframeCrossing(benchmark::State& state) {
    Crossings(state, true);
}

// The frames where the operator stops the show in the middle of a ramp and
// where play goes on from there: at each, every cue value sets its ramp up
// afresh from its keyframes, as many as a crossing has. Each stop, each
// start and the last frame of each stand is a counter's sample, and so is
// every value's share of a start.
void BM_StopAndPlay(benchmark::State& state) {
    const blueprintshow::ShowSpec spec = TwentySecondsOfRamps(state);
    const int universes = spec.universes;
    blueprintshow::Rig rig;
    PxOController& c = rig.Open(rig.Compose(spec));
    c.startFrameWorkers();
    const int perRamp = static_cast<int>(spec.rampSeconds * 60);
    // Stopped a few times in each ramp, well away from its keyframes, for a
    // tenth of a second each time.
    constexpr int kStopsPerRamp = 3, kStoppedFrames = 6;
    const int stopEvery = perRamp / (kStopsPerRamp + 1);
    const int ramps = static_cast<int>(spec.seconds / spec.rampSeconds) - 1;
    double stops = 0, starts = 0, stopsWall = 0, startsWall = 0, stopped = 0, stoppedWall = 0;
    long samples = 0;
    auto timed = [&](double t, double& cpuSum, double& wallSum) {
        const auto start = std::chrono::steady_clock::now();
        const double cpu = ThreadCpuSeconds();
        rig.Frame(t);
        cpuSum += ThreadCpuSeconds() - cpu;
        wallSum += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    bool rewind = false;
    for (auto _ : state) {
        if (rewind) c.goToStartOfSequence();
        rewind = true;
        rig.SetPlaying(true);
        // The first ramp runs through as the show starts.
        int frame = 0;
        for (; frame <= perRamp; ++frame) rig.Frame(frame / 60.0, frame == 1);
        for (int r = 0; r < ramps; ++r) {
            for (int k = 1; k <= kStopsPerRamp; ++k) {
                const int at = (r + 1) * perRamp + k * stopEvery;
                for (; frame < at; ++frame) rig.Frame(frame / 60.0);
                // The stop: the playhead stays where the last frame put it.
                const double held = (frame - 1) / 60.0;
                rig.SetPlaying(false);
                timed(held, stops, stopsWall);
                // The frames after it, the show standing: the last one is
                // timed.
                for (int s = 1; s + 1 < kStoppedFrames; ++s) rig.Frame(held);
                timed(held, stopped, stoppedWall);
                // Play goes on from there.
                rig.SetPlaying(true);
                timed(frame++ / 60.0, starts, startsWall);
                ++samples;
            }
        }
    }
    std::size_t cueValues = 0;
    for (const auto& cell : c.fixtureCells()) cueValues += cell->controlList().size();
    const double n = samples ? static_cast<double>(samples) : 1;
    state.counters["universes"] = universes;
    state.counters["workers"] = c.frameWorkers();
    state.counters["cue_values"] = static_cast<double>(cueValues);
    state.counters["stop_ms"] = stops * 1e3 / n;
    state.counters["stop_wall_ms"] = stopsWall * 1e3 / n;
    state.counters["stopped_frame_ms"] = stopped * 1e3 / n;
    state.counters["stopped_frame_wall_ms"] = stoppedWall * 1e3 / n;
    state.counters["play_ms"] = starts * 1e3 / n;
    state.counters["play_wall_ms"] = startsWall * 1e3 / n;
    state.counters["play_ns_per_cue_value"] =
        cueValues ? starts * 1e9 / (n * static_cast<double>(cueValues)) : 0;
}

void BM_ShowOpen(benchmark::State& state) {
    const int universes = static_cast<int>(state.range(0));
    blueprintshow::ShowSpec spec;
    spec.universes = universes;
    spec.motion = Motion::Ramp;
    spec.seconds = 12;
    double seconds = 0, before = 0, after = 0;
    std::size_t fixtures = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto rig = std::make_unique<blueprintshow::Rig>();
        const platform::PlDictionary show = rig->Compose(spec);
        before = ResidentMiB();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        PxOController& c = rig->Open(show);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        after = ResidentMiB();
        fixtures = c.fixtureCells().size();
        rig.reset();
        state.ResumeTiming();
    }
    state.counters["universes"] = universes;
    state.counters["fixtures"] = static_cast<double>(fixtures);
    state.counters["open_ms"] = seconds * 1e3 / static_cast<double>(state.iterations());
    state.counters["rss_MiB"] = after;
    state.counters["KiB_per_fixture"] = fixtures ? (after - before) * 1024.0 / static_cast<double>(fixtures) : 0;
}

} // namespace

BENCHMARK(BM_RampFrame)->Arg(1)->Arg(16)->Arg(64)->Arg(128)->Arg(256)->Iterations(kFrames)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StaticFrame)->Arg(1)->Arg(16)->Arg(64)->Arg(128)->Arg(256)->Iterations(kFrames)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PacedRampFrame)->Arg(64)->Arg(256)->Iterations(kFrames)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PacedStaticFrame)->Arg(64)->Arg(256)->Iterations(kFrames)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeyframeCrossing)->Arg(64)->Arg(256)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PacedKeyframeCrossing)->Arg(256)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StopAndPlay)->Arg(256)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowOpen)->Arg(64)->Arg(128)->Arg(256)->Iterations(1)->Unit(benchmark::kMillisecond);
// On the heap the program runs on (see HugePageHeap.h).
int main(int argc, char** argv) {
    platform::RunOnHugePageHeap(argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
