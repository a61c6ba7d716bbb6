#include "showfiles/VShowFile.h"

#include "ShowFilesFixture.h"

#include "foundation/CapturedLog.h"
#include "foundation/VPBFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <csignal>
#include <fstream>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <sys/xattr.h>

namespace fs = std::filesystem;

namespace {

class VShowFileTest : public ShowFilesFixture {
protected:
    void SetUp() override {
        ShowFilesFixture::SetUp();
        fs::create_directories(data + "/Show Files");
        folder = VFSSpec(ShowFolder("Show"));
    }

    int Row(int16_t cls, int16_t sub) const {
        for (int i = 0; !VShowFile::sFiles[i].IsEnd(); ++i)
            if (VShowFile::sFiles[i].classID == cls && VShowFile::sFiles[i].subClassID == sub) return i;
        return -1;
    }
    std::string FilePath(int16_t cls, int16_t sub) const {
        return folder.itemPath() + "/" + VShowFile::sFiles[Row(cls, sub)].fileName;
    }
    uint32_t StoredCount(const std::string& path) const {
        std::ifstream in(path, std::ios::binary);
        uint8_t header[8] = {};
        in.read(reinterpret_cast<char*>(header), 8);
        uint32_t count;
        std::memcpy(&count, header + 4, 4);
        return count;
    }
    void MakeShow() {
        VShowFile show(folder, false);
        ASSERT_EQ(show.Create(), 0);
    }

    VFSSpec folder;
};

TEST_F(VShowFileTest, CreateMakesOneClassFileOfTheTablesSizeForEveryRow) {
    VShowFile show(folder, false);
    ASSERT_EQ(show.Create(), 0);
    EXPECT_EQ(show.EntryCount(), 42u);
    int files = 0;
    for (const auto& entry : fs::directory_iterator(folder.itemPath())) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 42);
    for (int i = 0; !VShowFile::sFiles[i].IsEnd(); ++i) {
        const VShowFileInfo& row = VShowFile::sFiles[i];
        EXPECT_EQ(StoredCount(folder.itemPath() + "/" + row.fileName), static_cast<uint32_t>(row.maxCount))
            << row.fileName;
    }
    struct {
        const char* name;
        uint32_t count;
    } const samples[] = {{"ShowSettings", 100},        {"CueList", 11001},   {"Cue Annotations", 10000},
                         {"DynamicPaletteLabels", 26}, {"Defaults", 59},     {"ShowProfiles", 255},
                         {"PatchEditFixtures", 2000},  {"TemplateLabels", 5}};
    for (const auto& s : samples) EXPECT_EQ(StoredCount(folder.itemPath() + "/" + s.name), s.count) << s.name;

    VShowFile again(folder, false);
    EXPECT_EQ(again.Create(), kDupFileErr);
}

TEST_F(VShowFileTest, AWritableOpenMakesMissingFilesWhileAReadOnlyOneLeavesThemClosed) {
    MakeShow();
    const std::string cueData = FilePath(198, 0);
    fs::remove(cueData);
    {
        VShowFile show(folder, true);
        show.Open(false);
        EXPECT_FALSE(fs::exists(cueData));
        EXPECT_EQ(show.GetFileInfo(198, 0).file, nullptr);
        EXPECT_NE(show.GetFileInfo(199, 0).file, nullptr);
        Bytes r = MakeRecord(198, 0, 1, 10, 1);
        EXPECT_EQ(show.SaveShowBlob(reinterpret_cast<BlobHeader*>(r.data())), VShowFile::kReadOnlyErr);
    }
    VShowFile show(folder, false);
    show.Open(false);
    ASSERT_TRUE(fs::exists(cueData));
    EXPECT_EQ(StoredCount(cueData), 10000u);
    EXPECT_NE(show.GetFileInfo(198, 0).file, nullptr);
}

