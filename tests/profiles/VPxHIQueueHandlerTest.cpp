#include "ProfileHubTestSupport.h"

#include "profiles/VPxHIQueueHandler.h"

#include "foundation/VData.h"
#include "foundation/VMsg.h"
#include "runtime/SbPGlue.h"
#include "runtime/SbQueueBlob.h"
#include "runtime/SbTaskQueue.h"
#include "runtime/VMsgNSDispatcher.h"

#include <string>
#include <vector>

namespace {

class Recorder : public HandleMsgProtocol, public HandleDataProtocol, public HandleNotificationProtocol {
public:
    void handleMsg(TRef<VMsg*> msg) override { calls.push_back("msg " + std::to_string(msg->GetMsgID())); }
    void handleData(uint32_t tag, uint64_t value, TRef<VData*> data) override {
        calls.push_back("data " + std::to_string(tag) + " " + std::to_string(value) + " " +
                        std::string(reinterpret_cast<const char*>(data->GetBytes()), data->GetLength()));
    }
    void handleNotification(uint32_t tag, uint64_t v1, uint64_t v2) override {
        calls.push_back("note " + std::to_string(tag) + " " + std::to_string(v1) + " " + std::to_string(v2));
    }
    std::vector<std::string> calls;
};

class MainQueueHandler : public librarytest::ProfileHubFixture {
protected:
    void SetUp() override {
        ProfileHubFixture::SetUp();
        dispatcher = std::make_unique<VMsgNSDispatcher>(nullptr, nullptr);
        gHIDispatcher = dispatcher.get();
        dispatcher->registerHandler(&recorder, 40);
        dispatcher->registerEventHandler(&recorder, 5);
        dispatcher->registerEventHandler(&recorder, 99);
    }
    void TearDown() override {
        gHIDispatcher = nullptr;
        dispatcher.reset();
        ProfileHubFixture::TearDown();
    }
    SbTaskQueue* mainQueue() const { return SbPGlue::IDToQ(kMainThreadQueueID); }
    void Drain() {
        while (VPxHIQueueHandler::Instance()->HandleQueue(mainQueue(), 0) != SbPQueueHandler::kQueueEmpty) {
        }
    }

    std::unique_ptr<VMsgNSDispatcher> dispatcher;
    Recorder recorder;
};

} // namespace

TEST_F(MainQueueHandler, IsOneHandlerForTheRun) {
    VPxHIQueueHandler* h = VPxHIQueueHandler::Instance();
    EXPECT_EQ(VPxHIQueueHandler::Instance(), h);
    EXPECT_EQ(VPxHIQueueHandler::sInstance, h);
}

TEST_F(MainQueueHandler, HandsEntriesToTheDispatcherWithoutTheirKind) {
    // A notification whose word holds the kind 0x10 above tag 5, and a data
    // entry of kind 0x20 with tag 99, straight onto the queue.
    ASSERT_TRUE(mainQueue()->Notify({(uintptr_t{0x10} << 24) | 5, 7, 8}));
    SbPGlue::SendData(kMainThreadQueueID, 99, 3, "abc", 3, false);
    SbPGlue::MsgToQueue(TRef<VMsg*>(new VMsgMax(40, 0, 10007)), mainQueue());
    Drain();
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"note 5 7 8", "data 99 3 abc", "msg 40"}));
}

TEST_F(MainQueueHandler, BlobsPostedToTheMainThreadAreDropped) {
    SbPGlue::BlobToQ(TRef<SbQueueBlob*>(new VBlob(nullptr, 0, 123, 0, 1, 1)), kMainThreadQueueID);
    Drain();
    EXPECT_TRUE(recorder.calls.empty());
    // Without a dispatcher entries go nowhere.
    gHIDispatcher = nullptr;
    SbPGlue::SendNotification(kMainThreadQueueID, 5, 1, 2, false);
    Drain();
    EXPECT_TRUE(recorder.calls.empty());
}
