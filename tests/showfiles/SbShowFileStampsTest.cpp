#include "showfiles/SbShowFileMgr.h"

#include "ShowFilesFixture.h"

#include "foundation/CapturedLog.h"
#include "foundation/VDateTime.h"
#include "showfiles/ShowFileMsg.h"

#include <gtest/gtest.h>

namespace {

constexpr uint16_t kGroup = 137;
constexpr int kGroupRow = 14;
constexpr int kCueListRow = 4; // stamps also go to every luminaire address

uint16_t U16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
uint32_t U32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

class SbShowFileStampsTest : public ShowFilesFixture {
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
    std::vector<TRef<VMsg*>> Sent(uint8_t id) {
        std::vector<TRef<VMsg*>> out;
        for (auto& m : TakeMsgs(comm()))
            if (m->GetMsgID() == id) out.push_back(m);
        return out;
    }
    void Store(const Bytes& r) {
        SbShowFileMgr::SaveFileBlob(BlobOf(r), false);
        mgr->HandleSaveBlob(true);
    }
    // One piece of a blob record from another console.
    TRef<VMsg*> Piece(uint16_t sender, uint8_t transaction, uint16_t tag, uint32_t offset,
                      const uint8_t* bytes, size_t n) {
        TRef<VMsg*> m = ShowFileMsg(kCmdShowFileData, transaction, sender, gConsoleID);
        m->AppendWord(tag);
        m->AppendLong(offset);
        m->Write(bytes, static_cast<short>(n));
        return m;
    }
};

TEST_F(SbShowFileStampsTest, ANullStampReadFromTheShowIsRepairedAndWrittenAgain) {
    alignas(8) ShowFileStamps stored = mgr->ownStamps;
    stored.entries[3].stamp.seconds = 0xFEFEFEFE;
    stored.entries[7].stamp = TimeStampType{123456, 1, 2, 9011};
    VBlob::SetTimeStamp(&stored.header);
    ASSERT_EQ(VShowFile::sFiles[0].file->WriteBlob(2, &stored, 574), 0);
    mgr->stampsChanged = false;

    mgr->ReadShowFileStamps();
    EXPECT_TRUE(mgr->stampsChanged);
    EXPECT_TRUE(mgr->stampsRepaired);
    const TimeStampType& repaired = mgr->ownStamps.entries[3].stamp;
    EXPECT_FALSE(repaired.IsNull());
    EXPECT_NEAR(static_cast<double>(repaired.seconds), static_cast<double>(VGetDateTime()), 5.0);
    EXPECT_EQ(repaired.sequence, 0xFFFF);
    EXPECT_EQ(repaired.consoleID, 0xFFFF);
    EXPECT_EQ(mgr->ownStamps.entries[7].stamp, (TimeStampType{123456, 1, 2, 9011}));

    mgr->WriteShowFileStamps();
    EXPECT_FALSE(mgr->stampsChanged);
    EXPECT_FALSE(mgr->stampsRepaired);
    Bytes onDisk = StoredRecord(ClassFile("Untitled", 0), 100, 2);
    ASSERT_EQ(onDisk.size(), 574u);
    ShowFileStamps read;
    std::memcpy(&read, onDisk.data(), sizeof read);
    EXPECT_EQ(read.entries[3].stamp, repaired);

    // A damaged record is replaced by a fresh one that keeps the show ID.
    uint32_t showID = mgr->ownStamps.showID;
    Bytes junk = MakeRecord(199, 0, 2, 550, 1);
    ASSERT_EQ(VShowFile::sFiles[0].file->WriteBlob(2, junk.data(), static_cast<int>(junk.size())), 0);
    mgr->ReadShowFileStamps();
    EXPECT_EQ(mgr->ownStamps.showID, showID);
    EXPECT_EQ(mgr->ownStamps.entryCount, 45);
    EXPECT_EQ(mgr->ownStamps.entries[7].changed, 1);
}

TEST_F(SbShowFileStampsTest, StampMessagesCarryTheRowsStampAndTheLuminaireCopyKeepsTheMark) {
    mgr->ownStamps.entries[kCueListRow].stamp = TimeStampType{5000, 6, 7, 9011};
    mgr->ownStamps.entries[kCueListRow].changed = 1;
    mgr->ownStamps.entries[0].changed = 1;

    mgr->SendOneStamp(kCueListRow, 2, 0xFFFE);
    auto copies = Sent(kMsgShowFileStamp);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0]->GetMsgDest(), 0xFFFE);
    EXPECT_EQ(mgr->ownStamps.entries[kCueListRow].changed, 1) << "only the copy went out";
    mgr->SendOneStamp(0, 2, 0xFFFE);
    EXPECT_TRUE(Sent(kMsgShowFileStamp).empty()) << "a row without the copy bit sends nothing";

    mgr->SendOneStamp(kCueListRow, 2, 0xFFFF);
    auto sent = Sent(kMsgShowFileStamp);
    ASSERT_EQ(sent.size(), 2u);
    const TRef<VMsg*>& stamp = sent[0]->GetMsgDest() == 0xFFFD ? sent[0] : sent[1];
    EXPECT_EQ(stamp->GetMsgDest(), 0xFFFD);
    EXPECT_EQ(stamp->GetMsgSubID(), 2);
    ASSERT_EQ(stamp->GetMsgDataLength(), 14);
    const uint8_t* d = stamp->GetDataPtr();
    EXPECT_EQ(U16(d), 123);
    EXPECT_EQ(U16(d + 2), 0);
    EXPECT_EQ(U32(d + 4), 5000u);
    EXPECT_EQ(U16(d + 8), 6);
    EXPECT_EQ(U16(d + 10), 7);
    EXPECT_EQ(U16(d + 12), 9011);
    EXPECT_EQ(mgr->ownStamps.entries[kCueListRow].changed, 0);

    // A stamp check of another console is answered with every row's stamp.
    mgr->HandleMsg(ShowFileMsg(kReqShowFileStampCheck, 0, 9002, gConsoleID));
    int toConsoles = 0;
    for (auto& m : Sent(kMsgShowFileStamp)) toConsoles += m->GetMsgDest() == 0xFFFD && m->GetMsgSubID() == 2;
    EXPECT_EQ(toConsoles, 42);
}

