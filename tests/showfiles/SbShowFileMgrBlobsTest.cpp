#include "showfiles/SbShowFileMgr.h"

#include "ShowFilesFixture.h"

#include "foundation/CapturedLog.h"
#include "showdata/SbBlobQueue.h"
#include "showfiles/ShowFileMsg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

constexpr uint16_t kGroup = 137; // row 14, 1100 slots, flags with bit 0
constexpr uint16_t kBeam = 126;  // row 18, 1000 slots, flags without bit 0
constexpr int kGroupRow = 14;

class SbShowFileMgrBlobsTest : public ShowFilesFixture {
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
    void Save(const Bytes& record) { SbShowFileMgr::SaveFileBlob(BlobOf(record), false); }
    Bytes Stored(uint16_t cls, uint32_t index) {
        const VShowFileInfo& row = SbShowFileMgr::GetFileInfo(cls, 0);
        return StoredRecord(VShowFile::ClassFileSpec(gOpenShowFolderURL, row), row.maxCount,
                            static_cast<int>(index));
    }
    // Asks as the show data does and takes the answers from its queue.
    std::vector<TRef<VBlob*>> Ask(uint16_t cls, uint16_t sub, uint32_t index) {
        SbBlobQueue queue;
        SbShowFileMgr::RequestFileBlob(cls, sub, index, &queue);
        task->DoMainLoop();
        std::vector<TRef<VBlob*>> out;
        while (!queue.IsEmpty()) out.push_back(queue.PopFront());
        return out;
    }
    // The message-254 pieces sent to one address.
    std::vector<TRef<VMsg*>> Pieces(uint16_t dest) {
        std::vector<TRef<VMsg*>> out;
        for (auto& m : TakeMsgs(comm()))
            if (m->GetMsgID() == kCmdShowFileData && m->GetMsgDest() == dest) out.push_back(m);
        return out;
    }
    void ResetQuietPasses() { mgr->HandleMsg(ShowFileMsg(kReqShowFileStampCheck, 0, 0xFFFF, gConsoleID)); }
};

// A settings file that is not there when the show opens (here a folder in
// its place, as a share that is not mounted yet would leave it) reads as
// empty. When it can be read again, what the show data made of that
// emptiness must not be written over it.
TEST_F(SbShowFileMgrBlobsTest, AClassThatFailedToLoadIsNeverWrittenOver) {
    const Bytes stored = MakeRecord(199, 0, 1, 40, 11);
    Save(stored);
    mgr->Idle();
    const std::string path = VShowFile::ClassFileSpec(gOpenShowFolderURL, VShowFile::sFiles[0]).itemPath();
    ASSERT_EQ(Stored(199, 1), stored);

    SbShowFileMgr::DeleteFileObjects();
    fs::rename(path, path + ".away");
    fs::create_directory(path);
    CapturedLogLines([&] { mgr->InitFiles(false); });
    ASSERT_EQ(VShowFile::sFiles[0].file, nullptr);
    auto answer = Ask(199, 0, 0);
    ASSERT_EQ(answer.size(), 1u) << "only the end blob";
    EXPECT_EQ(answer[0]->GetIndex(), 0u);

    fs::remove(path);
    fs::rename(path + ".away", path);
    // A single read opens the file again.
    TRef<VBlob*> read = SbShowFileMgr::GetFileBlob(199, 0, 1);
    ASSERT_TRUE(read);
    ASSERT_NE(VShowFile::sFiles[0].file, nullptr);
    Drain();
    auto log = CapturedLogLines([&] {
        Save(MakeRecord(199, 0, 1, 8, 12));
        Save(MakeRecord(199, 0, 3, 8, 13));
        mgr->Idle();
    });
    EXPECT_EQ(Stored(199, 1), stored) << "the file keeps what it held";
    EXPECT_TRUE(Stored(199, 3).empty());
    EXPECT_EQ(CountContaining(log, "Alert: Show Data Not Saved.  The show's Settings file could not be loaded."), 1)
        << "said once";
    EXPECT_EQ(CountContaining(log, "Write Error in File:"), 2) << "each refused blob is counted";
    auto items = StateItems(TakeAll(main()));
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items[0].item, 1030u);
    EXPECT_NE(items[0].text.find("Settings file could not be loaded"), std::string::npos);

    // Opening the show again loads the class, and saving works again.
    SbShowFileMgr::DeleteFileObjects();
    CapturedLogLines([&] { mgr->InitFiles(false); });
    const Bytes changed = MakeRecord(199, 0, 1, 8, 14);
    Save(changed);
    mgr->Idle();
    EXPECT_EQ(Stored(199, 1), changed);
}

