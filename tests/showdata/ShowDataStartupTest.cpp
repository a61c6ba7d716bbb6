// Start-up of the model side with the show data: the runtime's model task
// and console state, the show data hub, and in place of the show-file manager
// a stand-in blob source that holds a show in memory and answers requests
// and saves the way the manager does, one request per idle pass.

#include "ShowDataTestSupport.h"

#include "foundation/CPreferences.h"
#include "foundation/VFSSpec.h"
#include "runtime/SbConsoleState.h"
#include "runtime/SbIdler.h"
#include "runtime/SbModelServices.h"
#include "runtime/SbPGlue.h"
#include "runtime/SbPModelTask.h"
#include "runtime/SbTaskQueue.h"
#include "showdata/SbBlobQueue.h"
#include "showdata/VShowData.h"

#include <cstring>
#include <deque>
#include <filesystem>
#include <unistd.h>

namespace {

using Request = FakeFileMgr::Request;

class ShowSource : public SbShowFileMgrService, public SbShowFileMgrHooks, public SbIdler {
public:
    void Store(const TRef<VBlob*>& blob) {
        auto& row = show[{blob->GetClassID(), blob->GetSubClassID()}];
        if (blob->GetLength() > kBlobHeaderSize)
            row[blob->GetIndex()] = blob->Clone();
        else
            row.erase(blob->GetIndex());
    }

    // The runtime's view of the manager.
    bool SaveFileBlob(TRef<SbQueueBlob*> blob, bool undoable) override {
        auto* b = dynamic_cast<VBlob*>(blob.Get());
        return b != nullptr && SaveFileBlob(TRef<VBlob*>(b), undoable);
    }
    void RequestFileBlob(uint16_t, uint16_t, uint32_t, uint8_t, uint32_t) override {}
    bool ShowFileIsOpen() override { return true; }
    bool InSecondaryBackupPrompt() override { return false; }
    uint8_t ActionCode() override { return 0; }

    // The show data's view of it.
    void RequestFileBlob(uint16_t cls, uint16_t sub, uint32_t index, SbBlobQueue* queue) override {
        pending.push_back({{cls, sub, index}, queue ? queue->GetQueueID() : 0});
    }
    // A stored blob is written and handed back to the show data, so that the
    // stores follow every saved change.
    bool SaveFileBlob(TRef<VBlob*> blob, bool) override {
        Store(blob);
        ++saves;
        TRef<VBlob*> back = blob->Clone();
        SbBlobQueue::PushOntoQueue(SbShowData::GetBlobQueueID(), back);
        return true;
    }
    bool UndoInProgress() override { return false; }

    int Idle() override {
        if (pending.empty()) return 1;
        auto [r, queue] = pending.front();
        pending.pop_front();
        served.push_back(r);
        int16_t tag = 1;
        auto row = show.find({r.classID, r.subClassID});
        if (row != show.end())
            for (const auto& [index, blob] : row->second) {
                if (r.index != 0 && index != r.index) continue;
                TRef<VBlob*> copy = blob->Clone();
                copy->tag = tag++;
                SbBlobQueue::PushOntoQueue(queue, copy);
            }
        SbBlobQueue::PushOntoQueue(queue, EndBlob(r.classID, r.subClassID, tag));
        return 0;
    }

    std::map<std::pair<uint16_t, uint16_t>, std::map<uint32_t, TRef<VBlob*>>> show;
    std::deque<std::pair<Request, uint32_t>> pending;
    std::vector<Request> served;
    int saves = 0;
};

class ShowDataStartupTest : public testing::Test {
protected:
    void SetUp() override {
        scopedClock = std::make_unique<platform::ScopedClock>(clock);
        data = std::filesystem::path(testing::TempDir()) / ("startup-" + std::to_string(getpid()));
        std::filesystem::create_directories(data / "Show Files");
        gShowFileRootURL.Set((data / "Show Files").string());
        SbPGlue::CreateQueueRecord();
        for (uint8_t id : {kMainThreadQueueID, kCommQueueID}) SbPGlue::SetQueue(id, SbTaskQueue::Create());
        gHIDispatcherReady = true;
        gConsoleID = 10007;
        VBlob::InstallHooks();
        VShowDataMakers makers;
        makers.makePatch = []() -> TRef<VHubPatch*> { return new FakePatch(); };
        makers.makeProfileSet = [](VShowData*) -> TRef<VHubProfileSet*> { return new FakeProfileSet(); };
        VShowData::InstallMakers(makers);
        source = std::make_unique<ShowSource>();
        SbModelServices::InstallShowFileMgr(source.get());
        InstallShowFileMgrHooks(source.get());
        SbPModelSetupHooks hooks;
        hooks.makeShowData = [] { SbShowData::Instance(); };
        SbPModelTask::InstallSetupHooks(hooks);
    }