TEST_F(SbShowFileStampsTest, AServedRowListsRunsOfAbsentIndexesBetweenItsBlobs) {
    constexpr uint16_t kItems = 174;
    std::vector<Bytes> stored;
    for (uint32_t i = 100; i <= 1900; i += 200) {
        stored.push_back(MakeRecord(kItems, 0, i, 16, i));
        Store(stored.back());
    }
    Drain();
    TRef<VMsg*> ask = ShowFileMsg(kReqShowFileSyncInfo, 0, 9002, gConsoleID);
    ask->AppendWord(kItems);
    ask->AppendWord(0);
    mgr->HandleMsg(ask);
    EXPECT_TRUE(mgr->serving);
    mgr->ServiceSync();
    auto msgs = Sent(kCmdShowFileSyncInfo);
    ASSERT_EQ(msgs.size(), 1u);
    TRef<VMsg*> m = msgs[0];
    EXPECT_EQ(m->GetMsgDest(), 0xFFFD);
    const uint8_t* d = m->GetDataPtr();
    const uint8_t* end = d + m->GetMsgDataLength();
    EXPECT_EQ(U16(d), kItems);
    EXPECT_EQ(U32(d + 4), 1u);
    d += 8;
    std::vector<uint32_t> runs, present;
    uint32_t index = 1;
    for (int r = 0; r < m->GetMsgSubID(); ++r) {
        ASSERT_LE(d + 6, end);
        uint32_t seconds = U32(d);
        if (seconds == 0) {
            runs.push_back(U16(d + 4));
            index += U16(d + 4);
            d += 6;
        } else {
            present.push_back(index);
            EXPECT_EQ(seconds, HeaderOf(stored[present.size() - 1]).stampSeconds);
            ++index;
            d += 10;
        }
    }
    EXPECT_EQ(d, end);
    EXPECT_EQ(present, (std::vector<uint32_t>{100, 300, 500, 700, 900, 1100, 1300, 1500, 1700, 1900}));
    EXPECT_EQ(runs, (std::vector<uint32_t>{99, 199, 199, 199, 199, 199, 199, 199, 199, 199, 100}));
    EXPECT_EQ(index, 2001u);
    mgr->ServiceSync();
    mgr->ServiceSync();
    EXPECT_FALSE(mgr->serving) << "the row is served once";
    EXPECT_EQ(VShowFile::sFiles[39].flags & kShowFileSyncAsked, 0u);
}

