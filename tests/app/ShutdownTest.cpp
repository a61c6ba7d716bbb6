// Quitting, relaunching and the autosave: the quit word's bits, the one
// dialog every quit goes through, the autosave's name and folder, and the
// list of recent autosaves.

#include "StartupTestSupport.h"

using namespace startuptest;

namespace {

// Drives the controller's autosave, quit, relaunch and termination paths and checks what they
// leave in the defaults, the shown alerts and the process-wide quit word gWantsToQuit. A test that
// needs stored state writes it to the defaults before Start(), and queues a dialog's answer before
// the call that raises the dialog. The quit word outlives a controller, so a test that starts
// several controllers clears it between them.
class ShutdownTest : public StartupFixture {};

// The name is the base, a dot, the reason run straight into the date, then the extension; an empty
// reason adds no second dot. The "My.Show" row shows that a dot alone does not shorten the base:
// only a trailing date does.
TEST_F(ShutdownTest, AutosaveNamesFollowTheShowTheReasonAndTheTime) {
    struct Row {
        const char* base;
        const char* reason;
        const char* date;
        const char* expected;
    } rows[] = {
        {"Untitled", "preDeleteFixture", "Dec27_02_11_00", "Untitled.preDeleteFixtureDec27_02_11_00.pexashow"},
        {"Concert", "", "Dec27_02_11_00", "Concert.Dec27_02_11_00.pexashow"},
        // An earlier autosave's date of the same month is cut off the base.
        {"Concert.Dec26_10_00_00", "", "Dec27_02_11_00", "Concert.Dec27_02_11_00.pexashow"},
        {"My.Show", "preReloadProfile", "Dec27_02_11_00", "My.Show.preReloadProfileDec27_02_11_00.pexashow"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(PxOController::autosaveFileName(row.base, row.reason, row.date).str(), row.expected) << row.base;
}

TEST_F(ShutdownTest, AForcedAutosaveGoesToTheSupportFolderAndHeadsTheRecentList) {
    PxOController& c = Start();
    c.showData.setObject(PlString("kPxShowSceneMode"), "kPxShowMode");
    EXPECT_TRUE(c.autosaveShow("preDeleteFixture", false).isNil()) << "no folder set and not forced: no autosave";
    const PlString path = c.autosaveShow("preDeleteFixture", true);
    ASSERT_FALSE(path.isNil());
    EXPECT_EQ(fs::path(path.str()).parent_path(), dir / "support" / "Autosaves");
    EXPECT_TRUE(path.lastPathComponent().hasPrefix("Untitled.preDeleteFixture"));
    // Reading the file back through dictFromShowData proves that it holds a show the controller
    // can parse, not merely that a file exists.
    const std::string bytes = ReadFile(path.str());
    EXPECT_FALSE(c.dictFromShowData(platform::PlData::dataWithBytes(bytes.data(), bytes.size())).isNil());
    // autosaveShow records the path itself. The refused call above must leave no entry, hence a
    // count of one.
    platform::PlArray recent = defaults->arrayForKey("AutosaveFiles");
    ASSERT_EQ(recent.count(), 1u);
    EXPECT_EQ(PlString::cast(recent.objectAtIndex(0)).str(), path.str());
}

TEST_F(ShutdownTest, TheRecentAutosavesKeepTenNewestFirstWithoutRepeats) {
    PxOController& c = Wake();
    // Twelve pushes leave /a/11 down to /a/2, as the oldest two fall off. Pushing /a/5 again then
    // moves it to the front instead of adding an eleventh entry, so /a/2 stays last.
    for (int i = 0; i < 12; ++i) c.setupRecentItemsMenu(PlString("/a/" + std::to_string(i)), true);
    c.setupRecentItemsMenu(PlString("/a/5"), true);
    platform::PlArray recent = defaults->arrayForKey("AutosaveFiles");
    ASSERT_EQ(recent.count(), 10u);
    std::vector<std::string> got;
    for (std::size_t i = 0; i < recent.count(); ++i) got.push_back(PlString::cast(recent.objectAtIndex(i)).str());
    EXPECT_EQ(got, (std::vector<std::string>{"/a/5", "/a/11", "/a/10", "/a/9", "/a/8", "/a/7", "/a/6", "/a/4", "/a/3",
                                             "/a/2"}));
    // An index of -1 empties the list instead of opening an entry.
    c.openAutosaved(-1);
    EXPECT_EQ(defaults->arrayForKey("AutosaveFiles").count(), 0u);
}

TEST_F(ShutdownTest, TheQuitDialogAsksOnlyWhenThereIsSomethingToSay) {
    struct Row {
        const char* name;
        bool relaunch;
        bool mainWindowClose;
        bool asks;
        std::string firstButton;
        // The exact quit word expected afterwards, not a mask: a relaunch sets the relaunch bit in
        // place of the quitting bit.
        std::uint32_t bits;
    } rows[] = {
        {"menu quit, nothing unsaved", false, false, false, "", kQuitShowDataHandled | kQuitQuitting},
        {"main window close", false, true, true, "Quit", kQuitShowDataHandled | kQuitQuitting},
        {"relaunch", true, false, true, "Relaunch", kQuitShowDataHandled | kQuitRelaunchWanted},
    };
    for (const Row& row : rows) {
        // Bits or alerts left by the previous row would break the exact comparisons below.
        gWantsToQuit = 0;
        alerts.clear();
        PxOController& c = Start();
        if (row.asks) alerts.answer(row.firstButton);
        // Closing the main window reaches the dialog through windowShouldClose; the other rows
        // call shouldExit directly, and only the relaunch row gives a reason text.
        const bool answer = row.mainWindowClose ? c.windowShouldClose(true)
                                                : c.shouldExit("Quit?", row.relaunch, row.relaunch ? PlString("why") : PlString());
        EXPECT_TRUE(answer) << row.name;
        ASSERT_EQ(alerts.shown().size(), row.asks ? 1u : 0u) << row.name;
        if (row.asks) {
            const platform::PlAlertRequest shown = alerts.shown().front();
            EXPECT_EQ(shown.buttons.front(), row.firstButton) << row.name;
            EXPECT_EQ(shown.buttons.back(), "Cancel") << row.name;
            // Quitting is asked as a question; only a relaunch warns.
            EXPECT_EQ(shown.style, row.relaunch ? platform::PlAlertStyle::Critical : platform::PlAlertStyle::Question)
                << row.name;
            if (row.relaunch) {
                EXPECT_NE(shown.text.find("\nHit ESC to Continue Anyway"), std::string::npos);
            }
        }
        EXPECT_EQ(gWantsToQuit.load(), row.bits) << row.name;
        // The next row's Start() needs a fresh controller and no document state kept at class
        // level; c is dangling from here on.
        controller.reset();
        PxDocument::resetClassState();
    }
    gWantsToQuit = 0;
    alerts.clear();
    // Cancel must refuse the close and leave the quit word at zero, so that the program carries on
    // as if nothing was asked.
    PxOController& c = Start();
    alerts.answer("Cancel");
    EXPECT_FALSE(c.windowShouldClose(true));
    EXPECT_EQ(gWantsToQuit.load(), 0u);
    EXPECT_TRUE(c.windowShouldClose(false)) << "another window closes without asking";
    EXPECT_EQ(alerts.shown().size(), 1u);
}

TEST_F(ShutdownTest, ARelaunchAlreadyWantedRelaunchesWithoutASecondAlertAndTerminationRecordsIt) {
    PxOController& c = Start();
    alerts.answer("Finish (Relaunch)");
    c.relaunch("changed", "Finish (Relaunch)");
    EXPECT_EQ(alerts.shown().size(), 1u);
    c.relaunch("changed", "Finish (Relaunch)");
    EXPECT_EQ(alerts.shown().size(), 1u);
    // Both calls relaunch, though only the first one asks, which is why a single queued answer is
    // enough.
    EXPECT_EQ(relaunches, 2);
    c.applicationWillTerminate();
    EXPECT_EQ(defaults->stringForKey("FastRelaunch").str(), "1");
}

TEST_F(ShutdownTest, ATerminationThatSkippedTheDialogStillKeepsTheShowInTheMirror) {
    // shouldExit is never called here, so applicationWillTerminate has to copy the show to "Data"
    // and set the handled bit on its own.
    PxOController& c = Start();
    c.showData.setObject(PlString("kept"), "Marker");
    c.applicationWillTerminate();
    EXPECT_EQ(defaults->dictionaryForKey("Data").stringForKey("Marker").str(), "kept");
    EXPECT_EQ(gWantsToQuit.load() & kQuitShowDataHandled, kQuitShowDataHandled);
}

// A termination from outside (a signal) ends the run even while a relaunch
// was wanted: the show goes to the mirror first, and nothing starts again.
TEST_F(ShutdownTest, ATerminationRequestEndsTheRunEvenWhenARelaunchWasWanted) {
    PxOController& c = Start();
    c.showData.setObject(PlString("kept"), "Marker");
    std::vector<std::uint32_t> relaunchAsked;
    // The hook records the relaunch bit as it stands at the moment of the call. One entry of 0
    // therefore proves both that the hook ran exactly once and that the bit was cleared before it.
    c.environment().performRelaunchIfWanted = [&] { relaunchAsked.push_back(gWantsToQuit.load() & kQuitRelaunchWanted); };
    gWantsToQuit = kQuitRelaunchWanted | kQuitRelaunchAtOnce;
    c.terminateOnRequest();
    EXPECT_EQ(relaunchAsked, std::vector<std::uint32_t>{0u}) << "the relaunch was still wanted";
    EXPECT_EQ(exits, std::vector<int>{0});
    EXPECT_EQ(defaults->dictionaryForKey("Data").stringForKey("Marker").str(), "kept");
}

// "Save & Quit" whose save does not reach the file (the file's place is
// taken by a folder): the program still quits, keeps the changes in the
// mirror, and the run ends on that error.
TEST_F(ShutdownTest, AFailedSaveOnQuittingEndsTheRunOnAnError) {
    PlDictionary top = PlDictionary::mutableDictionary();
    const std::string demo = ReadFile(std::string(std::getenv("PX_BUILD_DIR")) + "/resources/DemoShow.pexashow");
    top = PlDictionary::cast(platform::PlPropertyList::propertyListWithBytes(
        demo.data(), demo.size(), platform::PlMutability::MutableContainersAndLeaves));
    ASSERT_FALSE(top.isNil());
    const std::string path = WriteShowFile("Concert.pexashow", top);
    defaults->setObject(top.dictionaryForKey("Data"), "Data");
    // The bookmark is the plain bytes of the path. Together with the edited flag it makes Start()
    // come up with a changed document that has a file, which the assertion below requires.
    defaults->setObject(platform::PlData::dataWithBytes(path.data(), path.size()), "LastSaveBookmark");
    defaults->setBool(true, "isDocumentEdited");
    defaults->synchronize();
    PxOController& c = Start();
    ASSERT_TRUE(c.toDocument && c.toDocument->isDocumentEdited() && c.toDocument->hasFile());
    fs::remove(path);
    // A folder with something in it can be neither opened for writing nor replaced by renaming a
    // file over it, so the save fails even for root.
    fs::create_directories(fs::path(path) / "in the way");
    alerts.answer("Save & Quit");
    // The answer is still true; the failure shows only in exitStatus and exitFailures.
    EXPECT_TRUE(c.shouldExit("Quit?", false, {}));
    EXPECT_EQ(c.exitStatus(), 1);
    ASSERT_EQ(c.exitFailures().size(), 1u);
    EXPECT_NE(c.exitFailures().front().find("could not be saved to '" + path + "'"), std::string::npos)
        << c.exitFailures().front();
    // An ordinary quit sets this bit; here it stays clear because the changes never reached the
    // file.
    EXPECT_EQ(gWantsToQuit.load() & kQuitShowDataHandled, 0u) << "the mirror must keep the changes";
}

} // namespace
