#pragma once

// Fixtures of the runtime's tests: a fresh queue record with the model,
// main-thread and comm queues, a clock the test drives, and readers that
// take what was posted and free the copies.

#include "foundation/TRef.h"
#include "foundation/VData.h"
#include "foundation/VMsg.h"
#include "platform/runloop/Clock.h"
#include "runtime/SbPGlue.h"
#include "runtime/SbTaskQueue.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// One entry taken from a queue, decoded by kind.
struct TakenEntry {
    uint8_t kind = 0;
    uint32_t word1 = 0;
    uintptr_t word2 = 0;
    uintptr_t word3 = 0;
    // Messages: rebuilt from the queued copy (the copy is freed).
    TRef<VMsg*> msg;
    // Data entries: the block's bytes (the block is freed).
    std::vector<uint8_t> data;
    bool quit = false;

    uint16_t tag() const { return static_cast<uint16_t>(word1 & 0xFFFF); }
};

// Everything posted to the queue, in order. The shared logger's own log
// messages (which it posts to the model queue) are left out unless asked for.
std::vector<TakenEntry> TakeAll(SbTaskQueue* queue, bool withLogMessages = false);
// Only the messages, in order.
std::vector<TRef<VMsg*>> TakeMsgs(SbTaskQueue* queue, bool withLogMessages = false);

// A message with the given header and data bytes.
TRef<VMsg*> MakeMsg(uint8_t id, uint8_t subID, uint16_t dest, const std::vector<uint8_t>& data = {},
                    uint16_t source = 10007);

class RuntimeFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    SbTaskQueue* model() const { return SbPGlue::IDToQ(kModelQueueID); }
    SbTaskQueue* main() const { return SbPGlue::IDToQ(kMainThreadQueueID); }
    SbTaskQueue* comm() const { return SbPGlue::IDToQ(kCommQueueID); }
    void AdvanceMs(int ms) { mClock.Advance(std::chrono::milliseconds(ms)); }
    void SetReady(bool ready);
    // Removes a queue from the table and deletes it with what it holds.
    static void DropQueue(uint8_t queueID);

    platform::ManualClock mClock;

private:
    std::unique_ptr<platform::ScopedClock> mScopedClock;
};

// The application object the main run loop needs, made once per process
// (the program's main makes it before anything runs the loop).
void EnsureTestApplication();

// Whatever a test wrote to standard output while it lives.
class StdoutCapture {
public:
    StdoutCapture();
    ~StdoutCapture();
    std::string Take();

private:
    bool mTaken = false;
};
