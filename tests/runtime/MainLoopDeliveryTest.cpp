// Posts from worker threads reach their handlers on the main run loop, the
// application's event loop: through the main-thread queue and its drain
// source, and through the model task for what no model handler takes.

#include "RuntimeTestSupport.h"

#include "platform/runloop/MainThread.h"
#include "platform/runloop/RunLoop.h"
#include "runtime/SbPModelTask.h"
#include "runtime/SbPQueueHandler.h"
#include "runtime/SbQueueBlob.h"
#include "runtime/VMsgNSDispatcher.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

void App() {
    EnsureTestApplication();
}

class WorkerBlob : public SbQueueBlob {
public:
    WorkerBlob(void* record, short tag, bool flag) : mRecord(record), mTag(tag), mFlag(flag) {}
    ~WorkerBlob() override { std::free(mRecord); }
    void IncRefCount() override { ++mRefs; }
    void DecRefCount() override {
        if (--mRefs <= 0) delete this;
    }
    const void* GetRecord() const override { return mRecord; }
    short GetQueueTag() const override { return mTag; }
    bool GetFlag() const override { return mFlag; }
    uint8_t GetTargetQueueID() const override { return kMainThreadQueueID; }
    uint64_t GetReply() const override { return 0; }

    static TRef<SbQueueBlob*> Make(short tag) {
        auto* r = static_cast<uint8_t*>(std::calloc(1, 32));
        uint32_t length = 32;
        std::memcpy(r + 20, &length, 4);
        return new WorkerBlob(r, tag, false);
    }

private:
    void* mRecord;
    short mTag;
    bool mFlag;
    std::atomic<int> mRefs{0};
};

// Everything the main thread receives, with the thread it arrived on.
struct Received {
    std::mutex lock;
    std::multiset<std::string> items;
    bool offMainThread = false;

    void Add(std::string item) {
        std::lock_guard<std::mutex> g(lock);
        if (!platform::IsMainThread()) offMainThread = true;
        items.insert(std::move(item));
    }
    size_t Count(const std::string& prefix = "") {
        std::lock_guard<std::mutex> g(lock);
        size_t n = 0;
        for (const auto& i : items) n += i.rfind(prefix, 0) == 0;
        return n;
    }
};

class Handlers : public HandleMsgProtocol, public HandleNotificationProtocol, public HandleDataProtocol {
public:
    explicit Handlers(Received* r) : mReceived(r) {}
    void handleMsg(TRef<VMsg*> msg) override {
        uint32_t n = 0;
        std::memcpy(&n, msg->GetDataPtr(), 4);
        mReceived->Add("msg " + std::to_string(msg->GetMsgID()) + " " + std::to_string(n));
    }
    void handleNotification(uint32_t tag, uint64_t v1, uint64_t v2) override {
        mReceived->Add("note " + std::to_string(tag) + " " + std::to_string(v1) + " " + std::to_string(v2));
    }
    void handleData(uint32_t tag, uint64_t value, TRef<VData*> data) override {
        mReceived->Add("data " + std::to_string(tag) + " " + std::to_string(value) + " " +
                       std::to_string(data->GetLength()));
    }

private:
    Received* mReceived;
};

// The main-thread queue's reader: what the application installs hands
// messages, notifications and data to the dispatcher; this one also takes
// the blobs, which the application's reader ignores.
class MainQueueReader : public SbPQueueHandler {
public:
    explicit MainQueueReader(Received* r) : mReceived(r) {}
    void HandleQueueMsg(TRef<VMsg*> msg) override { gHIDispatcher->dispatchMsg(msg); }
    void HandleQueueNotification(uint32_t tag, uintptr_t v1, uintptr_t v2) override {
        gHIDispatcher->dispatchNotification(tag & 0xFFFFFF, v1, v2);
    }
    void HandleQueueData(uint32_t tag, uintptr_t value, TRef<VData*> data) override {
        gHIDispatcher->dispatchData(tag & 0xFFFFFF, value, data);
    }
    void HandleQueueBlob(TRef<SbQueueBlob*> blob) override {
        mReceived->Add("blob " + std::to_string(blob->GetQueueTag()));
    }

private:
    Received* mReceived;
};

class MainLoopDeliveryTest : public RuntimeFixture {
protected:
    void SetUp() override {
        App();
        RuntimeFixture::SetUp();
        SetReady(false);
        SbQueueBlob::InstallMaker([](void* record, short tag, bool flag) -> SbQueueBlob* {
            return new WorkerBlob(record, tag, flag);
        });
        // The start-up order: dispatcher, its source, then the flag.
        mDispatcher = std::make_unique<VMsgNSDispatcher>(nullptr, main());
        gHIDispatcher = mDispatcher.get();
        VMsgNSDispatcher::installRunLoopSource(&mReader, main());
        gHIDispatcherReady = true;
        mDispatcher->registerHandler(&mHandlers, 40);
        mDispatcher->registerHandler(&mHandlers, 77);
        mDispatcher->registerEventHandler(&mHandlers, 146);
        mDispatcher->registerEventHandler(&mHandlers, 196);
        TakeAll(comm());
    }
    void TearDown() override {
        VMsgNSDispatcher::uninstallRunLoopSource();
        gHIDispatcher = nullptr;
        mDispatcher.reset();
        SbQueueBlob::InstallMaker(nullptr);
        RuntimeFixture::TearDown();
    }

