#include "showfiles/SbDataMgr.h"

#include "ShowFilesFixture.h"

#include "foundation/CapturedLog.h"
#include "showdata/SbBlobQueue.h"
#include "showdata/SbShowData.h"
#include "showdata/ShowDataTestSupport.h"
#include "showdata/VShowData.h"
#include "showfiles/ShowFileMsg.h"

#include <gtest/gtest.h>

#include <tuple>

namespace {

constexpr uint16_t kDefaults = 203;
constexpr uint16_t kPresets = 124;
constexpr uint16_t kCueData = 198;

// One channel record: channel, device type, stream.
using Rec = std::tuple<uint16_t, uint8_t, Bytes>;

// The payload of a defaults, preset or cue-data blob.
Bytes Records(const std::vector<Rec>& records, bool cueNumber = false, bool terminated = true) {
    Bytes p;
    if (cueNumber) p = {0x64, 0, 0, 0};
    for (const auto& [channel, type, stream] : records) {
        p.push_back(static_cast<uint8_t>(channel));
        p.push_back(static_cast<uint8_t>(channel >> 8));
        p.push_back(type);
        p.push_back(static_cast<uint8_t>(stream.size()));
        p.insert(p.end(), stream.begin(), stream.end());
    }
    if (terminated) p.insert(p.end(), {0, 0});
    return p;
}

// Hands out pointers for device types 1 and 2 only; the mover never looks
// inside a profile, it passes them on to the converter.
class TwoProfiles : public VHubProfileSet {
public:
    void Load(TRef<VBlob*>) override {}
    VProfile* GetPatchProfile(uint8_t type) override {
        return type == 1 || type == 2 ? reinterpret_cast<VProfile*>(&slots[type]) : nullptr;
    }
    VProfile* GetPatchProfile(const VStr255&) override { return nullptr; }
    int slots[3] = {};
};

class Converter : public SbDataMgrRecordConverter {
public:
    bool ConvertRecord(uint16_t classID, VProfile*, VProfile*, uint8_t newType, const uint8_t* stream,
                       uint8_t length, std::vector<uint8_t>& out) override {
        calls.push_back(classID);
        out.push_back(newType);
        out.push_back(static_cast<uint8_t>(length + 1));
        out.insert(out.end(), stream, stream + length);
        out.push_back(0xEE);
        return true;
    }
    std::vector<uint16_t> calls;
};

class SbDataMgrTest : public ShowFilesFixture {
protected:
    void SetUp() override {
        ShowFilesFixture::SetUp();
        VBlob::InstallHooks();
        VShowDataMakers makers;
        makers.makePatch = []() -> TRef<VHubPatch*> { return new FakePatch(); };
        makers.makeProfileSet = [](VShowData*) -> TRef<VHubProfileSet*> { return new TwoProfiles(); };
        VShowData::InstallMakers(makers);
        SetReady(false);
        gHIDispatcherReady = true;
        SbPModelSetupHooks hooks;
        hooks.makeShowFileMgr = &SbShowFileMgr::MakeForModelTask;
        hooks.makeShowData = [] { SbShowData::Instance(); };
        hooks.makeDataMgr = &SbDataMgr::MakeForModelTask;
        SbPModelTask::InstallSetupHooks(hooks);
        SbPModelInit();
        task = SbPModelTask::sSbPModelTask;
        mgr = SbShowFileMgr::sCurrentShowFile;
        SendNewShowRequest();
        ASSERT_TRUE(PumpUntilState(5, 400));
        ASSERT_NE(SbDataMgr::sDataThread, nullptr);
    }
    void TearDown() override {
        SbDataMgr::InstallRecordConverter(nullptr);
        delete SbDataMgr::sDataThread;
        StopRuntime();
        if (SbShowData::GetBlobQueue() != nullptr) delete SbShowData::Instance();
        VShowData::InstallMakers({});
        ShowFilesFixture::TearDown();
    }
    void Store(uint16_t cls, uint32_t index, const Bytes& payload) {
        VBlob blob(payload.data(), static_cast<uint32_t>(payload.size()), cls, 0, index, 1);
        blob.SetTimeStamp();
        const auto* p = reinterpret_cast<const uint8_t*>(blob.GetHeader());
        SbShowFileMgr::SaveFileBlob(BlobOf(Bytes(p, p + blob.GetLength())), false);
        mgr->HandleSaveBlob(true);
    }
    Bytes Payload(uint16_t cls, uint32_t index) {
        const VShowFileInfo& row = SbShowFileMgr::GetFileInfo(cls, 0);
        row.file->CloseFile();
        Bytes r = StoredRecord(VShowFile::ClassFileSpec(gOpenShowFolderURL, row), row.maxCount,
                               static_cast<int>(index));
        return r.size() > 24 ? Bytes(r.begin() + 24, r.end()) : Bytes();
    }
    // Pumps the model until a cycle has started and ended.
    void RunCycle() {
        bool started = false;
        for (int i = 0; i < 20000; ++i) {
            task->DoMainLoop();
            AdvanceMs(2);
            started = started || SbDataMgr::IsWorking();
            if (started && !SbDataMgr::IsWorking()) return;
        }
        ADD_FAILURE() << "the cycle did not end";
    }
    static std::unique_ptr<SbDataMgr::Job> JobOf(std::vector<std::pair<uint16_t, uint16_t>> pairs) {
        return std::make_unique<SbDataMgr::Job>(std::move(pairs));
    }
};

TEST_F(SbDataMgrTest, ClearingAChannelRemovesItsRecordsFromDefaultsAndPresetsButNotFromCueData) {
    const Bytes cue = Records({{5, 1, {0x11}}}, true);
    Store(kDefaults, 2, Records({{5, 1, {0xAA, 0xBB}}}));
    Store(kPresets, 3, Records({{5, 1, {0xAA, 0xBB}}, {7, 1, {0xCC}}}));
    Store(kPresets, 1000, Records({{5, 1, {0xDD}}}));
    Store(kCueData, 4, cue);
    VChannelBits channels;
    channels.Set(4, true); // channel 5
    SbDataMgr::DeleteChannelData(channels);
    EXPECT_FALSE(SbDataMgr::IsWorking()) << "a job waiting for its cycle is no work yet";
    RunCycle();
    EXPECT_EQ(Payload(kDefaults, 2), Records({}));
    EXPECT_EQ(Payload(kPresets, 3), Records({{7, 1, {0xCC}}}));
    EXPECT_EQ(Payload(kPresets, 1000), Records({})) << "the last preset is rewritten too";
    EXPECT_EQ(Payload(kCueData, 4), cue) << "cue data is left as it is";
    EXPECT_GE(SbShowFileMgr::UndoSteps(), 1u) << "the rewrite can be undone";
}

TEST_F(SbDataMgrTest, RecordsAreWrittenInChannelOrderFromTheirSources) {
    // Channel 3 twice: its last record counts. A damaged channel number ends
    // the records.
    Bytes payload = Records({{7, 1, {0x07}}, {3, 1, {0x01}}, {3, 1, {0x03}}}, false, false);
    const Bytes tail = Records({{2500, 1, {0x99}}, {9, 1, {0x09}}});
    payload.insert(payload.end(), tail.begin(), tail.end());
    Store(kPresets, 8, payload);
    // Channel 7 moves to 10; 3 is copied to 12 as well and stays.
    SbDataMgr::MoveChannelData(JobOf({{10, 7}, {7, 0}, {12, 3}}));
    RunCycle();
    EXPECT_EQ(Payload(kPresets, 8), Records({{3, 1, {0x03}}, {10, 1, {0x07}}, {12, 1, {0x03}}}));
}

TEST_F(SbDataMgrTest, ARecordMovedOntoAnotherDeviceTypeIsConverted) {
    auto* patch = dynamic_cast<FakePatch*>(SbShowData::Instance()->GetPatch(0).Get());
    ASSERT_NE(patch, nullptr);
    patch->channelTypes = {{10, 2}, {11, 1}, {12, 3}};
    Converter converter;
    SbDataMgr::InstallRecordConverter(&converter);
    Store(kPresets, 2, Records({{7, 1, {0x07}}}));
    Store(kDefaults, 2, Records({{7, 1, {0x07}}}));
    // 10: another type with a profile; 11: the same type; 12: a type without
    // a profile; 13: not patched.
    SbDataMgr::MoveChannelData(JobOf({{10, 7}, {11, 7}, {12, 7}, {13, 7}, {7, 0}}));
    std::vector<std::string> log;
    log = CapturedLogLines([&] { RunCycle(); });
    EXPECT_EQ(converter.calls, std::vector<uint16_t>{kPresets});
    EXPECT_EQ(Payload(kPresets, 2),
              Records({{10, 2, {0x07, 0xEE}}, {11, 1, {0x07}}, {12, 1, {0x07}}, {13, 1, {0x07}}}));
    EXPECT_EQ(Payload(kDefaults, 2),
              Records({{10, 1, {0x07}}, {11, 1, {0x07}}, {12, 1, {0x07}}, {13, 1, {0x07}}}))
        << "defaults keep their records as they are";
    EXPECT_EQ(CountContaining(log, "Cue Data Type Diff ID:"), 2);
}

TEST_F(SbDataMgrTest, AHandlerWhoseBlobNeverComesGivesUpAfterTenSeconds) {
    SbDataMgr& mover = *SbDataMgr::sDataThread;
    SbDataMgr::MoveChannelData(JobOf({{1, 0}}));
    // Idle until the cycle has asked for the first defaults blob, and lose
    // the request.
    std::vector<TRef<VMsg*>> asked;
    for (int i = 0; i < 10 && asked.empty(); ++i) {
        mover.Idle();
        for (auto& m : TakeMsgs(model()))
            if (m->GetMsgID() == kReqShowFileData) asked.push_back(m);
    }
    ASSERT_EQ(asked.size(), 1u);
    ShowFileMsgReader in(*asked[0]);
    uint16_t cls = 0;
    ASSERT_TRUE(in.U16(cls));
    EXPECT_EQ(cls, kDefaults);
    EXPECT_TRUE(SbDataMgr::IsWorking());
    AdvanceMs(9999);
    mover.Idle();
    EXPECT_TRUE(TakeMsgs(model()).empty()) << "still waiting";
    AdvanceMs(2);
    mover.Idle(); // gives up
    mover.Idle(); // the presets start
    asked = TakeMsgs(model());
    ASSERT_EQ(asked.size(), 1u);
    ShowFileMsgReader next(*asked[0]);
    ASSERT_TRUE(next.U16(cls));
    EXPECT_EQ(cls, kPresets);
}

TEST_F(SbDataMgrTest, NothingIsRewrittenUnlessTheConsoleIsPrimary) {
    SbDataMgr& mover = *SbDataMgr::sDataThread;
    SbDataMgr::sBlobQueue->blobs.push_back(BlobOf(MakeRecord(kPresets, 0, 1, 10, 1)));
    SbConsoleState::sConsoleState = 7;
    EXPECT_EQ(mover.Idle(), 5000);
    EXPECT_TRUE(SbDataMgr::sBlobQueue->IsEmpty()) << "what arrives is dropped";
}

TEST_F(SbDataMgrTest, AChannelShuffleOfAnotherConsoleMovesDataFromSourceToDestination) {
    Store(kPresets, 5, Records({{7, 1, {0x07}}}));
    TRef<VMsg*> shuffle = ShowFileMsg(kMsgShuffleChannelData, 1, 9001, gConsoleID);
    shuffle->AppendWord(7);  // from
    shuffle->AppendWord(20); // to
    mgr->HandleMsg(shuffle);
    RunCycle();
    EXPECT_EQ(Payload(kPresets, 5), Records({{7, 1, {0x07}}, {20, 1, {0x07}}}));
}

} // namespace
