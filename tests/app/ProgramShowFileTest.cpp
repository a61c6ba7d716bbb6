// The real program and the show files it is given: what a show holds comes
// back out of a load and a save (the stored server order, a fixture whose
// profile this program does not have), and a switch to another show
// relaunches the program in its own process.

#include "ProgramTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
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

TEST(ProgramShowFile, ASwitchToAnotherShowRelaunchesTheProgramInItsOwnProcess) {
    Home home;
    const std::string first = DemoShowCopy(home, "127.0.0.1");
    {
        auto program = home.Run({first});
        ASSERT_TRUE(program->WaitForText("start-up complete", 60)) << program->Output();
        EXPECT_EQ(program->Stop(SIGTERM, 30), 0) << program->Output();
    }
    PlDictionary other = DemoShow();
    other.dictionaryForKey("Data").setObject(PlString("the other show"), "Marker");
    const std::string second = WriteShow(home, other, "Other.pexashow");

    auto program = home.Run({"-noprompt", second});
    ASSERT_TRUE(program->WaitForText("loadShowData switching", 60)) << program->Output();
    // The process that was started runs the other show, after starting again.
    ASSERT_TRUE(program->WaitForText("start-up complete", 60)) << program->Output();
    EXPECT_EQ(program->Count("Console Startup (version"), 2) << program->Output();
    EXPECT_EQ(program->Output().find("another copy"), std::string::npos) << program->Output();
    EXPECT_EQ(kill(program->pid(), 0), 0) << "the process that was started ended";
    ASSERT_EQ(kill(program->pid(), SIGUSR1), 0);
    ASSERT_TRUE(program->WaitForText("Success writing to show file", 30)) << program->Output();
    EXPECT_EQ(program->Stop(SIGTERM, 30), 0) << program->Output();
    std::string error;
    const PlDictionary saved = ReadShowFile(second, &error);
    ASSERT_FALSE(saved.isNil()) << error;
    EXPECT_EQ(saved.stringForKey("Marker").str(), "the other show");
}

} // namespace
