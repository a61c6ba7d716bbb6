#include "showfiles/SbFileSynchronizer.h"

#include "ShowFilesFixture.h"

#include "showfiles/ShowFileMsg.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kProfiles = FourCharCode("BTIN");

// Two consoles in one process: each has its own support folder, and the
// globals are switched to the one that acts.
class SbFileSynchronizerTest : public ShowFilesFixture {
protected:
    void SetUp() override {
        ShowFilesFixture::SetUp();
        fs::create_directories(root + "/primary/Console Profiles");
        fs::create_directories(root + "/secondary/Console Profiles");
    }
    void TearDown() override {
        gConsoleID = 10007;
        gPrimaryConsoleID = 0;
        ShowFilesFixture::TearDown();
    }
    void AsPrimary() {
        gApplicationSupportURL = VFSSpec(root + "/primary/app");
        gConsoleID = gPrimaryConsoleID = 9001;
    }
    void AsSecondary() {
        gApplicationSupportURL = VFSSpec(root + "/secondary/app");
        gConsoleID = 9002;
        gPrimaryConsoleID = 9001;
    }
    std::string P(const std::string& name) const { return root + "/primary/Console Profiles/" + name; }
    std::string S(const std::string& name) const { return root + "/secondary/Console Profiles/" + name; }
    static void Write(const std::string& path, const std::string& text, int age = 100) {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << text;
        fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::seconds(age));
    }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    static VFileInfo Spec(uint32_t code, const std::string& name = "") {
        VFileInfo info{};
        info.folderCode = code;
        info.name[0] = static_cast<unsigned char>(name.size());
        std::memcpy(info.name + 1, name.data(), name.size());
        return info;
    }

    // One step of the secondary, the primary's answers to what it sent, and
    // the answers handed back. The secondary's status.
    int Round() {
        AsSecondary();
        int status = secondary.StateService();
        auto requests = TakeMsgs(comm());
        for (auto& m : requests) sentBySecondary.push_back(m->GetMsgID());
        AsPrimary();
        for (auto& m : requests) primary.HandleMsg(m);
        primary.PrimaryService();
        auto answers = TakeMsgs(comm());
        AsSecondary();
        for (auto& m : answers) secondary.HandleMsg(m);
        return status;
    }
    std::vector<int> RunToEnd(int rounds = 200) {
        std::vector<int> statuses;
        for (int i = 0; i < rounds; ++i) {
            statuses.push_back(Round());
            if (statuses.back() == SbFileSynchronizer::kFinished && statuses.size() > 1) break;
        }
        return statuses;
    }
    int Sent(uint8_t id) const {
        return static_cast<int>(std::count(sentBySecondary.begin(), sentBySecondary.end(), id));
    }
    std::vector<std::string> ModelLog() {
        std::vector<std::string> out;
        for (auto& m : TakeMsgs(model(), true))
            if (m->GetMsgID() == kMsgLog)
                out.emplace_back(reinterpret_cast<const char*>(m->GetDataPtr()), m->GetMsgDataLength());
        return out;
    }

    SbFileSynchronizer primary;
    SbFileSynchronizer secondary;
    std::vector<uint8_t> sentBySecondary;
};

TEST_F(SbFileSynchronizerTest, AnEqualFolderEndsWithoutFetchingOrDeleting) {
    for (const char* name : {"a.VCtrl", "b.VCtrl"}) {
        Write(P(name), std::string(300, 'x'), 50);
        fs::copy_file(P(name), S(name));
        fs::last_write_time(S(name), fs::last_write_time(P(name)));
    }
    secondary.blocked = false;
    AsSecondary();
    secondary.Sync(Spec(kProfiles));
    std::vector<int> statuses = RunToEnd();
    ASSERT_GE(statuses.size(), 2u);
    EXPECT_EQ(statuses.back(), SbFileSynchronizer::kFinished);
    for (size_t i = 0; i + 1 < statuses.size(); ++i)
        EXPECT_EQ(statuses[i], SbFileSynchronizer::kChecking) << i;
    EXPECT_EQ(Sent(kReqFileData), 0);
    EXPECT_TRUE(fs::exists(S("a.VCtrl")) && fs::exists(S("b.VCtrl")));
}