    void TearDown() override {
        delete SbPModelTask::sSbPModelTask;
        delete SbShowData::Instance();
        SbPModelTask::InstallSetupHooks({});
        InstallShowFileMgrHooks(nullptr);
        SbModelServices::InstallShowFileMgr(nullptr);
        VShowData::InstallMakers({});
        source.reset();
        gHIDispatcherReady = false;
        gModelDispatcherReady = false;
        if (SbPQueueRecord* record = gQs.load())
            for (auto& slot : record->slot) {
                SbTaskQueue::Delete(slot.load());
                slot = nullptr;
            }
        gConsoleID = 10007;
        gPrimaryConsoleID = 0;
        gShowFileRootURL = VFSSpec();
        std::filesystem::remove_all(data);
        scopedClock.reset();
    }

    // The manager's part in opening the new show: file selection, then the
    // primary's preparation, then loading.
    void OpenShow() {
        SbPModelInit();
        task = SbPModelTask::sSbPModelTask;
        ASSERT_NE(task, nullptr);
        ASSERT_NE(SbShowData::Instance(), nullptr);
        SbConsoleState::sStateInitialized = false;
        SbConsoleState::sConsoleState = 16;
        SbConsoleState::HandleNewState(nullptr);
        gPrimaryConsoleID = SbConsoleState::sPrimaryConsoleID = SbConsoleState::sConsoleID = 9011;
        SbConsoleState::sThis->HandleNotify(196, 7, 0);
        SbConsoleState::sThis->mConsoleMsgSeen = true;
        SbConsoleState::sStateInitialized = false;
        SbConsoleState::sConsoleState = 4;
        SbConsoleState::HandleNewState(nullptr);
        // The preparation forgets the primary; the registration that follows
        // names this console again.
        gPrimaryConsoleID = SbConsoleState::sPrimaryConsoleID = SbConsoleState::sConsoleID = 9011;
        SbConsoleState::sStateInitialized = false;
        SbConsoleState::sConsoleState = 14;
        SbConsoleState::HandleNewState(nullptr);
    }

    // Runs the model loop, a millisecond a pass, until the console is ready.
    bool RunUntilReady() {
        for (int pass = 0; pass < 5000; ++pass) {
            if (SbConsoleState::sConsoleState == 5) return true;
            clock.Advance(std::chrono::milliseconds(1));
            task->DoMainLoop();
        }
        return SbConsoleState::sConsoleState == 5;
    }

    std::vector<Request> ExpectedOrder() {
        std::vector<Request> order = {{189, 0, 0}, {127, 0, 0}, {174, 0, 0}, {172, 0, 0},
                                      {125, 0, 0}, {126, 0, 0}, {123, 0, 0}};
        for (uint16_t cls : {124, 125, 126, 104, 105, 141, 137, 133, 134, 135, 197, 148})
            order.push_back({cls, 220, 0});
        for (const Request& r : std::vector<Request>{{198, 0, 0},
                                                     {124, 0, 0},
                                                     {104, 0, 0},
                                                     {105, 0, 0},
                                                     {203, 0, 0},
                                                     {137, 0, 0},
                                                     {172, 0, 0},
                                                     {199, 0, 0},
                                                     {174, 1, 0},
                                                     {163, 0, 0}})
            order.push_back(r);
        return order;
    }

