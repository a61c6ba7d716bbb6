// Runs the real play thread on the system clock and measures how well its
// frames keep their schedule: the error of every frame start against the
// schedule (median, p99, max), the frames late by more than half a frame, the
// restarts of the schedule and whether sixty frames pass in every second of
// the monotonic clock.
//
//   playthread_jitter_bench [seconds] [--show empty|loaded|both] [--fixtures N]
//
// The empty show has no fixtures; the loaded one has N test fixtures (400 by
// default) that each compute 64 parameters into a DMX universe every frame,
// and a network stage that folds every universe into its output, as the real
// ones touch every byte of every frame.

#include "app/PxOController.h"
#include "app/PxOServices.h"
#include "platform/runloop/Clock.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr double kFrameNs = 1e9 / 60.0;

// Heap allocations the play thread makes once its first frame is over: a
// frame is meant to make none.
std::atomic<std::thread::id> gPlaythread{};
std::atomic<bool> gCounting{false};
std::atomic<std::uint64_t> gPlaythreadAllocations{0};

void CountAllocation() {
    if (gCounting.load(std::memory_order_relaxed) && std::this_thread::get_id() == gPlaythread.load())
        gPlaythreadAllocations.fetch_add(1, std::memory_order_relaxed);
}

// A fixture whose frame costs about what a layer with its parameters does.
class WorkFixture final : public FixtureCellService {
public:
    explicit WorkFixture(int seed) : phase_(seed * 0.37) {}

    void executeCueAtPlayhead(TCVal, int) override {}
    void runFixture(TCVal time, int) override {
        const double t = time.tcDouble + frames_++ / 60.0;
        for (int p = 0; p < 64; ++p) {
            const double v = 0.5 + 0.5 * std::sin(t * (1.0 + p * 0.01) + phase_ + p);
            const auto level = static_cast<std::uint16_t>(v * 65535.0);
            universe[p * 2] = static_cast<std::uint8_t>(level >> 8);
            universe[p * 2 + 1] = static_cast<std::uint8_t>(level);
        }
    }
    std::span<FixtureCellService* const> backupServerCells() override { return {}; }
    void copyArtnetFromPrimary(FixtureCellService&) override {}
    void forceDmxOutput() override {}
    void prepareForApplyEdits(bool, DScene*, bool) override {}
    void keyframeApplyEditsDataChanged() override {}
    void goToStartOfCueList() override {}
    void goToDefaultState() override {}
    void recallScene(const platform::PlString&, int) override {}

    std::array<std::uint8_t, 512> universe{};

private:
    double phase_;
    std::uint64_t frames_ = 0;
};

class FoldingNetwork final : public NetworkControllerService {
public:
    std::vector<WorkFixture*> fixtures;
    std::array<std::uint8_t, 512> out{};
    std::atomic<std::uint64_t> checksum{0};

    void MarkForDeletion() override {}
    NetworkLocation* getOrCreateNetLocation(const platform::PlDictionary&) override { return nullptr; }
    void ClearDeletionMark(NetworkLocation*) override {}
    void DeleteMarked() override {}
    int forceOutputIncrement() override { return 1; }
    void InitArtnetOrSACNListener() override {}
    void PeriodicUpdate() override {}
    void sendData(int, double) override {
        std::uint64_t sum = 0;
        for (WorkFixture* f : fixtures) {
            for (std::size_t i = 0; i < out.size(); ++i)
                out[i] = static_cast<std::uint8_t>(out[i] ^ f->universe[i]);
            sum += out[f->universe[0]];
        }
        checksum.fetch_add(sum, std::memory_order_relaxed);
    }
};

// Keeps every frame start without allocating on the play thread.
class Recorder final : public PlaythreadFrameObserver {
public:
    explicit Recorder(std::size_t capacity) : frames_(capacity) {}
    void playthreadFrameStarted(const PlaythreadFrameInfo& info) override {
        const std::size_t n = count_.load(std::memory_order_relaxed);
        if (n == 0) gPlaythread.store(std::this_thread::get_id());
        if (n == 1) gCounting.store(true);
        if (n < frames_.size()) {
            frames_[n] = info;
            count_.store(n + 1, std::memory_order_release);
        }
    }
    std::vector<PlaythreadFrameInfo> Frames() const {
        return {frames_.begin(), frames_.begin() + static_cast<long>(count_.load(std::memory_order_acquire))};
    }

private:
    std::vector<PlaythreadFrameInfo> frames_;
    std::atomic<std::size_t> count_{0};
};

