// Start-up of the main controller: the launch-state bits in their order, the
// model pumped until the console is ready (or the operator continues), the
// 60 Hz tick's queue of console notifications, the critical show alert, and
// the files handed to the program.

#include "StartupTestSupport.h"

#include "fixtures/FixtureCell.h"

#include "platform/foundation/PlNotificationCenter.h"
#include "platform/foundation/PlPropertyList.h"
#include "platform/runloop/Clock.h"

#include <algorithm>
#include <filesystem>
#include <thread>

using namespace startuptest;

namespace {

// Time stands still here until a test calls AdvanceMs, so a timeout can be approached to the exact
// millisecond. It takes effect for the scope of a platform::ScopedClock and must outlive that
// scope.
class StepClock final : public platform::Clock {
public:
    platform::AbsoluteTime UpTimeNanos() override { return now; }
    // Wall time and up time are the same number, so both move together when the test advances the
    // clock.
    std::int64_t WallNanos() override { return static_cast<std::int64_t>(now); }
    // Only the test moves this clock: the play thread's frame sleeps (it
    // runs beside the test) pass in real time without moving it.
    void SleepUntil(platform::AbsoluteTime) override { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }
    WaitStyle Style() const override { return WaitStyle::kInstant; }
    // Milliseconds become nanoseconds: AdvanceMs(10000) adds 10,000,000,000 to now.
    void AdvanceMs(std::uint64_t ms) { now += ms * 1'000'000ULL; }
    // Atomic because the play thread may read it while the test advances it. It begins at 50
    // seconds, so a time stamp taken from it is never 0.
    std::atomic<std::uint64_t> now{50'000'000'000ULL};
};

// Sends a console request the way the controller hears it, through the default notification center
// under kConsoleNotification. The type is written after the extra entries, so it wins over a
// NotificationType among them. The request is only queued by this; a test calls update() to have
// it handled.
void Post(int type, std::initializer_list<std::pair<platform::PlTextRef, platform::PlObject>> more = {}) {
    PlDictionary info = PlDictionary::mutableDictionaryWith(more);
    info.setObject(PlNumber::numberWithInt(type), "NotificationType");
    platform::PlNotificationCenter::defaultCenter().postNotificationName(kConsoleNotification, platform::PlObject(), info);
}

class StartupTest : public StartupFixture {};

// Follows start-up one call at a time: Wake stops at the first bit, applicationWillUpdate wakes,
// creates the document and loads the show, and one update completes it because the fixture's model
// is ready at once.
TEST_F(StartupTest, TheLaunchStateBitsComeInOrderAndTheLoadLetsThePlayThreadRun) {
    PxOController& c = Wake();
    // The whole value is compared, not a single bit, so a bit set too early fails here as well.
    EXPECT_EQ(c.isFinishedLaunching(), kLaunchWillFinish);
    EXPECT_FALSE(c.continueStartupIfNeeded()) << "nothing proceeds before a document exists";
    EXPECT_FALSE(c.playthreadCanRun.load());

    c.applicationWillUpdate();
    EXPECT_EQ(c.isFinishedLaunching(),
              kLaunchWillFinish | kLaunchWaking | kLaunchWoke | kLaunchDocumentCreated | kLaunchShowLoaded);
    EXPECT_TRUE(c.playthreadCanRun.load()) << "loading ends by letting the play thread run";
    ASSERT_NE(c.toDocument, nullptr);
    EXPECT_FALSE(c.toDocument->hasFile());

    c.update();
    // Masked, unlike the checks above, so that other bits may be set by the same tick without
    // failing the test.
    EXPECT_EQ(c.isFinishedLaunching() & kLaunchStartupComplete, kLaunchStartupComplete);
    EXPECT_TRUE(PxOController::isSafeToDraw());
    // The request's path is separated by colons and starts at the show folder. Exactly one is sent
    // for a start without a show.
    EXPECT_EQ(newShowRequests, std::vector<std::string>{":Show Files:New Show"});
    // The streamed message is evaluated only when the expectation fails, which is when the list
    // has a title, so front() is not called on an empty list.
    EXPECT_TRUE(alerts.shown().empty()) << AlertTitles().front();
}

// Each row creates some folders first and expects the first free name: the plain name, then a
// number counting from 1. With "New Show" and "New Show 1" present the answer is "New Show 2",
// which is created on disk and sent in one request.
TEST_F(StartupTest, TheNewShowFolderTakesTheNextFreeNameAndAnExistingOneSendsNoRequest) {
    struct Row {
        std::vector<std::string> existing;
        std::string expected;
    } rows[] = {
        {{}, "New Show"},
        {{"New Show"}, "New Show 1"},
        {{"New Show", "New Show 1"}, "New Show 2"},
    };
    for (const Row& row : rows) {
        // The folder is emptied for every row, as names left by the row before would push the
        // number up.
        fs::remove_all(dir / "Show Files");
        fs::create_directories(dir / "Show Files");
        for (const std::string& e : row.existing) fs::create_directories(dir / "Show Files" / e);
        newShowRequests.clear();
        PxOController& c = Wake();
        EXPECT_EQ(c.prepareNewShowFolder().str(), row.expected);
        EXPECT_EQ(newShowRequests, std::vector<std::string>{":Show Files:" + row.expected});
        EXPECT_TRUE(fs::is_directory(dir / "Show Files" / row.expected));
        // Assigning a new controller in Wake would construct it before the old one is destroyed.
        // The reset keeps two controllers from existing at the same time.
        controller.reset();
    }
}

// Two requests of the same type must neither be merged nor swapped. Both wait in the queue until
// the tick, which empties it in the order of posting.
TEST_F(StartupTest, TwoGoToTimeRequestsAreBothHandledInOrderInOneTick) {
    PxOController& c = Start();
    ASSERT_TRUE(c.isFinishedLaunching() & kLaunchStartupComplete);
    // Start-up may already have sent times to the input, so the new ones are counted from here.
    const std::size_t before = timecode.Times().size();
    Post(7, {{"Time", PlNumber::numberWithInt(0x01000100)}});
    Post(7, {{"Time", PlNumber::numberWithInt(0x01000200)}});
    EXPECT_EQ(c.pendingConsoleEvents(), 2u);
    c.update();
    EXPECT_EQ(c.pendingConsoleEvents(), 0u);
    const std::vector<std::int32_t> times = timecode.Times();
    ASSERT_EQ(times.size(), before + 2);
    EXPECT_EQ(times[before], 0x01000100);
    EXPECT_EQ(times[before + 1], 0x01000200);
}

// The request is posted before there is a document and has to survive two ticks that may not
// handle it: one before loading, one under a modal window. Only the third tick delivers it.
TEST_F(StartupTest, RequestsWaitForStartUpAndForAModalWindowAndUnknownTypesAreDropped) {
    PxOController& c = Wake();
    bool modal = false;
    // The flag is captured by reference, so changing the local variable changes what the
    // controller sees on its next tick.
    c.environment().modalWindowOpen = [&modal] { return modal; };
    Post(7, {{"Time", PlNumber::numberWithInt(0x01000300)}});
    c.update();
    EXPECT_EQ(c.pendingConsoleEvents(), 1u) << "no document yet: the request waits";
    c.applicationWillUpdate();
    modal = true;
    c.update();
    EXPECT_EQ(c.pendingConsoleEvents(), 1u) << "a modal window holds the tick";
    modal = false;
    // Types 6 and 13 must leave the queue without effect. If they stayed, the count below would
    // not reach 0.
    Post(6);
    Post(13);
    c.update();
    EXPECT_EQ(c.pendingConsoleEvents(), 0u);
    const std::vector<std::int32_t> times = timecode.Times();
    ASSERT_FALSE(times.empty());
    // The last time is checked instead of the only one, since loading may have sent times of its
    // own before the request was handled.
    EXPECT_EQ(times.back(), 0x01000300);
}

// The neighbours the requests go to, recording what reached them.
struct NeighbourJournal final : DScenesViewControllerService, MediaPickerService, CueInspectorService {
    void executeCueForTime(TCVal, int, bool) override {}
    void timecodeRestarting(double) override {}
    DScene* firstAndOnlySelectedSceneInTable() override { return nullptr; }
    bool isAutoApplyingEdits() override { return false; }
    std::int64_t lastRecalledSceneKey() override { return 0; }
    void setLastRecalledSceneKey(std::int64_t) override {}
    PlString sceneKey(DScene*) override { return {}; }
    std::int64_t sceneUniqueID(DScene*) override { return 0; }
    void applyEdits(const platform::PlObject&) override {}
    void handleSceneTriggeredNotification(const PlDictionary& r) override {
        // The entry includes a value from the request, so the test shows that the payload arrived
        // and not just the call.
        calls.push_back("scene recalled " + r.stringForKey("SceneKey").str());
    }
    void sunsetChanged() override { calls.push_back("sunset"); }
    void refreshThumbnailsClicked(const PlDictionary& r) override {
        calls.push_back("thumbnails " + r.stringForKey("LibraryAddr").str());
    }
    void refreshMediaLibraryWindow() override { calls.push_back("refresh library"); }
    void showMediaLibraryWindow() override { calls.push_back("show library"); }
    void handleNotification(const PlDictionary& r) override {
        calls.push_back("inspector " + std::to_string(r.intForKey("paletteClass")));
    }
    // The three services share one list, so the order of calls between different neighbours is
    // checked too.
    std::vector<std::string> calls;
};

// Posts five types and handles them in a single tick. Type 8 goes to the inspector, 9 refreshes
// and shows the library, 11 asks for thumbnails and then does the same, 12 reaches the scene
// editor as a recall, and 18 reports the sunset change there.
TEST_F(StartupTest, EachRequestReachesTheNeighbourItIsFor) {
    NeighbourJournal journal;
    PxOController& c = Wake([&journal](PxOServices& services) {
        services.sceneEditor = &journal;
        services.mediaPicker = &journal;
        services.cueInspector = &journal;
    });
    c.applicationWillUpdate();
    for (int i = 0; i < 3; ++i) c.update();
    ASSERT_TRUE(c.isFinishedLaunching() & kLaunchStartupComplete);
    // Removed after start-up, so that finding the entry again after the tick proves that a request
    // saved the state.
    defaults->removeObjectForKey("Data");
    Post(8, {{"paletteClass", PlNumber::numberWithInt(125)}});
    Post(9);
    Post(11, {{"LibraryAddr", PlString("10.0.0.9")}});
    Post(12, {{"SceneKey", PlString("42")}});
    Post(18);
    c.update();
    EXPECT_EQ(journal.calls, (std::vector<std::string>{"inspector 125", "refresh library", "show library",
                                                       "thumbnails 10.0.0.9", "refresh library", "show library",
                                                       "scene recalled 42", "sunset"}));
    EXPECT_FALSE(defaults->dictionaryForKey("Data").isNil()) << "the media library's requests save the state";
}

// What the controller tells the timeline's ruler.
class RulerJournal final : public RulerViewService {
public:
    // Seconds are cut to whole numbers to give short entries: 3600.0 and 3660.0 become "range
    // 3600-3660".
    void setMinTime(double a, double b) override { calls.push_back("range " + std::to_string(int(a)) + "-" + std::to_string(int(b))); }
    void setMaxView(bool save) override { calls.push_back(save ? "fit saved" : "fit"); }
    // Playheads have their own list because every tick adds one; in the calls list they would
    // displace the entries the test looks up by position.
    void updatePlayheadTime(TCVal time) override { heads.push_back(time.tcInt); }
    void notifyInitDone() override { calls.push_back("init done"); }
    void playheadScrubbed(TCVal time) override { calls.push_back("typed " + std::to_string(int(time.tcDouble))); }
    double pixPerSecond() const override { return 12.5; }
    std::vector<std::string> calls;
    std::vector<std::int32_t> heads;
};

// Covers three things the ruler depends on: a range arrives before the fit that uses it, the end
// of start-up repeats both after "init done", and each later tick passes on the playhead even if
// it has not moved.
TEST_F(StartupTest, TheRulerHearsTheRangeTheEndOfLoadingAndThePlayheadOfEveryTick) {
    RulerJournal ruler;
    // The ruler goes in before the play thread starts, as the program's
    // does: the play thread reads the services while it runs.
    PxOController& c = Wake([&](PxOServices& services) { services.ruler = &ruler; });
    c.applicationWillUpdate();
    for (int i = 0; i < 3; ++i) c.update();
    ASSERT_TRUE(c.isFinishedLaunching() & kLaunchStartupComplete);
    // Loading gives the range and fits it; the end of start-up opens the
    // history and fits again.
    ASSERT_GE(ruler.calls.size(), 4u);
    // The default range is one minute long and starts at one hour: 3600 to 3660 seconds.
    EXPECT_EQ(ruler.calls[0], "range 3600-3660");
    EXPECT_EQ(ruler.calls[1], "fit saved");
    const auto done = std::find(ruler.calls.begin(), ruler.calls.end(), "init done");
    ASSERT_NE(done, ruler.calls.end());
    // Counts "init done" itself and the two entries after it, which makes done + 1 and done + 2
    // valid to read.
    ASSERT_GE(ruler.calls.end() - done, 3);
    EXPECT_EQ(*(done + 1), "range 3600-3660");
    EXPECT_EQ(*(done + 2), "fit saved");
    // Every display tick hands the playhead on, changed or not.
    ruler.heads.clear();
    c.update();
    c.update();
    ASSERT_EQ(ruler.heads.size(), 2u);
    EXPECT_EQ(ruler.heads[1], c.safeReadPlayHeadTime().tcInt);
    // The typed position takes the opposite way from the ticks: the controller passes it to the
    // ruler, which records 3700 whole seconds.
    c.playheadScrubbed(TCValWithDouble(3700));
    EXPECT_EQ(ruler.calls.back(), "typed 3700");
    EXPECT_DOUBLE_EQ(c.pixPerSecond(), 12.5);
    // In sequence mode a sequence's own range replaces the default one.
    c.isInSceneMode.store(false);
    // The strings are read as pairs of digits from the hours down: "02000000" is two hours, 7200
    // seconds, and "02001000" is ten seconds later, 7210.
    c.currentSequenceSettings = PlDictionary::mutableDictionaryWith(
        {{"Begins", PlString("02000000")}, {"Ends", PlString("02001000")}});
    // With false the range is the last thing the ruler hears; no fit follows it, otherwise back()
    // would be a "fit" entry.
    c.calculateTimingRange(false);
    EXPECT_EQ(ruler.calls.back(), "range 7200-7210");
    // The controller, and its play thread, go before the ruler they hear.
    controller.reset();
}

// Runs on the demo show from the build's resources, because a cue list with real keyframes is
// needed. The show is stored under "Data" in the settings before Start, and start-up loads it from
// there.
TEST_F(StartupTest, ADeleteCueRequestTakesTheKeyframeOutOfTheFixturesCueList) {
    // SetUp tolerates a missing PX_BUILD_DIR, but this test cannot do without the demo show and
    // stops here.
    const char* build = std::getenv("PX_BUILD_DIR");
    ASSERT_NE(build, nullptr);
    const std::string bytes = ReadFile(std::string(build) + "/resources/DemoShow.pexashow");
    std::string error;
    const PlDictionary demo = PxOController::showDataFromBytes(
        platform::PlData::dataWithBytes(bytes.data(), bytes.size()), &error);
    ASSERT_FALSE(demo.isNil()) << error;
    defaults->setObject(demo, "Data");
    defaults->synchronize();
    PxOController& c = Start();
    // Borrowed from the controller, which owns the cells; the pointer is good only as long as the
    // controller keeps that cell.
    FixtureCell* layer = nullptr;
    for (const auto& f : c.fixtureCells())
        if (f->fixtureName().str() == "Demo Layer 1") layer = f.get();
    ASSERT_NE(layer, nullptr);
    // A copy of the keys from before the request, from which both the cue to delete and the
    // expected count are taken.
    const std::vector<std::string> before = layer->currentCueList().keys();
    ASSERT_FALSE(before.empty());
    Post(5, {{"FixtureName", PlString("Demo Layer 1")},
             {"CueNumber", PlString(before.front())},
             {"CueParameter", PlNumber::numberWithInt(0)}});
    c.update();
    EXPECT_FALSE(layer->currentCueList().containsKey(before.front()));
    // One key fewer, so the request removed the named keyframe and left the number of the others
    // alone.
    EXPECT_EQ(layer->currentCueList().keys().size(), before.size() - 1);
    EXPECT_TRUE(c.playthreadCanRun.load()) << "the play thread runs again";
}

// The handlers for types 9 and 18 are replaced, the first by one that throws. The exception must
// stay within its own request: the next one still runs in the same tick, and the failed one is not
// put back in the queue.
TEST_F(StartupTest, AFailingRequestDoesNotHoldUpTheOnesBehindIt) {
    PxOController& c = Start();
    int handled = 0;
    c.setConsoleEventHandler(9, [](const PlDictionary&) { throw std::runtime_error("media library gone"); });
    c.setConsoleEventHandler(18, [&handled](const PlDictionary&) { ++handled; });
    Post(9);
    Post(18);
    c.update();
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(c.pendingConsoleEvents(), 0u);
}

// The wait is measured on the StepClock, which does not move between Wake and the first round. At
// 10,000 ms the answer is still false without an alert; at 10,001 ms the alert appears and its
// answer decides the result.
TEST_F(StartupTest, AModelThatNeverBecomesReadyAsksAfterTenSecondsOnce) {
    struct Row {
        const char* answer;
        bool result;
        std::vector<int> exits;
        // "EXIT" ends a run that could not start: its status is not 0.
    } rows[] = {{"Continue anyway", true, {}}, {"EXIT", false, {1}}};
    for (const Row& row : rows) {
        StepClock clock;
        platform::ScopedClock scoped(clock);
        consoleReady = false;
        exits.clear();
        alerts.clear();
        PxOController& c = Wake();
        EXPECT_FALSE(c.executeK415Model(false));
        clock.AdvanceMs(10000);
        EXPECT_FALSE(c.executeK415Model(false)) << "10,000 ms are not more than 10,000 ms";
        clock.AdvanceMs(1);
        // The answer has to be scripted before the round, because the alert is shown and answered
        // inside that call.
        alerts.answer(row.answer);
        EXPECT_EQ(c.executeK415Model(false), row.result);
        ASSERT_EQ(AlertTitles(), std::vector<std::string>{"ERROR Loading profile information"});
        EXPECT_EQ(exits, row.exits);
        if (row.result) {
            // The console is still not ready at this point, so the YES comes from the operator's
            // earlier answer, and no second alert is shown.
            EXPECT_TRUE(c.executeK415Model(false)) << "after continuing, every round answers YES";
            EXPECT_EQ(alerts.shown().size(), 1u);
        }
        // The controller goes while its clock still exists, as clock and scope end with this turn
        // of the loop.
        controller.reset();
    }
}

// The modifier keys are read when waking finishes, not in Wake, so setting them afterwards is
// early enough. Cancelling the options lets waking go on: the woke bit is set and nothing
// relaunches.
TEST_F(StartupTest, ShiftAndCommandAtStartOfferTheStartUpOptions) {
    PxOController& c = Wake();
    // These are the platform's flag bits for shift, 0x20000, and command, 0x100000.
    c.environment().modifierFlags = [] { return std::uint64_t{0x20000 | 0x100000}; };
    alerts.answer("Cancel");
    c.finishWakingIfNeeded();
    EXPECT_EQ(AlertTitles(), std::vector<std::string>{"Startup Options"});
    EXPECT_TRUE(c.isFinishedLaunching() & kLaunchWoke);
    EXPECT_EQ(relaunches, 0);
}

// Options is a set of bits: 1 adds "Quit Now" and 2 adds "Reset ALL Preferences", so 3 gives both
// and 0 neither. The continue button comes last and is left out when no title is given. The
// closing text names that title, except that "Cancel" is worded as continuing the normal startup.
TEST_F(StartupTest, TheCriticalShowAlertOffersItsButtonsByOptions) {
    struct Row {
        const char* message;
        const char* canContinue;
        int options;
        std::vector<std::string> buttons;
        std::string textEnd;
    } rows[] = {
        {"Trouble", "Keep going", 0, {"Save As...", "New Show", "Keep going"}, "\n\nHit ESC to Keep going."},
        {"Trouble", "Cancel", 3, {"Save As...", "New Show", "Reset ALL Preferences", "Quit Now", "Cancel"},
         "\n\nHit ESC to continue normal startup."},
        {nullptr, nullptr, 1, {"Save As...", "New Show", "Quit Now"}, "\nA crash report was generated."},
    };
    PxOController& c = Wake();
    for (const Row& row : rows) {
        alerts.clear();
        // Without a continue button the row is answered with "Quit Now", which is the case that
        // must end the program.
        alerts.answer(row.canContinue ? row.canContinue : "Quit Now");
        exits.clear();
        // A null entry in the table is passed as a default PlString, so that no string is built
        // from a null pointer.
        c.runCriticalShowAlert(row.message ? PlString(row.message) : PlString(),
                               PlString(), row.canContinue ? PlString(row.canContinue) : PlString(), row.options);
        ASSERT_EQ(alerts.shown().size(), 1u);
        const platform::PlAlertRequest shown = alerts.shown().front();
        EXPECT_EQ(shown.title, "ERROR Loading show file");
        EXPECT_EQ(shown.buttons, row.buttons);
        EXPECT_TRUE(shown.text.ends_with(row.textEnd)) << shown.text;
        // Quitting from this alert exits with status 0, unlike the status 1 of "EXIT" in the
        // model's alert. Continuing exits not at all.
        EXPECT_EQ(exits, row.canContinue ? std::vector<int>{} : std::vector<int>{0});
        // Cleared between rows because a quit under way suppresses the alert, as the last check of
        // this test shows.
        gWantsToQuit = 0;
    }
    gWantsToQuit = kQuitQuitting;
    alerts.clear();
    c.runCriticalShowAlert("x", "y", {}, 3);
    EXPECT_TRUE(alerts.shown().empty()) << "a quit under way shows nothing";
}

// The same show is opened in every row, and its file name contains "noprompt" on purpose. Either
// the argument or the setting must be there to skip the question; with no show opened before, the
// file opens in place without alert or relaunch.
TEST_F(StartupTest, ShowsSwitchWithoutAskingOnlyWhenTheOperatorSaidSo) {
    PlDictionary top = PlDictionary::dictionaryWith(
        {{"Data", PlDictionary::dictionaryWith({{"kPxProfilesVersion", PlNumber::numberWithInt(kPxProfilesVersion)}})}});
    const std::string named = WriteShowFile("concert-noprompt.pexashow", top);
    const std::string earlier = WriteShowFile("earlier.pexashow", top);
    enum Outcome { kRelaunches, kAsks, kOpensAtOnce };
    struct Row {
        std::vector<std::string> arguments;
        bool settingSaysSo;
        bool showOpenedBefore;
        Outcome outcome;
    } rows[] = {
        {{"-noprompt"}, false, true, kRelaunches},
        {{}, true, true, kRelaunches},
        {{}, false, true, kAsks}, // "noprompt" in the file's name alone decides nothing
        // A new account has nothing to switch away from.
        {{}, false, false, kOpensAtOnce},
    };
    for (const Row& row : rows) {
        // The environment copies the arguments in Wake, so they are set before Start.
        arguments = row.arguments;
        relaunches = 0;
        gWantsToQuit = 0;
        alerts.clear();
        // Drops everything the previous row left in the settings, including its LastSaveBookmark,
        // which would make the last row look like an account with a show behind it.
        defaults->setPersistentDomain(PlDictionary::dictionary());
        if (row.settingSaysSo)
            defaults->setBool(true, "NoPromptWhenSwitchingFiles");
        else
            defaults->removeObjectForKey("NoPromptWhenSwitchingFiles");
        if (row.showOpenedBefore)
            defaults->setObject(platform::PlData::dataWithBytes(earlier.data(), earlier.size()), "LastSaveBookmark");
        PxOController& c = Start();
        // Scripted for every row, though an alert is expected only in the kAsks one. There, Cancel
        // keeps the relaunch count at 0.
        alerts.answer("Cancel");
        // The answer is true in all outcomes, even when the operator cancels: the file counts as
        // dealt with.
        EXPECT_TRUE(c.applicationOpenFile(PlString(named)));
        EXPECT_EQ(relaunches, row.outcome == kRelaunches ? 1 : 0);
        switch (row.outcome) {
        case kRelaunches:
            // Both bits must be set: a relaunch is wanted, and it is to happen at once.
            EXPECT_EQ(gWantsToQuit.load() & (kQuitRelaunchWanted | kQuitRelaunchAtOnce),
                      kQuitRelaunchWanted | kQuitRelaunchAtOnce);
            EXPECT_TRUE(alerts.shown().empty());
            break;
        case kAsks:
            EXPECT_EQ(AlertTitles(), std::vector<std::string>{"Switch to Show File - Relaunch Required"});
            break;
        case kOpensAtOnce:
            EXPECT_TRUE(alerts.shown().empty()) << testing::PrintToString(AlertTitles());
            ASSERT_NE(c.toDocument, nullptr);
            EXPECT_EQ(c.toDocument->filePath().str(), named);
            EXPECT_EQ(gWantsToQuit.load(), 0);
            break;
        }
        controller.reset();
        // The document's class-wide state would carry over into the next row. It is reset after
        // the controller is gone, in the same order as in TearDown.
        PxDocument::resetClassState();
    }
}

TEST_F(StartupTest, ARelaunchIsRecognisedOnceAndItsSettingConsumed) {
    // This flag is shared by the whole process and the fixture does not reset it, so the test
    // clears it before and after.
    gFastRelaunch = false;
    defaults->setObject(PlString("1"), "FastRelaunch");
    PxOController& c = Wake();
    c.beforeAwakeFromNib();
    EXPECT_TRUE(gFastRelaunch.load());
    // If the entry stayed, the next ordinary start would be taken for a relaunch as well.
    EXPECT_TRUE(defaults->objectForKey("FastRelaunch").isNil());
    gFastRelaunch = false;
}

TEST_F(StartupTest, AnExceptionThatEscapedATickIsReportedOnceWithARelaunchOffer) {
    PxOController& c = Start();
    int asked = 0;
    // Answers true to the first question only. It is installed after Start, so the start-up ticks
    // cannot use up that one answer.
    c.environment().checkForFatalException = [&asked] { return ++asked == 1; };
    alerts.answer("Cancel");
    c.update();
    c.update();
    ASSERT_EQ(AlertTitles(), std::vector<std::string>{"Error"});
    EXPECT_EQ(alerts.shown().front().buttons.front(), "Relaunch");
    EXPECT_NE(alerts.shown().front().text.find("encountered an exception"), std::string::npos);
    EXPECT_EQ(gWantsToQuit.load(), 0u) << "cancelled: the show goes on";
}

// The value of a debugging argument can reach the program as if it were a file to open. The call
// answers true, without an alert or a relaunch.
TEST_F(StartupTest, AFileNamedYesIsIgnoredWhenTheArgumentsHoldYes) {
    arguments = {"-NSDocumentRevisionsDebugMode", "YES"};
    PxOController& c = Start();
    EXPECT_TRUE(c.applicationOpenFile("YES"));
    EXPECT_TRUE(alerts.shown().empty());
    EXPECT_EQ(relaunches, 0);
}

} // namespace

// The import copies the old values into the current settings, renames the old file with a mark
// added to it, and leaves a marker in the support folder. The second half repeats it with a new
// old file, which must stay where it is.
TEST_F(StartupTest, OlderSettingsAreTakenOverOnceAndTheirFileSetAside) {
    namespace fs = std::filesystem;
    PxOController& c = Wake();
    // The old file is looked for beside the current settings file. That folder may not exist yet
    // when nothing has been written to it.
    const fs::path prefs = fs::path(defaults->filePath()).parent_path();
    fs::create_directories(prefs);
    fs::create_directories(c.environment().applicationSupportPath);
    const fs::path oldFile = prefs / "com.pexa.PxOHelmar.plist";
    const fs::path setAside = prefs / "com.pexa.PxOHelmar_Deprecated.plist";
    auto writeOld = [&](const char* value) {
        PlDictionary old = PlDictionary::mutableDictionaryWith({{"LastShow", PlString(value)}});
        // An ASSERT returns only from this lambda, not from the test, and needs a function
        // returning void.
        ASSERT_TRUE(platform::PlPropertyList::writeToFile(old, PlString(oldFile.string()),
                                                          platform::PlPropertyListFormat::Binary));
    };
    writeOld("Opening Night");
    c.importOldUserDefaultsIfNeeded();
    EXPECT_EQ(defaults->stringForKey("LastShow").str(), "Opening Night");
    EXPECT_FALSE(fs::exists(oldFile));
    ASSERT_TRUE(fs::exists(setAside));
    // Read back from disk, to show that the mark was written into the renamed file and not just
    // into a dictionary in memory.
    PlDictionary marked = PlDictionary::cast(platform::PlPropertyList::readFromFile(
        PlString(setAside.string()), platform::PlMutability::Immutable));
    EXPECT_EQ(marked.stringForKey("AlreadyImportedPxO_Helmar").str(), "1");
    EXPECT_TRUE(fs::exists(fs::path(c.environment().applicationSupportPath) / "AlreadyImportedPxO_Helmar"));

    // The marker file keeps a later old file from being taken over again.
    defaults->removeObjectForKey("LastShow");
    writeOld("Second Night");
    c.importOldUserDefaultsIfNeeded();
    EXPECT_TRUE(defaults->objectForKey("LastShow").isNil());
    EXPECT_TRUE(fs::exists(oldFile));
}

// The old file is as valid as in the test above; the one difference is the FPS_Setting entry,
// which shows that current settings exist. Then nothing is taken over and no marker is left
// either.
TEST_F(StartupTest, AUserWithAFrameRateSettingImportsNothing) {
    namespace fs = std::filesystem;
    PxOController& c = Wake();
    defaults->setInteger(25, "FPS_Setting");
    const fs::path prefs = fs::path(defaults->filePath()).parent_path();
    fs::create_directories(prefs);
    fs::create_directories(c.environment().applicationSupportPath);
    PlDictionary old = PlDictionary::mutableDictionaryWith({{"LastShow", PlString("Opening Night")}});
    ASSERT_TRUE(platform::PlPropertyList::writeToFile(old, PlString((prefs / "com.pexa.PxOHelmar.plist").string()),
                                                      platform::PlPropertyListFormat::Binary));
    c.importOldUserDefaultsIfNeeded();
    EXPECT_TRUE(defaults->objectForKey("LastShow").isNil());
    EXPECT_FALSE(fs::exists(fs::path(c.environment().applicationSupportPath) / "AlreadyImportedPxO_Helmar"));
}

// The update timer's pace: half a second of quiet ticks lets it idle, and
// whatever the next tick must show wakes it at once; neighbours whose ticks
// always have work keep it at full pace.
TEST_F(StartupTest, TheUpdateTimerIdlesAfterQuietTicksAndAChangeWakesIt) {
    // An external control whose wish for steady ticks the test switches on and off; it also counts
    // the ticks it gets.
    struct Steady final : ExternalControlService {
        void showDataLoaded() override {}
        void updateTick() override { ++ticks; }
        bool wantsSteadyTicks() override { return steady; }
        bool steady = false;
        int ticks = 0;
    };
    struct Servers final : PxServerStatusService {
        void startServerStatus() override {}
        // Reading the changes also clears them, so one change is reported to one tick and the
        // following ticks are quiet again.
        int reportChangesAndClear() override { return std::exchange(changes, 0); }
        platform::PlObject pexaObjectForAddress(std::uint32_t, bool) override { return {}; }
        bool hasKnownServers() override { return known; }
        bool known = false;
        int changes = 0;
    };
    Steady steady;
    Servers servers;
    PxOController& c = Wake([&](PxOServices& s) {
        s.externalControl.push_back(&steady);
        s.serverStatus = &servers;
    });
    c.applicationWillUpdate();
    // Runs n ticks and tells whether the timer idles after the last one.
    auto idleAfterQuietTicks = [&](int n) {
        for (int i = 0; i < n; ++i) c.update();
        return c.updateTimerIdles();
    };
    // Start-up's own ticks are busy ones.
    ASSERT_FALSE(idleAfterQuietTicks(3));
    ASSERT_TRUE(c.isFinishedLaunching() & kLaunchStartupComplete);
    ASSERT_TRUE(idleAfterQuietTicks(PxOController::kQuietTicksBeforeIdle));
    EXPECT_TRUE(idleAfterQuietTicks(1)) << "an idle tick that finds nothing stays idle";

    const struct {
        const char* what;
        bool atOnce; // else the next idle tick finds it
        std::function<void()> change;
    } wakes[] = {
        {"a console request", true, [] { Post(7, {{"Time", PlNumber::numberWithInt(0x01000100)}}); }},
        {"an edit", true, [&] { c.applyEdits(platform::PlObject()); }},
        // (Its signal to the main loop needs the application's event loop,
        // which this binary has not; the next idle tick finds it all the same.)
        {"a console request from another thread", false,
         [] { std::thread([] { Post(7, {{"Time", PlNumber::numberWithInt(0x01000200)}}); }).join(); }},
        {"a server change", false, [&] { servers.changes = 0x10; }},
    };
    for (const auto& w : wakes) {
        SCOPED_TRACE(w.what);
        // Every row starts from an idle timer, since a change made at full pace would prove
        // nothing about waking.
        ASSERT_TRUE(idleAfterQuietTicks(PxOController::kQuietTicksBeforeIdle));
        w.change();
        // These changes do not wake the timer here by themselves, so one idle tick is run to
        // discover them.
        if (!w.atOnce) c.update();
        EXPECT_FALSE(c.updateTimerIdles());
        // If N quiet ticks lead to idling, N - 2 more are too few, even for the rows that have
        // just spent a tick on finding the change.
        EXPECT_FALSE(idleAfterQuietTicks(PxOController::kQuietTicksBeforeIdle - 2)) << "full pace for a while";
    }

    // Neighbours that always have work hold the full pace.
    for (bool* keep : {&steady.steady, &servers.known}) {
        *keep = true;
        // Twice the usual number of quiet ticks shows that idling is held off and not merely late.
        EXPECT_FALSE(idleAfterQuietTicks(PxOController::kQuietTicksBeforeIdle * 2));
        *keep = false;
        EXPECT_TRUE(idleAfterQuietTicks(PxOController::kQuietTicksBeforeIdle));
    }
    // Shows that the neighbour was really ticked.
    EXPECT_GT(steady.ticks, 0);
}
