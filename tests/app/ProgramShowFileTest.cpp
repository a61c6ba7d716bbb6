// The real program and the show files it is given: what a show holds comes
// back out of a load and a save (the stored server order, a fixture whose
// profile this program does not have), and a switch to another show
// relaunches the program in its own process, its network inputs stopped
// first.

#include "FileEvents.h"
#include "ProgramTestSupport.h"

#include "app/netdmx/ArtNetTrigger.h"
#include "platform/text/MacRoman.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <string>

using namespace netdmxtest;
using namespace programtest;

namespace {

using platform::PlDictionary;
using platform::PlNumber;
using platform::PlString;

// The demo server copied under another name onto its own universe.
void AddServerCopy(const PlDictionary& fixtures, const std::string& name, int universe, int index) {
    for (const char* part : {"", " Master", " Output 1", " Layer 1"}) {
        PlDictionary e = PlDictionary::cast(fixtures.dictionaryForKey(std::string("Demo") + part).deepMutableCopy());
        const std::string fixture = name + part;
        e.setObject(PlString(fixture), "Name");
        e.setObject(PlString(name), "fixtureNamePrefix");
        e.removeObjectForKey("CueLists");
        if (e.containsKey("Parent"))
            e.setObject(PlString(name), "Parent");
        else
            e.setObject(PlNumber::numberWithInt(index), "Index");
        e.dictionaryForKey("Location").setObject(PlNumber::numberWithInt(universe), "Universe");
        fixtures.setObject(e, PlString(fixture));
    }
}

TEST(ProgramShowFile, TheStoredServerOrderAndAFixtureWithoutAProfileHereSurviveLoadAndSave) {
    Home home;
    PlDictionary show = DemoShow();
    const PlDictionary fixtures = show.dictionaryForKey("Data").dictionaryForKey("DataByFixtureName");
    fixtures.dictionaryForKey("Demo").setObject(PlNumber::numberWithInt(3), "Index");
    AddServerCopy(fixtures, "Alpha", 2, 2);
    AddServerCopy(fixtures, "Bravo", 3, 1);
    // A server of a later release: its profile is not in this program.
    AddServerCopy(fixtures, "Future", 4, 4);
    fixtures.dictionaryForKey("Future").setObject(PlString(".Pexa of a later release"),
                                                  "FixtureLibraryWithVProfilesRef");
    const std::string path = WriteShow(home, show, "Order.pexashow");

    auto program = home.Run({path});
    ASSERT_TRUE(program->WaitForText("start-up complete", 60)) << program->Output();
    ASSERT_EQ(kill(program->pid(), SIGUSR1), 0);
    ASSERT_TRUE(program->WaitForText("Success writing to show file", 30)) << program->Output();
    EXPECT_EQ(program->Stop(SIGTERM, 30), 0) << program->Output();

    std::string error;
    const PlDictionary saved = ReadShowFile(path, &error);
    ASSERT_FALSE(saved.isNil()) << error;
    const PlDictionary out = saved.dictionaryForKey("DataByFixtureName");
    for (const auto& [name, index] : {std::pair<const char*, int>{"Demo", 3}, {"Alpha", 2}, {"Bravo", 1}})
        EXPECT_EQ(out.dictionaryForKey(name).intForKey("Index"), index) << name;
    for (const char* name : {"Future", "Future Master", "Future Output 1", "Future Layer 1"})
        EXPECT_TRUE(out.containsKey(name)) << name << " was lost";
    EXPECT_EQ(out.dictionaryForKey("Future").stringForKey("FixtureLibraryWithVProfilesRef").str(),
              ".Pexa of a later release");
    EXPECT_NE(program->Output().find("fixture profile .Pexa of a later release for Future not found!"),
              std::string::npos);
}

// The show's network inputs on: Art-Net pass-through into every server and
// the scene trigger listening for Art-Net and sACN.
void WithNetworkInputs(const PlDictionary& top) {
    ForEachLocation(top, [](PlDictionary location) {
        location.setObject(PlString("127.0.0.1"), "IP_addr");
        location.setObject(PlNumber::numberWithBool(true), "enablePassthroughArtnet");
        location.setObject(PlNumber::numberWithInt(2), "passthroughArtnetUniv");
    });
    top.dictionaryForKey("Data").setObject(
        PlDictionary::mutableDictionaryWith({{ArtNetTrigger::kEnabledKey, PlNumber::numberWithBool(true)},
                                             {ArtNetTrigger::kSACNEnabledKey, PlNumber::numberWithBool(true)},
                                             {ArtNetTrigger::kUniverseKey, PlNumber::numberWithInt(3)},
                                             {ArtNetTrigger::kChannelKey, PlNumber::numberWithInt(1)},
                                             {ArtNetTrigger::kNumFractionDigitsKey, PlNumber::numberWithInt(0)}}),
        ArtNetTrigger::kShowDataKey);
}

// Both shows have their network inputs on, so the process that ends has
// listener threads as well as the play thread to stop first.
TEST(ProgramShowFile, ASwitchToAnotherShowRelaunchesTheProgramInItsOwnProcess) {
    Home home;
    PlDictionary running = DemoShow();
    WithNetworkInputs(running);
    const std::string first = WriteShow(home, running, "Demo.pexashow");
    {
        auto program = home.Run({first});
        ASSERT_TRUE(program->WaitForText("start-up complete", 60)) << program->Output();
        EXPECT_EQ(program->Stop(SIGTERM, 30), 0) << program->Output();
    }
    PlDictionary other = DemoShow();
    other.dictionaryForKey("Data").setObject(PlString("the other show"), "Marker");
    WithNetworkInputs(other);
    const std::string second = WriteShow(home, other, "Other.pexashow");

    auto program = home.Run({"-noprompt", second});
    ASSERT_TRUE(program->WaitForText("loadShowData switching", 60)) << program->Output();
    // The process that was started runs the other show, after starting again.
    ASSERT_TRUE(program->WaitForText("start-up complete", 60)) << program->Output();
    EXPECT_EQ(program->Count("Console Startup (version"), 2) << program->Output();
    EXPECT_EQ(program->Output().find("another copy"), std::string::npos) << program->Output();
    EXPECT_EQ(kill(program->pid(), 0), 0) << "the process that was started ended";
    EXPECT_TRUE(program->WaitForText("Success listening to sACN.", 30)) << program->Output();
    ASSERT_EQ(kill(program->pid(), SIGUSR1), 0);
    ASSERT_TRUE(program->WaitForText("Success writing to show file", 30)) << program->Output();
    EXPECT_EQ(program->Stop(SIGTERM, 30), 0) << program->Output();
    std::string error;
    const PlDictionary saved = ReadShowFile(second, &error);
    ASSERT_FALSE(saved.isNil()) << error;
    EXPECT_EQ(saved.stringForKey("Marker").str(), "the other show");
}

// The settings hold the whole show as its mirror: a show given on the
// command line, which opens in the starting process, rewrites their file
// once as the start ends, beside it rather than before it (the kernel's
// count of its replacements, in a home whose settings already hold what a
// start stores), and they then hold the show as its file has it, its place
// and its unedited state.
TEST(ProgramShowFile, OpeningAShowWritesTheSettingsOnce) {
    Home home;
    {
        auto program = home.Run({});
        ASSERT_TRUE(program->WaitForText("start-up complete", 60)) << program->Output();
        ASSERT_EQ(program->Stop(SIGTERM, 30), 0) << program->Output();
    }
    PlDictionary top = DemoShow();
    top.dictionaryForKey("Data").setObject(PlString("the opened show"), "Marker");
    const std::string show = WriteShow(home, top, "Opened.pexashow");
    std::string error;
    const PlDictionary file = ReadShowFile(show, &error);
    ASSERT_FALSE(file.isNil()) << error;
    pxtest::FileEvents writes(home.config().string(), "com.pexa.Helmar.plist");
    if (!writes.watching()) GTEST_SKIP() << "no inotify here to see the settings' writes";
    auto program = home.Run({show});
    ASSERT_TRUE(program->WaitForText("start-up complete", 60)) << program->Output();
    EXPECT_EQ(writes.takeOnceOneCame(60), 1) << program->Output();

    const std::string bytes = ReadAll(home.config() / "com.pexa.Helmar.plist");
    const PlDictionary settings =
        platform::PlPropertyList::propertyListWithBytes(bytes.data(), bytes.size(), platform::PlMutability::Immutable)
            .asDictionary();
    ASSERT_FALSE(settings.isNil());
    EXPECT_TRUE(settings.dictionaryForKey("Data").isEqual(file)) << "the mirror is the file's show";
    const platform::PlData bookmark = settings.dataForKey("LastSaveBookmark");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bookmark.bytes()), bookmark.length()), show);
    EXPECT_TRUE(settings.objectForKey("isDocumentEdited").isNumber());
    EXPECT_FALSE(settings.boolForKey("isDocumentEdited"));
    EXPECT_EQ(writes.take(), 0) << program->Output();
    EXPECT_EQ(program->Stop(SIGTERM, 30), 0) << program->Output();
}

