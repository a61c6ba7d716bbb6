#pragma once

// One-shot timer that posts a tick entry (its value in the first word, the
// others 0) to a task queue when it fires.

#include <cstdint>
#include <memory>

namespace platform {
class QueueTimer;
}
class SbTaskQueue;

class Timer {
public:
    Timer(SbTaskQueue* queue, uint32_t value);
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;
    ~Timer();

    void Init();
    // Fires count x 5 ms from now.
    void Set(int count);
    void Set(int count, SbTaskQueue* queue, uint32_t value);
    // Cancels; the milliseconds that were left (0 when none).
    int Clear();

private:
    std::unique_ptr<platform::QueueTimer> mTimer;
    SbTaskQueue* mQueue = nullptr;
    uint32_t mValue = 0;
};
