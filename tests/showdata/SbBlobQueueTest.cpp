#include "showdata/SbBlobQueue.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "showdata/SbPBlobQueue.h"

namespace {

template <typename Queue>
void RegistersFiftyAndReusesFreedIDs() {
    std::vector<std::unique_ptr<Queue>> queues;
    for (uint32_t id = 1; id <= 50; ++id) {
        queues.push_back(std::make_unique<Queue>());
        EXPECT_EQ(queues.back()->GetQueueID(), id);
    }
    Queue extra;
    EXPECT_EQ(extra.GetQueueID(), 0u) << "a 51st queue is not registered";
    queues[16].reset();
    Queue next;
    EXPECT_EQ(next.GetQueueID(), 17u);
}

TEST(BlobQueueTest, RegistersFiftyQueuesAndReusesAFreedID) {
    RegistersFiftyAndReusesFreedIDs<SbBlobQueue>();
    RegistersFiftyAndReusesFreedIDs<SbPBlobQueue>();
}

TEST(BlobQueueTest, PushesReachTheRegisteredQueueInOrder) {
    SbBlobQueue q;
    SbPBlobQueue pq;
    TRef<VBlob*> a(new VBlob(124, 0, 1, 1, 0));
    TRef<VBlob*> b(new VBlob(124, 0, 2, 1, 0));
    SbBlobQueue::PushOntoQueue(q.GetQueueID(), a);
    SbBlobQueue::PushOntoQueue(q.GetQueueID(), b);
    SbPBlobQueue::Push(pq.GetQueueID(), b);
    pq.Push(a);
    EXPECT_EQ(a->GetRefCount(), 3);
    EXPECT_EQ(q.PopFront()->GetIndex(), 1u);
    EXPECT_EQ(q.PopFront()->GetIndex(), 2u);
    EXPECT_FALSE(q.PopFront());
    EXPECT_EQ(pq.PopFront()->GetIndex(), 2u);
    EXPECT_EQ(pq.PopFront()->GetIndex(), 1u);
    EXPECT_FALSE(pq.PopFront());
}

TEST(BlobQueueTest, PushesToUnknownIDsAreDropped) {
    auto q = std::make_unique<SbBlobQueue>();
    uint32_t id = q->GetQueueID();
    TRef<VBlob*> blob(new VBlob(124, 0, 1, 1, 0));
    for (uint32_t bad : {0u, 51u, 1000u}) SbBlobQueue::PushOntoQueue(bad, blob);
    for (uint32_t bad : {0u, 51u}) SbPBlobQueue::Push(bad, blob);
    q.reset();
    SbBlobQueue::PushOntoQueue(id, blob); // the slot is empty now
    EXPECT_EQ(blob->GetRefCount(), 1);
}

TEST(BlobQueueTest, DestroyingAQueueReleasesWhatItStillHolds) {
    TRef<VBlob*> blob(new VBlob(124, 0, 1, 1, 0));
    {
        SbBlobQueue q;
        SbPBlobQueue pq;
        SbBlobQueue::PushOntoQueue(q.GetQueueID(), blob);
        pq.Push(blob);
        EXPECT_EQ(blob->GetRefCount(), 3);
    }
    EXPECT_EQ(blob->GetRefCount(), 1);
}

} // namespace