TEST_F(VShowFileTest, ReadingAnswersSoundRecordsAndMakesEmptyOnesOnlyInsideTheFile) {
    MakeShow();
    VShowFile show(folder, false);
    show.Open(false);
    Bytes stored = MakeRecord(199, 0, 3, 12, 7);
    ASSERT_EQ(show.SaveShowBlob(reinterpret_cast<BlobHeader*>(stored.data())), 0);

    struct Case {
        uint32_t index;
        bool create;
        uint32_t length; // 0: no record
    } const cases[] = {{0, true, 0}, {101, true, 0}, {3, false, 36}, {4, false, 0}, {4, true, 24}};
    for (const Case& c : cases) {
        BlobHeader* h = show.ReadShowBlob(199, 0, c.index, c.create);
        if (c.length == 0) {
            EXPECT_EQ(h, nullptr) << "index " << c.index;
            std::free(h);
            continue;
        }
        ASSERT_NE(h, nullptr) << "index " << c.index;
        EXPECT_EQ(h->length, c.length);
        EXPECT_EQ(h->classID, 199);
        EXPECT_EQ(h->index, c.index);
        if (c.length == 24) {
            EXPECT_NE(h->stampSeconds, 0u);
        }
        std::free(h);
    }
    // A class without a row, and a damaged record, read as nothing.
    EXPECT_EQ(show.ReadShowBlob(200, 0, 1, true), nullptr);
    Bytes damaged = MakeRecord(199, 0, 8, 12, 8);
    damaged[30] ^= 0xFF;
    show.GetFileInfo(199, 0).file->WriteBlob(8, damaged.data(), static_cast<int>(damaged.size()));
    EXPECT_EQ(show.ReadShowBlob(199, 0, 8, false), nullptr);
}

TEST_F(VShowFileTest, AnAnnotationStoredUnderItsOldClassReadsAsAnAnnotation) {
    MakeShow();
    Bytes old = MakeRecord(201, 0, 9, 16, 3);
    {
        VBlobFile file(VFSSpec(FilePath(163, 0)), 10000, true);
        ASSERT_EQ(file.WriteBlob(9, old.data(), static_cast<int>(old.size())), 0);
        file.CloseFile();
    }
    VShowFile show(folder, false);
    show.Open(false);
    BlobHeader* h = show.ReadShowBlob(163, 0, 9, false);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->classID, 163);
    EXPECT_EQ(h->checkSum, VBlob::ComputeCheckSum(h));
    EXPECT_EQ(std::memcmp(h + 1, old.data() + 24, 16), 0);
    std::free(h);
}

TEST_F(VShowFileTest, SavingAHeaderOnlyRecordErasesWhatIsStoredAndOnlyThat) {
    MakeShow();
    VShowFile show(folder, false);
    show.Open(false);
    VBlobFile& file = *show.GetFileInfo(124, 0).file;

    BlobHeader empty{};
    empty.classID = 124;
    empty.index = 6;
    empty.length = 24;
    EXPECT_EQ(show.SaveShowBlob(&empty), 0);
    EXPECT_EQ(file.GetBlobSize(6), 0);
    EXPECT_EQ(empty.length, 24u) << "nothing was stored, so nothing is written";

    Bytes r = MakeRecord(124, 0, 6, 40, 5);
    ASSERT_EQ(show.SaveShowBlob(reinterpret_cast<BlobHeader*>(r.data())), 0);
    EXPECT_GT(file.GetBlobSize(6), 24);
    EXPECT_EQ(show.SaveShowBlob(&empty), 0);
    EXPECT_EQ(file.GetBlobSize(6), 0);
    EXPECT_EQ(empty.length, 0u);

    Bytes noRow = MakeRecord(200, 0, 1, 4, 1);
    EXPECT_EQ(show.SaveShowBlob(reinterpret_cast<BlobHeader*>(noRow.data())), VShowFile::kNoClassFileErr);
    Bytes outside = MakeRecord(124, 0, 1001, 4, 1);
    EXPECT_EQ(show.SaveShowBlob(reinterpret_cast<BlobHeader*>(outside.data())), VShowFile::kBadIndexErr);
}

