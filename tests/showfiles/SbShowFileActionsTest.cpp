#include "showfiles/SbShowFileMgr.h"

#include "ShowFilesFixture.h"

#include "foundation/CapturedLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

constexpr uint16_t kPresets = 124;

class SbShowFileActionsTest : public ShowFilesFixture {
protected:
    void SetUp() override {
        ShowFilesFixture::SetUp();
        StartToReady();
        for (int i = 0; i < 100 && SbShowFileMgr::sActionCode != 0; ++i) task->DoMainLoop();
        ASSERT_STREQ(SbShowFileMgr::sShowFileName.cstr(), "Untitled");
        record = MakeRecord(kPresets, 0, 7, 30, 7);
        SbShowFileMgr::SaveFileBlob(BlobOf(record), false);
        mgr->HandleSaveBlob(true);
        TakeAll(model(), true);
    }
    // Hands the manager a request of data class 193 with a Mac Roman text.
    void Request(uint32_t item, const std::string& text) {
        TRef<VData*> block = new VData(text.data(), static_cast<unsigned>(text.size()));
        mgr->HandleData(SbShowFileMgr::kDataClass, item, block);
    }
    // Carries out the pending action once its time has come.
    void Service() {
        AdvanceMs(1600);
        mgr->Idle();
        EXPECT_EQ(SbShowFileMgr::sActionCode, 0);
    }
    Bytes StoredIn(const std::string& show, uint32_t index = 7) {
        const VShowFileInfo& row = SbShowFileMgr::GetFileInfo(kPresets, 0);
        return StoredRecord(VFSSpec(ShowFolder(show) + "/" + row.fileName), row.maxCount,
                            static_cast<int>(index));
    }
    static void Touch(const std::string& path) { std::ofstream(path) << "x"; }

    Bytes record;
};

TEST_F(SbShowFileActionsTest, SaveAsCopiesTheOpenShowAndReplacesAShowOfThatName) {
    // A change still waiting to be written belongs in the copy.
    const Bytes pending = MakeRecord(kPresets, 0, 8, 30, 8);
    SbShowFileMgr::SaveFileBlob(BlobOf(pending), false);
    Request(SbShowFileMgr::kSaveShowFile, "Copy");
    EXPECT_EQ(SbShowFileMgr::sActionCode, SbShowFileMgr::kActionSaveAs);
    Service();
    EXPECT_EQ(StoredIn("Copy"), record);
    EXPECT_EQ(StoredIn("Copy", 8), pending);
    EXPECT_STREQ(SbShowFileMgr::sShowFileName.cstr(), "Untitled") << "the open show stays open";
    EXPECT_NE(SbShowFileMgr::GetFileInfo(kPresets, 0).file, nullptr) << "its files are open again";

    fs::create_directories(ShowFolder("Other"));
    Touch(ShowFolder("Other") + "/stale");
    Request(SbShowFileMgr::kSaveShowFile, "Other");
    Service();
    EXPECT_FALSE(fs::exists(ShowFolder("Other") + "/stale"));
    EXPECT_EQ(StoredIn("Other"), record);
    for (const auto& e : fs::directory_iterator(data + "/Show Files"))
        EXPECT_NE(e.path().filename().string().rfind(".saving", 0), 0u) << "no scratch copy is left";

    SbShowFileMgr::sActionFileName = VStr255();
    EXPECT_TRUE(mgr->DoSaveAsShowFile(false)) << "no name: nothing to do";
}

TEST_F(SbShowFileActionsTest, AFailedSaveAsKeepsTheDestinationAndIsReportedAsAFailure) {
    fs::create_directories(ShowFolder("Other"));
    Touch(ShowFolder("Other") + "/keep");
    // A pipe cannot be copied, so the copy fails part-way.
    ASSERT_EQ(mkfifo((ShowFolder("Untitled") + "/pipe").c_str(), 0600), 0);
    SbShowFileMgr::sActionFileName = VStr255("Other");
    bool failed = false;
    auto log = CapturedLogLines([&] { failed = mgr->DoSaveAsShowFile(false); });
    EXPECT_TRUE(failed);
    EXPECT_EQ(CountContaining(log, "Show File Save As Error: "), 2) << "logged and alerted";
    EXPECT_EQ(CountContaining(log, "Save Complete"), 0);
    EXPECT_TRUE(fs::exists(ShowFolder("Other") + "/keep"));
    EXPECT_EQ(std::distance(fs::directory_iterator(ShowFolder("Other")), fs::directory_iterator()), 1);
    EXPECT_NE(SbShowFileMgr::GetFileInfo(kPresets, 0).file, nullptr);
    for (const auto& e : fs::directory_iterator(data + "/Show Files"))
        EXPECT_NE(e.path().filename().string().rfind(".saving", 0), 0u);
}

