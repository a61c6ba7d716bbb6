#include "RuntimeTestSupport.h"

#include "foundation/VEventMsg.h"
#include "foundation/VFSSpec.h"
#include "foundation/VHistogram.h"
#include "foundation/VMsgLog.h"
#include "foundation/VStr255.h"
#include "runtime/SbConsoleState.h"
#include "runtime/SbIdler.h"
#include "runtime/SbModelServices.h"
#include "runtime/SbPModelTask.h"
#include "runtime/SbProgress.h"
#include "runtime/SbQueueBlob.h"
#include "runtime/SbSystemMsgQueue.h"
#include "runtime/VDataDispatcher.h"
#include "runtime/VModelDispatcher.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

class FixedIdler : public SbIdler {
public:
    explicit FixedIdler(int answer) : mAnswer(answer) {}
    int Idle() override {
        ++calls;
        return mAnswer;
    }
    int calls = 0;

private:
    int mAnswer;
};

struct FakeShowFiles : SbShowFileMgrService {
    bool SaveFileBlob(TRef<SbQueueBlob*> blob, bool undo) override {
        calls.push_back("save " + std::to_string(blob->GetQueueTag()) + (undo ? " undo" : ""));
        return true;
    }
    void RequestFileBlob(uint16_t c, uint16_t s, uint32_t index, uint8_t flags, uint32_t reply) override {
        calls.push_back("request " + std::to_string(c) + " " + std::to_string(s) + " " +
                        std::to_string(index) + " " + std::to_string(flags) + " " + std::to_string(reply));
    }
    bool ShowFileIsOpen() override { return false; }
    bool InSecondaryBackupPrompt() override { return false; }
    uint8_t ActionCode() override { return 0; }
    std::vector<std::string> calls;
};

struct FakeShowData : SbShowDataService {
    void SafelyCopyMoveLabel(TRef<VMsg*> msg, bool flag) override {
        calls.push_back("copymove " + std::to_string(msg->GetMsgSubID()) + (flag ? " t" : " f"));
    }
    void SetDefaultLabelIfNeeded(uint16_t c, uint16_t s, uint32_t index) override {
        calls.push_back("default " + std::to_string(c) + " " + std::to_string(s) + " " +
                        std::to_string(index));
    }
    void SafelySaveLabel(const VStr255& text, uint16_t c, uint16_t kind, uint32_t number,
                         bool flag) override {
        std::string t(reinterpret_cast<const char*>(text.PStr() + 1), text.Length());
        calls.push_back("save '" + t + "' " + std::to_string(c) + " " + std::to_string(kind) + " " +
                        std::to_string(number) + (flag ? " t" : " f"));
    }
    void DeleteProfiles(const std::set<uint8_t>& types) override {
        calls.push_back("delete " + Types(types));
    }
    void UpdateProfiles(const std::set<uint8_t>& types, VProgress* progress) override {
        calls.push_back("update " + Types(types) +
                        (progress == SbProgress::Instance() ? " relay" : " other"));
    }
    void UpdateConsoleProfiles(bool flag) override { calls.push_back(flag ? "library t" : "library f"); }
    static std::string Types(const std::set<uint8_t>& types) {
        std::string s;
        for (uint8_t t : types) s += std::to_string(t) + ",";
        return s;
    }
    std::vector<std::string> calls;
};

class Blob : public SbQueueBlob {
public:
    Blob(void* r, short tag, bool flag) : mRecord(r), mTag(tag), mFlag(flag) {}
    ~Blob() override { std::free(mRecord); }
    void IncRefCount() override { ++mRefs; }
    void DecRefCount() override {
        if (--mRefs <= 0) delete this;
    }
    const void* GetRecord() const override { return mRecord; }
    short GetQueueTag() const override { return mTag; }
    bool GetFlag() const override { return mFlag; }
    uint8_t GetTargetQueueID() const override { return kModelQueueID; }
    uint64_t GetReply() const override { return 0; }

private:
    void* mRecord;
    short mTag;
    bool mFlag;
    int mRefs = 0;
};