TEST_F(SbShowFileStampsTest, BlobPiecesFromAnotherConsoleAreCheckedBeforeTheyAreStored) {
    Bytes r = MakeRecord(kGroup, 0, 7, 1500 - 24, 7);
    const uint8_t* p = r.data();
    // Each step alone: the logger folds lines of one beginning together.
    auto error = [&](const std::function<void()>& code) {
        std::vector<std::string> texts;
        for (const std::string& l : CapturedLogLines(code))
            if (l.find("Bad Show File Data Received:  ") != std::string::npos)
                texts.push_back(l.substr(l.find(":  ") + 3));
        return texts.size() == 1 ? texts[0]
               : texts.empty()   ? std::string("(none)")
                                 : std::string("(several)");
    };
    Bytes huge = r;
    uint32_t claimed = 20000000;
    std::memcpy(huge.data() + 20, &claimed, 4);
    Bytes unknown = MakeRecord(200, 0, 1, 4, 1);
    struct Step {
        TRef<VMsg*> piece;
        const char* expected;
    } const steps[] = {
        {Piece(9002, 4, 0x8002, 0, p, 1010), "Bad Show File Message Sequence Number"},
        {Piece(9002, 4, 0x8001, 0, p, 1010), "(none)"},
        {Piece(9002, 5, 0x8001, 1010, p + 1010, 490), "Bad Transaction"},
        {Piece(9002, 4, 0x8001, 1010, p + 1010, 490), "Blob Not Initialized"},
        {Piece(9002, 4, 1, 0, huge.data(), 1010), "Buffer Memory Allocation Error"},
        {Piece(9002, 4, 1, 0, unknown.data(), unknown.size()), "Bad Class/SubClass"},
        {Piece(9002, 4, 1, 0, p, 10), "Bad Message Data Size"},
        {Piece(9002, 4, 1, 0, p, 1010), "(none)"},
        {Piece(9002, 4, 1, 900, p, 10), "Bad Offset"},
        {Piece(10007, 4, 1, 0, p, 1010), "(none)"},
        {Piece(10007, 4, 1, 1010, p + 1010, 490), "(none)"},
    };
    for (const Step& step : steps) EXPECT_EQ(error([&] { mgr->HandleMsg(step.piece); }), step.expected);
    EXPECT_EQ(VShowFile::sFiles[kGroupRow].file->GetBlobSize(7), 0) << "nothing of it was stored";
    auto errors = [&](const std::function<void()>& code) {
        std::vector<std::string> texts;
        for (const std::string& l : CapturedLogLines(code))
            if (l.find("Bad Show File Data Received:  ") != std::string::npos) texts.push_back(l);
        return texts;
    };

    Drain();
    EXPECT_TRUE(errors([&] {
                    mgr->HandleMsg(Piece(9002, 8, 0x8001, 0, p, 1010));
                    mgr->HandleMsg(Piece(9002, 8, 0x8001, 1010, p + 1010, 490));
                }).empty());
    EXPECT_EQ(StoredRecord(ClassFile("Untitled", kGroupRow), 1100, 7), r);
    EXPECT_EQ(mgr->ownStamps.entries[kGroupRow].stamp.seconds, HeaderOf(r).stampSeconds);
    int passedOn = 0;
    for (auto& m : TakeMsgs(comm()))
        passedOn += m->GetMsgID() == kCmdShowFileData && m->GetMsgDest() == 10015;
    mgr->HandleBlobSendQ(0);
    for (auto& m : TakeMsgs(comm()))
        passedOn += m->GetMsgID() == kCmdShowFileData && m->GetMsgDest() == 10015;
    EXPECT_EQ(passedOn, 2);
}