TEST_F(SbShowFileActionsTest, ABackupArchivesTheOpenShowAndOpensItsFilesAgain) {
    const VFSSpec archive(root + "/Backup.sbrl");
    mgr->BackupShowFile(&archive, nullptr);
    EXPECT_EQ(SbShowFileMgr::sActionCode, SbShowFileMgr::kActionBackup);
    Service();
    ASSERT_TRUE(fs::exists(archive.itemPath()));
    EXPECT_NE(SbShowFileMgr::GetFileInfo(kPresets, 0).file, nullptr);
    ASSERT_EQ(
        VShowFile::LoadSavedShowFile(archive, VStr255("Restored"), VFSSpec(data + "/Show Files"), nullptr),
        0);
    EXPECT_EQ(StoredIn("Restored"), record);

    const VFSSpec nowhere(root + "/missing/Backup.sbrl");
    mgr->BackupShowFile(&nowhere, nullptr);
    AdvanceMs(1600);
    auto log = CapturedLogLines([&] { mgr->Idle(); });
    EXPECT_EQ(CountContaining(log, "Alert: An Error Occured Archiving The Show File. Error: 1513"), 1);
}

TEST_F(SbShowFileActionsTest, RenameMovesTheOpenShowOnlyOntoAFreeName) {
    SbShowFileMgr::sActionFileName = VStr255("Renamed");
    mgr->DoRenameShowFile();
    EXPECT_STREQ(SbShowFileMgr::sShowFileName.cstr(), "Renamed");
    EXPECT_FALSE(fs::exists(ShowFolder("Untitled")));
    EXPECT_EQ(StoredIn("Renamed"), record);
    ReloadPreferences();
    EXPECT_STREQ(gPrefs->GetShowName().cstr(), "Renamed");

    fs::create_directories(ShowFolder("Taken"));
    SbShowFileMgr::sActionFileName = VStr255("Taken");
    mgr->DoRenameShowFile();
    EXPECT_STREQ(SbShowFileMgr::sShowFileName.cstr(), "Renamed");
    EXPECT_TRUE(fs::is_empty(ShowFolder("Taken")));
    EXPECT_NE(SbShowFileMgr::GetFileInfo(kPresets, 0).file, nullptr);
}