class SbPModelTaskTest : public RuntimeFixture {
protected:
    void SetUp() override {
        RuntimeFixture::SetUp();
        SetReady(false);
        gHIDispatcherReady = true;
        SbModelServices::InstallShowFileMgr(&files);
        SbModelServices::InstallShowData(&showData);
        SbQueueBlob::InstallMaker(
            [](void* r, short tag, bool flag) -> SbQueueBlob* { return new Blob(r, tag, flag); });
        SbPModelInit();
        task = SbPModelTask::sSbPModelTask;
        MakeConsoleReady();
        TakeAll(model(), true);
        TakeAll(main());
        TakeAll(comm());
    }
    void TearDown() override {
        delete task;
        SbQueueBlob::InstallMaker(nullptr);
        SbModelServices::InstallShowFileMgr(nullptr);
        SbModelServices::InstallShowData(nullptr);
        RuntimeFixture::TearDown();
    }

    // Puts the console state where it idles slowly (a loaded primary), so
    // that only the test's own idlers decide the waits.
    void MakeConsoleReady() {
        SbConsoleState::sConsoleState = 13;
        SbConsoleState::sCloseDialog = false;
        SbConsoleState::sThis->mConsoleMsgSeen = true;
        SbIdler::DoIdlers();
    }

    SbPModelTask* task = nullptr;
    FakeShowFiles files;
    FakeShowData showData;
};

TEST_F(SbPModelTaskTest, TheSetUpMakesTheModelReadyAndAsksForTheState) {
    delete task;
    EXPECT_FALSE(gModelDispatcherReady);
    TakeAll(comm());
    SbPModelInit();
    task = SbPModelTask::sSbPModelTask;
    EXPECT_TRUE(gModelDispatcherReady);
    EXPECT_TRUE(gModelDispatcher->IsReady());
    EXPECT_NE(gSbDataDispatcher, nullptr);
    EXPECT_NE(SbConsoleState::sThis, nullptr);
    EXPECT_STREQ(task->GetName(), "Mac Model");
    // What the set-up objects sent before the end of the set-up was dropped;
    // the state request at its end goes towards the console system.
    auto sent = TakeMsgs(comm());
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]->GetMsgID(), kReqState);
    EXPECT_EQ(sent[0]->GetMsgDest(), 10001);
    EXPECT_EQ(sent[0]->GetMsgSource(), 10007);
}

TEST_F(SbPModelTaskTest, AnEmptyQueueWaitsUntilTheNextIdlerIsDue) {
    MakeConsoleReady();
    FixedIdler idler(300);
    SbIdler::DoIdlers();
    int before = idler.calls;
    uint64_t start = SbPGlue::GetMilliS();
    EXPECT_FALSE(task->DoMainLoop());
    EXPECT_EQ(SbPGlue::GetMilliS() - start, 300u);
    EXPECT_EQ(idler.calls, before + 1);
}

TEST_F(SbPModelTaskTest, OneCallHandlesEverythingQueuedThenReturnsAtTheTimeOut) {
    MakeConsoleReady();
    FixedIdler idler(100);
    SbIdler::DoIdlers();
    for (int i = 0; i < 3; ++i) SbPGlue::SendMsg(MakeMsg(static_cast<uint8_t>(60 + i), 0, 10007));
    int before = idler.calls;
    EXPECT_FALSE(task->DoMainLoop());
    auto toMain = TakeMsgs(main());
    ASSERT_EQ(toMain.size(), 3u);
    EXPECT_EQ(toMain[0]->GetMsgID(), 60);
    EXPECT_EQ(toMain[2]->GetMsgID(), 62);
    // The idlers got their turn after the wait that timed out (the dispatch
    // took no time, so they were due again only then).
    EXPECT_EQ(idler.calls, before + 1);
}

TEST_F(SbPModelTaskTest, TheQuitEntryReturnsTrueWithoutRunningTheIdlers) {
    MakeConsoleReady();
    FixedIdler idler(0);
    int before = idler.calls;
    SbPGlue::PostQuit(model());
    EXPECT_TRUE(task->DoMainLoop());
    EXPECT_EQ(idler.calls, before);
}