TEST_F(VShowFileTest, FindFreeNameCountsUpAndKeepsWithin31Characters) {
    for (const char* taken : {"Show", "Show 1", "Show 7", "Live", "abcdefghijklmnopqrstuvwxyz0123"})
        fs::create_directories(data + "/Show Files/" + taken);
    VFSSpec showFiles(data + "/Show Files");
    struct Case {
        const char* name;
        const char* expected;
    } const cases[] = {
        {"Free", "Free"},
        {"Show", "Show 2"},
        {"Show 7", "Show 8"},
        {"Live", "Live 1"},
        {"abcdefghijklmnopqrstuvwxyz0123", "abcdefghijklmnopqrstuvwxyz012 1"},
    };
    for (const Case& c : cases) {
        VStr255 name(c.name);
        VShowFile::FindFreeName(showFiles, name);
        EXPECT_STREQ(name.cstr(), c.expected) << c.name;
    }
}

TEST_F(VShowFileTest, TheUpdateRewritesOnlyAStoredVersionRecord) {
    MakeShow();
    {
        VShowFile show(folder, false);
        show.Open(false);
        BlobHeader* none = show.ReadShowBlob(199, 0, 5, false);
        EXPECT_EQ(none, nullptr);
        std::free(none);
        Bytes old = MakeRecord(199, 0, 5, 44, 2);
        uint32_t oldVersion = 0x05000001;
        std::memcpy(old.data() + 24, &oldVersion, 4);
        reinterpret_cast<BlobHeader*>(old.data())->checkSum =
            VBlob::ComputeCheckSum(reinterpret_cast<BlobHeader*>(old.data()));
        ASSERT_EQ(show.SaveShowBlob(reinterpret_cast<BlobHeader*>(old.data())), 0);
    }
    VShowFile show(folder, false);
    show.Open(false);
    BlobHeader* h = show.ReadShowBlob(199, 0, 5, false);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->length, 68u);
    EXPECT_EQ(h->version, 1);
    uint32_t version;
    std::memcpy(&version, h + 1, 4);
    EXPECT_EQ(version, 0x07000001u);
    const uint8_t* header = reinterpret_cast<const uint8_t*>(h + 1) + 4;
    EXPECT_EQ(std::count(header, header + 40, 0), 40);
    std::free(h);
}