TEST(ProgramShowFile, TheProgramsOwnShowIsOpenedAsACopyWhichTheSaveWrites) {
    Home home;
    const std::string demo = DemoShowPath();
    const std::string before = ReadAll(demo);
    ASSERT_FALSE(before.empty());
    auto program = home.Run({demo});
    ASSERT_TRUE(program->WaitForText("start-up complete", 60)) << program->Output();
    ASSERT_EQ(kill(program->pid(), SIGUSR1), 0);
    ASSERT_TRUE(program->WaitForText("Success writing to show file", 30)) << program->Output();
    EXPECT_EQ(program->Stop(SIGTERM, 30), 0) << program->Output();
    EXPECT_EQ(ReadAll(demo), before) << "the program's own show was written";
    const fs::path copy = home.root / "Documents" / "Helmar" / "DemoShow.pexashow";
    std::string error;
    const PlDictionary saved = ReadShowFile(copy.string(), &error);
    ASSERT_FALSE(saved.isNil()) << error << "\n" << program->Output();
    EXPECT_TRUE(saved.dictionaryForKey("DataByFixtureName").containsKey("Demo Layer 1"));
    EXPECT_NE(program->Output().find(copy.string()), std::string::npos) << "the log says where the copy is";
}

// The demo of another checkout (or of an installed copy) is the program's
// own show too: its mark says so, not where it lies. Its copy is the
// operator's show and is opened as it is from then on.
TEST(ProgramShowFile, AShippedShowIsKnownByItsMarkWhereverItLies) {
    Home home;
    const fs::path other = home.root / "other-checkout" / "resources" / "DemoShow.pexashow";
    fs::create_directories(other.parent_path());
    fs::copy_file(DemoShowPath(), other);
    const std::string before = ReadAll(other.string());
    ASSERT_FALSE(before.empty());
    const fs::path copy = home.root / "Documents" / "Helmar" / "DemoShow.pexashow";
    {
        auto program = home.Run({other.string()});
        ASSERT_TRUE(program->WaitForText("start-up complete", 60)) << program->Output();
        ASSERT_EQ(kill(program->pid(), SIGUSR1), 0);
        ASSERT_TRUE(program->WaitForText("Success writing to show file " + copy.string(), 30)) << program->Output();
        EXPECT_EQ(program->Stop(SIGTERM, 30), 0) << program->Output();
        EXPECT_EQ(program->Count("is the program's own show: it was copied to '" + copy.string() + "'"), 1)
            << program->Output();
    }
    EXPECT_EQ(ReadAll(other.string()), before) << "the shipped show was written";
    const std::string copied = ReadAll(copy.string());
    const platform::PlObject top = platform::PlPropertyList::propertyListWithBytes(
        copied.data(), copied.size(), platform::PlMutability::Immutable);
    ASSERT_TRUE(top.isDictionary());
    EXPECT_FALSE(top.asDictionary().containsKey(kShippedShowMark)) << "the operator's copy carries no mark";
    EXPECT_TRUE(top.asDictionary().dictionaryForKey("Data").dictionaryForKey("DataByFixtureName").containsKey(
        "Demo Layer 1"));

    // Moved elsewhere, the copy is opened where it is.
    const fs::path moved = home.root / "shows" / "Mine.pexashow";
    fs::create_directories(moved.parent_path());
    fs::copy_file(copy, moved);
    auto program = home.Run({"-noprompt", moved.string()});
    ASSERT_TRUE(program->WaitForText("start-up complete", 60)) << program->Output();
    EXPECT_EQ(program->Stop(SIGTERM, 30), 0) << program->Output();
    EXPECT_EQ(program->Output().find("the program's own show"), std::string::npos) << program->Output();
}