TEST_F(SbPModelTaskTest, AFastCallerIsNotHeldLongerThanAnIdlerThatAnswersOneMillisecond) {
    // The show data's idler answers 1 ms, so a tick of the 60 Hz update never
    // waits longer than that on an empty queue.
    MakeConsoleReady();
    FixedIdler showDataIdler(1);
    for (int tick = 0; tick < 60; ++tick) {
        uint64_t start = SbPGlue::GetMilliS();
        EXPECT_FALSE(task->DoMainLoop());
        EXPECT_LE(SbPGlue::GetMilliS() - start, 1u) << "tick " << tick;
    }
}

TEST_F(SbPModelTaskTest, AFloodOfPostsDoesNotHoldTheCallerBeyondItsBudget) {
    MakeConsoleReady();
    FixedIdler showDataIdler(1);
    // Each message takes 3 ms to handle.
    struct Slow : SbMsgHandler {
        Slow(platform::ManualClock* c) : SbMsgHandler(61), clock(c) {}
        void HandleMsg(TRef<VMsg*>) override {
            ++handled;
            clock->Advance(std::chrono::milliseconds(3));
        }
        platform::ManualClock* clock;
        int handled = 0;
    } slow(&mClock);
    for (int i = 0; i < 20; ++i) SbPGlue::SendMsg(MakeMsg(61, 0, 10007));
    uint64_t start = SbPGlue::GetMilliS();
    EXPECT_FALSE(task->DoMainLoop());
    EXPECT_LT(slow.handled, 20);
    EXPECT_LE(SbPGlue::GetMilliS() - start, SbPModelTask::kMaxHoldMs + 3);
    while (slow.handled < 20) task->DoMainLoop();
    EXPECT_EQ(slow.handled, 20);
}

TEST_F(SbPModelTaskTest, ALongMessageIsCutToTheHeldBuffer) {
    struct Keep : SbMsgHandler {
        Keep() : SbMsgHandler(62) {}
        void HandleMsg(TRef<VMsg*> msg) override { kept = msg; }
        TRef<VMsg*> kept;
    } keep;
    auto* copy = static_cast<uint8_t*>(std::malloc(2048));
    std::memset(copy, 0x5A, 2048);
    auto* h = reinterpret_cast<ZKHeader*>(copy);
    h->msgID = 62;
    h->msgSubID = 0;
    h->msgDest = 10007;
    h->msgDataLength = 1500;
    model()->Notify({uintptr_t{kQEntryMsg} << 24, reinterpret_cast<uintptr_t>(copy), 0x00010002});
    task->DoMainLoop();
    ASSERT_TRUE(keep.kept);
    EXPECT_EQ(keep.kept->GetMsgPtr()->msgDataLength, 1500) << "the header as it came";
    EXPECT_EQ(keep.kept->GetDataPtr()[kMaxMsgDataLength - 1], 0x5A);
    EXPECT_EQ(keep.kept->GetReserved(), 0) << "the carried words stay 0 on the model side";
    EXPECT_EQ(keep.kept->GetNativeWordEnd(), 0);
}

TEST_F(SbPModelTaskTest, BlobsAndBlobRequestsGoToTheShowFileManager) {
    auto* record = static_cast<uint8_t*>(std::calloc(1, 24));
    uint32_t length = 24;
    std::memcpy(record + 20, &length, 4);
    TRef<SbQueueBlob*> blob = new Blob(record, 5, true);
    SbPGlue::BlobToQ(blob, kModelQueueID);
    SbPGlue::RequestShowBlob(123, 2, 40, 1, 77);
    task->DoMainLoop();
    EXPECT_EQ(files.calls, (std::vector<std::string>{"save 5 undo", "request 123 2 40 1 77"}));
}

TEST_F(SbPModelTaskTest, UnhandledNotificationsReachTheMiscHandler) {
    SbPGlue::SendNotification(kModelQueueID, 2, 0, 42, false);
    SbPGlue::SendNotification(kModelQueueID, 189, 1, 0, false);
    const uint8_t types[] = {120, 130, 120, 0, 140};
    SbPGlue::SendData(kModelQueueID, 189, 2, types, sizeof(types), false);
    SbPGlue::SendData(kModelQueueID, 189, 3, types, 2, false);
    SbPGlue::SendData(kModelQueueID, 189, 4, types, 2, false);
    task->DoMainLoop();
    EXPECT_EQ(gZUBSystemCommQueueDepth.load(), 42u);
    EXPECT_EQ(showData.calls,
              (std::vector<std::string>{"library f", "update 120,130, relay", "delete 120,130,"}));
}

