// A server's root folder, its settings files, and the content numbering
// convention, on folders the tests make (the machine's own places are taken
// below a test folder).

#include "servers/files/PexaMediaScan.h"
#include "servers/files/PexaSettingsFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace fs = std::filesystem;
using platform::PlDictionary;
using platform::PlString;

namespace {

class PexaFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        base_ = fs::path(testing::TempDir()) / ("pexa-files-" + std::to_string(getpid()));
        fs::remove_all(base_);
        machine_ = base_ / "machine";
        home_ = base_ / "home";
        fs::create_directories(machine_);
        fs::create_directories(home_);
        const char* home = std::getenv("HOME");
        savedHome_ = home ? home : "";
        setenv("HOME", home_.c_str(), 1);
        PexaSettingsFiles::resetForTesting();
        PexaSettingsFiles::setMachineRootForTesting(machine_.string());
        PexaMediaScan::resetForTesting();
    }
    void TearDown() override {
        PexaSettingsFiles::setMachineRootForTesting({});
        PexaSettingsFiles::resetForTesting();
        setenv("HOME", savedHome_.c_str(), 1);
        fs::remove_all(base_);
    }
    static void Touch(const fs::path& p, const std::string& text = "x") {
        fs::create_directories(p.parent_path());
        std::ofstream(p) << text;
    }
    static void WriteDict(const fs::path& p, const PlDictionary& d) {
        fs::create_directories(p.parent_path());
        ASSERT_TRUE(d.writeToFile(PlString(p.string()), true));
    }

    fs::path base_, machine_, home_;
    std::string savedHome_;
};

TEST_F(PexaFilesTest, TheRootIsTheMachinesThenAVolumesThenTheHomeFolders) {
    EXPECT_FALSE(PexaSettingsFiles::pexaRootPath(true).has_value()) << "none anywhere";
    EXPECT_TRUE(PexaSettingsFiles::getPexaSettingsPath().empty());

    fs::create_directories(home_ / "Pexa");
    EXPECT_EQ(PexaSettingsFiles::pexaRootPath(true), (home_ / "Pexa").string());

    // A volume whose Pexa is a plain file is passed over for the next one.
    Touch(machine_ / "Volumes/A Disk/Pexa");
    fs::create_directories(machine_ / "Volumes/B Disk/Pexa");
    EXPECT_EQ(PexaSettingsFiles::pexaRootPath(false), (home_ / "Pexa").string()) << "known: not searched again";
    EXPECT_EQ(PexaSettingsFiles::pexaRootPath(true), (machine_ / "Volumes/B Disk/Pexa").string());

    // With the machine's own, volumes are not searched.
    fs::create_directories(machine_ / "Pexa");
    EXPECT_EQ(PexaSettingsFiles::pexaRootPath(true), (machine_ / "Pexa").string());
    EXPECT_EQ(PexaSettingsFiles::getPexaSettingsPath(), (machine_ / "Pexa/PexaSettings.plist").string());

    // Everything gone: the known root stays.
    fs::remove_all(machine_ / "Pexa");
    fs::remove_all(machine_ / "Volumes");
    fs::remove_all(home_ / "Pexa");
    EXPECT_EQ(PexaSettingsFiles::pexaRootPath(true), (machine_ / "Pexa").string());
}

TEST_F(PexaFilesTest, ALinkToAFolderIsFollowedWhenItsDestinationIsAbsolute) {
    fs::create_directories(base_ / "elsewhere/Pexa");
    fs::create_directory_symlink(base_ / "elsewhere/Pexa", machine_ / "Pexa");
    bool resolved = false;
    EXPECT_EQ(PexaSettingsFiles::resolveAliasFile((machine_ / "Pexa").string(), &resolved),
              (base_ / "elsewhere/Pexa").string());
    EXPECT_TRUE(resolved);
    EXPECT_EQ(PexaSettingsFiles::pexaRootPath(true), (base_ / "elsewhere/Pexa").string());

    fs::create_directory_symlink("elsewhere/Pexa", base_ / "relative");
    EXPECT_EQ(PexaSettingsFiles::resolveAliasFile((base_ / "relative").string(), &resolved), (base_ / "relative").string());
    EXPECT_FALSE(resolved);
    Touch(base_ / "file");
    fs::create_symlink(base_ / "file", base_ / "filelink");
    EXPECT_EQ(PexaSettingsFiles::resolveAliasFile((base_ / "filelink").string(), &resolved), (base_ / "filelink").string());
    EXPECT_FALSE(resolved) << "a link to a file reads as no alias";
}