    // Runs the main loop until `expected` items (of those that begin with
    // `prefix`) arrived, or 20 s passed.
    void RunMainLoopUntil(size_t expected, const std::function<void()>& eachPass = {},
                          const std::string& prefix = "") {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (mReceived.Count(prefix) < expected && std::chrono::steady_clock::now() < deadline) {
            platform::RunLoop::Main().RunFor(std::chrono::milliseconds(5), true);
            if (eachPass) eachPass();
        }
    }

    Received mReceived;
    Handlers mHandlers{&mReceived};
    MainQueueReader mReader{&mReceived};
    std::unique_ptr<VMsgNSDispatcher> mDispatcher;
};

constexpr int kWorkers = 4;
constexpr int kPostsPerWorker = 50;

void PostFromWorkers(const std::function<void(int worker, uint32_t n)>& post) {
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w)
        workers.emplace_back([w, &post] {
            for (uint32_t n = 0; n < kPostsPerWorker; ++n) post(w, n);
        });
    for (auto& t : workers) t.join();
}

TEST_F(MainLoopDeliveryTest, EveryKindPostedFromWorkerThreadsReachesItsHandlerOnTheMainLoop) {
    PostFromWorkers([](int w, uint32_t n) {
        uint32_t id = static_cast<uint32_t>(w) * 1000 + n;
        TRef<VMsg*> msg = new VMsgMax(40, 0, 10007);
        msg->Write(&id, 4);
        SbPGlue::MsgToQueue(msg, SbPGlue::IDToQ(kMainThreadQueueID));
        SbPGlue::SendNotification(kMainThreadQueueID, 196, id, 7, false);
        SbPGlue::SendData(kMainThreadQueueID, 146, id, "payload", 7, false);
        SbPGlue::BlobToQ(WorkerBlob::Make(static_cast<short>(id)), kMainThreadQueueID);
    });
    const size_t expected = 4u * kWorkers * kPostsPerWorker;
    RunMainLoopUntil(expected);
    ASSERT_EQ(mReceived.Count(), expected);
    EXPECT_FALSE(mReceived.offMainThread);
    for (int w = 0; w < kWorkers; ++w)
        for (uint32_t n = 0; n < kPostsPerWorker; ++n) {
            std::string id = std::to_string(w * 1000 + n);
            EXPECT_EQ(mReceived.items.count("msg 40 " + id), 1u) << id;
            EXPECT_EQ(mReceived.items.count("note 196 " + id + " 7"), 1u) << id;
            EXPECT_EQ(mReceived.items.count("data 146 " + id + " 7"), 1u) << id;
            EXPECT_EQ(mReceived.items.count("blob " + std::to_string(static_cast<short>(w * 1000 + n))), 1u)
                << id;
        }
}

TEST_F(MainLoopDeliveryTest, EntriesPostedBeforeTheSourceExistsWaitForTheNextSignal) {
    VMsgNSDispatcher::uninstallRunLoopSource();
    SbPGlue::SendNotification(kMainThreadQueueID, 196, 1, 2, false);
    platform::RunLoop::Main().RunFor(std::chrono::milliseconds(20));
    EXPECT_EQ(mReceived.Count(), 0u);
    VMsgNSDispatcher::installRunLoopSource(&mReader, main());
    SbPGlue::SendNotification(kMainThreadQueueID, 196, 3, 4, false);
    RunMainLoopUntil(2);
    EXPECT_EQ(mReceived.items, (std::multiset<std::string>{"note 196 1 2", "note 196 3 4"}));
}

TEST_F(MainLoopDeliveryTest, AMessageNoModelHandlerTakesReachesTheMainThreadHandler) {
    SbPModelInit();
    ASSERT_TRUE(gModelDispatcherReady);
    TakeAll(comm());
    TakeAll(main());
    PostFromWorkers([](int w, uint32_t n) {
        uint32_t id = static_cast<uint32_t>(w) * 1000 + n;
        TRef<VMsg*> msg = new VMsgMax(77, 0, 10007);
        msg->Write(&id, 4);
        SbPGlue::SendMsg(msg);
    });
    const size_t expected = size_t{kWorkers} * kPostsPerWorker;
    // The application pumps the model task from its update timer.
    // (The console state's announcements arrive here too.)
    RunMainLoopUntil(
        expected, [] { SbPModelTask::sSbPModelTask->DoMainLoop(); }, "msg 77 ");
    EXPECT_EQ(mReceived.Count("msg 77 "), expected);
    EXPECT_FALSE(mReceived.offMainThread);
    delete SbPModelTask::sSbPModelTask;
}

TEST_F(MainLoopDeliveryTest, TheQuitEntryStopsTheMainLoop) {
    SbPGlue::PostQuit(main());
    SbPGlue::SendNotification(kMainThreadQueueID, 196, 1, 2, false);
    auto result = platform::RunLoop::Main().RunFor(std::chrono::seconds(20));
    EXPECT_EQ(result, platform::RunLoopRunResult::kStopped);
    EXPECT_EQ(mReceived.Count(), 0u) << "entries behind the quit entry wait";
}

} // namespace
