#include "showfiles/SbShowFileMgr.h"

#include "ShowFilesFixture.h"

#include "foundation/CapturedLog.h"
#include "showdata/SbBlobQueue.h"
#include "showdata/VShowFileUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

const std::vector<uint32_t> kStateOrder = {1030, 1032, 1031, 1033, 1035, 1036, 1037, 1034};

int CountCommands(const std::vector<TRef<VMsg*>>& msgs, uint8_t subID) {
    return static_cast<int>(std::count_if(msgs.begin(), msgs.end(), [&](const TRef<VMsg*>& m) {
        return m->GetMsgID() == kMsgConsoleCommand && m->GetMsgSubID() == subID &&
               m->GetMsgDest() == kAddrConsoleSystem;
    }));
}

std::vector<uint32_t> Tail(const std::vector<uint32_t>& v, size_t n) {
    return v.size() < n ? v : std::vector<uint32_t>(v.end() - static_cast<std::ptrdiff_t>(n), v.end());
}

class SbShowFileMgrTest : public ShowFilesFixture {
protected:
    // Pumps the model until the pending action is serviced.
    void PumpUntilNoAction() {
        for (int i = 0; i < 100 && SbShowFileMgr::sActionCode != 0; ++i) task->DoMainLoop();
    }
    void SendData(uint32_t item, const Bytes& bytes) {
        SbPGlue::SendData(kModelQueueID, SbShowFileMgr::kDataClass, item, bytes.data(),
                          static_cast<uint32_t>(bytes.size()), false);
        task->DoMainLoop();
    }
    void SendName(uint32_t item, const std::string& name) { SendData(item, Bytes(name.begin(), name.end())); }
};

TEST_F(SbShowFileMgrTest, StartUpMakesAFreeUntitledShowAndPublishesItsState) {
    fs::create_directories(ShowFolder("Untitled"));
    StartRuntime();
    ASSERT_NE(mgr, nullptr);
    EXPECT_STREQ(SbShowFileMgr::sShowFileName.cstr(), "Untitled 1");
    EXPECT_STREQ(gPrefs->GetShowName().cstr(), "Untitled 1");
    int files = 0;
    for (const auto& e : fs::directory_iterator(ShowFolder("Untitled 1"))) files += e.is_regular_file();
    EXPECT_EQ(files, 42);
    for (int r = 0; r < VShowFile::kTableRows; ++r) {
        std::ifstream in(ClassFile("Untitled 1", r).itemPath(), std::ios::binary);
        uint8_t header[8] = {};
        in.read(reinterpret_cast<char*>(header), 8);
        uint32_t count;
        std::memcpy(&count, header + 4, 4);
        EXPECT_EQ(count, static_cast<uint32_t>(VShowFile::sFiles[r].maxCount))
            << VShowFile::sFiles[r].fileName;
        EXPECT_EQ(header[0], 1) << "closed cleanly";
    }

    auto items = StateItems(TakeAll(main()));
    ASSERT_EQ(ItemNumbers(items), kStateOrder);
    EXPECT_EQ(items[2].text, "Untitled 1");
    EXPECT_EQ(items[7].value, 1u) << "construction has finished";
    EXPECT_FALSE(SbShowFileMgr::ShowFileIsOpen());
}