TEST_F(SbFileSynchronizerTest, WhatDiffersIsFetchedAndWhatThePrimaryLacksIsDeleted) {
    std::string big(2500, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
    Write(P("new.VCtrl"), big);
    Write(P("sub/deep.VCtrl"), "deep");
    Write(P("changed.VCtrl"), "the primary's");
    Write(S("changed.VCtrl"), "old", 500);
    Write(P("empty.VCtrl"), "");
    Write(S("extra.VCtrl"), "gone soon");
    Write(S("local-empty.VCtrl"), "");
    Write(P(".hidden"), "not synchronised");
    secondary.blocked = false;
    AsSecondary();
    secondary.Sync(Spec(kProfiles));
    std::vector<int> statuses = RunToEnd();
    EXPECT_EQ(statuses.back(), SbFileSynchronizer::kFinished);
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), SbFileSynchronizer::kCopying), statuses.end());

    EXPECT_EQ(Read(S("new.VCtrl")), big);
    EXPECT_EQ(Read(S("sub/deep.VCtrl")), "deep");
    EXPECT_EQ(Read(S("changed.VCtrl")), "the primary's");
    EXPECT_EQ(std::chrono::floor<std::chrono::seconds>(fs::last_write_time(S("changed.VCtrl"))),
              std::chrono::floor<std::chrono::seconds>(fs::last_write_time(P("changed.VCtrl"))))
        << "the copy takes the primary's modification time";
    EXPECT_FALSE(fs::exists(S("extra.VCtrl")));
    EXPECT_FALSE(fs::exists(S("empty.VCtrl"))) << "files without data take part on neither side";
    EXPECT_TRUE(fs::exists(S("local-empty.VCtrl")));
    EXPECT_FALSE(fs::exists(S(".hidden")));
    EXPECT_EQ(Sent(kReqFileData), 3);

    // Once done, the same folder checks equal.
    sentBySecondary.clear();
    secondary.Sync(Spec(kProfiles));
    RunToEnd();
    EXPECT_EQ(Sent(kReqFileData), 0);
}

TEST_F(SbFileSynchronizerTest, AForkOfExactlyOnePieceEndsWithAnEmptyLastPiece) {
    Write(P("exact.VCtrl"), std::string(1010, 'e'));
    AsPrimary();
    TRef<VMsg*> req = ShowFileMsg(kReqFileData, 3, 9002, 9001);
    req->AppendLong(kProfiles);
    req->AppendByte(11);
    req->Write("exact.VCtrl", 11);
    primary.HandleMsg(req);
    ASSERT_EQ(primary.outgoing.size(), 3u);
    struct Piece {
        uint16_t flags;
        uint32_t offset;
        int bytes;
    } const expected[] = {{0x8001, 0, 0}, {0, 0, 1010}, {0x8000, 1010, 0}};
    for (size_t i = 0; i < 3; ++i) {
        TRef<VMsg*> m = primary.outgoing[i];
        EXPECT_EQ(m->GetMsgSubID(), 3);
        EXPECT_EQ(m->GetMsgDest(), 9002);
        uint16_t flags;
        uint32_t offset;
        std::memcpy(&flags, m->GetDataPtr(), 2);
        std::memcpy(&offset, m->GetDataPtr() + 2, 4);
        EXPECT_EQ(flags, expected[i].flags) << i;
        EXPECT_EQ(offset, expected[i].offset) << i;
        EXPECT_EQ(m->GetMsgDataLength() - 6, expected[i].bytes) << i;
    }
    gZUBSystemCommQueueDepth = 5;
    primary.PrimaryService();
    EXPECT_EQ(primary.outgoing.size(), 3u) << "held back while the queue towards the consoles is deep";
    gZUBSystemCommQueueDepth = 0;
    primary.PrimaryService();
    EXPECT_TRUE(primary.outgoing.empty());
}