TEST_F(SbPModelTaskTest, TheDebugHandlerTakesItsTag) {
    ASSERT_NE(gMDebug, nullptr);
    SbPGlue::SendNotification(kModelQueueID, 92, 1, 1234, false);
    task->DoMainLoop();
    EXPECT_EQ(gMDebug->GetLastValue(), 1234u);
}

TEST_F(SbPModelTaskTest, StoreNotificationsLabelTheStoredItem) {
    auto store = [](uint8_t subID) {
        std::vector<uint8_t> data(8, 0);
        uint16_t cls = 127;
        uint32_t index = 38;
        std::memcpy(data.data(), &cls, 2);
        std::memcpy(data.data() + 4, &index, 4);
        return MakeMsg(kCmdStoreNotify, subID, 10007, data);
    };
    SbPGlue::SendMsg(store(0));
    SbPGlue::SendMsg(store(0x08));
    SbPGlue::SendMsg(store(0x10));
    SbPGlue::SendMsg(MakeMsg(kCmdStoreNotify, 0, 10007, {1, 2})); // too short
    task->DoMainLoop();
    EXPECT_EQ(showData.calls,
              (std::vector<std::string>{"default 127 0 38", "copymove 8 f", "copymove 16 f"}));
}

TEST_F(SbPModelTaskTest, LabelEventsSaveTheirText) {
    auto labelEvent = [](uint16_t k2, uint16_t k3) {
        TRef<VEventMsg*> e = new VEventMsg(4);
        e->WriteUInt32(127, 38); // class Patch, item 38
        if (k2 == 220) {
            e->WriteCString(220, "Front wash");
        } else {
            e->WriteUInt16(k2, 3);
            if (k3 != 0) e->WriteCString(k3, "Bank three");
        }
        e->SetMsgDest(10007);
        return TRef<VMsg*>(e);
    };
    SbPGlue::SendMsg(labelEvent(220, 0));
    SbPGlue::SendMsg(labelEvent(227, 220));
    SbPGlue::SendMsg(labelEvent(228, 220));
    task->DoMainLoop();
    EXPECT_EQ(showData.calls,
              (std::vector<std::string>{"save 'Front wash' 127 220 38 t", "save 'Bank three' 127 227 3 t",
                                        "save 'Bank three' 127 228 3 t"}));
}

TEST_F(SbPModelTaskTest, TheStateRequestIsPassedToTheMainThread) {
    SbPGlue::SendMsg(MakeMsg(kReqState, 0, 10007));
    task->DoMainLoop();
    auto toMain = TakeMsgs(main());
    ASSERT_EQ(toMain.size(), 1u);
    EXPECT_EQ(toMain[0]->GetMsgID(), kReqState);
    EXPECT_EQ(toMain[0]->GetMsgDest(), 10007);
}

TEST_F(SbPModelTaskTest, NotificationsFromOtherConsolesArePostedHere) {
    std::vector<uint8_t> data(12, 0);
    uint16_t queue = 3, tag = 196;
    uint32_t v1 = 11, v2 = 5;
    std::memcpy(data.data(), &queue, 2);
    std::memcpy(data.data() + 2, &tag, 2);
    std::memcpy(data.data() + 4, &v1, 4);
    std::memcpy(data.data() + 8, &v2, 4);
    SbPGlue::SendMsg(MakeMsg(211, 0, 10007, data, 9003));
    SbPGlue::SendMsg(MakeMsg(211, 0, 10007, data, 10007)); // from this console: ignored
    task->DoMainLoop();
    auto taken = TakeAll(main());
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].tag(), 196);
    EXPECT_EQ(taken[0].word2, 11u);
    EXPECT_EQ(taken[0].word3, 5u);
}

