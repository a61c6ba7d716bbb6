#include "foundation/VPBFile.h"
#include "foundation/VFileUtils.h"
#include "foundation/VIFileStream.h"
#include "foundation/VOFileStream.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <cerrno>
#include <functional>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The disk syncs asked for, by descriptor, and how many of the next ones fail.
std::vector<int> gDataSyncs;
int gFailingDataSyncs = 0;

} // namespace

// This binary's stand-in for the system call: it notes each sync (or fails
// it when told) and still makes it.
extern "C" int fdatasync(int fd) {
    gDataSyncs.push_back(fd);
    if (gFailingDataSyncs > 0) {
        --gFailingDataSyncs;
        errno = EIO;
        return -1;
    }
    return static_cast<int>(syscall(SYS_fdatasync, fd));
}

namespace {

// A Pascal string from C text.
struct P {
    unsigned char b[256];
    explicit P(const char* s) {
        size_t n = std::strlen(s);
        b[0] = static_cast<unsigned char>(n);
        std::memcpy(b + 1, s, n);
    }
    operator const unsigned char*() const { return b; }
};

std::string Str(const VString& s) {
    return std::string(reinterpret_cast<const char*>(s.PStr() + 1), s.Length());
}

class VPBFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::path(std::getenv("HOME")) / "files";
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void Write(const fs::path& p, const std::string& content) {
        std::ofstream(p, std::ios::binary) << content;
    }
    std::string ReadAll(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool AttributesWork() {
        fs::path probe = root / "probe";
        Write(probe, "");
        bool ok = setxattr(probe.c_str(), "user.probe", "x", 1, 0) == 0;
        fs::remove(probe);
        return ok;
    }
    fs::path root;
};

} // namespace

TEST_F(VPBFileTest, ColonPathsNameItemsInsideTheFolder) {
    VFSSpec spec;
    EXPECT_EQ(VFSMakeFSSpec(root, P(":Show Files:New Show"), &spec), kFileNotFoundErr);
    EXPECT_EQ(spec.itemPath(), (root / "Show Files" / "New Show").string());
    EXPECT_EQ(spec.folderPath(), (root / "Show Files").string());
    EXPECT_EQ(Str(spec.name()), "New Show");
    fs::create_directories(root / "Show Files" / "New Show");
    EXPECT_EQ(VFSMakeFSSpec(root, P("Show Files:New Show"), &spec), kNoErr);
    VFSSpec again;
    VFSMakeFSSpec(root.string() + "/", P(":Show Files::New Show:"), &again);
    EXPECT_TRUE(spec == again);
}

TEST_F(VPBFileTest, NamesCannotLeaveTheirFolder) {
    fs::create_directories(root / "inner");
    struct Case {
        const char* colonPath;
        OSErr result;
    } cases[] = {{":..:secret", kBadNameErr}, {"inner:..", kBadNameErr}, {".", kBadNameErr}};
    for (const auto& c : cases) {
        VFSSpec spec(root / "before");
        EXPECT_EQ(VFSMakeFSSpec(root / "inner", P(c.colonPath), &spec), c.result) << c.colonPath;
        EXPECT_TRUE(spec.IsEmpty()) << c.colonPath;
    }
    // A slash is part of a name: the item stays in the folder.
    VFSSpec slash;
    VFSMakeFSSpec(root / "inner", P("../../etc/passwd"), &slash);
    EXPECT_EQ(slash.folderPath(), (root / "inner").string());
    EXPECT_EQ(Str(slash.name()), "../../etc/passwd");
}

TEST_F(VPBFileTest, NamesAreMacRomanOnTheOutsideAndUTF8OnDisk) {
    const unsigned char cafe[] = {5, 'C', 'a', 'f', 0x8E, 's'};
    VFSSpec spec;
    VFSMakeFSSpec(root, cafe, &spec);
    EXPECT_EQ(spec.itemPath(), (root / "Caf\xC3\xA9s").string());
    VStr255 name = spec.name();
    ASSERT_EQ(name.Length(), 5);
    EXPECT_EQ(name.PStr()[4], 0x8E);
}