TEST_F(SbFileSynchronizerTest, RequestsForFilesOutsideTheSynchronisedFoldersGetOnlyEmptyPieces) {
    Write(root + "/primary/secret.txt", "not for other consoles");
    AsPrimary();
    struct Case {
        uint32_t code;
        std::string name;
    } const cases[] = {{kProfiles, "../secret.txt"},
                       {kProfiles, "sub/../../secret.txt"},
                       {FourCharCode("SUPP"), "secret.txt"},
                       {kProfiles, "missing.VCtrl"}};
    for (const Case& c : cases) {
        TakeMsgs(comm());
        TRef<VMsg*> req = ShowFileMsg(kReqFileData, 1, 9002, 9001);
        req->AppendLong(c.code);
        req->AppendByte(static_cast<uint8_t>(c.name.size()));
        req->Write(c.name.data(), static_cast<short>(c.name.size()));
        primary.HandleMsg(req);
        primary.PrimaryService();
        auto sent = TakeMsgs(comm());
        int bytes = 0;
        for (auto& m : sent) bytes += m->GetMsgDataLength() - 6;
        EXPECT_EQ(bytes, 0) << c.name;
        EXPECT_LE(sent.size(), 2u) << c.name;
    }
    // A request from something that is not a console is not answered.
    TRef<VMsg*> req = ShowFileMsg(kReqFileInfo, 0, 10015, 9001);
    req->AppendLong(kProfiles);
    req->AppendByte(0);
    primary.HandleMsg(req);
    EXPECT_TRUE(TakeMsgs(comm()).empty());
}

TEST_F(SbFileSynchronizerTest, PathsFromOtherConsolesStayInsideTheirFolder) {
    AsSecondary();
    struct Case {
        uint32_t code;
        std::string name;
        bool ok;
    } const cases[] = {
        {kProfiles, "a.VCtrl", true},
        {kProfiles, "sub/a.VCtrl", true},
        {kProfiles, "../a", false},
        {kProfiles, "sub/../../a", false},
        {kProfiles, "/etc/passwd", false},
        {kProfiles, "a//b", false},
        {kProfiles, ".", false},
        {kProfiles, std::string("a\0b", 3), false},
        {FourCharCode("VDat"), "Sabrel Prefs", false},
    };
    for (const Case& c : cases) {
        VFileInfo info = Spec(c.code, c.name);
        VFSSpec spec;
        EXPECT_EQ(SbFileSynchronizer::ItemSpec(c.code, info.name, spec), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(spec.itemPath(), S(c.name));
        }
    }
}

TEST_F(SbFileSynchronizerTest, OnlyThePrimaryAnswersAndListingsAreTakenInSequence) {
    Write(P("one.VCtrl"), "1");
    Write(P("two.VCtrl"), "22");
    secondary.blocked = false;
    AsSecondary();
    secondary.Sync(Spec(kProfiles));
    secondary.StateService(); // to the next folder to check
    secondary.StateService(); // to the folder check
    secondary.StateService(); // asks for the listing
    auto request = TakeMsgs(comm());
    ASSERT_EQ(request.size(), 1u);
    AsPrimary();
    primary.HandleMsg(request[0]);
    auto listing = TakeMsgs(comm());
    ASSERT_EQ(listing.size(), 3u);
    AsSecondary();
    // From another console, and out of sequence: ignored.
    for (auto& m : listing) {
        TRef<VMsg*> forged = m->Clone();
        forged->SetMsgSource(9003);
        secondary.HandleMsg(forged);
    }
    secondary.HandleMsg(listing[1]);
    secondary.HandleMsg(listing[2]);
    EXPECT_EQ(secondary.StateService(), SbFileSynchronizer::kChecking);
    EXPECT_EQ(TakeMsgs(comm()).size(), 1u) << "the listing is asked for again";
    for (auto& m : listing) secondary.HandleMsg(m);
    EXPECT_EQ(secondary.StateService(), SbFileSynchronizer::kChecking);
    EXPECT_EQ(secondary.StateService(), SbFileSynchronizer::kCopying);
    auto fetch = TakeMsgs(comm());
    ASSERT_EQ(fetch.size(), 1u);
    EXPECT_EQ(fetch[0]->GetMsgID(), kReqFileData);
}