    platform::ManualClock clock;
    std::unique_ptr<platform::ScopedClock> scopedClock;
    std::filesystem::path data;
    std::unique_ptr<ShowSource> source;
    SbPModelTask* task = nullptr;
};

TEST_F(ShowDataStartupTest, AnEmptyShowLoadsAndTheConsoleBecomesPrimary) {
    OpenShow();
    ASSERT_TRUE(RunUntilReady()) << "state " << int(SbConsoleState::sConsoleState);
    EXPECT_EQ(source->served, ExpectedOrder());
    EXPECT_EQ(SbConsoleState::GetShowDataLoaded(kLoadedModuleShowData) & kShowDataRequiredClasses,
              kShowDataRequiredClasses);
    EXPECT_TRUE(SbConsoleState::IsPrimary(false));
    EXPECT_EQ(SbShowData::Instance()->GetCueList()->GetCueCount(), 0u);
}

std::vector<uint8_t> CueInfo(uint16_t id, uint32_t number) {
    CueInfoRecord r{};
    r.cueNumber = number;
    r.cueID = id;
    std::vector<uint8_t> out(sizeof r);
    std::memcpy(out.data(), &r, sizeof r);
    return out;
}

TEST_F(ShowDataStartupTest, AShowWithDataLoadsIntoEveryStoreAndFollowsSavedChanges) {
    std::vector<uint8_t> labels(480, 0);
    std::memcpy(labels.data(), "Warm", 5);
    for (TRef<VBlob*> blob : {
             MakeBlob(189, 0, 3, {1, 2, 3}),
             MakeBlob(127, 0, 5, {1}),
             MakeBlob(174, 0, 1, {1}),
             MakeBlob(123, 0, 4, CueInfo(4, 550)),
             MakeBlob(123, 0, 9, CueInfo(9, 1 << 20 | 100)),
             MakeBlob(198, 0, 4, {0x26, 2, 0, 0, 1, 0, 3, 0, 0, 0}),
             MakeBlob(125, 0, 2, {3, 0, 0, 0}),
             MakeBlob(137, 0, 12, {7, 7}),
             MakeBlob(199, 0, 1, {1}),
             MakeBlob(125, 220, 2, labels),
         })
        source->Store(blob);
    OpenShow();
    ASSERT_TRUE(RunUntilReady()) << "state " << int(SbConsoleState::sConsoleState);
    EXPECT_EQ(source->served, ExpectedOrder());
    SbShowData* sd = SbShowData::Instance();
    EXPECT_EQ(sd->GetCueList()->GetCueCount(), 2u);
    EXPECT_EQ(sd->GetCueList()->GetStackAtPosition(1), 1);
    EXPECT_EQ(sd->GetCueData()->GetDataChannels(4), std::vector<uint16_t>{1});
    EXPECT_TRUE(sd->GetColourPalettes()->GetItem(2)->blob);
    EXPECT_TRUE(sd->GetBlobForClass(137, 12));
    EXPECT_TRUE(sd->GetSettings()->GetBlob(1));
    EXPECT_EQ(std::string(sd->GetLabels()->GetLabel(125, 1).cstr()), "Warm");
    auto* patch = dynamic_cast<FakePatch*>(sd->GetPatch(0).Get());
    ASSERT_NE(patch, nullptr);
    EXPECT_EQ(patch->loaded.size(), 4u) << "a map blob, an item blob and their two end blobs";

    // A label copy asked of the model is stored and comes back to the store.
    uint8_t copy[12] = {125, 0, 0, 0, 5, 0, 0, 0, 1, 0, 0, 0};
    TRef<VMsg*> msg = new VMsgMax(186, 0x08, 10007);
    msg->Write(copy, sizeof copy);
    SbPGlue::SendMsg(msg);
    for (int pass = 0; pass < 40; ++pass) {
        clock.Advance(std::chrono::milliseconds(20));
        task->DoMainLoop();
    }
    EXPECT_EQ(std::string(sd->GetLabels()->GetLabel(125, 5).cstr()), "Warm");
    EXPECT_GE(source->saves, 1) << "the copied label was saved into the show";
    EXPECT_EQ((source->show[{125, 220}].count(2)), 1u);

    // Deleting a cue deletes its cue data too.
    source->SaveFileBlob(MakeBlob(123, 0, 4, {}), true);
    for (int pass = 0; pass < 5; ++pass) {
        clock.Advance(std::chrono::milliseconds(1));
        task->DoMainLoop();
    }
    EXPECT_FALSE(sd->GetCueList()->GetCueByID(4));
    EXPECT_TRUE(sd->GetCueData()->GetDataChannels(4).empty());
    EXPECT_EQ((source->show[{198, 0}].count(4)), 0u);
}

} // namespace