TEST_F(VPBFileTest, FolderCreationAndDeletion) {
    VFSSpec dir(root / "d");
    EXPECT_EQ(VFSpDirCreate(dir), kNoErr);
    EXPECT_TRUE(fs::is_directory(root / "d"));
    EXPECT_EQ(VFSpDirCreate(dir), kDupFileErr);
    Write(root / "file", "x");
    EXPECT_EQ(VFSpDirCreate(VFSSpec(root / "file")), kDupFileErr);
    Write(root / "d" / "inside", "x");
    EXPECT_EQ(VFSpDelete(dir), kNoErr);
    EXPECT_FALSE(fs::exists(root / "d"));
    EXPECT_EQ(VFSpDelete(dir), kFileNotFoundErr);
    EXPECT_EQ(VFSpExchangeFiles(dir, dir), kFileNotFoundErr);
    EXPECT_EQ(VFSpDirCreate(VFSSpec(root / "missing" / "d")), kDirNotFoundErr);
}

TEST_F(VPBFileTest, ExchangeSwapsTwoFilesInOneStep) {
    Write(root / "a", "first");
    Write(root / "b", "second one");
    EXPECT_EQ(VFSpExchangeFiles(VFSSpec(root / "a"), VFSSpec(root / "b")), kNoErr);
    EXPECT_EQ(ReadAll(root / "a"), "second one");
    EXPECT_EQ(ReadAll(root / "b"), "first");
    EXPECT_EQ(VFSpExchangeFiles(VFSSpec(root / "a"), VFSSpec(root / "gone")), kFileNotFoundErr);
    EXPECT_EQ(ReadAll(root / "a"), "second one");
}

TEST_F(VPBFileTest, CreateReportsWhatItDidAndThrowsItsErrors) {
    VPBFile file(VFSSpec(root / "f"));
    EXPECT_TRUE(file.Create(0, 0));
    EXPECT_TRUE(fs::exists(root / "f"));
    Write(root / "f", "keep");
    EXPECT_FALSE(file.Create(0, 0));
    EXPECT_EQ(ReadAll(root / "f"), "keep");

    struct Case {
        VFSSpec spec;
        OSErr thrown;
    } cases[] = {{VFSSpec(), kDirNotFoundErr}, {VFSSpec(root / "missing" / "f"), kFileNotFoundErr}};
    for (auto& c : cases) {
        VPBFile f(c.spec);
        try {
            f.Create(FourCharCode("SBRL"), FourCharCode("pref"));
            ADD_FAILURE() << "no throw for " << c.spec.itemPath();
        } catch (OSErr e) {
            EXPECT_EQ(e, c.thrown);
        }
    }
}

TEST_F(VPBFileTest, TypeAndCreatorAreKeptOnNewAndOldFiles) {
    if (!AttributesWork()) GTEST_SKIP() << "the file system keeps no user attributes";
    Write(root / "old", "data");
    for (const char* name : {"new", "old"}) {
        VPBFile file(VFSSpec(root / name));
        file.Create(FourCharCode("SBRL"), FourCharCode("pref"));
        VFileInfo info{};
        file.GetVFileInfo(info);
        EXPECT_EQ(info.creator, FourCharCode("SBRL")) << name;
        EXPECT_EQ(info.type, FourCharCode("pref")) << name;
        EXPECT_EQ(std::string(reinterpret_cast<char*>(info.name + 1), info.name[0]), name);
    }
}

TEST_F(VPBFileTest, PositionedReadsWritesAndLengths) {
    VPBFile file(VFSSpec(root / "p"));
    char buffer[8] = "-------";
    // Closed: nothing happens.
    EXPECT_EQ(file.Write("abc", 3, 0), 0);
    EXPECT_EQ(file.Read(buffer, 3, 0), 0);
    EXPECT_EQ(file.GetEOF(), 0);
    file.Create(0, 0);
    file.Open(VPBFile::kReadWritePermission);
    ASSERT_TRUE(file.IsOpen());
    EXPECT_TRUE(file.IsWriteable());
    EXPECT_EQ(file.Write("hello", 5, 0), 5);
    EXPECT_EQ(file.Write("XY", 2, 1), 2);
    EXPECT_EQ(file.GetPosition(), 3);
    EXPECT_EQ(file.GetEOF(), 5);
    EXPECT_EQ(file.Read(buffer, 7, 2), 3); // fewer at the end, the rest left alone
    EXPECT_EQ(std::string(buffer, 7), "Ylo----");
    file.SetEOF(8, VPBFile::kFromStart);
    EXPECT_EQ(file.GetEOF(), 8);
    file.SetPosition(2, VPBFile::kFromStart);
    file.SetPosition(1, VPBFile::kFromMark);
    EXPECT_EQ(file.GetPosition(), 3);
    file.SetEOF(1, VPBFile::kFromMark);
    EXPECT_EQ(file.GetEOF(), 4);
    file.Close();
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(ReadAll(root / "p"), "hXYl");
    EXPECT_TRUE(file.Delete());
    EXPECT_FALSE(fs::exists(root / "p"));
    EXPECT_FALSE(file.Delete());
}

