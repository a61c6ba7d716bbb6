#include "PlTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sys/stat.h>

namespace platform {
namespace {

std::string Env(const char* name) {
    return std::getenv(name);
}

TEST(PlFolders, PlatformFoldersMapOntoTheXdgFolders) {
    struct Case {
        PlFolder folder;
        std::string expected;
    };
    const Case cases[] = {
        {PlFolder::ApplicationSupport, Env("XDG_DATA_HOME") + "/Helmar"},
        {PlFolder::Library, Env("XDG_DATA_HOME") + "/Helmar"},
        {PlFolder::Logs, Env("XDG_STATE_HOME") + "/Helmar/Logs"},
        {PlFolder::Preferences, Env("XDG_CONFIG_HOME") + "/Helmar"},
        {PlFolder::Caches, Env("XDG_CACHE_HOME") + "/Helmar"},
        {PlFolder::Desktop, Env("HOME") + "/Desktop"},
        {PlFolder::Documents, Env("HOME") + "/Documents"},
        {PlFolder::Home, Env("HOME")},
    };
    for (const auto& c : cases) EXPECT_EQ(PlFolders::pathForFolder(c.folder).str(), c.expected);
    EXPECT_EQ(
        PlFolders::searchPathForFolder(PlFolder::ApplicationSupport).objectAtIndex(0).description().str(),
        Env("XDG_DATA_HOME"));
}

TEST(PlFolders, UnsetOrRelativeXdgVariablesFallBackUnderHome) {
    ::setenv("XDG_DATA_HOME", "relative/path", 1);
    ::unsetenv("XDG_STATE_HOME");
    EXPECT_EQ(PlFolders::pathForFolder(PlFolder::ApplicationSupport).str(),
              Env("HOME") + "/.local/share/Helmar");
    EXPECT_EQ(PlFolders::pathForFolder(PlFolder::Logs).str(), Env("HOME") + "/.local/state/Helmar/Logs");
}

TEST(PlFolders, UserDirsNameTheDesktopAndDocuments) {
    PlCreateDirectories(Env("XDG_CONFIG_HOME"));
    std::ofstream(Env("XDG_CONFIG_HOME") + "/user-dirs.dirs")
        << "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
        << "XDG_DOCUMENTS_DIR=\"/srv/shows\"\nXDG_DOWNLOAD_DIR=\"relative\"\n";
    EXPECT_EQ(PlFolders::pathForFolder(PlFolder::Desktop).str(), Env("HOME") + "/Schreibtisch");
    EXPECT_EQ(PlFolders::pathForFolder(PlFolder::Documents).str(), "/srv/shows");
    EXPECT_EQ(PlFolders::pathForFolder(PlFolder::Downloads).str(), Env("HOME") + "/Downloads");
}

TEST(PlFolders, FoldersAreCreatedOnRequestAndSettingsArePrivate) {
    std::string error;
    const PlString prefs = PlFolders::pathForFolder(PlFolder::Preferences, true, &error);
    ASSERT_FALSE(prefs.isNil()) << error;
    struct stat st;
    ASSERT_EQ(::stat(prefs.UTF8String(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u);
    const PlString logs = PlFolders::pathForFolder(PlFolder::Logs, true, &error);
    EXPECT_EQ(::stat(logs.UTF8String(), &st), 0);
    ::setenv("XDG_CACHE_HOME", (Env("HOME") + "/blocked").c_str(), 1);
    std::ofstream(Env("HOME") + "/blocked") << "a file where a folder belongs";
    EXPECT_TRUE(PlFolders::pathForFolder(PlFolder::Caches, true, &error).isNil());
    EXPECT_NE(error.find("not a folder"), std::string::npos) << error;
}

TEST(PlBundle, ResourcesAreFoundByNameAndTypeButNeverOutsideTheirFolder) {
    const std::string root = test::TempFolder("resources");
    PlCreateDirectories(root + "/Icons");
    std::ofstream(root + "/PaletteLibrary.plist") << "{}";
    std::ofstream(root + "/FixtureLibrary.plist") << "{}";
    std::ofstream(root + "/relaunch") << "#!/bin/sh\n";
    std::ofstream(root + "/Icons/Gear.svg") << "<svg/>";
    std::ofstream(test::TempFolder("outside") + "/secret.plist") << "{}";
    PlBundle::setResourcePathForTesting(root);
    const PlBundle& bundle = PlBundle::mainBundle();
    struct Case {
        const char* name;
        const char* type;
        const char* subfolder;
        const char* expected; // under the root, or null for nil
    };
    const Case cases[] = {
        {"PaletteLibrary", "plist", "", "/PaletteLibrary.plist"},
        {"FixtureLibrary.plist", "", "", "/FixtureLibrary.plist"},
        {"relaunch", "", "", "/relaunch"},
        {"Gear", "svg", "Icons", "/Icons/Gear.svg"},
        {"Missing", "plist", "", nullptr},
        {"../outside/secret", "plist", "", nullptr},
        {"secret", "plist", "../outside", nullptr},
        {"/etc/passwd", "", "", nullptr},
        {"PaletteLibrary", "plist/../x", "", nullptr},
        {"", "plist", "", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PlString path = bundle.pathForResource(c.name, c.type, c.subfolder);
        if (c.expected)
            EXPECT_EQ(path.str(), root + c.expected);
        else
            EXPECT_TRUE(path.isNil()) << path.str();
    }
    EXPECT_EQ(bundle.pathsForResourcesOfType("plist").count(), 2u);
    EXPECT_EQ(bundle.resourcePath().str(), root);
    PlBundle::setResourcePathForTesting("");
    EXPECT_EQ(bundle.bundleIdentifier().str(), "com.pexa.Helmar");
    EXPECT_EQ(bundle.objectForInfoDictionaryKey("CFBundleIdentifier").description().str(), "com.pexa.Helmar");
    EXPECT_EQ(bundle.executablePath().lastPathComponent().str(), "platform_foundation_tests");
}

} // namespace
} // namespace platform
