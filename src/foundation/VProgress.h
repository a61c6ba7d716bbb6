#pragma once

#include <cstdint>
#include <string>

// The task number (1 to 31) in bits 8 to 15 over the reporter's ID prefix.
using ProgressNotifyID = uint32_t;

// Handed to SendNewTask: 72 bytes.
struct VPrograssNewInfo {
    uint32_t total;
    uint32_t start;
    char name[64]; // not terminated when the name fills it
};
static_assert(sizeof(VPrograssNewInfo) == 72, "the new-task record is posted byte for byte");

// Bookkeeping of up to 31 concurrent progress tasks; it reports a change only
// when it moves the display by at least 4 of 280 steps (or backwards), so a
// loop can report every step without flooding the receiver.
class VProgress {
public:
    static constexpr uint32_t kUnchangedTotal = 0xFFFFFFFF;
    static constexpr int kMaxTasks = 31;

    virtual ~VProgress() = default;

    // The task's number, 0 when none could be started (a disabled reporter,
    // no free number, or a requested number above 31).
    uint8_t NewTask(const char* name, uint8_t number, uint32_t total, uint32_t start);
    void UpdateTask(uint8_t number, uint32_t value, uint32_t total = kUnchangedTotal);
    void EndTask(uint8_t number);
    bool IsRunning(uint8_t number) const;

protected:
    virtual void SendNewTask(ProgressNotifyID id, const VPrograssNewInfo& info) = 0;
    virtual void SendUpdate(ProgressNotifyID id, uint32_t value) = 0;
    virtual void SendNewTotal(ProgressNotifyID id, uint32_t total) = 0;
    virtual void SendEnd(ProgressNotifyID id) = 0;
    // A prefix below 0x1000000 disables the reporter.
    virtual uint32_t GetID() = 0;

private:
    ProgressNotifyID mIDs[kMaxTasks + 1] = {};
    uint32_t mLastValue[kMaxTasks + 1] = {};
    uint32_t mTotal[kMaxTasks + 1] = {};
};

// One task for the length of a scope.
class VProgressTask {
public:
    VProgressTask(VProgress* reporter, const char* name, uint8_t number, uint32_t total, uint32_t start);
    ~VProgressTask();
    VProgressTask(const VProgressTask&) = delete;
    VProgressTask& operator=(const VProgressTask&) = delete;

    void Update(uint32_t value, uint32_t total = VProgress::kUnchangedTotal);
    uint8_t GetTaskNumber() const { return mNumber; }

private:
    VProgress* mReporter;
    uint8_t mNumber = 0;
};

// Shows progress only while a count (a queue length, say) stays at or above a
// threshold, counting down from its peak.
class VProgressCeilingHandler {
public:
    VProgressCeilingHandler(VProgress* reporter, const char* name, uint8_t number, uint32_t threshold);
    ~VProgressCeilingHandler();
    VProgressCeilingHandler(const VProgressCeilingHandler&) = delete;
    VProgressCeilingHandler& operator=(const VProgressCeilingHandler&) = delete;

    void Update(uint32_t count);

private:
    uint8_t mRequested;
    VProgress* mReporter;
    uint8_t mRunning = 0;
    uint32_t mPeak = 0;
    std::string mName;
    uint32_t mThreshold;
};