TEST_F(SbPModelTaskTest, DataBlocksFromOtherConsolesAreReassembled) {
    std::vector<uint8_t> block(1500);
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i);
    SbPGlue::SendDataMsg(10007, kMainThreadQueueID, 146, 9, block.data(),
                         static_cast<uint32_t>(block.size()));
    // Pieces from this console itself are ignored; the same pieces from
    // another console are put together.
    auto pieces = TakeMsgs(model());
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0]->GetMsgSource(), 10007);
    for (auto& p : pieces) SbPGlue::SendMsg(p);
    task->DoMainLoop();
    EXPECT_TRUE(TakeAll(main()).empty());
    for (auto& p : pieces) {
        p->SetMsgSource(9003);
        SbPGlue::SendMsg(p);
    }
    task->DoMainLoop();
    auto taken = TakeAll(main());
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].tag(), 146);
    EXPECT_EQ(taken[0].data, block);
}

TEST_F(SbPModelTaskTest, AnExceptionInAHandlerIsLoggedAndTheLoopGoesOn) {
    struct Thrower : VDataHandler {
        Thrower() : VDataHandler(gSbDataDispatcher, 50) {}
        void HandleNotify(uint32_t, uint32_t, uint32_t) override { throw 3; }
    } thrower;
    // In place of the model log, to see what reaches it.
    struct LogKeeper : SbMsgHandler {
        LogKeeper() : SbMsgHandler(kMsgLog) {}
        void HandleMsg(TRef<VMsg*> msg) override {
            texts.emplace_back(reinterpret_cast<const char*>(msg->GetDataPtr()), msg->GetMsgDataLength());
            levels.push_back(msg->GetMsgSubID());
        }
        std::vector<std::string> texts;
        std::vector<int> levels;
    } keeper;
    SbPGlue::SendNotification(kModelQueueID, 50, 0, 0, false);
    SbPGlue::SendMsg(MakeMsg(63, 0, 10007));
    EXPECT_FALSE(task->DoMainLoop());
    auto toMain = TakeMsgs(main());
    ASSERT_EQ(toMain.size(), 1u) << "the entry after the one that threw was handled";
    EXPECT_EQ(toMain[0]->GetMsgID(), 63);
    auto caught = std::find(keeper.texts.begin(), keeper.texts.end(), "SbPModelTask - catch");
    ASSERT_NE(caught, keeper.texts.end());
    EXPECT_EQ(keeper.levels[caught - keeper.texts.begin()], 0);
}

TEST_F(SbPModelTaskTest, CleanupPostsTheQuitEntryToEachQueueThatExists) {
    SbPModelCleanup();
    for (SbTaskQueue* q : {model(), comm()}) {
        auto taken = TakeAll(q);
        ASSERT_EQ(taken.size(), 1u);
        EXPECT_TRUE(taken[0].quit);
    }
    EXPECT_TRUE(TakeAll(main()).empty());
}

// The model log in a data folder of its own.
class ModelLogTest : public RuntimeFixture {
protected:
    void SetUp() override {
        RuntimeFixture::SetUp();
        mData = std::filesystem::path(testing::TempDir()) / ("model-log-" + std::to_string(getpid()));
        std::filesystem::create_directories(mData / "Show Files");
        gShowFileRootURL.Set((mData / "Show Files").string());
        SbPModelInit();
        TakeAll(main());
    }
    void TearDown() override {
        delete SbPModelTask::sSbPModelTask;
        gShowFileRootURL = VFSSpec();
        std::filesystem::remove_all(mData);
        RuntimeFixture::TearDown();
    }
    std::filesystem::path mData;
};

TEST_F(ModelLogTest, LogMessagesGoIntoTheRingFileAndOnToTheMainThread) {
    SbPGlue::SendMsg(new VMsgLog(2, "Disk full"));
    SbPModelTask::sSbPModelTask->DoMainLoop();
    EXPECT_TRUE(std::filesystem::exists(mData / "K415 Log"));
    bool shown = false;
    for (auto& t : TakeAll(main())) {
        if (t.kind != kQEntryData || t.tag() != 146 || t.word2 != 9) continue;
        ASSERT_EQ(t.data.size(), 263u);
        EXPECT_EQ(t.data[0] & 0x1F, 2);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&t.data[8]), t.data[7]), "Disk full");
        shown = true;
    }
    EXPECT_TRUE(shown);
}

} // namespace