TEST_F(SbShowFileStampsTest, ARequestOfAnotherConsoleIsAnsweredInPiecesAndThenTheRowsStamp) {
    Bytes r = MakeRecord(kGroup, 0, 4, 1200, 4);
    Store(r);
    Drain();
    // As a secondary asks: the index ends the data.
    TRef<VMsg*> req = new VMsgSmall(kReqShowFileData, 0, gConsoleID);
    req->SetMsgSource(9002);
    req->AppendWord(kGroup);
    req->AppendWord(0);
    req->AppendLong(4);
    req->AppendWord(0);
    mgr->HandleMsg(req);
    mgr->HandleBlobSendQ(0);
    std::vector<uint32_t> offsets;
    int stamps = 0;
    for (auto& m : TakeMsgs(comm())) {
        if (m->GetMsgID() == kCmdShowFileData && m->GetMsgDest() == 9002)
            offsets.push_back(U32(m->GetDataPtr() + 2));
        stamps += m->GetMsgID() == kMsgShowFileStamp;
    }
    EXPECT_EQ(offsets, (std::vector<uint32_t>{0, 1010})) << "one blob of 1224 bytes in two pieces";
    EXPECT_EQ(stamps, 0) << "a single blob is not followed by a stamp";

    TRef<VMsg*> listing = ShowFileMsg(kReqShowFileData, 0, 9002, gConsoleID);
    listing->AppendWord(kGroup);
    listing->AppendWord(0);
    listing->AppendLong(0);
    listing->AppendLong(0);
    mgr->HandleMsg(listing);
    mgr->HandleBlobSendQ(0);
    std::vector<uint8_t> order;
    for (auto& m : TakeMsgs(comm()))
        if ((m->GetMsgID() == kCmdShowFileData && m->GetMsgDest() == 9002) ||
            m->GetMsgID() == kMsgShowFileStamp)
            order.push_back(m->GetMsgID());
    EXPECT_EQ(order, (std::vector<uint8_t>{254, 254, 254, 249})) << "the blob, the end blob, then the stamp";
}

TEST_F(SbShowFileStampsTest, APrimaryAnswersTheShowNameQuestion) {
    mgr->HandleMsg(ShowFileMsg(kMsgShowFileName, 1, 9002, gConsoleID));
    auto answers = Sent(kMsgShowFileName);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0]->GetMsgSubID(), 2);
    EXPECT_EQ(answers[0]->GetMsgDest(), 9002);
    std::string text(reinterpret_cast<const char*>(answers[0]->GetDataPtr()), answers[0]->GetMsgDataLength());
    EXPECT_EQ(text, std::string("Untitled\0", 9));
}

// ---------------------------------------------------------------------------
// The secondary's side, which this console never takes on its own.

class SbShowFileSecondaryTest : public SbShowFileStampsTest {
protected:
    void SetUp() override {
        SbShowFileStampsTest::SetUp();
        BecomeSecondary();
    }
    void BecomeSecondary() {
        SbConsoleState::sConsoleState = 15; // on the secondary path
        SbConsoleState::sPrimaryConsoleID = 9001;
        mgr->consoleState = 15;
    }
    void StoreAsPrimary(const Bytes& r) {
        SbConsoleState::sConsoleState = 5;
        Store(r);
        BecomeSecondary();
    }
    TRef<VMsg*> Stamp(uint16_t sender, uint8_t kind, uint16_t cls, const TimeStampType& s) {
        TRef<VMsg*> m = ShowFileMsg(kMsgShowFileStamp, kind, sender, gConsoleID);
        m->AppendWord(cls);
        m->AppendWord(0);
        m->AppendLong(s.seconds);
        m->AppendWord(s.sequence);
        m->AppendWord(s.checkSum);
        m->AppendWord(s.consoleID);
        return m;
    }
};