TEST(ProgramShowFile, WhatIsNoShowGetsOneClearMessageAndStartUpGoesOn) {
    Home home;
    // Random bytes under a show file's name, and a name that is no show file
    // at all (with a byte that is no UTF-8).
    const fs::path random = home.root / "Random \xC3\xA9.pexashow";
    std::string bytes(4096, '\0');
    std::uint32_t x = 5;
    for (char& c : bytes) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
    std::ofstream(random, std::ios::binary) << bytes;
    auto program = home.Run({random.string(), "notes\xE9.txt"});
    ASSERT_TRUE(program->WaitForText("start-up complete", 60)) << program->Output();
    EXPECT_EQ(program->Stop(SIGTERM, 30), 0) << program->Output();
    const std::string out = program->Output();
    const std::string shown = "Random \xC3\xA9.pexashow' is not a show file this program can read: ";
    EXPECT_EQ(program->Count("alert \"Unreadable Show File\": '" + (home.root / "").string() + shown), 1) << out;
    EXPECT_EQ(program->Count("'notes\xEF\xBF\xBD.txt' is ignored: only a show file"), 1) << out;
    for (const std::string& line : Lines(out)) {
        if (line.find("Unreadable") != std::string::npos || line.find("ignored") != std::string::npos) {
            EXPECT_TRUE(platform::IsValidUTF8(line)) << line;
        }
    }
}

