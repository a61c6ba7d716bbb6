// How long one pass of the model loop holds the main thread's 60 Hz update:
// with the show data's 1 ms idler and an empty queue, and while another
// thread floods the model queue with log-sized messages.

#include "foundation/VMsg.h"
#include "runtime/SbConsoleState.h"
#include "runtime/SbIdler.h"
#include "runtime/SbPGlue.h"
#include "runtime/SbPModelTask.h"
#include "runtime/SbTaskQueue.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

class OneMillisecondIdler : public SbIdler {
public:
    int Idle() override { return 1; }
};

struct Model {
    Model() {
        SbPGlue::CreateQueueRecord();
        for (uint8_t id : {kModelQueueID, kMainThreadQueueID, kCommQueueID})
            SbPGlue::SetQueue(id, SbTaskQueue::Create());
        gHIDispatcherReady = true;
        SbPModelInit();
        // Steady running: a ready console idles every half second, and the
        // show data's idler sets the pace.
        SbConsoleState::sConsoleState = 13;
        SbConsoleState::sThis->mConsoleMsgSeen = true;
        SbIdler::DoIdlers();
    }
    ~Model() {
        delete SbPModelTask::sSbPModelTask;
        gHIDispatcherReady = false;
        for (uint8_t id : {kModelQueueID, kMainThreadQueueID, kCommQueueID}) {
            SbTaskQueue* q = SbPGlue::IDToQ(id);
            SbPGlue::SetQueue(id, nullptr);
            SbTaskQueue::Delete(q);
        }
    }
    // What the main thread never reads here.
    static void DrainMain() {
        SbQueueEntry e;
        while (SbPGlue::IDToQ(kMainThreadQueueID)->Wait(e, 0)) SbFreeQueueEntry(e);
        while (SbPGlue::IDToQ(kCommQueueID)->Wait(e, 0)) SbFreeQueueEntry(e);
    }
};

void BM_ModelLoopIdleTick(benchmark::State& state) {
    Model model;
    OneMillisecondIdler showData;
    double worst = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        SbPModelTask::sSbPModelTask->DoMainLoop();
        double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        worst = std::max(worst, ms);
        state.SetIterationTime(ms / 1000.0);
        Model::DrainMain();
    }
    state.counters["worst_ms"] = worst;
}
BENCHMARK(BM_ModelLoopIdleTick)->UseManualTime()->Iterations(600);

void BM_ModelLoopTickUnderFlood(benchmark::State& state) {
    Model model;
    OneMillisecondIdler showData;
    std::atomic<bool> stop{false};
    std::thread poster([&] {
        char text[200];
        std::memset(text, 'x', sizeof(text));
        // Bursts of 100 messages every millisecond.
        while (!stop) {
            for (int i = 0; i < 100; ++i) {
                TRef<VMsg*> msg = new VMsgMax(77, 0, 10007);
                msg->Write(text, sizeof(text));
                SbPGlue::SendMsg(msg);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    double worst = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        SbPModelTask::sSbPModelTask->DoMainLoop();
        double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        worst = std::max(worst, ms);
        state.SetIterationTime(ms / 1000.0);
        Model::DrainMain();
    }
    stop = true;
    poster.join();
    state.counters["worst_ms"] = worst;
}
BENCHMARK(BM_ModelLoopTickUnderFlood)->UseManualTime()->Iterations(600);

} // namespace

BENCHMARK_MAIN();
