// Start-up end to end: the runtime's model task makes the show-file manager
// and the model show data, the start-up request opens the show folder the
// preference record names, the show data asks for every class in its order,
// the manager answers from the class files, and the console state collects
// the loaded classes and becomes a ready primary.

#include "ShowFilesFixture.h"

#include "runtime/VModelDispatcher.h"
#include "showdata/SbBlobQueue.h"
#include "showdata/SbShowData.h"
#include "showdata/ShowDataTestSupport.h"
#include "showdata/VCueList.h"
#include "showdata/VLabel.h"
#include "showdata/VShowData.h"
#include "showdata/VShowFileUtils.h"
#include "showfiles/ShowFileMsg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Sees every show-data request on its way to the manager.
class RequestObserver : public SbMsgHandler {
public:
    RequestObserver() : SbMsgHandler(gModelDispatcher, kReqShowFileData) {}
    void HandleMsg(TRef<VMsg*> msg) override {
        uint16_t cls = 0, sub = 0;
        ShowFileMsgReader in(*msg);
        if (in.U16(cls) && in.U16(sub) && sub == 0 &&
            std::find(classes.begin(), classes.end(), cls) == classes.end())
            classes.push_back(cls);
        if (SbShowFileMgr* mgr = SbShowFileMgr::sCurrentShowFile) mgr->HandleMsg(msg);
    }
    std::vector<uint16_t> classes;
};

class StartUpTest : public ShowFilesFixture {
protected:
    void SetUp() override {
        ShowFilesFixture::SetUp();
        VBlob::InstallHooks();
        VShowDataMakers makers;
        makers.makePatch = []() -> TRef<VHubPatch*> { return new FakePatch(); };
        makers.makeProfileSet = [](VShowData*) -> TRef<VHubProfileSet*> { return new FakeProfileSet(); };
        VShowData::InstallMakers(makers);
    }
    void TearDown() override {
        observer.reset();
        StopRuntime();
        if (SbShowData::GetBlobQueue() != nullptr) delete SbShowData::Instance();
        VShowData::InstallMakers({});
        ShowFilesFixture::TearDown();
    }
    void Start() {
        SetReady(false);
        gHIDispatcherReady = true;
        SbPModelSetupHooks hooks;
        hooks.makeShowFileMgr = &SbShowFileMgr::MakeForModelTask;
        hooks.makeShowData = [] { SbShowData::Instance(); };
        SbPModelTask::InstallSetupHooks(hooks);
        SbPModelInit();
        task = SbPModelTask::sSbPModelTask;
        mgr = SbShowFileMgr::sCurrentShowFile;
        observer = std::make_unique<RequestObserver>();
    }
    std::vector<uint32_t> LoadedWords() {
        std::vector<uint32_t> words;
        for (const TakenEntry& e : TakeAll(main()))
            if (e.kind == kQEntryNotification && e.tag() == 196 && e.word2 == 13) words.push_back(e.word3);
        return words;
    }

    std::unique_ptr<RequestObserver> observer;
};

TEST_F(StartUpTest, AnEmptyShowLoadsInTheShowDatasOrderAndTheConsoleBecomesAReadyPrimary) {
    Start();
    ASSERT_NE(mgr, nullptr);
    ASSERT_NE(SbShowData::GetBlobQueue(), nullptr);
    TakeAll(main());
    SendNewShowRequest(":Show Files:New Show");
    bool ready = PumpUntilState(5, 400);
    ASSERT_TRUE(ready) << "state " << int(SbConsoleState::sConsoleState);

    EXPECT_TRUE(SbConsoleState::IsPrimary(true));
    EXPECT_TRUE(SbShowFileMgr::ShowFileIsOpen());
    EXPECT_EQ((SbConsoleState::GetShowDataLoaded(kLoadedModuleShowData) & kRequiredShowDataClasses),
              kRequiredShowDataClasses);
    std::vector<uint32_t> words = LoadedWords();
    ASSERT_FALSE(words.empty());
    EXPECT_EQ(words.back() & kRequiredShowDataClasses, kRequiredShowDataClasses);

    const std::vector<uint16_t>& asked = observer->classes;
    ASSERT_GE(asked.size(), 5u);
    EXPECT_EQ(asked[0], 189) << "the profiles come first";
    std::vector<uint16_t> patch(asked.begin() + 1, asked.begin() + 4);
    std::sort(patch.begin(), patch.end());
    EXPECT_EQ(patch, (std::vector<uint16_t>{127, 172, 174})) << "then the patch";
    for (uint16_t cls : {123, 198, 124, 125, 126, 137, 199})
        EXPECT_NE(std::find(asked.begin() + 4, asked.end(), cls), asked.end()) << cls;
}

TEST_F(StartUpTest, AShowFolderMadeBeforeStartUpOpensWithItsContents) {
    fs::create_directories(data + "/Show Files");
    VFSSpec folder(ShowFolder("Concert"));
    {
        VShowFile show(folder, false);
        ASSERT_EQ(show.Create(), 0);
        VLabel source;
        VConsoleLabelServer server(&source);
        server.SetLabel(VStr255("Front wash"), 124, 220, 1);
        TRef<VBlob*> label = source.GetStoredBlob(124, 2);
        ASSERT_TRUE(label);
        VBlob::SetTimeStamp(label->GetHeader());
        ASSERT_EQ(show.SaveShowBlob(label->GetHeader()), 0);
    }
    gPrefs->SetShowName(VStr255("Concert"));
    gPrefs->SavePreferences();
    Start();
    SendNewShowRequest();
    ASSERT_TRUE(PumpUntilState(5, 400));
    EXPECT_STREQ(SbShowFileMgr::sShowFileName.cstr(), "Concert");
    for (int i = 0; i < 5; ++i) task->DoMainLoop();
    TRef<VConsoleLabel*> labels = SbShowData::Instance()->GetLabels();
    ASSERT_TRUE(labels);
    EXPECT_STREQ(labels->GetLabel(124, 220, 1).cstr(), "Front wash");
}

TEST_F(StartUpTest, AStoreChangeReachesTheShowFolderThroughTheModelQueue) {
    Start();
    SendNewShowRequest();
    ASSERT_TRUE(PumpUntilState(5, 400));
    Bytes record = MakeRecord(137, 0, 12, 20, 12);
    VShowFileUtils::SaveShowBlob(BlobOf(record), false);
    for (int i = 0; i < 3; ++i) task->DoMainLoop();
    EXPECT_EQ(StoredRecord(ClassFile("Untitled", 14), 1100, 12).size(), record.size());
}

} // namespace