TEST_F(SbShowFileActionsTest, NamesThatAreNotOneShowFolderAreRefusedBySaveAsRenameAndBackup) {
    auto listing = [](const std::string& folder) {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const auto dataBefore = listing(data);
    const auto showsBefore = listing(data + "/Show Files");
    const VFSSpec archive(root + "/Backup.sbrl");
    for (const std::string& name : {std::string("."), std::string(".."), std::string("a\0b", 3)}) {
        SCOPED_TRACE(testing::PrintToString(name));
        const VStr255 bad(name.data(), static_cast<unsigned char>(name.size()));
        SbShowFileMgr::sActionFileName = bad;
        bool failed = false;
        auto log = CapturedLogLines([&] { failed = mgr->DoSaveAsShowFile(false); });
        EXPECT_TRUE(failed);
        EXPECT_EQ(CountContaining(log, "Show File Save As Error: "), 2);

        SbShowFileMgr::sActionFileName = bad;
        mgr->DoRenameShowFile();
        EXPECT_STREQ(SbShowFileMgr::sShowFileName.cstr(), "Untitled");

        SbShowFileMgr::sActionFileName = bad;
        SbShowFileMgr::sActionFSSpec = archive;
        mgr->DoBackupShowFile();
        EXPECT_FALSE(fs::exists(archive.itemPath()));

        EXPECT_EQ(listing(data), dataBefore);
        EXPECT_EQ(listing(data + "/Show Files"), showsBefore);
        EXPECT_EQ(StoredIn("Untitled"), record);
        EXPECT_NE(SbShowFileMgr::GetFileInfo(kPresets, 0).file, nullptr);
    }
}

TEST_F(SbShowFileActionsTest, TheArchiveRequestWritesAShowOfTheShowFilesFolderIntoAFolder) {
    fs::create_directories(root + "/out");
    Request(SbShowFileMgr::kArchiveShowFile, root + "/out/Untitled");
    ASSERT_TRUE(fs::exists(root + "/out/Untitled"));
    EXPECT_EQ(VShowFile::GetShowFileType(VFSSpec(root + "/out/Untitled")), FourCharCode("SH70"));
    EXPECT_NE(SbShowFileMgr::GetFileInfo(kPresets, 0).file, nullptr);

    struct Case {
        std::string path;
        const char* error;
    } const cases[] = {
        {root + "/missing/Untitled", "Error: -43"},
        {root + "/out/NoSuchShow", "Error: 1504"},
        {root + "/out/..", "Error: -37"},
        {"relative/Untitled", "Error: -108"},
    };
    for (const Case& c : cases) {
        auto log = CapturedLogLines([&] {
            EXPECT_EQ(mgr->ArchiveShowfile(fs::path(c.path).filename().string(),
                                           fs::path(c.path).parent_path().string()),
                      0);
        });
        EXPECT_EQ(
            CountContaining(log, std::string("Alert: An Error Occured Archiving The Show File. ") + c.error),
            1)
            << c.path << testing::PrintToString(log);
    }
}

TEST_F(SbShowFileActionsTest, UnarchivingMakesANewShowAndNeverOneOverAnExistingShow) {
    fs::create_directories(root + "/out");
    ASSERT_EQ(VShowFile::SaveLoadedShowFile(VFSSpec(ShowFolder("Untitled")), VFSSpec(root + "/out/Imported"),
                                            nullptr),
              0);
    Request(SbShowFileMgr::kUnarchiveShowFile, root + "/out/Imported");
    EXPECT_EQ(StoredIn("Imported"), record);

    // The name is taken now: the show there stays as it is.
    const Bytes other = MakeRecord(kPresets, 0, 7, 30, 99);
    {
        VShowFile show(VFSSpec(ShowFolder("Imported")), false);
        show.Open(false);
        Bytes copy = other;
        ASSERT_EQ(show.SaveShowBlob(reinterpret_cast<BlobHeader*>(copy.data())), 0);
    }
    std::vector<std::string> log;
    log = CapturedLogLines(
        [&] { EXPECT_THROW(Request(SbShowFileMgr::kUnarchiveShowFile, root + "/out/Imported"), int); });
    EXPECT_EQ(CountContaining(log, "Alert: An Error Occured Unarchiving The Show File. Error: -48"), 1);
    EXPECT_EQ(StoredIn("Imported"), other);

    // A damaged archive leaves no half show behind.
    std::ofstream(root + "/out/Damaged") << "SBRLSHOF";
    EXPECT_THROW(mgr->UnarchiveShowfile(root + "/out/Damaged"), int);
    EXPECT_FALSE(fs::exists(ShowFolder("Damaged")));
    EXPECT_THROW(mgr->UnarchiveShowfile(root + "/out/.."), int);

    // Through the model queue the failure is caught by the model loop.
    const std::string path = root + "/out/Imported";
    SbPGlue::SendData(kModelQueueID, SbShowFileMgr::kDataClass, SbShowFileMgr::kUnarchiveShowFile,
                      path.data(), static_cast<uint32_t>(path.size()), false);
    EXPECT_NO_THROW(task->DoMainLoop());
}

TEST_F(SbShowFileActionsTest, PathsBecomeSpecsOnlyWhenTheirFolderExists) {
    VFSSpec spec;
    EXPECT_EQ(SbShowFileMgr::PathToFSSpec(root + "/file", spec), kNoErr);
    EXPECT_EQ(spec.itemPath(), root + "/file");
    EXPECT_EQ(spec.folderPath(), root);
    EXPECT_EQ(SbShowFileMgr::PathToFSSpec(root + "/none/file", spec), kFileNotFoundErr);
    EXPECT_EQ(SbShowFileMgr::PathToFSSpec("", spec), kMemFullErr);
    EXPECT_EQ(SbShowFileMgr::PathToFSSpec("file", spec), kMemFullErr);
}

class SbShowFileTemplateTest : public ShowFilesFixture {};

TEST_F(SbShowFileTemplateTest, ANewShowIsMadeFromTheTemplateOrBlankWhenItCannotBeRead) {
    // A template made from a show of its own.
    fs::create_directories(root + "/support");
    const std::string made = root + "/template show";
    {
        VShowFile show(VFSSpec(made), false);
        ASSERT_EQ(show.Create(), 0);
        Bytes r = MakeRecord(kPresets, 0, 3, 12, 5);
        ASSERT_EQ(show.SaveShowBlob(reinterpret_cast<BlobHeader*>(r.data())), 0);
    }
    ASSERT_EQ(
        VShowFile::SaveLoadedShowFile(VFSSpec(made), VFSSpec(root + "/support/VShowFileTemplate"), nullptr),
        0);
    StartToReady();
    const VShowFileInfo& row = SbShowFileMgr::GetFileInfo(kPresets, 0);
    EXPECT_FALSE(StoredRecord(VFSSpec(ShowFolder("Untitled") + "/" + row.fileName), row.maxCount, 3).empty());
    StopRuntime();

    std::ofstream(root + "/support/VShowFileTemplate", std::ios::trunc) << "SBRLSHOF damaged";
    gPrefs->SetShowName(VStr255());
    gPrefs->SavePreferences();
    std::vector<std::string> log = CapturedLogLines([&] { StartToReady(); });
    EXPECT_EQ(CountContaining(log, "Could not use show file template, creating blank show file instead"), 1);
    EXPECT_STREQ(SbShowFileMgr::sShowFileName.cstr(), "Untitled 1");
    EXPECT_TRUE(SbShowFileMgr::ShowFileIsOpen());
    EXPECT_TRUE(
        StoredRecord(VFSSpec(ShowFolder("Untitled 1") + "/" + row.fileName), row.maxCount, 3).empty());
}

// No template is the usual case: the blank show is made without a word.
TEST_F(SbShowFileTemplateTest, WithoutATemplateANewShowStartsBlankWithoutAComplaint) {
    std::vector<std::string> log = CapturedLogLines([&] { StartToReady(); });
    EXPECT_EQ(CountContaining(log, "show file template"), 0);
    EXPECT_TRUE(SbShowFileMgr::ShowFileIsOpen());
}

} // namespace
