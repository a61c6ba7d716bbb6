#include "foundation/CPreferences.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

class CPreferencesTest : public ::testing::Test {
protected:
    void SetUp() override {
        data = fs::path(std::getenv("HOME")) / "K415 Data";
        fs::remove_all(data);
        fs::create_directories(data / "Show Files");
        gShowFileRootURL.Set(data / "Show Files");
    }
    void TearDown() override { gShowFileRootURL = VFSSpec(); }
    std::string FileBytes() {
        std::ifstream in(data / "Sabrel Prefs", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    void WriteRecord(uint32_t version, const char* name, size_t size = 272) {
        CPreferences::Record r{};
        r.version = version;
        r.number = 1234;
        r.code = FourCharCode("full");
        r.consoleRole = CPreferences::kRoleOffline;
        r.showName[0] = static_cast<unsigned char>(std::strlen(name));
        std::memcpy(r.showName + 1, name, std::strlen(name));
        std::ofstream(data / "Sabrel Prefs", std::ios::binary).write(reinterpret_cast<char*>(&r), size);
    }
    static std::string Name(const VString& s) {
        return std::string(reinterpret_cast<const char*>(s.PStr() + 1), s.Length());
    }
    fs::path data;
};

} // namespace

TEST_F(CPreferencesTest, AMissingFileIsCreatedWithTheDefaultRecord) {
    CPreferences prefs;
    EXPECT_EQ(prefs.GetSpec().itemPath(), (data / "Sabrel Prefs").string());
    std::string bytes = FileBytes();
    ASSERT_EQ(bytes.size(), 272u);
    // version 2, 9007, 'full', 'mast' in native (little-endian) order, then an empty name.
    const unsigned char head[16] = {2, 0, 0, 0, 0x2F, 0x23, 0, 0, 'l', 'l', 'u', 'f', 't', 's', 'a', 'm'};
    EXPECT_EQ(std::memcmp(bytes.data(), head, 16), 0);
    EXPECT_EQ(bytes.substr(16), std::string(256, '\0'));
    prefs.LoadPreferences();
    EXPECT_EQ(prefs.GetRecord().version, 2u);
    EXPECT_EQ(prefs.GetRecord().number, 9007u);
    EXPECT_EQ(prefs.GetConsoleRole(), CPreferences::kRoleMaster);
    EXPECT_EQ(prefs.GetShowName().Length(), 0);
}

TEST_F(CPreferencesTest, AnExistingFileIsLoadedNotReplaced) {
    WriteRecord(2, "Concert");
    CPreferences prefs;
    EXPECT_EQ(prefs.GetConsoleRole(), CPreferences::kRoleMaster); // not read yet
    prefs.LoadPreferences();
    EXPECT_EQ(prefs.GetRecord().number, 1234u);
    EXPECT_EQ(prefs.GetConsoleRole(), CPreferences::kRoleOffline);
    EXPECT_EQ(Name(prefs.GetShowName()), "Concert");
}

TEST_F(CPreferencesTest, LoadedShowNamesTable) {
    struct Case {
        uint32_t version;
        const char* stored;
        const char* loaded;
    } cases[] = {
        {2, "Tour 2024", "Tour 2024"},
        {1, "Old Show", ""}, // version 1 records lose their name
        {2, "..", ""},       // names that would leave the show folder
        {2, ".", ""},
        {2, "a:b", ""},
        {2, "../../etc", ""},
        {2, "...", "..."},
    };
    for (const auto& c : cases) {
        WriteRecord(c.version, c.stored);
        CPreferences prefs;
        prefs.LoadPreferences();
        EXPECT_EQ(Name(prefs.GetShowName()), c.loaded) << c.stored;
        EXPECT_EQ(prefs.GetRecord().version, 2u) << c.stored;
    }
}

TEST_F(CPreferencesTest, ASavedRecordAlwaysFillsExactly272Bytes) {
    CPreferences prefs;
    prefs.SetShowName(VStr255("A rather long show name"));
    prefs.SavePreferences();
    prefs.SetShowName(VStr255("Short"));
    prefs.SetConsoleRole(CPreferences::kRoleSecondary);
    prefs.SavePreferences();
    std::string bytes = FileBytes();
    ASSERT_EQ(bytes.size(), 272u);
    EXPECT_EQ(bytes.substr(12, 4), "vals");
    EXPECT_EQ(bytes.substr(16, 6), "\x05Short");
    CPreferences again;
    again.LoadPreferences();
    EXPECT_EQ(Name(again.GetShowName()), "Short");
    EXPECT_EQ(again.GetConsoleRole(), CPreferences::kRoleSecondary);
}

TEST_F(CPreferencesTest, AShortFileFillsOnlyTheFront) {
    WriteRecord(2, "ignored", 8);
    CPreferences prefs;
    prefs.SetConsoleRole(CPreferences::kRoleOffline);
    prefs.LoadPreferences();
    EXPECT_EQ(prefs.GetRecord().number, 1234u);
    EXPECT_EQ(prefs.GetConsoleRole(), CPreferences::kRoleOffline);
}

TEST_F(CPreferencesTest, ShowNamesAreCutTo254Characters) {
    CPreferences prefs;
    prefs.SetShowName(VStr255(std::string(255, 'n').c_str()));
    EXPECT_EQ(prefs.GetShowName().Length(), 254);
}

TEST_F(CPreferencesTest, WithoutItsFolderTheRecordCannotBeMade) {
    struct Case {
        VFSSpec root;
        OSErr thrown;
    } cases[] = {{VFSSpec(), kDirNotFoundErr},
                 {VFSSpec((data / "gone" / "Show Files").string()), kFileNotFoundErr}};
    for (const auto& c : cases) {
        gShowFileRootURL = c.root;
        try {
            CPreferences prefs;
            ADD_FAILURE() << "no throw";
        } catch (OSErr e) {
            EXPECT_EQ(e, c.thrown);
        }
    }
}