TEST_F(SbShowFileMgrTest, TheNewShowRequestOpensTheRecordedShowAndBringsTheConsoleToReady) {
    gPrefs->SetShowName(VStr255("Tuesday"));
    gPrefs->SavePreferences();
    StartRuntime();
    TakeAll(main());
    TakeAll(comm());

    SendNewShowRequest(":Show Files:New Show");
    EXPECT_EQ(SbConsoleState::sConsoleState, 14);
    EXPECT_TRUE(SbShowFileMgr::ShowFileIsOpen());
    EXPECT_STREQ(SbShowFileMgr::sShowFileName.cstr(), "Tuesday") << "the request's own name is not opened";
    EXPECT_TRUE(fs::is_directory(ShowFolder("Tuesday")));
    EXPECT_FALSE(fs::exists(ShowFolder("New Show")));
    EXPECT_EQ(SbConsoleState::sConsoleID, SbShowFileMgr::kOwnConsoleID);
    EXPECT_EQ(SbConsoleState::sPrimaryConsoleID, SbShowFileMgr::kOwnConsoleID);
    EXPECT_EQ(gConsoleID, 10007) << "this program's address, the source of its messages and stamps, stays";
    {
        auto sent = TakeMsgs(comm());
        EXPECT_EQ(std::count_if(sent.begin(), sent.end(),
                                [](const TRef<VMsg*>& m) {
                                    return m->GetMsgID() == kCmdReset && m->GetMsgSubID() == 3 &&
                                           m->GetMsgDest() == 0xFFFE && m->GetMsgSource() == 10007;
                                }),
                  1)
            << "the second loading pass resets the consoles";
    }
    for (int r = 0; r < VShowFile::kTableRows; ++r) EXPECT_NE(VShowFile::sFiles[r].file, nullptr) << r;

    auto items = StateItems(TakeAll(main()));
    auto numbers = ItemNumbers(items);
    ASSERT_GE(numbers.size(), 10u);
    EXPECT_EQ(numbers[0], 1035u);
    EXPECT_EQ(items[0].value, 1u) << "opening starts";
    EXPECT_EQ(Tail(numbers, 8), kStateOrder);
    const StateItem& opening = items[items.size() - 4];
    EXPECT_EQ(opening.value, 0u) << "the opening has ended";
    EXPECT_EQ(items[items.size() - 2].value, SbShowFileMgr::kActionNew) << "the new-show action is pending";

    ReportShowDataLoaded();
    ASSERT_TRUE(PumpUntilState(5));
    TakeAll(main());
    TakeAll(comm());
    PumpUntilNoAction();
    // On a ready primary the pending new show is refused, publishing only
    // the action item.
    auto after = StateItems(TakeAll(main()));
    ASSERT_EQ(ItemNumbers(after), std::vector<uint32_t>{1037});
    EXPECT_EQ(after[0].value, 0u);
    EXPECT_EQ(CountCommands(TakeMsgs(comm()), 7), 1);
    EXPECT_STREQ(SbShowFileMgr::sShowFileName.cstr(), "Tuesday");
    EXPECT_EQ(SbShowFileMgr::sActionFileName.Length(), 0);
}

// A save asked for before the console is ready is not stored; the caller is
// told so, and the refusal is an error line and a count, not a remark.
TEST_F(SbShowFileMgrTest, ASaveBeforeTheConsoleIsReadyIsRefusedAndTheCallerLearnsIt) {
    VBlob::InstallHooks();
    StartRuntime();
    const Bytes record = MakeRecord(137, 0, 3, 20, 3);
    const uint32_t before = SbShowFileMgr::RefusedSaveCount();
    bool stored = true;
    auto out = Capture([&] { stored = SbShowFileMgr::SaveFileBlob(BlobOf(record), false); });
    EXPECT_FALSE(stored);
    EXPECT_EQ(SbShowFileMgr::RefusedSaveCount(), before + 1);
    EXPECT_EQ(CountContaining(out.log, "Show data not stored: the console is not ready (class 137, index 3)"), 1);
    EXPECT_NE(out.all.find("-e Show data not stored"), std::string::npos) << "an error, not a remark";
    EXPECT_TRUE(SbShowFileMgr::QueuesEmpty());

    // The same change through the model queue, as the stores send it: the
    // model task learns that it was not stored.
    const uint32_t unstored = task->GetUnstoredBlobCount();
    VShowFileUtils::SaveShowBlob(BlobOf(record), false);
    Capture([&] { task->DoMainLoop(); });
    EXPECT_EQ(task->GetUnstoredBlobCount(), unstored + 1);

    SendNewShowRequest();
    ReportShowDataLoaded();
    ASSERT_TRUE(PumpUntilState(5));
    EXPECT_TRUE(SbShowFileMgr::SaveFileBlob(BlobOf(record), false));
    EXPECT_FALSE(SbShowFileMgr::QueuesEmpty());
}