TEST_F(SbFileSynchronizerTest, APieceAtTheWrongOffsetIsDroppedAndReportedOnce) {
    AsSecondary();
    VFileInfo record = Spec(kProfiles, "f.VCtrl");
    record.size = 20;
    secondary.blocked = false;
    secondary.current = new SbFileSynchronizer::StateGetFile(
        &secondary, record, new SbFileSynchronizer::StateNextSpec(&secondary));
    TakeMsgs(comm());
    auto piece = [&](uint16_t flags, uint32_t offset, const std::string& bytes) {
        TRef<VMsg*> m = ShowFileMsg(kMsgFileData, 0, 9001, 9002);
        m->AppendWord(flags);
        m->AppendLong(offset);
        m->Write(bytes.data(), static_cast<short>(bytes.size()));
        secondary.HandleMsg(m);
    };
    ModelLog();
    piece(0x8001, 0, "");
    piece(0, 0, "0123456789");
    piece(0, 15, "bad");
    piece(0, 15, "bad");
    piece(0x8000, 10, "abcdefghij");
    auto log = ModelLog();
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& l) {
                                return l.find("Profile Data Error theOffset: 15 mOffset 10") == 0;
                            }),
              1);
    EXPECT_NE(Read(S("f.VCtrl")), "0123456789abcdefghij") << "nothing after the error was taken";

    // After 2 s without pieces the request goes out again and the fetch starts over.
    AdvanceMs(2000);
    EXPECT_EQ(secondary.StateService(), SbFileSynchronizer::kCopying);
    auto again = TakeMsgs(comm());
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0]->GetMsgID(), kReqFileData);
    piece(0x8001, 0, "");
    piece(0, 0, "0123456789");
    piece(0x8000, 10, "abcdefghij");
    EXPECT_EQ(Read(S("f.VCtrl")), "0123456789abcdefghij");
}

TEST_F(SbFileSynchronizerTest, ABlockedCheckWaitsUntilItIsAllowed) {
    Write(P("new.VCtrl"), "new");
    AsSecondary();
    secondary.Sync(Spec(kProfiles));
    std::vector<int> statuses;
    for (int i = 0; i < 10; ++i) statuses.push_back(Round());
    EXPECT_EQ(statuses.back(), SbFileSynchronizer::kWaiting);
    EXPECT_EQ(Sent(kReqFileData), 0);
    VFileInfo info;
    EXPECT_EQ(secondary.GetSyncFileInfo(info), SbFileSynchronizer::kWaiting);
    secondary.blocked = false;
    statuses = RunToEnd();
    EXPECT_EQ(statuses.back(), SbFileSynchronizer::kFinished);
    EXPECT_EQ(Read(S("new.VCtrl")), "new");
}

TEST_F(SbFileSynchronizerTest, AResetDropsPendingSpecsUnlessOneIsAlreadyUnderWay) {
    AsSecondary();
    for (int i = 0; i < 3; ++i) secondary.Sync(Spec(kProfiles));
    secondary.Reset();
    EXPECT_EQ(secondary.specStack.size(), 3u) << "the reset state of construction is still live";
    secondary.StateService();
    secondary.StateService();
    secondary.Reset();
    EXPECT_TRUE(secondary.specStack.empty());
    EXPECT_EQ(secondary.StateService(), SbFileSynchronizer::kFinished);
}

} // namespace