TEST_F(PexaFilesTest, SettingsLoadSaveFallBackAndArchiveNewestFirst) {
    const fs::path R = home_ / "Pexa";
    WriteDict(R / "PexaTolvane.plist", PlDictionary::mutableDictionaryWith({{"old", PlString("yes")}}));
    WriteDict(R / "PexaAddress.plist", PlDictionary::mutableDictionaryWith({{"ip", PlString("10.0.0.5")}}));
    ASSERT_TRUE(PexaSettingsFiles::pexaRootPath(true));
    EXPECT_EQ(PexaSettingsFiles::PexaSettingsDict().stringForKey("old").str(), "yes") << "the older settings file";
    EXPECT_EQ(PexaSettingsFiles::PexaAddressDict().stringForKey("ip").str(), "10.0.0.5");

    ASSERT_TRUE(PexaSettingsFiles::daemonSetPref("name", PlString("Stage")));
    const PlDictionary saved = PlDictionary::dictionaryWithContentsOfFile(PlString((R / "PexaSettings.plist").string()));
    ASSERT_FALSE(saved.isNil());
    EXPECT_EQ(saved.stringForKey("name").str(), "Stage");
    PexaSettingsFiles::PexaSettingsDict().setObject(PlString("changed"), "name");
    PexaSettingsFiles::pexaRootPath(true);
    EXPECT_EQ(PexaSettingsFiles::PexaSettingsDict().stringForKey("name").str(), "Stage") << "a forced search reloads";

    // Two archived copies: the newer file date first whatever the names say.
    const std::optional<std::string> first = PexaSettingsFiles::archivePexaSettings();
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(fs::path(*first).parent_path(), R / "archive/PexaSettings");
    EXPECT_EQ(fs::path(*first).filename().string().rfind("PexaSettings_", 0), 0u);
    const fs::path older = R / "archive/PexaSettings/PexaSettings_zzz.plist";
    Touch(older);
    fs::last_write_time(older, fs::last_write_time(*first) - std::chrono::hours(24));
    std::string folder;
    const std::vector<std::string> names = PexaSettingsFiles::getArchivePexaSettingsFiles(&folder);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0], fs::path(*first).filename().string());
    EXPECT_EQ(names[1], "PexaSettings_zzz.plist");
    EXPECT_EQ(folder, (R / "archive/PexaSettings").string());
    EXPECT_EQ(PexaSettingsFiles::mediaInfoPath(), (R / "Media/MediaInfo.plist").string());
}

TEST(MediaNumbering, FolderNamesAndExtensions) {
    struct Folder {
        const char* name;
        bool valid;
        int folder, group;
    };
    for (const Folder& f : {Folder{"12 Logos", true, 12, 0}, Folder{"[3] 12. Logos", true, 12, 3},
                            Folder{"[3]12.", true, 12, 3}, Folder{"[3].7.", true, 7, 3}, Folder{"[3]", true, 0, 3},
                            Folder{"12.group 2", true, 12, 2}, Folder{"Logos", false, 0, 0}, Folder{"", true, 0, 0},
                            Folder{"300 Big", false, 0, 0}, Folder{"12.group 300", true, 0, 300}}) {
        const ParsedFolderName p = scanParentName(f.name);
        EXPECT_EQ(p.valid, f.valid) << f.name;
        EXPECT_EQ(p.folder, f.folder) << f.name;
        EXPECT_EQ(p.group, f.group) << f.name;
    }
    struct Ext {
        const char* ext;
        int type;
    };
    for (const Ext& e : {Ext{"mov", 1}, Ext{"MOV", 1}, Ext{"tiff", 1}, Ext{"plist", 10}, Ext{"obj", 2}, Ext{"sh", 7},
                         Ext{"wav", 11}, Ext{"pxfx", 4}, Ext{"zip", -1}, Ext{"", -1}})
        EXPECT_EQ(MediaTypeForCode(MediaExtensionCode(e.ext)), e.type) << e.ext;
    EXPECT_EQ(MediaExtensionCode("tar_get"), MediaExtensionCode("targ"));

    const pexaMediaFileRefPtr intro = pexaMediaFileRef::pexaMediaFileRefWithPath("/P/Media/12 Logos/005.Intro.mov", 0, false);
    EXPECT_EQ(intro->medianum, 0x0C05u);
    EXPECT_EQ(PexaMediaScan::finalNumber(*intro), 0x01000C05u);
    const pexaMediaFileRefPtr big = pexaMediaFileRef::pexaMediaFileRefWithPath("/P/Media/12 Logos/300.Big.mov", 0, false);
    EXPECT_FALSE(big->numValid);
    EXPECT_EQ(big->medianum, 0u);
}

