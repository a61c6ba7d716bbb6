#pragma once

// A shared queue of counted messages with a process-wide registry of 512
// queues by ID (1 to 512; 0 when the registry was full).

#include "foundation/TRef.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>

class VMsg;

// A double-ended queue that answers a fixed value when empty.
template <class T>
class TSharedQueue {
public:
    explicit TSharedQueue(T empty = T()) : mEmpty(std::move(empty)) {}
    void push_back(const T& v) {
        std::lock_guard<std::mutex> lock(mMutex);
        mItems.push_back(v);
    }
    T pop_front() {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mItems.empty()) return mEmpty;
        T v = mItems.front();
        mItems.pop_front();
        return v;
    }
    size_t size() const {
        std::lock_guard<std::mutex> lock(mMutex);
        return mItems.size();
    }
    bool empty() const { return size() == 0; }

private:
    mutable std::mutex mMutex;
    std::deque<T> mItems;
    T mEmpty;
};

class VMsgQueue {
public:
    static constexpr int kMaxQueues = 512;

    VMsgQueue();
    VMsgQueue(const VMsgQueue&) = delete;
    VMsgQueue& operator=(const VMsgQueue&) = delete;
    ~VMsgQueue();

    short GetQueueID() const { return mQueueID; }
    void Push(TRef<VMsg*> msg) { mQueue.push_back(msg); }
    // Null when empty.
    TRef<VMsg*> Pop() { return mQueue.pop_front(); }
    size_t Size() const { return mQueue.size(); }

    static VMsgQueue* GetQueueByID(short id);
    // Appends the message to the queue with that ID, when there is one.
    static void PostVMsg(TRef<VMsg*> msg, short id);

private:
    TSharedQueue<TRef<VMsg*>> mQueue;
    short mQueueID = 0;
};
