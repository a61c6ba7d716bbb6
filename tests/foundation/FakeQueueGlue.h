#pragma once

#include "foundation/VMsg.h"
#include "foundation/VQueueGlue.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

// Records what the foundation posts; the clock is driven by the test.
class FakeQueueGlue : public VQueueGlue {
public:
    struct Post {
        uint8_t queue;
        uint16_t tag;
        uintptr_t value;
        uintptr_t value2;
        std::string bytes;
        bool forward;
        bool isData;
    };

    FakeQueueGlue() { mPrevious = InstallQueueGlue(this); }
    ~FakeQueueGlue() override { InstallQueueGlue(mPrevious); }

    bool HasQueueRecord() override { return queueRecord; }
    bool QueueExists(uint8_t id) override { return queues.count(id) != 0; }
    void SendData(uint8_t queue, uint16_t tag, uint32_t value, const void* bytes, uint32_t length,
                  bool forward) override {
        posts.push_back(
            {queue, tag, value, 0, std::string(static_cast<const char*>(bytes), length), forward, true});
    }
    void MsgToQueue(TRef<VMsg*> msg, uint8_t queue) override {
        ZKHeader* h = msg->GetMsgPtr();
        messages.push_back(
            {queue, h->msgID, h->msgSubID, h->msgSource, h->msgDest,
             std::string(reinterpret_cast<const char*>(msg->GetDataPtr()), h->msgDataLength & 0x7FFF)});
    }
    void SendNotification(uint8_t queue, uint16_t tag, uintptr_t v1, uintptr_t v2, bool forward) override {
        posts.push_back({queue, tag, v1, v2, std::string(), forward, false});
    }
    uint64_t GetMilliS() override { return nowMs; }
    uint32_t GetMicroS() override { return static_cast<uint32_t>(nowMs * 1000); }

    struct Message {
        uint8_t queue, id, subID;
        uint16_t source, dest;
        std::string data;
    };
    std::vector<Message> messages;
    bool queueRecord = true;
    std::set<uint8_t> queues{1, 3, 6};
    std::vector<Post> posts;
    uint64_t nowMs = 1000;

private:
    VQueueGlue* mPrevious;
};
