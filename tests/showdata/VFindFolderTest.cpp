#include "showdata/VFindFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

uint32_t Code(const char* text) {
    return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 |
           uint32_t(uint8_t(text[2])) << 8 | uint8_t(text[3]);
}

class FindFolderTest : public testing::Test {
protected:
    void SetUp() override {
        const char* home = std::getenv("HOME");
        ASSERT_NE(home, nullptr);
        base = fs::path(home) /
               ("support-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(base);
        fs::create_directories(base);
        gApplicationSupportURL.Set((base / "v4028").string());
        gK415DataURL.Set((base / "K415 Data").string());
        gShowFileRootURL.Set((base / "K415 Data" / "Show Files").string());
        gOpenShowFolderURL.Set((base / "K415 Data" / "Show Files" / "My Show").string());
        untouched.Set("/untouched");
    }
    void TearDown() override {
        gApplicationSupportURL = gK415DataURL = gShowFileRootURL = gOpenShowFolderURL = VFSSpec();
        fs::remove_all(base);
    }
    std::string At(const std::string& relative) const {
        return relative.empty() ? base.string() : (base / relative).string();
    }
    fs::path base;
    VFSSpec untouched;
};

TEST_F(FindFolderTest, CodesResolveToTheirFoldersAndCreateThem) {
    struct Case {
        const char* code;
        const char* path;
    };
    const Case cases[] = {
        {"SUPP", "Support"},
        {"LOAD", "Load Modules"},
        {"GOBO", "Gobos"},
        {"BTIN", "Console Profiles"},
        {"HELP", "Help"},
        {"LIBR", "Library"},
        {"LDim", "Library/Dimmer Curves"},
        {"CATA", "Media"},
        {"Temp", "temp"},
        {"PRXm", "Raw-Profiles"},
        {"PCac", "Cache/Profiles"},
        {"Cach", ""},
        {"3DFD", ""},
        {"VDat", "K415 Data"},
        {"SFs ", "K415 Data/Show Files"},
        {"FFOL", "K415 Data/Show Files"},
        {"FDIM", "K415 Data/Show Files/Dimmer Curves"},
        {"FPRO", "K415 Data/Show Files/Profiles"},
    };
    for (const Case& c : cases) {
        uint32_t code = Code(c.code);
        VFSSpec result;
        EXPECT_EQ(VFindFolder(code, true, result, false), kNoErr) << c.code;
        EXPECT_EQ(result.itemPath(), At(c.path)) << c.code;
        EXPECT_TRUE(fs::is_directory(At(c.path))) << c.code;
    }
}

TEST_F(FindFolderTest, WithoutCreatingAMissingFolderAnswersMissing) {
    VFSSpec result = untouched;
    EXPECT_EQ(VFindFolder(FourCharCode("LDim"), false, result, false), kFileNotFoundErr);
    EXPECT_EQ(result, untouched) << "a failed first step leaves the result alone";
    EXPECT_FALSE(fs::exists(At("Library")));

    fs::create_directories(At("Library"));
    EXPECT_EQ(VFindFolder(FourCharCode("LDim"), false, result, false), kFileNotFoundErr);
    EXPECT_EQ(result.itemPath(), At("Library/Dimmer Curves"))
        << "the last step fills the result whatever it finds";
}

TEST_F(FindFolderTest, AFileInThePlaceOfAFolderIsNotAFolder) {
    std::ofstream(At("Media")) << "not a folder";
    VFSSpec result;
    EXPECT_EQ(VFindFolder(FourCharCode("CATA"), true, result, false), kDirNotFoundErr);
    EXPECT_EQ(result.itemPath(), At("Media"));
}

TEST_F(FindFolderTest, UnknownCodesAndUnsetBasesAreRefused) {
    VFSSpec result = untouched;
    EXPECT_EQ(VFindFolder(FourCharCode("XXXX"), true, result, false), kDirNotFoundErr);
    EXPECT_EQ(result, untouched);
    VStr255 name("kept");
    VGetFolderHIName(FourCharCode("XXXX"), name);
    EXPECT_STREQ(name.cstr(), "kept");

    gOpenShowFolderURL = VFSSpec();
    EXPECT_EQ(VFindFolder(FourCharCode("FFOL"), true, result, false), kDirNotFoundErr);
    EXPECT_EQ(result, untouched) << "no folder is made relative to the working directory";
}

TEST_F(FindFolderTest, DisplayNames) {
    struct Case {
        const char* code;
        const char* name;
    };
    const Case cases[] = {{"Temp", "Temp"},
                          {"SFs ", "Show Files Folder"},
                          {"LOAD", "Component OS"},
                          {"PRXm", "Debug XML Profiles"},
                          {"FDIM", "Show File Dimmer Curves"},
                          {"Cach", "Cache"}};
    for (const Case& c : cases) {
        VStr255 name;
        VGetFolderHIName(Code(c.code), name);
        EXPECT_STREQ(name.cstr(), c.name) << c.code;
    }
}

TEST_F(FindFolderTest, BuildMakesTheNamedFolderWithEveryFolderOnTheWay) {
    VFSSpec result;
    EXPECT_EQ(VBuildFSSpec(result, FourCharCode("VDat"), VStr255(""), true, false), kNoErr);
    EXPECT_EQ(result.itemPath(), At("K415 Data"));
    EXPECT_TRUE(fs::is_directory(At("K415 Data")));

    EXPECT_EQ(VBuildFSSpec(result, FourCharCode("SFs "), VStr255("Act/One"), true, false), kNoErr);
    EXPECT_EQ(result.itemPath(), At("K415 Data/Show Files/Act:One")) << "a '/' stays inside the one name";
    EXPECT_TRUE(fs::is_directory(result.itemPath()));

    VFSSpec missing = untouched;
    EXPECT_EQ(VBuildFSSpec(missing, FourCharCode("LDim"), VStr255("x"), false, false), kFileNotFoundErr);
    EXPECT_EQ(missing, untouched);
}

TEST_F(FindFolderTest, NamesThatLeaveTheirFolderAreRefused) {
    for (const char* bad : {"..", "."}) {
        VFSSpec result = untouched;
        EXPECT_EQ(VBuildFSSpec(result, FourCharCode("SFs "), VStr255(bad), true, false), kBadNameErr) << bad;
        EXPECT_EQ(result, untouched);
        EXPECT_EQ(VFindOrCreateFolder(At(""), VStr255(bad), true, result, false), kBadNameErr) << bad;
        EXPECT_EQ(result, untouched);
    }
    const unsigned char withZero[] = {4, 'a', 0, '.', '.'};
    VFSSpec result = untouched;
    EXPECT_EQ(VFindOrCreateFolder(At(""), VStr255(withZero), true, result, false), kBadNameErr);
}

TEST_F(FindFolderTest, AliasesAreFollowedOnlyWhenAsked) {
    fs::create_directories(At("elsewhere/media"));
    fs::create_symlink(At("elsewhere/media"), At("Media"));
    VFSSpec result;
    EXPECT_EQ(VFindFolder(FourCharCode("CATA"), false, result, true), kNoErr);
    EXPECT_EQ(result.itemPath(), At("elsewhere/media"));
    EXPECT_EQ(VFindFolder(FourCharCode("CATA"), false, result, false), kNoErr);
    EXPECT_EQ(result.itemPath(), At("Media"));
}

} // namespace