TEST_F(VShowFileTest, TheArchiveTypeComesFromTheHeaderOrTheFileCodes) {
    auto write = [&](const std::string& name, const Bytes& bytes) {
        std::ofstream out(root + "/" + name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return VFSSpec(root + "/" + name);
    };
    Bytes archive = {'S', 'B', 'R', 'L', 'S', 'H', 'O', 'F', 'S', 'H', '7', '0'};
    archive.resize(40, 0);
    EXPECT_EQ(VShowFile::GetShowFileType(write("Show.sbrl", archive)), FourCharCode("SH70"));
    EXPECT_EQ(VShowFile::GetShowFileType(write(".Show.sbrl", archive)), 0u);
    EXPECT_EQ(VShowFile::GetShowFileType(write("Show.pdf", archive)), 0u);
    EXPECT_EQ(VShowFile::GetShowFileType(VFSSpec(root + "/.missing")), 0u);
    EXPECT_EQ(VShowFile::GetShowFileType(VFSSpec(root + "/missing")), 0u);

    VFSSpec coded = write("Coded", Bytes(40, 0));
    VPBFile(coded).Create(FourCharCode("SBRL"), FourCharCode("SHof"));
    VFileInfo info;
    VPBFile::GetVFileInfo(coded, info);
    if (info.type != FourCharCode("SHof")) GTEST_SKIP() << "the file system keeps no extended attributes";
    EXPECT_EQ(VShowFile::GetShowFileType(coded), FourCharCode("SHof"));
    VFSSpec plain = write("Plain", Bytes(40, 0));
    VPBFile(plain).Create(FourCharCode("SBRL"), FourCharCode("SHOF"));
    EXPECT_EQ(VShowFile::GetShowFileType(plain), 0u);
}

// ---------------------------------------------------------------------------
// Repair

class VShowFileRepairTest : public VShowFileTest {
protected:
    // The small label file of the templates: 5 slots.
    static constexpr int16_t kClass = 197, kSub = 220;
    static constexpr int kCount = 5;

    std::string Path() const { return FilePath(kClass, kSub); }
    std::string Copy() const { return Path() + "Bak"; }
    std::string Kept() const { return Path() + " Damaged"; }
    static std::string Contents(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Opens the show (which repairs the class file) and answers the log.
    std::vector<std::string> OpenShow(bool expectOpen = true) {
        return CapturedLogLines([&] {
            VShowFile show(folder, false);
            show.Open(false);
            EXPECT_EQ(show.GetFileInfo(kClass, kSub).file != nullptr, expectOpen);
        });
    }

    // Writes records into the class file through a blob file of `count`
    // slots, leaving it closed cleanly or not.
    void WriteDamaged(int count, const std::vector<Bytes>& records, bool cleanClose) {
        fs::remove(Path());
        VBlobFile file(VFSSpec(Path()), count, true);
        for (const Bytes& r : records) {
            BlobHeader h = HeaderOf(r);
            int at = static_cast<int>(h.index != 0 ? h.index : 1);
            ASSERT_EQ(file.WriteBlob(at, r.data(), static_cast<int>(r.size())), 0);
        }
        if (cleanClose) file.CloseFile();
    }
    Bytes Stored(int index) const { return StoredRecord(VFSSpec(Path()), kCount, index); }
};

TEST_F(VShowFileRepairTest, AFileOfTheWrongSizeIsRebuiltFromItsSoundRecords) {
    MakeShow();
    Bytes good1 = MakeRecord(kClass, kSub, 1, 20, 1);
    Bytes good4 = MakeRecord(kClass, kSub, 4, 30, 4);
    Bytes badSum = MakeRecord(kClass, kSub, 2, 20, 2);
    badSum[26] ^= 0x55;
    Bytes wrongClass = MakeRecord(kClass, 0, 3, 20, 3);
    Bytes beyond = MakeRecord(kClass, kSub, 7, 20, 7);
    WriteDamaged(7, {good1, good4, badSum, wrongClass, beyond}, true);
    {
        VShowFile show(folder, false);
        show.Open(false);
        ASSERT_NE(show.GetFileInfo(kClass, kSub).file, nullptr);
    }
    EXPECT_EQ(StoredCount(Path()), static_cast<uint32_t>(kCount));
    EXPECT_FALSE(fs::exists(Copy()));
    EXPECT_EQ(Stored(1), good1);
    EXPECT_EQ(Stored(4), good4);
    EXPECT_TRUE(Stored(2).empty());
    EXPECT_TRUE(Stored(3).empty());
    EXPECT_EQ(CleanMark(Path()), 1);
    // Three of the five listed records did not come over: the original stays.
    ASSERT_TRUE(fs::exists(Kept()));
    EXPECT_EQ(StoredCount(Kept()), 7u);
    EXPECT_EQ(StoredRecord(VFSSpec(Kept()), 7, 2), badSum);
    EXPECT_EQ(StoredRecord(VFSSpec(Kept()), 7, 7), beyond);
}

// Damage that leaves the table unreadable: nothing can be carried over, and
// the only copy of the show's records must survive the repair.
TEST_F(VShowFileRepairTest, AFileWhoseTableCannotBeReadIsKeptBesideTheRepairedOne) {
    struct Case {
        const char* what;
        std::function<void(const std::string&)> damage;
    } const cases[] = {
        {"one bad count byte",
         [](const std::string& path) {
             std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
             f.seekp(5);
             f.put(0x01); // 5 slots become 261
         }},
        {"a truncated table", [](const std::string& path) { fs::resize_file(path, 8 + 3 * 8); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder.itemPath());
        MakeShow();
        std::vector<Bytes> records;
        for (uint32_t i = 1; i <= kCount; ++i) records.push_back(MakeRecord(kClass, kSub, i, 16 * i, 70 + i));
        WriteDamaged(kCount, records, true);
        c.damage(Path());
        const std::string original = Contents(Path());

        auto log = OpenShow();
        EXPECT_EQ(Contents(Kept()), original) << "the damaged file is kept as it was";
        EXPECT_EQ(StoredCount(Path()), static_cast<uint32_t>(kCount));
        EXPECT_GE(CountContaining(log, "Its table could not be read; 0 records were recovered."), 1);
        EXPECT_GE(CountContaining(log, "The damaged file was kept beside the show's files as \"TemplateLabels "
                                       "Damaged\"."),
                  1);
        EXPECT_FALSE(fs::exists(Copy()));
    }
    // A second repair keeps its original under the next free name.
    {
        std::fstream f(Path(), std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(5);
        f.put(0x02);
    }
    const std::string second = Contents(Path());
    OpenShow();
    EXPECT_EQ(Contents(Kept() + " 2"), second);
    EXPECT_TRUE(fs::exists(Kept()));
}

// A full disk: the records cannot be written into the repair copy. The
// original is kept, and the next open, with room again, repairs it whole.
TEST_F(VShowFileRepairTest, WritesThatFailDuringARepairKeepTheOriginal) {
    MakeShow();
    std::vector<Bytes> records;
    for (uint32_t i = 1; i <= kCount; ++i) records.push_back(MakeRecord(kClass, kSub, i, 400, 90 + i));
    WriteDamaged(kCount, records, false);
    const std::string original = Contents(Path());
    // The repair runs in a child whose files may not grow past 256 bytes:
    // room for the copy's header and table, not for a record. Its log comes
    // back through a pipe, which the limit does not touch.
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    fflush(stdout);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit small{256, RLIM_INFINITY};
        getrlimit(RLIMIT_FSIZE, &small);
        small.rlim_cur = 256;
        if (setrlimit(RLIMIT_FSIZE, &small) != 0) _exit(2);
        {
            VShowFile show(folder, false);
            show.Open(false);
        }
        fflush(stdout);
        _exit(0);
    }
    close(out[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
    const std::vector<std::string> log = {text};

    // Opening marked the file clean before it went to repair; the rest is as it was.
    EXPECT_EQ(Contents(Kept()).substr(1), original.substr(1));
    EXPECT_GE(CountContaining(log, "0 of its 5 records were carried over. Writing the repaired file failed"), 1);
    for (uint32_t i = 1; i <= kCount; ++i)
        EXPECT_EQ(StoredRecord(VFSSpec(Kept()), kCount, static_cast<int>(i)), records[i - 1]) << i;
}

TEST_F(VShowFileRepairTest, AFileLeftOpenOpensAgainWithEveryRecord) {
    MakeShow();
    std::vector<Bytes> records;
    for (uint32_t i = 1; i <= kCount; ++i) records.push_back(MakeRecord(kClass, kSub, i, 10 * i, 40 + i));
    WriteDamaged(kCount, records, false);
    ASSERT_EQ(CleanMark(Path()), 0);
    {
        VShowFile show(folder, false);
        show.Open(false);
        ASSERT_NE(show.GetFileInfo(kClass, kSub).file, nullptr);
    }
    for (uint32_t i = 1; i <= kCount; ++i) EXPECT_EQ(Stored(static_cast<int>(i)), records[i - 1]) << i;
    EXPECT_FALSE(fs::exists(Copy()));
    EXPECT_FALSE(fs::exists(Kept())) << "everything came over: nothing to keep";
}

TEST_F(VShowFileRepairTest, ARepairCopyLeftByAnInterruptedRepairIsThrownAway) {
    MakeShow();
    Bytes record = MakeRecord(kClass, kSub, 2, 12, 9);
    struct Case {
        const char* what;
        bool damaged;
    } const cases[] = {{"beside a damaged file", true}, {"beside a sound file", false}};
    for (const Case& c : cases) {
        WriteDamaged(c.damaged ? 9 : kCount, {record}, true);
        {
            std::ofstream junk(Copy(), std::ios::binary);
            junk << "half a copy";
        }
        {
            VShowFile show(folder, false);
            show.Open(false);
            EXPECT_NE(show.GetFileInfo(kClass, kSub).file, nullptr) << c.what;
        }
        EXPECT_FALSE(fs::exists(Copy())) << c.what;
        EXPECT_EQ(StoredCount(Path()), static_cast<uint32_t>(kCount)) << c.what;
        EXPECT_EQ(Stored(2), record) << c.what;
    }
}

TEST_F(VShowFileRepairTest, ARepairWithoutTheClassFileGivesUpAndReleasesTheDamagedFile) {
    MakeShow();
    auto damaged = std::make_unique<VBlobFile>(VFSSpec(Path()), kCount, true);
    fs::remove(Path());
    VShowFile show(folder, false);
    EXPECT_TRUE(show.RecoverShowFile(std::move(damaged), Row(kClass, kSub)));
    EXPECT_EQ(show.GetFileInfo(kClass, kSub).file, nullptr);
    EXPECT_FALSE(fs::exists(Copy()));
}

TEST_F(VShowFileTest, ExchangingSwapsTheContentsOfTwoFiles) {
    auto write = [&](const std::string& name, const std::string& text) {
        std::ofstream(root + "/" + name) << text;
        return VFSSpec(root + "/" + name);
    };
    auto read = [&](const std::string& name) {
        std::ifstream in(root + "/" + name);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    using Exchange = OSErr (*)(const VFSSpec&, const VFSSpec&);
    for (Exchange exchange : {&VShowFile::ExchangeFiles, &VShowFile::ExchangeFilesByLinks}) {
        VFSSpec a = write("a", "first"), b = write("b", "second");
        ASSERT_EQ(exchange(a, b), kNoErr);
        EXPECT_EQ(read("a"), "second");
        EXPECT_EQ(read("b"), "first");
        EXPECT_EQ(exchange(a, VFSSpec(root + "/none")), kFileNotFoundErr);
        EXPECT_EQ(read("a"), "second");
        int files = 0;
        for (const auto& e : fs::directory_iterator(root))
            if (e.is_regular_file()) ++files;
        EXPECT_EQ(files, 2) << "no third name is left behind";
    }
}

} // namespace

namespace {

TEST_F(VShowFileTest, TheShowsOwnLabelsComeFromItsLabelFiles) {
    MakeShow();
    VLabel source;
    VConsoleLabelServer server(&source);
    server.SetLabel(VStr255("Warm wash"), 124, 220, 21);
    TRef<VBlob*> blob = source.GetStoredBlob(124, 3);
    ASSERT_TRUE(blob);
    VBlob::SetTimeStamp(blob->GetHeader());
    {
        VShowFile show(folder, false);
        show.Open(false);
        ASSERT_EQ(show.SaveShowBlob(blob->GetHeader()), 0);
    }
    VShowFile show(folder, true);
    show.Open(false);
    EXPECT_EQ(show.GetLabel(124, 220, 21).Length(), 0);
    show.LoadLoadedLabels();
    EXPECT_STREQ(show.GetLabel(124, 220, 21).cstr(), "Warm wash");
    EXPECT_EQ(show.GetLabel(125, 220, 21).Length(), 0);
}

} // namespace