TEST_F(SbShowFileMgrTest, ActionsWaitTheirDelayAndOnlyBackupsReplaceAPendingOne) {
    StartToReady();
    PumpUntilNoAction();
    const uint64_t start = SbPGlue::GetMilliS();
    VStr255 other("Other");
    mgr->OpenShowFile(&other);
    EXPECT_EQ(SbShowFileMgr::sActionCode, SbShowFileMgr::kActionReopen);
    EXPECT_EQ(CountCommands(TakeMsgs(comm()), 5), 1);

    VStr255 copy("Copy");
    mgr->SaveShowFile(&copy);
    mgr->OpenShowFile(&copy);
    EXPECT_EQ(SbShowFileMgr::sActionCode, SbShowFileMgr::kActionReopen) << "ignored while one is pending";
    EXPECT_STREQ(SbShowFileMgr::sActionFileName.cstr(), "Other");

    VFSSpec archive(root + "/backup.sbrl");
    mgr->BackupShowFile(&archive, &copy);
    EXPECT_EQ(SbShowFileMgr::sActionCode, SbShowFileMgr::kActionBackup);
    EXPECT_EQ(SbShowFileMgr::sActionFileName.Length(), 0) << "a replaced action leaves no name";
    mgr->BackupSecondaryShowFile(&copy);
    EXPECT_EQ(SbShowFileMgr::sActionCode, SbShowFileMgr::kActionSecondaryBackup);
    EXPECT_EQ(SbShowFileMgr::sActionFileName.Length(), 0);

    SbShowFileMgr::sActionCode = 0;
    mgr->SaveShowFile(&copy);
    AdvanceMs(static_cast<int>(start + 1499 - SbPGlue::GetMilliS()));
    mgr->ServiceAction();
    EXPECT_EQ(SbShowFileMgr::sActionCode, SbShowFileMgr::kActionSaveAs) << "not before 1500 ms";
    AdvanceMs(1);
    mgr->ServiceAction();
    EXPECT_EQ(SbShowFileMgr::sActionCode, 0);
    EXPECT_TRUE(fs::is_directory(ShowFolder("Copy")));
    EXPECT_TRUE(SbShowFileMgr::ShowFileIsOpen());
    EXPECT_NE(VShowFile::sFiles[5].file, nullptr) << "the class files are open again";
}

TEST_F(SbShowFileMgrTest, ReopeningOnAPrimaryOutsideFileSelectionIsRefused) {
    StartToReady();
    PumpUntilNoAction();
    VStr255 other("Other");
    mgr->OpenShowFile(&other);
    TakeAll(main());
    TakeAll(comm());
    PumpUntilNoAction();
    EXPECT_EQ(ItemNumbers(StateItems(TakeAll(main()))), std::vector<uint32_t>{1037});
    EXPECT_EQ(CountCommands(TakeMsgs(comm()), 7), 1);
    EXPECT_STRNE(SbShowFileMgr::sShowFileName.cstr(), "Other");
    EXPECT_FALSE(fs::exists(ShowFolder("Other")));
}

TEST_F(SbShowFileMgrTest, TheConsoleStateIsHeardOnlyWithItsKindAndTag) {
    StartToReady();
    mgr->Listen(kConsoleStateCode, 0, 7);
    EXPECT_TRUE(mgr->showOpen) << "another tag is not the console state";
    mgr->Listen(kConsoleStateCode, 16, 8);
    EXPECT_TRUE(SbShowFileMgr::sInFileSelect);
    mgr->Listen(kConsoleStateCode, 21, 8);
    EXPECT_FALSE(SbShowFileMgr::sInFileSelect);
    mgr->Listen(kConsoleStateCode, 8, 8);
    EXPECT_FALSE(mgr->showOpen);
    EXPECT_EQ(VShowFile::sFiles[0].file, nullptr) << "the class files are closed";
}

TEST_F(SbShowFileMgrTest, AFullFrontPanelReportPublishesTheStateOnce) {
    StartToReady();
    TakeAll(main());
    const int full = static_cast<int>(0x08000000 | 0xF8799F);
    mgr->Listen(kConsoleLoadedCode, full, 8);
    EXPECT_EQ(ItemNumbers(StateItems(TakeAll(main()))), kStateOrder);
    mgr->Listen(kConsoleLoadedCode, full, 8);
    EXPECT_TRUE(StateItems(TakeAll(main())).empty());
    mgr->Listen(kConsoleLoadedCode, 0x08000001, 8);
    mgr->Listen(kConsoleLoadedCode, full, 8);
    EXPECT_EQ(ItemNumbers(StateItems(TakeAll(main()))), kStateOrder);
}