TEST_F(PexaFilesTest, TheScanNumbersWhatItFindsAndMarksConflictsAndDuplicates) {
    const fs::path R = home_ / "Pexa";
    Touch(R / "Media/12 Logos/005.Intro.mov");
    Touch(R / "Media/12 Logos/.hidden.mov");
    Touch(R / "Media/12 Other/005.Clash.jpg");
    Touch(R / "Media/12 Other/006.Again.jpg");
    Touch(R / "Media/MediaInfo.plist");
    Touch(R / "Media/7 Sound/001.Bang.wav");
    Touch(R / "Plugins/Images/Masks/003.Round.png");
    Touch(R / "PexaSettings.plist", "<plist><dict/></plist>");
    // The same folder reached a second time through a link among the top entries.
    fs::create_directory_symlink(R / "Media/12 Other", R / "Media/zz link");
    ASSERT_TRUE(PexaSettingsFiles::pexaRootPath(true));

    const std::vector<pexaMediaFileRefPtr> found = PexaMediaScan::rawMediaScan(false);
    auto numbered = [&](uint32_t number) {
        std::vector<pexaMediaFileRefPtr> list;
        for (const pexaMediaFileRefPtr& r : found)
            if (r->medianum == number) list.push_back(r);
        return list;
    };
    const auto clash = numbered(0x01000C05u);
    ASSERT_EQ(clash.size(), 2u);
    EXPECT_TRUE(clash[0]->conflict && clash[1]->conflict);
    EXPECT_EQ(numbered(0x01000C06u).size(), 1u) << "the file found twice through the link is kept once";
    EXPECT_EQ(numbered(0x11000701u).size(), 1u) << "audio in the media folder";
    EXPECT_EQ(numbered(0x8000103u).size(), 1u) << "an image in the masks folder";
    EXPECT_EQ(numbered(0xF000000u).size(), 1u) << "the settings file";
    EXPECT_EQ(PexaMediaScan::mediaInfoPath(), (R / "Media/MediaInfo.plist").string());
    for (const pexaMediaFileRefPtr& r : found) EXPECT_EQ(r->file.rfind(".hidden", 0), std::string::npos);
    for (std::size_t i = 1; i < found.size(); ++i)
        if (found[i - 1]->medianum != 0 || found[i]->medianum != 0) {
            EXPECT_LE(found[i - 1]->medianum, found[i]->medianum);
        }
    bool linkReported = false, noBundle = false, noAddress = false;
    for (const MediaScanReport& r : PexaMediaScan::mediaScanErrors()) {
        linkReported |= r.kind == "info" && r.text == "Alias resolved" && r.resolved == (R / "Media/12 Other").string();
        noBundle |= r.kind == "error" && r.text == "Pexa App bundle not available for scan";
        noAddress |= r.kind == "error" && r.text == "Can't locate file" && r.path == (R / "PexaAddress.plist").string();
    }
    EXPECT_TRUE(linkReported);
    EXPECT_TRUE(noBundle);
    EXPECT_TRUE(noAddress);
    EXPECT_NE(clash[0]->description().find("'12 "), std::string::npos) << clash[0]->description();
}

} // namespace
