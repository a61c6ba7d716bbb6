// The main window's controls as the operator drives them, down to the play
// thread: a typed timecode moves the playhead through the real timecode
// input and the play thread's queue, the mode items switch the mode with
// the play thread held and let go again, blind freezes the network output,
// and the grand master takes its MIDI level.

#include "../PlaythreadTestSupport.h"

#include "app/PxOController.h"
#include "app/netdmx/NetworkController.h"
#include "app/window/PxMainWindow.h"
#include "control/timecode/PexaTimeCodeInput.h"
#include "fixtures/MidiProtocol.h"
#include "platform/foundation/PlUserDefaults.h"
#include "ui/kit/UiTestKit.h"

#include <QAction>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

class MainWindowPlaybackTest : public ::testing::Test {
protected:
    MainWindowPlaybackTest() {
        dir = fs::path(testing::TempDir()) / ("mainwin-play-" + std::to_string(getpid()) + "-" +
                                             testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        PxAppEnvironment env;
        env.defaults = platform::PlUserDefaults::defaultsWithFolder("test.helmar", (dir / "prefs").string());
        env.applicationSupportPath = (dir / "support").string();
        env.showFileRootPath = (dir / "Show Files").string();
        env.fillDefaults();
        h.controller.setEnvironment(std::move(env));
        h.controller.showData = platform::PlDictionary::mutableDictionary();
        h.controller.showData.setObject(platform::PlString("kPxShowSceneMode"), "kPxShowMode");

        gFPS = gFPS_Types[0];
        input = PexaTimeCodeInput::create();
        input->setTimeCodeDelegate(&delegate);
        window = std::make_unique<PxMainWindow>(h.controller);
        PxOServices services = h.controller.services();
        services.tcInput = input.get();
        services.mainWindow = window.get();
        h.controller.installServices(services);
        h.PrepareLoop();
        h.controller.runPlayThread(true);
        input->setPlaythreadQueue(h.controller.playthreadQueue);
        input->setTimeCodeSource(kTimeCodeSourceGenerator, false);
        input->start();
        uitest::Alerts().clear();
    }
    ~MainWindowPlaybackTest() override {
        window.reset();
        h.controller.stopPlaythread();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    double Playhead() { return h.controller.playHeadTimeOnPlaythread().tcDouble; }
    void Type(const char* text) {
        QLineEdit* box = window->tcEntryBox();
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, QString::fromLatin1(text));
        QTest::keyClick(box, Qt::Key_Return);
    }

    fs::path dir;
    pttest::Harness h;
    struct Delegate final : TimeCodeDelegate {
        platform::PlObject getTimeCodePrefForKey(platform::PlTextRef) override { return {}; }
        void setTimeCodePref(const platform::PlObject&, platform::PlTextRef) override {}
        void removeTimeCodePref(platform::PlTextRef) override {}
    } delegate;
    platform::PlRef<PexaTimeCodeInput> input;
    std::unique_ptr<PxMainWindow> window;
};

TEST_F(MainWindowPlaybackTest, ATypedTimecodeReachesThePlayheadThroughThePlayThreadsQueue) {
    Type("01:00:10:00");
    h.Frame();
    EXPECT_DOUBLE_EQ(Playhead(), 3610.0);
    EXPECT_EQ(window->tcEntryBox()->palette().color(QPalette::Text), PxStatusLine::defaultColor());

    // A time past the day's end turns the box red and moves nothing.
    Type("25:00:00:00");
    h.Frame();
    EXPECT_DOUBLE_EQ(Playhead(), 3610.0);
    EXPECT_EQ(window->tcEntryBox()->palette().color(QPalette::Text), PxStatusLine::errorColor());

    // An empty entry goes back to the last time entered.
    Type("01:00:20:00");
    h.Frame();
    window->tcEntryBox()->clear();
    QTest::keyClick(window->tcEntryBox(), Qt::Key_Return);
    h.Frame();
    EXPECT_DOUBLE_EQ(Playhead(), 3620.0);

    // Escape over a bad text shows the last time entered and goes there.
    window->tcEntryBox()->setText(QStringLiteral("nonsense"));
    QTest::keyClick(window->tcEntryBox(), Qt::Key_Escape);
    h.Frame();
    EXPECT_EQ(window->tcEntryBox()->text().toStdString(), TCValToUserString(h.controller.currTCEntry).str());
    EXPECT_DOUBLE_EQ(Playhead(), 3620.0);
}

TEST_F(MainWindowPlaybackTest, TheModeItemsAskSwitchWithThePlayThreadHeldAndLetItRunAgain) {
    ASSERT_TRUE(h.controller.isInSceneMode.load());
    // Cancelled: nothing changes.
    uitest::Alerts().answer("Cancel");
    window->menuItem("Sequence Mode")->trigger();
    EXPECT_TRUE(h.controller.isInSceneMode.load());
    ASSERT_EQ(uitest::Alerts().shown().size(), 1u);
    EXPECT_EQ(uitest::Alerts().shown()[0].title, "Switching to Sequence Mode...");

    uitest::Alerts().answer("OK");
    window->menuItem("Sequence Mode")->trigger();
    EXPECT_FALSE(h.controller.isInSceneMode.load());
    EXPECT_EQ(h.controller.showData.stringForKey("kPxShowMode").str(), "kPxShowSequenceMode");
    // No start-up or current sequence: an untitled one is made current.
    EXPECT_EQ(h.controller.currentShowSeqName().str(), "Untitled Sequence");
    EXPECT_EQ(h.controller.showData.stringForKey("CurrentShow").str(), "Untitled Sequence");
    EXPECT_TRUE(h.controller.playthreadCanRun.load());
    EXPECT_FALSE(window->menuItem("Sequence Mode")->isEnabled());
    EXPECT_TRUE(window->menuItem("Sequence Mode")->isChecked());
    EXPECT_TRUE(window->menuItem("Scene Mode")->isEnabled());
    EXPECT_TRUE(window->windowTitle().contains(QStringLiteral("Untitled Sequence"))) << window->windowTitle().toStdString();

    // The play thread plays the sequence: a time reaches the fixtures' cues.
    h.PostTime(kPlayThreadGoToTime, 3605.0);
    h.Frame();
    EXPECT_DOUBLE_EQ(Playhead(), 3605.0);
    EXPECT_FALSE(h.ctx.journal.Only("executeCue").empty());

    // The mode already on asks nothing.
    const std::size_t asked = uitest::Alerts().shown().size();
    EXPECT_TRUE(h.controller.chooseSequenceMode(true));
    EXPECT_EQ(uitest::Alerts().shown().size(), asked);

    uitest::Alerts().answer("OK");
    window->menuItem("Scene Mode")->trigger();
    EXPECT_TRUE(h.controller.isInSceneMode.load());
    EXPECT_EQ(uitest::Alerts().shown().back().title, "Switching to Scene Mode...");
    EXPECT_TRUE(h.controller.currentShowSeqName().isNil() || h.controller.currentShowSeqName().length() == 0);
    EXPECT_TRUE(h.controller.playthreadCanRun.load());
    EXPECT_TRUE(uitest::Alerts().unexpected().empty());
}

TEST_F(MainWindowPlaybackTest, BlindFreezesTheNetworkOutputAndTheGrandMasterTakesItsMidiLevel) {
    NetworkController net(nullptr);
    window->menuItem("Blind")->trigger();
    EXPECT_EQ(NetworkController::IsBlind(), 1);
    EXPECT_TRUE(window->menuItem("Blind")->isChecked());
    window->menuItem("Blind")->trigger();
    EXPECT_EQ(NetworkController::IsBlind(), 0);

    // Without a show controller the MIDI level is the grand master, and the
    // patch's task says there is none to follow.
    EXPECT_FLOAT_EQ(h.controller.grandMasterLevel(), 1.0f);
    const platform::PlDictionary task = h.controller.midiTaskForControlName(platform::PlString("Grand Master"));
    ASSERT_FALSE(task.isNil());
    EXPECT_EQ(task.intForKey("Type"), 2);
    EXPECT_EQ(task.stringForKey("ShortStatus").str(), "N/A");
    EXPECT_TRUE(h.controller.midiTaskForControlName(platform::PlString("Master Level")).isNil());
    MidiProtocol* target = dynamic_cast<MidiProtocol*>(task.objectForKey("Target").get());
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target, h.controller.midiTarget());
    target->midiControlParam(platform::PlNumber::numberWithInt(127), task);
    EXPECT_FLOAT_EQ(h.controller.grandMasterLevel(), 1.0f);
    target->midiControlParam(platform::PlNumber::numberWithInt(0), task);
    EXPECT_FLOAT_EQ(h.controller.grandMasterLevel(), 0.0f);
    h.controller.setGrandMasterMIDI(0.5f);
    EXPECT_FLOAT_EQ(h.controller.grandMasterLevel(), 0.5f);
    h.controller.setGrandMasterMIDI(3.0f);
    EXPECT_FLOAT_EQ(h.controller.grandMasterLevel(), 1.0f);
}

} // namespace
