#include "runtime/VMsgQueue.h"

#include "foundation/VMsg.h"

#include <array>

namespace {

std::mutex sRegistryMutex;
std::array<VMsgQueue*, VMsgQueue::kMaxQueues> sRegistry{};

} // namespace

VMsgQueue::VMsgQueue() {
    std::lock_guard<std::mutex> lock(sRegistryMutex);
    for (int i = 0; i < kMaxQueues; ++i) {
        if (sRegistry[i] == nullptr) {
            sRegistry[i] = this;
            mQueueID = static_cast<short>(i + 1);
            return;
        }
    }
}

VMsgQueue::~VMsgQueue() {
    std::lock_guard<std::mutex> lock(sRegistryMutex);
    if (mQueueID >= 1 && mQueueID <= kMaxQueues && sRegistry[mQueueID - 1] == this)
        sRegistry[mQueueID - 1] = nullptr;
}

VMsgQueue* VMsgQueue::GetQueueByID(short id) {
    if (id < 1 || id > kMaxQueues) return nullptr;
    std::lock_guard<std::mutex> lock(sRegistryMutex);
    return sRegistry[id - 1];
}

void VMsgQueue::PostVMsg(TRef<VMsg*> msg, short id) {
    if (VMsgQueue* q = GetQueueByID(id)) q->Push(msg);
}