TEST_F(SbShowFileMgrTest, NamesThatWouldLeaveTheShowFilesFolderAreRefused) {
    struct Case {
        std::string in;
        const char* out; // null: refused
    } const cases[] = {
        {"Show", "Show"},
        {":Show Files:New Show", "New Show"},
        {"Show: ", "Show"},
        {"a/b", "a/b"},
        {"..", nullptr},
        {".", nullptr},
        {"", nullptr},
        {"a:b", nullptr},
        {std::string("a\0b", 3), nullptr},
        {":Show Files:..", nullptr},
    };
    for (const Case& c : cases) {
        VStr255 name(c.in.data(), static_cast<unsigned char>(c.in.size()));
        std::vector<std::string> log;
        bool ok = false;
        log = CapturedLogLines([&] { ok = SbShowFileMgr::MakeSafeShowName(name, "Test name"); });
        EXPECT_EQ(ok, c.out != nullptr) << c.in;
        if (c.out) {
            EXPECT_STREQ(name.cstr(), c.out) << c.in;
        } else {
            EXPECT_EQ(CountContaining(log, "is not a show folder name and is refused"), 1) << c.in;
        }
    }
}

TEST_F(SbShowFileMgrTest, RequestsWithUnsafeNamesChangeNothing) {
    StartToReady();
    PumpUntilNoAction();
    for (const std::string& bad : {std::string(".."), std::string("a:b"), std::string("x\0y", 3)}) {
        auto log = CapturedLogLines([&] { SendName(SbShowFileMgr::kOpenShowFileChecked, bad); });
        EXPECT_EQ(CountContaining(log, "is refused"), 1);
        EXPECT_EQ(SbShowFileMgr::sActionCode, 0);
        SendName(SbShowFileMgr::kSaveShowFile, bad);
        EXPECT_EQ(SbShowFileMgr::sActionCode, 0);
    }
    // The start-up request runs the console's sequence whatever its name.
    EXPECT_EQ(SbConsoleState::sConsoleState, 5);
}

TEST_F(SbShowFileMgrTest, TheCheckedOpenRequestNeedsAReadyPrimary) {
    StartRuntime();
    auto log = CapturedLogLines([&] { SendName(SbShowFileMgr::kOpenShowFileChecked, "Other"); });
    EXPECT_EQ(SbShowFileMgr::sActionCode, 0);
    EXPECT_EQ(CountContaining(log, "Alert: Must be Primary and Ready to open show file"), 1);
}

TEST_F(SbShowFileMgrTest, ARecordRequestAppendsDirectlyWhileASaveNeedsAReadyConsole) {
    StartToReady();
    const int row = SbShowFileMgr::GetBlobIndex(137, 0);
    Bytes direct = MakeRecord(137, 0, 4, 16, 4);
    Bytes saved = MakeRecord(137, 0, 5, 16, 5);
    SbConsoleState::sConsoleState = 9; // neither primary, secondary nor independent
    SbPGlue::SendData(kModelQueueID, SbShowFileMgr::kDataClass, SbShowFileMgr::kStoreBlobRecord,
                      direct.data(), static_cast<uint32_t>(direct.size()), false);
    SbPGlue::SendData(kModelQueueID, SbShowFileMgr::kDataClass, SbShowFileMgr::kSaveBlobRecord, saved.data(),
                      static_cast<uint32_t>(saved.size()), false);
    Bytes damaged = saved;
    uint32_t tooLong = 5000;
    std::memcpy(damaged.data() + 20, &tooLong, 4);
    SbPGlue::SendData(kModelQueueID, SbShowFileMgr::kDataClass, SbShowFileMgr::kStoreBlobRecord,
                      damaged.data(), static_cast<uint32_t>(damaged.size()), false);
    auto log = CapturedLogLines([&] {
        for (int i = 0; i < 3; ++i) task->DoMainLoop();
    });
    EXPECT_EQ(CountContaining(log, "damaged record"), 1);
    SbConsoleState::sConsoleState = 5;
    mgr->Idle();
    Bytes stored = StoredRecord(ClassFile("Untitled", row), 1100, 4);
    ASSERT_EQ(stored.size(), direct.size());
    EXPECT_EQ(std::memcmp(stored.data() + 24, direct.data() + 24, 16), 0);
    EXPECT_TRUE(StoredRecord(ClassFile("Untitled", row), 1100, 5).empty());
}

TEST_F(SbShowFileMgrTest, OpeningTheOpenShowAgainDoesNothingAndAnEmptyNameOpensAFreeUntitled) {
    StartToReady();
    VBlobFile* before = VShowFile::sFiles[3].file.get();
    SbShowFileMgr::sActionFileName = SbShowFileMgr::sShowFileName;
    mgr->DoOpenShowFile(false);
    EXPECT_EQ(VShowFile::sFiles[3].file.get(), before);

    SbShowFileMgr::sActionFileName = VStr255();
    mgr->DoOpenShowFile(false);
    EXPECT_STREQ(SbShowFileMgr::sShowFileName.cstr(), "Untitled 1");
    EXPECT_TRUE(mgr->showOpen);
    EXPECT_TRUE(fs::is_directory(ShowFolder("Untitled 1")));
    EXPECT_STREQ(gPrefs->GetShowName().cstr(), "Untitled 1");
}