TEST_F(SbShowFileMgrBlobsTest, RequestsAreAnsweredWithTheStoredBlobsAndAnEndBlob) {
    Bytes two = MakeRecord(kGroup, 0, 2, 20, 2), five = MakeRecord(kGroup, 0, 5, 30, 5);
    Save(two);
    Save(five);
    mgr->Idle();

    auto listing = Ask(kGroup, 0, 0);
    ASSERT_EQ(listing.size(), 3u);
    EXPECT_EQ(listing[0]->GetIndex(), 2u);
    EXPECT_EQ(listing[0]->tag, 1);
    EXPECT_EQ(listing[1]->GetIndex(), 5u);
    EXPECT_EQ(listing[1]->tag, 2);
    EXPECT_FALSE(listing[1]->flag);
    const TRef<VBlob*>& end = listing[2];
    EXPECT_EQ(end->GetIndex(), 0u);
    EXPECT_EQ(end->tag, 3);
    EXPECT_TRUE(end->flag);
    EXPECT_EQ(end->GetLength(), 24u);
    EXPECT_EQ(end->GetClassID(), kGroup);
    EXPECT_EQ(end->GetVersion(), 0);
    EXPECT_EQ(std::memcmp(listing[1]->GetHeader(), five.data(), five.size()), 0);

    struct Case {
        uint16_t cls, sub;
        uint32_t index;
        std::vector<uint32_t> indexes; // of the answers
    } const cases[] = {
        {kGroup, 0, 7, {7}}, // nothing stored there: one header-only answer
        {kBeam, 0, 0, {0}},  // an empty file: only the end blob
        {199, 0, 2, {}},     // the stamp record is never served
        {200, 0, 1, {}},     // no row: no answer at all
        {kGroup, 0, 5, {5}},
    };
    for (const Case& c : cases) {
        auto got = Ask(c.cls, c.sub, c.index);
        std::vector<uint32_t> indexes;
        for (auto& b : got) indexes.push_back(b->GetIndex());
        EXPECT_EQ(indexes, c.indexes) << c.cls << "/" << c.index;
        if (c.cls == kBeam) {
            ASSERT_EQ(got.size(), 1u);
            EXPECT_EQ(got[0]->tag, 1);
            EXPECT_TRUE(got[0]->flag);
        }
        if (c.index == 7) {
            ASSERT_EQ(got.size(), 1u);
            EXPECT_EQ(got[0]->GetLength(), 24u);
        }
    }
}

TEST_F(SbShowFileMgrBlobsTest, AQueuedRequestOfTheModelLoopIsAnsweredIntoItsTaskQueue) {
    Save(MakeRecord(kGroup, 0, 3, 10, 3));
    mgr->Idle();
    Drain();
    SbPGlue::RequestShowBlob(kGroup, 0, 0, kMainThreadQueueID, 77);
    task->DoMainLoop();
    std::vector<std::pair<int, uintptr_t>> answers; // tag, reply
    for (const TakenEntry& e : TakeAll(main()))
        if (e.kind == kQEntryBlob) answers.push_back({static_cast<int>(e.word1 & 0xFFFF), e.word3});
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0], (std::pair<int, uintptr_t>{1, 77}));
    EXPECT_EQ(answers[1], (std::pair<int, uintptr_t>{2, 77}));
}

TEST_F(SbShowFileMgrBlobsTest, ASavedBlobIsWrittenWithinTwoIdlePassesAndStampsItsRow) {
    std::vector<Bytes> records;
    for (uint32_t i = 1; i <= 15; ++i) records.push_back(MakeRecord(kGroup, 0, i, 8 + i, 100 + i));
    for (const Bytes& r : records) Save(r);
    EXPECT_EQ(mgr->GetMyDelay(), 0u) << "a save makes the idle step due at once";
    EXPECT_TRUE(Stored(kGroup, 1).empty());
    mgr->Idle();
    EXPECT_EQ(Stored(kGroup, 11), records[10]);
    EXPECT_TRUE(Stored(kGroup, 12).empty()) << "eleven blobs a pass";
    mgr->Idle();
    for (uint32_t i = 1; i <= 15; ++i) EXPECT_EQ(Stored(kGroup, i), records[i - 1]) << i;

    BlobHeader last = HeaderOf(records.back());
    const TimeStampEntry& entry = mgr->ownStamps.entries[kGroupRow];
    EXPECT_EQ(entry.changed, 1);
    EXPECT_EQ(entry.stamp.seconds, last.stampSeconds);
    EXPECT_EQ(entry.stamp.sequence, last.stampSequence);
    EXPECT_EQ(entry.stamp.checkSum, last.checkSum);
    EXPECT_EQ(entry.stamp.consoleID, last.consoleID);
    EXPECT_TRUE(mgr->stampsChanged);
    EXPECT_TRUE(SbShowFileMgr::sShowFileDirty);
    auto items = StateItems(TakeAll(main()));
    ASSERT_EQ(ItemNumbers(items), std::vector<uint32_t>{1033}) << "dirty is published once";
    EXPECT_EQ(items[0].value, 1u);
}

