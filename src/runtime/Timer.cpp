#include "runtime/Timer.h"

#include "platform/queues/QueueTimer.h"
#include "runtime/SbTaskQueue.h"

#include <chrono>

Timer::Timer(SbTaskQueue* queue, uint32_t value) : mQueue(queue), mValue(value) {}

Timer::~Timer() = default;

void Timer::Init() {
    if (!mTimer) mTimer = std::make_unique<platform::QueueTimer>();
}

void Timer::Set(int count) {
    Init();
    if (mQueue == nullptr) return;
    mTimer->SetNotify(&mQueue->Platform(), {mValue, 0, 0});
    mTimer->ArmAfter(std::chrono::milliseconds(5 * (count < 0 ? 0 : count)));
}

void Timer::Set(int count, SbTaskQueue* queue, uint32_t value) {
    mQueue = queue;
    mValue = value;
    Set(count);
}

int Timer::Clear() {
    if (!mTimer) return 0;
    auto left = mTimer->Cancel();
    if (!left || left->count() <= 0) return 0;
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(*left).count());
}
