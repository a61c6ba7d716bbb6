#include "foundation/VNSStringPathCategory.h"
#include "foundation/VNSStringCategory.h"
#include "foundation/VSystemLog.h"

#include "platform/foundation/PlBundle.h"
#include "platform/foundation/PlUserDefaults.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

using namespace platform;
namespace fs = std::filesystem;
using P = VNSStringPathCategory;

namespace {

constexpr uint32_t Code(const char (&c)[5]) {
    return uint32_t(uint8_t(c[0])) << 24 | uint32_t(uint8_t(c[1])) << 16 | uint32_t(uint8_t(c[2])) << 8 |
           uint8_t(c[3]);
}

class PathsTest : public ::testing::Test {
protected:
    void SetUp() override {
        support = fs::path(std::getenv("XDG_DATA_HOME")) / "Helmar";
        fs::remove_all(support);
        VSystemLogInstallSink([this](const std::string& line) { system.push_back(line); });
    }
    void TearDown() override {
        VSystemLogInstallSink(nullptr);
        PlBundle::setResourcePathForTesting("");
    }
    static std::string Path(uint32_t code, const char* name, bool create) {
        return P::pathFromFolderID(code, name ? PlString(name) : PlString(), create, false).str();
    }
    fs::path support;
    std::vector<std::string> system;
};

} // namespace

TEST_F(PathsTest, TheSupportFolderIsTheApplicationsDataFolder) {
    EXPECT_EQ(P::applicationSupportPath().str(), support.string());
    EXPECT_TRUE(fs::is_directory(support));
    std::string prefs = P::applicationPreferencesPath().str();
    EXPECT_EQ(prefs, PlUserDefaults::standardUserDefaults()->filePath());
    ASSERT_FALSE(system.empty());
    EXPECT_EQ(system[0].rfind("applicationPreferencesPath ", 0), 0u);
    EXPECT_FALSE(P::currentUserDocumentsDirectory().isNil());
}

TEST_F(PathsTest, FolderCodes) {
    const std::string data = (support / "K415 Data").string();
    // Codes without the existence test answer whether or not the folder is there.
    EXPECT_EQ(Path(Code("SFs "), nullptr, false), data + "/Show Files");
    EXPECT_FALSE(fs::exists(data));
    EXPECT_EQ(Path(Code("SFs "), nullptr, true), data + "/Show Files");
    EXPECT_TRUE(fs::is_directory(data + "/Show Files"));
    EXPECT_EQ(Path(Code("VDat"), "Sabrel Prefs", false), data + "/Sabrel Prefs");
    EXPECT_EQ(Path(Code("LDim"), nullptr, false), (support / "Library" / "Dimmer Curves").string());
    EXPECT_EQ(Path(Code("PCac"), nullptr, false), (support / "Cache" / "Profiles").string());
    // Codes with the test need their folder; one that is not there is no
    // error to report.
    system.clear();
    EXPECT_EQ(Path(Code("GOBO"), "spot.png", false), "");
    EXPECT_TRUE(system.empty()) << system.front();
    EXPECT_EQ(Path(Code("GOBO"), "spot.png", true), (support / "Gobos" / "spot.png").string());
    EXPECT_TRUE(fs::is_directory(support / "Gobos"));
    EXPECT_EQ(Path(Code("SUPP"), nullptr, true), (support / "Support").string());
    EXPECT_EQ(Path(Code("Temp"), nullptr, true), (support / "temp").string());
    EXPECT_EQ(Path(Code("LIBR"), nullptr, true), (support / "Library").string());
    EXPECT_EQ(Path(Code("CATA"), nullptr, true), (support / "Media").string());
    EXPECT_EQ(Path(Code("HELP"), nullptr, true), (support / "Help").string());
    EXPECT_EQ(Path(Code("LOAD"), nullptr, true), (support / "Load Modules").string());
    // No folder at all.
    fs::create_directories(support / "Raw-Profiles");
    system.clear();
    EXPECT_EQ(Path(Code("PRXm"), nullptr, true), "");
    EXPECT_EQ(Path(Code("3DFD"), "name", false), "");
    EXPECT_TRUE(system.size() == 1); // only for PRXm: a "no folder" code with a name is not logged
    EXPECT_EQ(Path(Code("SFT "), nullptr, false), "");
    EXPECT_EQ(Path(16, nullptr, false), "");
    EXPECT_EQ(Path(Code("what"), nullptr, false), "");
    EXPECT_EQ(system.size(), 4u);
    for (const auto& line : system) EXPECT_EQ(line, "nil string in pathFromFolderID");
}

TEST_F(PathsTest, BuiltInProfilesComeFromTheBundleAndAreNeverMade) {
    fs::path resources = fs::path(std::getenv("HOME")) / "resources";
    fs::create_directories(resources);
    PlBundle::setResourcePathForTesting(resources.string());
    EXPECT_EQ(Path(Code("BTIN"), nullptr, true), "");
    EXPECT_FALSE(fs::exists(resources / "Console Profiles"));
    fs::create_directories(resources / "Console Profiles");
    EXPECT_EQ(Path(Code("BTIN"), "Acme.xml", true), (resources / "Console Profiles" / "Acme.xml").string());
}

