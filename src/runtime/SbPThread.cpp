#include "runtime/SbPThread.h"

#include "runtime/SbPGlue.h"
#include "runtime/SbTaskQueue.h"

#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

struct TaskTable {
    bool setUp = false;
    uint32_t ids[SbPThread::kMaxTasks] = {};
    SbPThread* tasks[SbPThread::kMaxTasks] = {};
    SbTaskQueue* quitQueue = nullptr;
    uint32_t nextID = 1;
};

TaskTable& Tasks() {
    static TaskTable table;
    return table;
}

} // namespace

SbPThread::SbPThread(const char* name) : mCreationTime(SbPGlue::UpTime()) {
    // Copied as is: a name of 64 characters or more fills the field without a terminator.
    if (name != nullptr) std::memcpy(mName, name, strnlen(name, kNameLength));
}

SbPThread::~SbPThread() {
    if (mThread.joinable()) {
        if (mThread.get_id() == std::this_thread::get_id())
            mThread.detach();
        else
            mThread.join();
    }
    auto& t = Tasks();
    if (mSlot >= 0 && t.tasks[mSlot] == this) {
        t.tasks[mSlot] = nullptr;
        t.ids[mSlot] = 0;
    }
}

void SbPThread::Start(int, int, int) {
    auto& t = Tasks();
    if (!t.setUp) {
        for (auto& id : t.ids) id = 0;
        for (auto& task : t.tasks) task = nullptr;
        t.quitQueue = SbTaskQueue::Create();
        t.setUp = true;
    }
    if (mThread.joinable()) return;
    int slot = -1;
    for (int i = 0; i < kMaxTasks; ++i)
        if (t.ids[i] == 0) {
            slot = i;
            break;
        }
    if (slot < 0) return;
    mSlot = slot;
    uint32_t id = t.nextID++;
    t.ids[slot] = id;
    t.tasks[slot] = this;
    mTaskID = id;
    try {
        mThread = std::thread([this] { Startup(this); });
    } catch (...) {
        t.ids[slot] = 0;
        t.tasks[slot] = nullptr;
        mTaskID = 0;
    }
}

void SbPThread::Startup(SbPThread* task) {
    task->mStartupTime = SbPGlue::UpTime();
    int status = task->Main();
    std::printf("Task %.*s Returned from Main.  Status: %d\n", kNameLength, task->mName, status);
    // What the platform posts when a task ends: its table slot.
    if (SbTaskQueue* q = Tasks().quitQueue) q->Notify({static_cast<uintptr_t>(task->mSlot), 0, 0});
}

void SbPThread::Stop() {
    if (mThread.joinable() && mThread.get_id() != std::this_thread::get_id()) mThread.join();
    mTaskID = 0;
}

void SbPThread::Sleep(int ms) {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

uint64_t SbPThread::GetCreationTime() const {
    return mCreationTime;
}
uint64_t SbPThread::GetStartupTime() const {
    return mStartupTime.load();
}
const char* SbPThread::GetName() const {
    return mName;
}

void SbPThread::DrainQuitQueue() {
    auto& t = Tasks();
    if (t.quitQueue == nullptr) return;
    SbQueueEntry e;
    while (t.quitQueue->Wait(e, 0)) {
        if (e.w1 >= kMaxTasks) break;
        t.ids[e.w1] = 0;
    }
}

SbPThread* SbPThread::GetThread(uint32_t slot) {
    auto& t = Tasks();
    if (!t.setUp) return nullptr;
    DrainQuitQueue();
    if (slot >= kMaxTasks || t.ids[slot] == 0) return nullptr;
    return t.tasks[slot];
}

int SbPThread::GetActiveTaskCount() {
    auto& t = Tasks();
    if (!t.setUp) return 0;
    DrainQuitQueue();
    int n = 0;
    for (uint32_t id : t.ids) n += id != 0;
    return n;
}