TEST_F(SbShowFileSecondaryTest, StampsCountOnlyFromThePrimary) {
    TimeStampType theirs{4242, 1, 2, 9001};
    auto log = CapturedLogLines([&] { mgr->HandleMsg(Stamp(9005, 2, kGroup, theirs)); });
    EXPECT_EQ(CountContaining(log, "Error: Ignoring timestamp from unrecognized console 9005."), 1);
    EXPECT_EQ(mgr->primaryStamps.entries[kGroupRow].changed, 0);

    log = CapturedLogLines([&] { mgr->HandleMsg(Stamp(9001, 2, kGroup, theirs)); });
    EXPECT_EQ(CountContaining(log, "Primary console recognized.  Timestamps resynchronizing"), 1);
    EXPECT_EQ(CountContaining(log, "Show File not in sync for"), 1);
    EXPECT_EQ(mgr->primaryStamps.entries[kGroupRow].stamp, theirs);
    EXPECT_EQ(mgr->primaryStamps.entries[kGroupRow].changed, 1);
    EXPECT_NE(VShowFile::sFiles[kGroupRow].flags & kShowFileNotInSync, 0u);
    VShowFile::sFiles[kGroupRow].flags &= ~kShowFileNotInSync;
}

TEST_F(SbShowFileSecondaryTest, AListOfThePrimarysStampsFetchesWhatDiffersAndDeletesWhatItLacks) {
    Bytes same = MakeRecord(kGroup, 0, 2, 8, 2), differs = MakeRecord(kGroup, 0, 3, 8, 3),
          extra = MakeRecord(kGroup, 0, 5, 8, 5);
    for (const Bytes& r : {same, differs, extra}) StoreAsPrimary(r);
    Drain();
    VShowFile::sFiles[kGroupRow].rowBits->SetAll();
    BlobHeader h = HeaderOf(same);
    TRef<VMsg*> list = ShowFileMsg(kCmdShowFileSyncInfo, 4, 9001, gConsoleID);
    list->AppendWord(kGroup);
    list->AppendWord(0);
    list->AppendLong(1);
    list->AppendLong(0); // index 1 absent
    list->AppendWord(1);
    list->AppendLong(h.stampSeconds); // index 2 as stored
    list->AppendWord(h.stampSequence);
    list->AppendWord(h.checkSum);
    list->AppendWord(h.consoleID);
    list->AppendLong(h.stampSeconds + 1); // index 3 newer on the primary
    list->AppendWord(0);
    list->AppendWord(0);
    list->AppendWord(9001);
    list->AppendLong(0); // indexes 4 and 5 absent
    list->AppendWord(2);
    mgr->HandleSync(list);

    EXPECT_EQ(StoredRecord(ClassFile("Untitled", kGroupRow), 1100, 2), same);
    EXPECT_EQ(StoredRecord(ClassFile("Untitled", kGroupRow), 1100, 3), differs) << "fetched, not dropped";
    EXPECT_TRUE(StoredRecord(ClassFile("Untitled", kGroupRow), 1100, 5).empty());
    const VBits& bits = *VShowFile::sFiles[kGroupRow].rowBits;
    for (unsigned i : {0u, 1u, 3u, 4u}) EXPECT_FALSE(bits.Get(i)) << i;
    EXPECT_TRUE(bits.Get(2)) << "index 3 waits for its blob";
    ASSERT_EQ(mgr->syncQueue.size(), 1u);
    TRef<VMsg*> req = mgr->syncQueue.front();
    EXPECT_EQ(req->GetMsgID(), kReqShowFileData);
    EXPECT_EQ(req->GetMsgDest(), 9001);
    ASSERT_EQ(req->GetMsgDataLength(), 10);
    EXPECT_EQ(U32(req->GetDataPtr() + 4), 3u);
}

} // namespace