TEST_F(SbShowFileMgrTest, FindFreeNameAlwaysCountsOnFromANumberedName) {
    for (const char* taken : {"Untitled", "Untitled 1", "abcdefghijklmnopqrstuvwxyz0123"})
        fs::create_directories(ShowFolder(taken));
    VFSSpec showFiles(data + "/Show Files");
    struct Case {
        const char* name;
        const char* expected;
    } const cases[] = {
        {"Free", "Free"},
        {"Untitled", "Untitled 2"},
        {"Show 7", "Show 8"},
        {"abcdefghijklmnopqrstuvwxyz0123", "abcdefghijklmnopqrstuvwxyz012 1"},
        {"abcdefghijklmnopqrstuvwxyz012345 9", "abcdefghijklmnopqrstuvwxyz01 10"},
        {"abcdefghijklmnopqrstuvwxyz0 999", "abcdefghijklmnopqrstuvwxyz 1000"},
        {"abcdefghijklmnopqrstuvwxyz0 99998", "abcdefghijklmnopqrstuvwxy 99999"},
        {"abcdefghijklmnopqrstuvwxyz0 99999", "abcdefghijklmnopqrstuvwx 100000"},
    };
    for (const Case& c : cases) {
        VStr255 name(c.name);
        SbShowFileMgr::FindFreeName(showFiles, name);
        EXPECT_STREQ(name.cstr(), c.expected) << c.name;
        EXPECT_LE(name.Length(), 31) << c.name;
    }
    VStr255 name("Untitled");
    SbShowFileMgr::FindFreeName(VFSSpec(root + "/missing/Show Files"), name);
    EXPECT_STREQ(name.cstr(), "Untitled") << "without the data folder the name stays";
}

TEST_F(SbShowFileMgrTest, ARecordedShowWithANumberIsMadeUnderThatName) {
    gPrefs->SetShowName(VStr255("Gig 3"));
    gPrefs->SavePreferences();
    StartToReady();
    EXPECT_STREQ(SbShowFileMgr::sShowFileName.cstr(), "Gig 3");
    EXPECT_TRUE(fs::is_directory(ShowFolder("Gig 3")));
    EXPECT_FALSE(fs::exists(ShowFolder("Gig 4")));
    EXPECT_NE(VShowFile::sFiles[0].file, nullptr);
}

TEST_F(SbShowFileMgrTest, AShowNameThatIsAFileIsNotOpened) {
    fs::create_directories(data + "/Show Files");
    std::ofstream(ShowFolder("Flat")) << "not a folder";
    gPrefs->SetShowName(VStr255("Flat"));
    gPrefs->SavePreferences();
    StartRuntime();
    TakeAll(comm());
    auto log = CapturedLogLines([&] { SendNewShowRequest(); });
    EXPECT_EQ(CountContaining(log, "is not a folder"), 1);
    EXPECT_FALSE(SbShowFileMgr::ShowFileIsOpen());
    EXPECT_FALSE(SbShowFileMgr::sShowFileIsOpening) << "a failed opening is not one in progress";
    EXPECT_GE(CountCommands(TakeMsgs(comm()), 7), 1);
}

TEST_F(SbShowFileMgrTest, ADuplicateIsCopiedToAFreeName) {
    StartToReady();
    SendName(SbShowFileMgr::kDuplicateShowFile, "Untitled");
    ASSERT_TRUE(fs::is_directory(ShowFolder("Untitled 1")));
    int files = 0;
    for (const auto& e : fs::directory_iterator(ShowFolder("Untitled 1"))) files += e.is_regular_file();
    EXPECT_EQ(files, 42);
    EXPECT_EQ(CleanMark(ClassFile("Untitled 1", 0).itemPath()), 1) << "the copy is of cleanly closed files";
    auto log = CapturedLogLines([&] { SendName(SbShowFileMgr::kDuplicateShowFile, "Missing"); });
    EXPECT_EQ(CountContaining(log, "no show folder"), 1);
    EXPECT_FALSE(fs::exists(ShowFolder("Missing 1")));
}

} // namespace