// Property lists that are no show: each named file gets its reason once and
// stays as it was, and the show before them still opens. Fixtures or scenes
// of the wrong kind once opened as none, which a save wrote over the file.
TEST(ProgramShowFile, APropertyListThatIsNoShowIsRefusedWithItsReasonAndLeftAsItWas) {
    Home home;
    using platform::PlDictionary;
    const auto demoWith = [](const char* key, const platform::PlObject& value) {
        PlDictionary top = DemoShow();
        top.dictionaryForKey("Data").setObject(value, key);
        return top;
    };
    struct Case {
        const char* file;
        PlDictionary top;
        const char* reason;
    };
    const Case cases[] = {
        {"Fixtures as text.pexashow", demoWith("DataByFixtureName", platform::PlString("fixtures")),
         "'DataByFixtureName' is not a dictionary"},
        {"Fixtures as a list.pexashow", demoWith("DataByFixtureName", platform::PlArray::mutableArray()),
         "'DataByFixtureName' is not a dictionary"},
        {"Scenes as text.pexashow", demoWith("ScenesMain", platform::PlString("scenes")),
         "'ScenesMain' is not a dictionary"},
        {"Data as a number.pexashow", PlDictionary::mutableDictionaryWith({{"Data", platform::PlNumber::numberWithInt(7)}}),
         "'Data' in show file dictionary is not a dictionary"},
        {"No data.pexashow", PlDictionary::mutableDictionaryWith({{"Other", platform::PlString("x")}}),
         "No 'Data' in show file dictionary"},
    };
    std::vector<std::string> arguments{DemoShowCopy(home, "127.0.0.1")};
    std::vector<std::string> before;
    for (const Case& c : cases) {
        arguments.push_back(WriteShow(home, c.top, c.file));
        before.push_back(ReadAll(arguments.back()));
    }
    auto program = home.Run(arguments);
    ASSERT_TRUE(program->WaitForText("start-up complete", 60)) << program->Output();
    EXPECT_EQ(program->Stop(SIGTERM, 60), 0) << program->Output();
    const std::string& out = program->Output();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].file);
        EXPECT_EQ(program->Count("'" + arguments[i + 1] + "' is not a show file this program can read: " +
                                 cases[i].reason),
                  1)
            << out;
        EXPECT_EQ(ReadAll(arguments[i + 1]), before[i]);
    }
    EXPECT_EQ(program->Count("Switch to show file"), 0) << out;
}

} // namespace