// A write is on the disk when it returns; closing a file flushes the disk
// only for a change that is not yet there. The show file manager closes
// its files on the main thread about once a second while a show plays.
TEST_F(VPBFileTest, ClosingAFileSyncsOnlyWhatHasNotReachedTheDisk) {
    const struct {
        const char* what;
        uint16_t permission;
        std::function<void(VPBFile&)> use;
        size_t syncsWhileUsed, syncsAtClose;
        const char* onDisk;
    } cases[] = {
        {"read", VPBFile::kReadPermission, [](VPBFile& f) { char b[4]; EXPECT_EQ(f.Read(b, 4, 0), 4); }, 0, 0, "abcdef"},
        {"opened to write, nothing written", VPBFile::kReadWritePermission, [](VPBFile&) {}, 0, 0, "abcdef"},
        {"written", VPBFile::kReadWritePermission, [](VPBFile& f) { EXPECT_EQ(f.Write("XY", 2, 1), 2); }, 1, 0,
         "aXYdef"},
        {"cut shorter", VPBFile::kReadWritePermission, [](VPBFile& f) { f.SetEOF(3, VPBFile::kFromStart); }, 0, 1,
         "abc"},
        {"cut shorter, then flushed", VPBFile::kReadWritePermission,
         [](VPBFile& f) {
             f.SetEOF(3, VPBFile::kFromStart);
             f.Flush();
         },
         1, 0, "abc"},
        {"written, its sync failing", VPBFile::kReadWritePermission,
         [](VPBFile& f) {
             gFailingDataSyncs = 1;
             EXPECT_EQ(f.Write("XY", 2, 1), 0); // not saved as far as the caller knows
         },
         1, 1, "aXYdef"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path path = root / "synced";
        Write(path, "abcdef");
        VPBFile file{VFSSpec(path)};
        file.Open(c.permission);
        ASSERT_TRUE(file.IsOpen());
        gDataSyncs.clear();
        c.use(file);
        EXPECT_EQ(gDataSyncs.size(), c.syncsWhileUsed);
        gDataSyncs.clear();
        file.Close();
        EXPECT_EQ(gDataSyncs.size(), c.syncsAtClose);
        EXPECT_EQ(ReadAll(path), c.onDisk);
        gFailingDataSyncs = 0;
    }
}

TEST_F(VPBFileTest, AFileThatCannotBeOpenedStaysClosed) {
    VPBFile missing(VFSSpec(root / "none"));
    missing.Open(VPBFile::kReadWritePermission);
    EXPECT_FALSE(missing.IsOpen());
    fs::create_directories(root / "folder");
    VPBFile folder(VFSSpec(root / "folder"));
    folder.Open(VPBFile::kReadPermission);
    EXPECT_FALSE(folder.IsOpen());
}

TEST_F(VPBFileTest, SyncInfoOfPathsAndSpecs) {
    VFileInfo info;
    std::memset(&info, 0xAB, sizeof info);
    VFileUtils::GetFileSyncInfo((root / "absent").c_str(), info);
    VFileInfo zero{};
    EXPECT_EQ(std::memcmp(&info, &zero, sizeof info), 0);

    Write(root / "s", "12345");
    std::string path = (root / "s").string();
    VFileUtils::GetFileSyncInfo(path.c_str(), info);
    EXPECT_EQ(info.size, 5u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(info.name + 1), info.name[0]), path);
    EXPECT_GT(info.modified, uint32_t(kSeconds1904To1970));
    VFileUtils::GetFileSyncInfo(VFSSpec(path), info);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(info.name + 1), info.name[0]), "s");
    VFileUtils::GetFileSyncInfo(VFSSpec(root / "absent"), info);
    EXPECT_EQ(std::memcmp(&info, &zero, sizeof info), 0);
}

TEST_F(VPBFileTest, ModificationDatesCountFrom1904) {
    Write(root / "dated", "x");
    VFileInfo info{};
    info.modified = 3061152000u; // 1 January 2001
    VPBFile::SetVFileInfo(VFSSpec(root / "dated"), info, true);
    VFileInfo read{};
    VPBFile::GetVFileInfo(VFSSpec(root / "dated"), read);
    EXPECT_EQ(read.modified, 3061152000u);
}