TEST_F(PathsTest, NamesCannotLeaveTheirFolder) {
    for (const char* name : {"..", ".", "../../etc", "a/b", "/etc/passwd"}) {
        EXPECT_EQ(Path(Code("SFs "), name, false), "") << name;
    }
}

TEST_F(PathsTest, FreeNames) {
    fs::path folder = fs::path(std::getenv("HOME")) / "names";
    fs::create_directories(folder);
    for (const char* taken : {"Show", "Cue 2", "Cue 3", "Show 10", "Show 1", "x-y"})
        std::ofstream(folder / taken) << "";
    struct Case {
        const char* name;
        const char* free;
    } cases[] = {
        {"New", "New"},           {"Show", "Show 2"}, {"Cue 2", "Cue 4"},
        {"Show 10", "Show 10 1"}, {"x/y", "x-y 1"},   {"a:b", "a-b"},
    };
    const PlString f(folder.string());
    for (const auto& c : cases) EXPECT_EQ(P::findFreeName(PlString(c.name), f).str(), c.free) << c.name;
    // An empty name is "Untitled" within the show-files folder.
    fs::path shows = support / "K415 Data" / "Show Files";
    fs::create_directories(shows / "Untitled");
    EXPECT_EQ(P::findFreeName(PlString(""), f).str(), "Untitled 1");
    EXPECT_EQ(P::findFreeName(PlString()).str(), "Untitled 1");
    EXPECT_EQ(P::findFreeName(PlString("..")).str(), "Untitled 1");
}

TEST_F(PathsTest, AliasesAndResourceStrings) {
    fs::path home = std::getenv("HOME");
    std::ofstream(home / "target") << "t";
    fs::create_symlink(home / "target", home / "link1");
    fs::create_symlink("link1", home / "link2");
    EXPECT_EQ(P::resolveAlias(PlString((home / "link2").string())).str(), (home / "target").string());
    EXPECT_EQ(P::resolveAlias(PlString((home / "target").string())).str(), (home / "target").string());
    fs::create_symlink(home / "loop-b", home / "loop-a");
    fs::create_symlink(home / "loop-a", home / "loop-b");
    EXPECT_EQ(P::resolveAlias(PlString((home / "loop-a").string())).str(), (home / "loop-a").string());
    EXPECT_EQ(P::addComponent(PlString(home.string()), PlString("link2"), false, true).str(),
              (home / "target").string());
    EXPECT_EQ(P::VGetResourceString(1002, 1).str(), "K415 Log");
}

TEST(VNSStringCategory, TextHelpers) {
    using C = VNSStringCategory;
    const uint8_t zeros[16] = {};
    EXPECT_EQ(C::stringFromUUIDBytes(zeros).str(), "00000000-0000-0000-0000-000000000000");
    std::string a = C::stringFromNewUUID().str(), b = C::stringFromNewUUID().str();
    EXPECT_TRUE(std::regex_match(
        a, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}")))
        << a;
    EXPECT_NE(a, b);
    EXPECT_EQ(C::frontUUID(PlString("  0a1B-ffz")).str(), "0a1B-ff");
    EXPECT_EQ(C::frontUUID(PlString("zz")).str(), "");
    EXPECT_EQ(C::frontUInt32(PlString("  42abc")), 42u);
    EXPECT_EQ(C::frontUInt32(PlString("abc")), 0u);
    EXPECT_EQ(C::frontUInt32(PlString("99999999999")), 0xFFFFFFFFu);
    struct Name {
        const char* name;
        bool normal;
    } names[] = {{".DS_Store", false}, {"Notes.rtfd", false}, {".svn", false},  {"", false},
                 {"Show 1", true},     {"a/.svn", false},     {"a/b.txt", true}};
    for (const auto& n : names) EXPECT_EQ(C::isNormalFileOrFolder(PlString(n.name)), n.normal) << n.name;
}

TEST(VNSStringCategory, TimeAsText) {
    setenv("TZ", "UTC", 1);
    tzset();
    PlDate::setClockForTesting([] { return 1715774096.789; }); // 2024-05-15 11:54:56.789 UTC
    using C = VNSStringCategory;
    EXPECT_EQ(C::date().str(), "11:54:56");
    EXPECT_EQ(C::dateMs().str(), "11:54:56.42896789");
    EXPECT_EQ(C::dateWithFormat(PlString("MMMdd_hh_mm_ss")).str(), "May15_11_54_56");
    EXPECT_EQ(C::dateWithFormat(PlString("yyyy-MM-dd'T'HH:mm:ss.SSS a EEE")).str(),
              "2024-05-15T11:54:56.789 AM Wed");
    PlDate::setClockForTesting({});
}
