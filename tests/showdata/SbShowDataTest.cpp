#include "ShowDataTestSupport.h"

#include "runtime/SbConsoleState.h"
#include "runtime/SbModelServices.h"
#include "runtime/SbPGlue.h"
#include "runtime/SbPModelTask.h"
#include "showdata/SbBlobQueue.h"
#include "showdata/VShowData.h"

namespace {

class SbShowDataTest : public ShowDataFixture {};

TEST_F(SbShowDataTest, TheIdlePassHandsEveryQueuedBlobOnAndAsksToRunAgain) {
    EXPECT_EQ(hub->Idle(), 1) << "an empty queue";
    const uint32_t queue = SbShowData::GetBlobQueueID();
    ASSERT_NE(queue, 0u);
    SbBlobQueue::PushOntoQueue(queue, MakeBlob(199, 0, 4, {1}));
    SbBlobQueue::PushOntoQueue(queue, MakeBlob(199, 0, 5, {1}));
    EXPECT_EQ(hub->Idle(), 0) << "it found blobs, so it runs again at once";
    EXPECT_TRUE(hub->GetSettings()->GetBlob(4) && hub->GetSettings()->GetBlob(5));
    EXPECT_TRUE(SbShowData::GetBlobQueue()->IsEmpty());
    EXPECT_EQ(hub->Idle(), 1);
}

TEST_F(SbShowDataTest, ABusyCommunicationQueuePostponesTheHubsIdleWork) {
    const uint64_t before = hub->GetReloadTime();
    AdvanceMs(500);
    hub->Idle();
    EXPECT_EQ(hub->GetReloadTime(), before);
    gZUBSystemCommQueueDepth = 11;
    hub->Idle();
    gZUBSystemCommQueueDepth = 0;
    EXPECT_EQ(hub->GetReloadTime(), before + 500);
}

TEST_F(SbShowDataTest, OnlyConsoleStateChangesAreHeard) {
    hub->Listen(0x43444C64, 14, 8); // 'CDLd'
    EXPECT_TRUE(files.requests.empty());
    VNotifier<int, int, 8>::Notify(0x43537461, 14); // 'CSta'
    EXPECT_EQ(files.requests, (std::vector<FakeFileMgr::Request>{{189, 0, 0}}));
    EXPECT_EQ(hub->GetLastConsoleState(), 14u);
}

struct SystemListener : VListener<int, int, 8> {
    SystemListener() { VNotifier<int, int, 8>::Add(this); }
    void Notification(int code, int value, int) override { heard.emplace_back(code, value); }
    std::vector<std::pair<int, int>> heard;
};

struct CueListener : VListener<TRef<VCue*>, short, 8> {
    CueListener() { VNotifier<TRef<VCue*>, short, 8>::Add(this); }
    void Notification(TRef<VCue*> cue, short code, int) override {
        heard.emplace_back(cue->GetCueNumber(), code);
    }
    std::vector<std::pair<uint32_t, short>> heard;
};

TEST_F(SbShowDataTest, ANewPatchAndCueChangesReachTheirListeners) {
    SystemListener system;
    CueListener cues;
    hub->NotifyNewPatch();
    EXPECT_EQ(system.heard, (std::vector<std::pair<int, int>>{{127, 1}}));
    hub->GetCueList()->NewCue(300, 2);
    EXPECT_EQ(cues.heard, (std::vector<std::pair<uint32_t, short>>{{300, 1}}));
}

TEST_F(SbShowDataTest, TheModelSideNamesItselfAndReachesTheManagerThroughItsQueue) {
    EXPECT_STREQ(hub->GetSubName(), " Model ");
    EXPECT_EQ(hub->GetCurrentThreadID(), 1);
    EXPECT_EQ(hub->GetLoadedModuleID(), 0x10000000u);
    EXPECT_EQ(hub->GetRequiredClassMask(), 0x383883u);
    EXPECT_EQ(VShowData::Instance(), hub);
    EXPECT_NE(SbModelServices::ShowData(), nullptr) << "the model's handlers reach the label entry points";
}

TEST(SbShowDataWithoutHooksTest, RequestsWithoutAManagerAreLoggedAndTheDefaultObjectIsMade) {
    SbPGlue::CreateQueueRecord();
    VShowData::InstallMakers({});
    SbShowData* made = SbShowData::Instance();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(VShowData::Instance(), made);
    EXPECT_FALSE(made->GetPatch(0)) << "no patch is held until the patch is installed";
    made->HandleNotify(196, 11, 14);
    made->HandleShowBlob(EndBlob(189));
    EXPECT_TRUE(made->IsProfilesLoaded()) << "profile blobs without a profile set still end the profile load";
    made->HandleShowBlob(EndBlob(127));
    EXPECT_FALSE(made->IsPatchLoaded());
    delete made;
    EXPECT_EQ(VShowData::Instance(), nullptr);
}

} // namespace