TEST_F(VPBFileTest, ChildSpecsFollowLinksWhenAsked) {
    fs::create_directories(root / "show");
    Write(root / "target", "t");
    fs::create_symlink(root / "target", root / "show" / "link");
    VFSSpec folder(root / "show"), child;
    EXPECT_EQ(VFileUtils::BuildChildFSSpec(folder, child, P("link"), false), kNoErr);
    EXPECT_EQ(child.itemPath(), (root / "show" / "link").string());
    EXPECT_EQ(VFileUtils::BuildChildFSSpec(folder, child, P("link"), true), kNoErr);
    EXPECT_EQ(child.itemPath(), (root / "target").string());
    EXPECT_EQ(VFileUtils::BuildChildFSSpec(folder, child, P("none"), true), kFileNotFoundErr);
    EXPECT_EQ(child.itemPath(), (root / "show" / "none").string());
}

TEST(VFSSpecTemp, TemporaryFoldersAreNewEachTime) {
    std::string a = createTemporaryDirectory(), b = createTemporaryDirectory();
    ASSERT_FALSE(a.empty());
    EXPECT_NE(a, b);
    EXPECT_TRUE(fs::is_directory(a));
    fs::remove(a);
    fs::remove(b);
}

TEST_F(VPBFileTest, InputFileStreamsReadWhatTheFileHolds) {
    Write(root / "in", "0123456789");
    Write(root / "empty", "");
    struct Case {
        const char* name;
        unsigned offset, max;
        bool end;
        std::string bytes;
    } cases[] = {
        {"in", 0, VIFileStream::kToEnd, false, "0123456789"}, {"in", 3, 4, false, "3456"},
        {"in", 10, VIFileStream::kToEnd, false, ""},          {"in", 11, VIFileStream::kToEnd, true, ""},
        {"empty", 0, VIFileStream::kToEnd, true, ""},         {"missing", 0, VIFileStream::kToEnd, true, ""},
    };
    for (const auto& c : cases) {
        VIFileStream s(VFSSpec(root / c.name), c.offset, c.max);
        EXPECT_EQ(s.IsEndOfData(), c.end) << c.name << " " << c.offset;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.GetBuffer()), s.GetSize()), c.bytes)
            << c.name << " " << c.offset;
    }
    VIFileStream byPath((root / "in").string(), 8, 100);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(byPath.GetBuffer()), byPath.GetSize()), "89");
    VIFileStream pastEnd((root / "in").string(), 10, 100);
    EXPECT_EQ(pastEnd.GetSize(), 0u);
    EXPECT_TRUE(pastEnd.IsEndOfData());
}

TEST_F(VPBFileTest, OutputFileStreamsSaveOnceAndCutLongerFiles) {
    Write(root / "out", "a much longer old content");
    {
        VOFileStream s(VFSSpec(root / "out"), FourCharCode("TEXT"), FourCharCode("SBRL"), 4, false);
        s.Write("new", 3);
        EXPECT_EQ(s.Save(), 0);
        s.Write("more", 4);
        EXPECT_EQ(s.Save(), 0);
    }
    EXPECT_EQ(ReadAll(root / "out"), "new");
    {
        VOFileStream later(VFSSpec(root / "later"), 0, 0, 16, false);
        later.Write("on destruction", 14);
    }
    EXPECT_EQ(ReadAll(root / "later"), "on destruction");
    VOFileStream byPath((root / "path").string(), 0, 0, 16, false);
    byPath.Write("p", 1);
    EXPECT_EQ(byPath.Save(), 1);
    EXPECT_EQ(ReadAll(root / "path"), "p");
}

TEST_F(VPBFileTest, OutputFileStreamFailuresAreReported) {
    VOFileStream full(VFSSpec(root / "full"), 0, 0, 4, false);
    full.Write("ab", 2);
    full.Write("never read", 0xFFFFFFFFu); // cannot grow that far
    EXPECT_EQ(full.Save(), kMemFullErr);
    EXPECT_FALSE(fs::exists(root / "full"));

    VOFileStream noFolder(VFSSpec(root / "missing" / "f"), 0, 0, 4, false);
    noFolder.Write("x", 1);
    EXPECT_EQ(noFolder.Save(), kFileNotFoundErr);

    fs::create_directories(root / "folder");
    VOFileStream onFolder(VFSSpec(root / "folder"), 0, 0, 4, false);
    onFolder.Write("x", 1);
    EXPECT_EQ(onFolder.Save(), kStreamSaveErr);
}