std::string LoadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return a + " " + b + " " + c;
}

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const auto i =
        static_cast<std::size_t>(std::min<double>(v.size() - 1, std::floor(p * (v.size() - 1) + 0.5)));
    return v[i];
}

void Run(const char* name, int fixtureCount, double seconds) {
    std::vector<WorkFixture> work;
    work.reserve(static_cast<std::size_t>(fixtureCount));
    for (int i = 0; i < fixtureCount; ++i) work.emplace_back(i);
    std::vector<FixtureCellService*> fixtures;
    FoldingNetwork net;
    for (WorkFixture& f : work) {
        fixtures.push_back(&f);
        net.fixtures.push_back(&f);
    }
    Recorder recorder(static_cast<std::size_t>(seconds * 60 * 2 + 1000));

    PxOController controller;
    PxOServices services;
    services.NetControl = &net;
    services.frameObserver = &recorder;
    controller.installServices(services);
    controller.isInSceneMode = false;
    controller.setFixtures(fixtures, {});

    const std::string loadBefore = LoadAverage();
    controller.runPlayThread(true);
    if (!controller.startPlaythread()) {
        std::fprintf(stderr, "the play thread could not be started\n");
        std::exit(1);
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    gCounting.store(false);
    controller.stopPlaythread();
    const std::string loadAfter = LoadAverage();

    const auto frames = recorder.Frames();
    std::vector<double> errorsUs;
    int late = 0, resyncs = 0;
    std::size_t runStart = 0, bestStart = 0, bestEnd = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const PlaythreadFrameInfo& f = frames[i];
        if (f.resynchronised) {
            if (i > 0) ++resyncs;
            runStart = i;
        }
        if (i - runStart > bestEnd - bestStart) {
            bestStart = runStart;
            bestEnd = i;
        }
        if (!f.afterSleep) continue;
        const double errorUs =
            static_cast<double>(static_cast<std::int64_t>(f.startedNanos - f.scheduledNanos)) / 1000.0;
        errorsUs.push_back(errorUs);
        if (errorUs > kFrameNs / 2000.0) ++late;
    }
    double driftNs = 0;
    if (bestEnd > bestStart) {
        const double span =
            static_cast<double>(frames[bestEnd].scheduledNanos - frames[bestStart].scheduledNanos);
        driftNs = span - static_cast<double>(bestEnd - bestStart) * kFrameNs;
    }
    const double elapsed =
        frames.size() > 1
            ? static_cast<double>(frames.back().startedNanos - frames.front().startedNanos) / 1e9
            : 0;
    std::printf("== %s show: %d fixtures, %.0f s\n", name, fixtureCount, seconds);
    std::printf("load average before: %s, after: %s\n", loadBefore.c_str(), loadAfter.c_str());
    std::printf("frames: %zu (%.3f per second of the monotonic clock)\n", frames.size(),
                elapsed > 0 ? static_cast<double>(frames.size() - 1) / elapsed : 0.0);
    std::printf("frame start error: median %.1f us, p99 %.1f us, max %.1f us\n", Percentile(errorsUs, 0.5),
                Percentile(errorsUs, 0.99),
                errorsUs.empty() ? 0.0 : *std::max_element(errorsUs.begin(), errorsUs.end()));
    std::printf("late by more than half a frame: %d\n", late);
    std::printf("schedule restarts: %d; over the longest run (%zu frames) the schedule is off by %.1f ns\n",
                resyncs, bestEnd - bestStart, driftNs);
    std::printf("heap allocations on the play thread after its first frame: %llu\n",
                static_cast<unsigned long long>(gPlaythreadAllocations.exchange(0)));
    std::printf("p99 below 0.5 ms: %s\n", Percentile(errorsUs, 0.99) < 500.0 ? "yes" : "NO");
    std::fflush(stdout);
}

} // namespace

void* operator new(std::size_t size) {
    CountAllocation();
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

int main(int argc, char** argv) {
    double seconds = 60;
    std::string show = "both";
    int fixtureCount = 400;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--show" && i + 1 < argc) {
            show = argv[++i];
        } else if (a == "--fixtures" && i + 1 < argc) {
            fixtureCount = std::max(0, std::atoi(argv[++i]));
        } else if (a == "--help" || a == "-h") {
            std::printf("usage: %s [seconds] [--show empty|loaded|both] [--fixtures N]\n", argv[0]);
            return 0;
        } else {
            seconds = std::max(1.0, std::atof(a.c_str()));
        }
    }
    if (show == "empty" || show == "both") Run("empty", 0, seconds);
    if (show == "loaded" || show == "both") Run("loaded", fixtureCount, seconds);
    return 0;
}
