#include "showfiles/SbShowFileMgr.h"

#include "ShowFilesFixture.h"

#include "foundation/CapturedLog.h"

#include <gtest/gtest.h>

namespace {

constexpr uint16_t kPresets = 124; // 1000 slots

// The classes of the blobs the manager writes, in order.
struct WriteRecorder : VListener<TRef<VBlob*>, int, 8> {
    WriteRecorder() { VNotifier<TRef<VBlob*>, int, 8>::Add(this); }
    void Notification(TRef<VBlob*> blob, int, int) override { classes.push_back(blob->GetClassID()); }
    std::vector<uint16_t> classes;
};

class SbShowFileUndoTest : public ShowFilesFixture {
protected:
    void SetUp() override {
        ShowFilesFixture::SetUp();
        StartToReady();
        for (int i = 0; i < 100 && SbShowFileMgr::sActionCode != 0; ++i) task->DoMainLoop();
        Drain();
    }
    void Drain() {
        TakeAll(model(), true);
        TakeAll(main());
        TakeAll(comm());
    }
    // A change as the show data makes one: recorded for undo, then written.
    void Change(const Bytes& record) {
        SbShowFileMgr::SaveFileBlob(BlobOf(record), true);
        mgr->HandleSaveBlob(true);
    }
    void Delete(uint16_t cls, uint32_t index) {
        SbShowFileMgr::SaveFileBlob(TRef<VBlob*>(new VBlob(cls, 0, index, 1, 0)), true);
        mgr->HandleSaveBlob(true);
    }
    Bytes Stored(uint16_t cls, uint32_t index) {
        const VShowFileInfo& row = SbShowFileMgr::GetFileInfo(cls, 0);
        row.file->CloseFile();
        return StoredRecord(VShowFile::ClassFileSpec(gOpenShowFolderURL, row), row.maxCount,
                            static_cast<int>(index));
    }
    Bytes Payload(uint16_t cls, uint32_t index) {
        Bytes r = Stored(cls, index);
        return r.size() > 24 ? Bytes(r.begin() + 24, r.end()) : Bytes();
    }
    static Bytes PayloadOf(const Bytes& record) { return Bytes(record.begin() + 24, record.end()); }
    void Undo() { mgr->HandleNotify(SbShowFileMgr::kDataClass, SbShowFileMgr::kUndo, 0); }
    void Redo() { mgr->HandleNotify(SbShowFileMgr::kDataClass, SbShowFileMgr::kRedo, 0); }
};

TEST_F(SbShowFileUndoTest, ChangesWithinHalfASecondAreOneStepAndUndoRestoresWhatWasStored) {
    const Bytes a1 = MakeRecord(kPresets, 0, 1, 20, 1), a2 = MakeRecord(kPresets, 0, 2, 20, 2),
                a3 = MakeRecord(kPresets, 0, 3, 20, 3), b1 = MakeRecord(kPresets, 0, 1, 30, 4);
    Change(a1);
    AdvanceMs(200);
    Change(a2);
    AdvanceMs(500);
    Change(a3);
    EXPECT_EQ(SbShowFileMgr::UndoSteps(), 1u) << "each change at most 500 ms after the one before";
    AdvanceMs(600);
    Change(b1);
    EXPECT_EQ(SbShowFileMgr::UndoSteps(), 2u);
    EXPECT_EQ(Payload(kPresets, 1), PayloadOf(b1));

    AdvanceMs(300);
    auto log = CapturedLogLines([&] { Undo(); });
    EXPECT_EQ(Payload(kPresets, 1), PayloadOf(a1)) << "the step before is what was stored";
    EXPECT_EQ(CountContaining(log, "Undoing Preset 1 change  made"), 1) << testing::PrintToString(log);
    log = CapturedLogLines([&] { Undo(); });
    for (uint32_t i : {1u, 2u, 3u}) EXPECT_TRUE(Payload(kPresets, i).empty()) << i;
    EXPECT_EQ(CountContaining(log, "Undoing (Deleting) Preset 3 change  (3 changes total) made"), 1)
        << testing::PrintToString(log);
    log = CapturedLogLines([&] { Undo(); });
    EXPECT_EQ(CountContaining(log, "No more undo entries"), 1);

    EXPECT_EQ(SbShowFileMgr::RedoSteps(), 2u);
    Redo();
    EXPECT_EQ(Payload(kPresets, 1), PayloadOf(a1));
    EXPECT_EQ(Payload(kPresets, 3), PayloadOf(a3));
    Redo();
    EXPECT_EQ(Payload(kPresets, 1), PayloadOf(b1));
    log = CapturedLogLines([&] { Redo(); });
    EXPECT_EQ(CountContaining(log, "No more redo entries"), 1);
}

TEST_F(SbShowFileUndoTest, AChangeAfterUndoingDropsTheStepsThatWereUndone) {
    for (uint32_t i = 1; i <= 3; ++i) {
        Change(MakeRecord(kPresets, 0, i, 20, i));
        AdvanceMs(600);
    }
    Undo();
    AdvanceMs(10);
    Undo();
    EXPECT_EQ(SbShowFileMgr::UndoSteps(), 1u);
    EXPECT_EQ(SbShowFileMgr::RedoSteps(), 2u);
    const Bytes c = MakeRecord(kPresets, 0, 9, 20, 9);
    Change(c);
    EXPECT_EQ(SbShowFileMgr::RedoSteps(), 0u);
    EXPECT_EQ(SbShowFileMgr::UndoSteps(), 2u);
    auto log = CapturedLogLines([&] { Redo(); });
    EXPECT_EQ(CountContaining(log, "No more redo entries"), 1);
    EXPECT_TRUE(Payload(kPresets, 2).empty()) << "the dropped step stays undone";
    EXPECT_EQ(Payload(kPresets, 9), PayloadOf(c));
}

TEST_F(SbShowFileUndoTest, AnUndoAskedTooSoonWaitsForTheIdleStepAndARedoCancelsIt) {
    const Bytes a = MakeRecord(kPresets, 0, 4, 20, 1);
    Change(a);
    AdvanceMs(100);
    auto log = CapturedLogLines([&] { Undo(); });
    EXPECT_EQ(CountContaining(log, "Operation in progress... delaying 1 undo(s)."), 1);
    EXPECT_EQ(SbShowFileMgr::sUndoDelayedUndos, 1);
    EXPECT_EQ(Payload(kPresets, 4), PayloadOf(a));
    mgr->Idle();
    EXPECT_EQ(Payload(kPresets, 4), PayloadOf(a)) << "still within 200 ms of the change";
    AdvanceMs(101);
    mgr->Idle();
    EXPECT_EQ(SbShowFileMgr::sUndoDelayedUndos, 0);
    EXPECT_TRUE(Payload(kPresets, 4).empty());

    Redo();
    const Bytes b = MakeRecord(kPresets, 0, 5, 20, 2);
    AdvanceMs(1000);
    Change(b);
    AdvanceMs(50);
    Undo();
    Undo();
    EXPECT_EQ(SbShowFileMgr::sUndoDelayedUndos, 2);
    Redo();
    EXPECT_EQ(SbShowFileMgr::sUndoDelayedUndos, 1) << "a redo takes back one delayed undo";
    EXPECT_EQ(Payload(kPresets, 5), PayloadOf(b));
    AdvanceMs(500);
    mgr->Idle();
    EXPECT_TRUE(Payload(kPresets, 5).empty());
    EXPECT_EQ(Payload(kPresets, 4), PayloadOf(a)) << "one undo, not two";
}

TEST_F(SbShowFileUndoTest, TheRingKeepsNinetyNineSteps) {
    for (uint32_t i = 1; i <= 100; ++i) {
        Change(MakeRecord(kPresets, 0, i, 12, i));
        AdvanceMs(600);
    }
    EXPECT_EQ(SbShowFileMgr::UndoSteps(), 99u);
    for (int i = 0; i < 99; ++i) {
        Undo();
        AdvanceMs(1);
    }
    EXPECT_FALSE(Payload(kPresets, 1).empty()) << "the oldest step was lost";
    EXPECT_TRUE(Payload(kPresets, 2).empty());
    auto log = CapturedLogLines([&] { Undo(); });
    EXPECT_EQ(CountContaining(log, "No more undo entries"), 1);
}

TEST_F(SbShowFileUndoTest, UndoingCueDataPutsBackTheCueListEntryOfTheSameStepFirst) {
    const Bytes cue = MakeRecord(123, 0, 5, 20, 1);
    const Bytes data = MakeRecord(198, 0, 5, 40, 2);
    Change(cue);
    Change(data);
    AdvanceMs(600);
    Change(MakeRecord(123, 0, 5, 20, 3));
    Delete(198, 5);
    AdvanceMs(600);
    WriteRecorder written;
    Undo();
    EXPECT_EQ(written.classes, (std::vector<uint16_t>{123, 198, 123}));
    EXPECT_EQ(Payload(123, 5), PayloadOf(cue));
    EXPECT_EQ(Payload(198, 5), PayloadOf(data));
}

TEST_F(SbShowFileUndoTest, OnlyTheShowDataOfAPrimaryIsRecorded) {
    Change(MakeRecord(199, 0, 1, 10, 1));
    Change(MakeRecord(199, 0, 5, 10, 2));
    EXPECT_EQ(SbShowFileMgr::UndoSteps(), 0u) << "settings 1, 2 and 5 are not the operator's changes";
    SbShowFileMgr::UpdateUndoBuffer(BlobOf(MakeRecord(200, 0, 1, 10, 1)));
    EXPECT_EQ(SbShowFileMgr::UndoSteps(), 0u) << "a class without a file";
    const std::string out = CapturedStdout([] { SbShowFileMgr::UpdateUndoBuffer(TRef<VBlob*>()); });
    EXPECT_NE(out.find("NULL inBlobRef sanity failed in UpdateUndoBuffer"), std::string::npos);

    SbConsoleState::sConsoleState = 7;
    SbConsoleState::sPrimaryConsoleID = 9001;
    Change(MakeRecord(kPresets, 0, 1, 10, 3));
    EXPECT_EQ(SbShowFileMgr::UndoSteps(), 0u);
    TakeAll(comm());
    auto log = CapturedLogLines([&] { Undo(); });
    EXPECT_EQ(CountContaining(log, "Forwarding undo request to the Primary console"), 1);
    bool forwarded = false;
    for (auto& m : TakeMsgs(comm())) forwarded |= m->GetMsgID() == 211 && m->GetMsgDest() == 9001;
    EXPECT_TRUE(forwarded);
}

TEST_F(SbShowFileUndoTest, ItemTextsNameTheItem) {
    struct Case {
        uint16_t cls;
        uint32_t index;
        const char* text;
    } const cases[] = {
        {134, 7, "Effect Set Channel 7"},
        {198, 12, "Cue With Internal Index # 12"},
        {163, 10000, "Cue With Internal Index # 10000"},
        {124, 0, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SbShowFileMgr::GetBlobItemString(TRef<VBlob*>(new VBlob(c.cls, 0, c.index, 1, 4))), c.text);
    EXPECT_EQ(SbShowFileMgr::GetBlobItemString(TRef<VBlob*>()), "");
}

} // namespace