TEST_F(SbShowFileMgrBlobsTest, TheClassFilesAreClosedCleanlyAfterSixQuietPasses) {
    const std::string path =
        VShowFile::ClassFileSpec(gOpenShowFolderURL, VShowFile::sFiles[kGroupRow]).itemPath();
    const std::string settings =
        VShowFile::ClassFileSpec(gOpenShowFolderURL, VShowFile::sFiles[0]).itemPath();
    ResetQuietPasses();
    Bytes r = MakeRecord(kGroup, 0, 9, 12, 9);
    Save(r);
    for (int pass = 1; pass <= 5; ++pass) {
        mgr->Idle();
        EXPECT_EQ(CleanMark(path), 0) << "pass " << pass;
    }
    mgr->Idle();
    EXPECT_EQ(CleanMark(path), 1);
    EXPECT_EQ(CleanMark(settings), 1);
    // The stamp record went to disk with the row's stamp before the close.
    Bytes stamps = StoredRecord(VFSSpec(settings), 100, 2);
    ASSERT_EQ(stamps.size(), 574u);
    ShowFileStamps record;
    std::memcpy(&record, stamps.data(), sizeof record);
    EXPECT_EQ(record.entries[kGroupRow].stamp.seconds, HeaderOf(r).stampSeconds);
    EXPECT_FALSE(mgr->stampsChanged);

    // The next write opens the file again, marked as not closed cleanly.
    Save(MakeRecord(kGroup, 0, 10, 12, 10));
    mgr->Idle();
    EXPECT_EQ(CleanMark(path), 0);
}

TEST_F(SbShowFileMgrBlobsTest, AnEmptyBlobErasesOnlyWhatIsStored) {
    Bytes r = MakeRecord(kGroup, 0, 4, 12, 4);
    Save(r);
    mgr->Idle();
    Drain();
    SbShowFileMgr::SaveFileBlob(TRef<VBlob*>(new VBlob(kGroup, 0, 6, 1, 0)), false);
    mgr->Idle();
    EXPECT_TRUE(Pieces(0xFFFD).empty()) << "nothing to erase: not distributed";

    SbShowFileMgr::SaveFileBlob(TRef<VBlob*>(new VBlob(kGroup, 0, 4, 1, 0)), false);
    mgr->Idle();
    EXPECT_TRUE(Stored(kGroup, 4).empty());
    const VShowFileInfo& row = VShowFile::sFiles[kGroupRow];
    EXPECT_EQ(row.file->GetBlobSize(4), 0);
    auto pieces = Pieces(0xFFFD);
    EXPECT_EQ(pieces.size(), 1u) << "the erasure is passed on";
}

TEST_F(SbShowFileMgrBlobsTest, ABigBlobGoesToTheOtherConsolesInPiecesOf1010Bytes) {
    Bytes r = MakeRecord(kGroup, 0, 8, 2500 - 24, 8);
    ASSERT_EQ(r.size(), 2500u);
    Save(r);
    mgr->Idle();
    auto all = TakeMsgs(comm());
    for (uint16_t dest : {uint16_t{0xFFFD}, uint16_t{10015}, uint16_t{10001}}) {
        std::vector<TRef<VMsg*>> pieces;
        for (auto& m : all)
            if (m->GetMsgID() == kCmdShowFileData && m->GetMsgDest() == dest) pieces.push_back(m);
        ASSERT_EQ(pieces.size(), 3u) << dest;
        Bytes joined;
        std::vector<uint32_t> offsets;
        for (auto& m : pieces) {
            EXPECT_EQ(m->GetMsgSubID(), pieces[0]->GetMsgSubID());
            const uint8_t* d = m->GetDataPtr();
            uint32_t offset;
            std::memcpy(&offset, d + 2, 4);
            offsets.push_back(offset);
            joined.insert(joined.end(), d + 6, d + m->GetMsgDataLength());
        }
        EXPECT_EQ(offsets, (std::vector<uint32_t>{0, 1010, 2020}));
        EXPECT_EQ(joined, r);
        // Every piece leaves from this program's own address.
        EXPECT_EQ(pieces[0]->GetMsgSource(), 10007);
    }
    EXPECT_NE(all.size(), 0u);
}

