#include "runtime/SbQueueBlob.h"

#include "runtime/RuntimeLog.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {
std::atomic<SbQueueBlob::Maker> sMaker{nullptr};
} // namespace

uint32_t SbQueueBlob::RecordLength(const void* record) {
    if (record == nullptr) return 0;
    uint32_t length;
    std::memcpy(&length, static_cast<const uint8_t*>(record) + 20, sizeof(length));
    return length;
}

void SbQueueBlob::InstallMaker(Maker maker) {
    sMaker.store(maker);
}

bool SbQueueBlob::MakerInstalled() {
    return sMaker.load() != nullptr;
}

TRef<SbQueueBlob*> SbQueueBlob::MakeFromQueue(void* record, short queueTag, bool flag) {
    if (record == nullptr) return nullptr;
    Maker maker = sMaker.load();
    SbQueueBlob* blob = maker != nullptr ? maker(record, queueTag, flag) : nullptr;
    if (blob == nullptr) {
        RtLog(2, "Dropping a queued blob record (tag %d): no blob maker", queueTag);
        std::free(record);
        return nullptr;
    }
    return blob;
}
