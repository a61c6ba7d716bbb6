#pragma once

// Base of the runtime's tasks, with the process-wide table of 64 running
// tasks. No task thread is started in this application: the model task and
// the communication object run their routines on the main thread.

#include <atomic>
#include <cstdint>
#include <thread>

class SbTaskQueue;

class SbPThread {
public:
    static constexpr int kMaxTasks = 64;
    static constexpr int kNameLength = 64;

    explicit SbPThread(const char* name);
    SbPThread(const SbPThread&) = delete;
    SbPThread& operator=(const SbPThread&) = delete;
    // Waits for a running task's routine to return.
    virtual ~SbPThread();

    // Runs Main on a thread of its own in the first free slot of the table;
    // nothing when every slot is taken.
    virtual void Start(int parameter, int stackSize, int mode);
    // Waits for the routine to return (a task cannot be killed safely) and
    // clears the identifier.
    virtual void Stop();
    virtual void Sleep(int ms);
    virtual uint64_t GetCreationTime() const;
    virtual uint64_t GetStartupTime() const;
    virtual const char* GetName() const;
    virtual int Main() = 0;

    uint32_t GetTaskID() const { return mTaskID.load(); }

    static SbPThread* GetThread(uint32_t slot);
    static int GetActiveTaskCount();
    // The entry routine of every task.
    static void Startup(SbPThread* task);

protected:
    // The name is copied, not necessarily terminated when 64 long.
    char mName[kNameLength] = {};

private:
    static void DrainQuitQueue();

    std::atomic<uint32_t> mTaskID{0};
    uint64_t mCreationTime = 0;
    std::atomic<uint64_t> mStartupTime{0};
    int mSlot = -1;
    std::thread mThread;
};