TEST_F(SbShowFileMgrBlobsTest, ABadRecordIsReportedAndTheReportsAreFloodLimited) {
    Bytes r = MakeRecord(kGroup, 0, 3, 12, 3);
    r[30] ^= 0x40;
    std::vector<std::string> log = CapturedLogLines([&] {
        for (int i = 0; i < 30; ++i) Save(r);
        mgr->HandleSaveBlob(true);
    });
    EXPECT_EQ(CountContaining(log, " Invalid Show Data Write to File: Group  Index: 3"), 21);
    EXPECT_TRUE(Stored(kGroup, 3).empty());
    EXPECT_EQ(SbShowFileMgr::sShowFileErrorDialogID, 12705);
    int reports = 0;
    for (const TakenEntry& e : TakeAll(model(), true))
        if (e.kind == kQEntryNotification && e.tag() == 193 && e.word2 == 1032 && e.word3 == 12705) ++reports;
    EXPECT_EQ(reports, 1) << "the first report of a burst sets the error item";
    AdvanceMs(1000);
    log = CapturedLogLines([&] { mgr->Idle(); });
    EXPECT_EQ(CountContaining(log, "Similar Read/Write Error Messages Skipped. 9"), 1);
    EXPECT_EQ(mgr->skippedErrors, 0u);
}

TEST_F(SbShowFileMgrBlobsTest, AWaitingRequestIsAnsweredWithTheNewestData) {
    gZUBSystemCommQueueDepth = 10;
    SbBlobQueue queue;
    SbShowFileMgr::RequestFileBlob(kGroup, 0, 2, &queue);
    auto requests = TakeMsgs(model());
    ASSERT_EQ(requests.size(), 1u);
    mgr->HandleMsg(requests[0]);
    gZUBSystemCommQueueDepth = 0;
    EXPECT_TRUE(queue.IsEmpty()) << "a deep queue towards the consoles holds requests back";
    EXPECT_EQ(mgr->requestQueue.size(), 1u);
    Bytes r = MakeRecord(kGroup, 0, 2, 12, 2);
    Save(r);
    mgr->Idle();
    ASSERT_EQ(queue.Count(), 1u);
    TRef<VBlob*> answer = queue.PopFront();
    EXPECT_EQ(answer->GetLength(), r.size());
}

TEST_F(SbShowFileMgrBlobsTest, SynchronousReadsAndClassDeletion) {
    Bytes blob = MakeRecord(kGroup, 0, 3, 12, 3), label = MakeRecord(kGroup, 220, 1, 40, 1);
    Save(blob);
    Save(label);
    mgr->Idle();
    TRef<VBlob*> got = SbShowFileMgr::GetFileBlob(kGroup, 0, 3);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->GetLength(), blob.size());
    EXPECT_FALSE(SbShowFileMgr::GetFileBlob(kGroup, 0, 0));
    EXPECT_FALSE(SbShowFileMgr::GetFileBlob(kGroup, 0, 4));
    EXPECT_FALSE(SbShowFileMgr::GetFileBlob(200, 0, 1));

    SbShowFileMgr::DeleteClassData(kGroup, 0);
    EXPECT_TRUE(Stored(kGroup, 3).empty());
    const VShowFileInfo& labels = SbShowFileMgr::GetFileInfo(kGroup, 220);
    EXPECT_EQ(labels.file->GetBlobSize(1), 0) << "the class's labels go with it";
}

TEST_F(SbShowFileMgrBlobsTest, TheIdleDelayFollowsTheConsoleAndTheOutgoingQueue) {
    EXPECT_EQ(mgr->Idle(), 150) << "a ready primary";
    Save(MakeRecord(kGroup, 0, 1, 2500, 1));
    gZUBSystemCommQueueDepth = 99;
    EXPECT_EQ(mgr->Idle(), 5) << "pieces still wait to go out";
    gZUBSystemCommQueueDepth = 0;
    EXPECT_EQ(mgr->Idle(), 150);
    EXPECT_TRUE(SbShowFileMgr::QueuesEmpty());
}

} // namespace
