// The timecode panel driven as the operator drives it: what each control
// does to the timecode input, and how the refresh shows the transport.

#include "TimecodeTestSupport.h"

#include "control/timecode/PexaTimeCodePanel.h"
#include "platform/foundation/PlNotificationCenter.h"
#include "ui/kit/UiTestKit.h"

#include <cstdlib>
#include <ctime>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

using namespace tctest;

namespace {

// Puts a visible panel on the fixture's input, with the generator as source. Clicks and
// actionProc() change the input, and update() carries the input's state back to the controls, so
// tests refresh before they look at titles, images or enabled states. Saves are counted and the
// clock is a plain number.
class PexaTimeCodePanelTest : public TimecodeFixture {
protected:
    PexaTimeCodePanelTest() {
        StartSource(kTimeCodeSourceGenerator);
        panel = std::make_unique<PexaTimeCodePanel>(*input);
        PexaTimeCodePanelHooks hooks;
        hooks.savePreferencesAndState = [this] { ++saves; };
        // The panel reads the member through this hook, so a test passes time by adding to millis
        // and need not wait.
        hooks.clock = [this] { return millis; };
        panel->installHooks(hooks);
        panel->setMenuItems(&playItem, &startItem, &stopItem);
        panel->resize(panel->sizeHint());
        // A child's isVisible() is true only while its window is shown, and the tests of the
        // source's controls depend on that.
        panel->show();
        // Drops the notices from the set-up, so a test's own jumps are what it finds.
        Notices();
    }

    std::unique_ptr<PexaTimeCodePanel> panel;
    QAction playItem{QStringLiteral("Play")};
    QAction startItem{QStringLiteral("Run & Lock")};
    QAction stopItem{QStringLiteral("Unlock & Stop")};
    int saves = 0;
    // In milliseconds. It starts well above 0 because a flash timer of 0 means that no flash is
    // running.
    std::uint64_t millis = 1'000'000;
};

} // namespace

TEST_F(PexaTimeCodePanelTest, PlayPauseButtonPlaysAndPausesAndTheRefreshRetitles) {
    QTest::mouseClick(panel->toPlayPauseButton, Qt::LeftButton);
    EXPECT_TRUE(input->isPlaying());
    // The click has changed the input; the refresh is what brings the title and images into line.
    panel->update();
    // The title names what the next click will do, so it reads "Pause" while playing.
    EXPECT_EQ(playItem.text(), QStringLiteral("Pause"));
    EXPECT_EQ(panel->playPauseImage(), QStringLiteral("Pause_Up_32.png"));
    EXPECT_EQ(panel->playPauseAlternateImage(), QStringLiteral("Pause_Down_32.png"));

    QTest::mouseClick(panel->toPlayPauseButton, Qt::LeftButton);
    EXPECT_FALSE(input->isPlaying());
    panel->update();
    EXPECT_EQ(playItem.text(), QStringLiteral("Play"));
    EXPECT_EQ(panel->playPauseImage(), QStringLiteral("Play_Up_32.png"));
}

TEST_F(PexaTimeCodePanelTest, TheLockButtonEngagesAndDisablesTheTransportUntilReleased) {
    QTest::mouseClick(panel->toRunStopButton, Qt::LeftButton);
    EXPECT_TRUE(input->engaged());
    // Locking also starts the transport, which was standing before the click.
    EXPECT_TRUE(input->isPlaying());
    panel->update();
    EXPECT_TRUE(panel->toRunStopButton->isChecked());
    for (QPushButton* b : {panel->toPlayPauseButton, panel->toRewindButton, panel->toForwardButton})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_FALSE(playItem.isEnabled());
    // A locked input refuses play/pause from the menu too.
    panel->actionProc(kTCPanelPlayPauseMenu);
    // The action was called directly, past the disabled button and menu item, so it is the lock
    // that keeps this from pausing.
    EXPECT_TRUE(input->isPlaying());

    QTest::mouseClick(panel->toRunStopButton, Qt::LeftButton);
    EXPECT_FALSE(input->engaged());
    // Releasing the lock stops the transport as well; it does not go on playing unlocked.
    EXPECT_FALSE(input->isPlaying());
    panel->update();
    EXPECT_TRUE(panel->toPlayPauseButton->isEnabled());
    EXPECT_TRUE(playItem.isEnabled());
}

TEST_F(PexaTimeCodePanelTest, MenuTagsReachTheInput) {
    panel->actionProc(kTCPanelStart);
    EXPECT_TRUE(input->engaged());
    panel->actionProc(kTCPanelStop);
    EXPECT_FALSE(input->engaged());
    // The menu tag and the button tag work the same toggle: after the stop the first one starts
    // playing and the second pauses.
    panel->actionProc(kTCPanelPlayPauseMenu);
    EXPECT_TRUE(input->isPlaying());
    panel->actionProc(kTCPanelPlayPause);
    EXPECT_FALSE(input->isPlaying());
}

TEST_F(PexaTimeCodePanelTest, TheGoToFieldJumpsToTheTypedTime) {
    // Qt gives keyboard focus to a widget in the active window, so the panel is made active before
    // the click on the field.
    QApplication::setActiveWindow(panel.get());
    // Clicks at the left edge; without a position QTest would click the middle of the field.
    QTest::mouseClick(panel->toGoToField, Qt::LeftButton, {}, QPoint(3, 11));
    QTest::keyClicks(panel->toGoToField, QStringLiteral("1:2:3:15"));
    // The short groups are padded to two digits while typing, before Return commits anything.
    EXPECT_EQ(panel->toGoToField->text(), QStringLiteral("01:02:03:15"));
    QTest::keyClick(panel->toGoToField, Qt::Key_Return);
    const std::vector<Notice> notices = Notices();
    ASSERT_FALSE(notices.empty());
    EXPECT_EQ(notices.back().code, kPlayThreadGoToTime);
    // 3600 + 120 + 3 seconds, and frame 15 of 30 adds the half.
    EXPECT_DOUBLE_EQ(notices.back().time, 3723.5);
    EXPECT_DOUBLE_EQ(input->actual_time, 3723.5);
}

TEST_F(PexaTimeCodePanelTest, RewindAndForwardGoToTheChaseWindowsEnds) {
    // The window runs from 3600 to 3900 seconds. Forward is expected at its end and rewind at its
    // start.
    input->allowChasing(true, false, At(1, 0, 0), At(1, 5, 0));
    // Clears what setting the window may have posted, so that back() is the jump from the click.
    Notices();
    QTest::mouseClick(panel->toForwardButton, Qt::LeftButton);
    std::vector<Notice> notices = Notices();
    ASSERT_FALSE(notices.empty());
    EXPECT_DOUBLE_EQ(notices.back().time, 3900);
    QTest::mouseClick(panel->toRewindButton, Qt::LeftButton);
    notices = Notices();
    ASSERT_FALSE(notices.empty());
    EXPECT_DOUBLE_EQ(notices.back().time, 3600);
}

TEST_F(PexaTimeCodePanelTest, TheSourcePopUpSelectsTheSourceAndShowsTheStatusButton) {
    EXPECT_TRUE(panel->toTCSourceButton->isHidden());
    // The menu's index is the source number itself. Setting it here just prepares the choice;
    // actionProc() then reads it and switches the source.
    panel->toModeMenu->setCurrentIndex(kTimeCodeSourceLTC);
    panel->actionProc(kTCPanelSource);
    EXPECT_EQ(input->timeCodeSource(), kTimeCodeSourceLTC);
    EXPECT_EQ(saves, 1);
    panel->update();
    EXPECT_FALSE(panel->toTCSourceButton->isHidden());
    // No LTC signal is fed in, so the chosen source reports a dropout at once.
    EXPECT_EQ(panel->toTCSourceButton->text(), QStringLiteral("SMPTE\ndropout"));
    // An invalid colour means that the button keeps its normal title colour.
    EXPECT_FALSE(panel->tcSourceTitleColor().isValid());
    // A dropout while playing is shown in yellow.
    input->play(true);
    panel->update();
    EXPECT_EQ(panel->tcSourceTitleColor(), QColor(Qt::yellow));

    panel->toModeMenu->setCurrentIndex(kTimeCodeSourceGenerator);
    panel->actionProc(kTCPanelSource);
    // The label's own refresh is enough to hide the button; no full update() is needed.
    panel->updateTCSourceLabel();
    EXPECT_TRUE(panel->toTCSourceButton->isHidden());
}

TEST_F(PexaTimeCodePanelTest, ARefusedJumpFlashesTheStatusButtonForTwoAndAHalfSeconds) {
    panel->toModeMenu->setCurrentIndex(kTimeCodeSourceLTC);
    panel->actionProc(kTCPanelSource);
    // Starts the flash by hand: the timer holds the clock time of the refused jump.
    input->externalTimecodeCannotJumpTimer = millis;
    // Milliseconds since the refusal. The samples fit half-second phases: 100, 1200 and 2400 find
    // the button down, 700 and 1800 find it up, and 2600 is past the end at 2500.
    const struct {
        std::uint64_t at;
        bool down;
    } steps[] = {{100, true}, {700, false}, {1200, true}, {1800, false}, {2400, true}, {2600, false}};
    const std::uint64_t start = millis;
    for (const auto& s : steps) {
        // Counted from the fixed start, so the offsets do not add up from step to step.
        millis = start + s.at;
        panel->updateTCSourceLabel();
        EXPECT_EQ(panel->toTCSourceButton->isDown(), s.down) << s.at;
    }
    // The refresh past the end has cleared the timer, so the flash does not come back at a later
    // tick.
    EXPECT_EQ(input->externalTimecodeCannotJumpTimer.load(), 0u);
}

TEST(PexaTimeCodePanelSteps, StepsByTagAndTheDayHasItsLastSecond) {
    // There is no fixture here to restore the global rate. The checks below are EXPECTs, which
    // carry on after a failure, so the last line still puts it back.
    const FpsType saved = gFPS;
    gFPS = gFPS_Types[0];
    const double frame = gFPS.frameDuration;
    // The tags go in pairs, forward then back: one frame, ten frames, one second. 319 and 326 lie
    // just outside the range and give no step.
    const struct {
        int tag;
        double step;
    } tags[] = {{320, frame},  {321, -frame}, {322, 10 * frame}, {323, -10 * frame},
                {324, 1},      {325, -1},     {319, 0},          {326, 0}};
    for (const auto& t : tags) EXPECT_DOUBLE_EQ(PexaTimeCodePanel::stepForTag(t.tag), t.step) << t.tag;

    // The two ends differ. Going back from 0 stops at 0, but going on from 86399.5 gives 86400.5,
    // less the day's 86400 seconds, so 0.5. 86398.5 plus one is still inside the day and stays
    // 86399.5.
    const struct {
        const char* name;
        double from;
        double step;
        double to;
    } cases[] = {
        {"back from the start of the day stays there", 0, -1, 0},
        {"one second on", 3600, 1, 3601},
        {"past midnight goes round without losing a second", 86399.5, 1, 0.5},
        {"the last second of the day is reached", 86398.5, 1, 86399.5},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(PexaTimeCodePanel::steppedTime(TCValWithDouble(c.from), c.step).tcDouble, c.to, 1e-9) << c.name;
    gFPS = saved;
}

TEST_F(PexaTimeCodePanelTest, MenuStepsMoveTheTime) {
    // Asserted because an input can refuse a jump, and the steps below count from this time.
    ASSERT_TRUE(input->goToTime(At(1, 0, 0)));
    Notices();
    panel->mainMenuAction(kTCStepSecondForward);
    panel->mainMenuAction(kTCStepSecondForward);
    panel->mainMenuAction(kTCStepFrameBack);
    const std::vector<Notice> notices = Notices();
    ASSERT_FALSE(notices.empty());
    EXPECT_EQ(notices.back().code, kPlayThreadGoToTime);
    // Each step starts from where the one before ended: 3600 + 1 + 1, less one frame.
    EXPECT_NEAR(input->actual_time, 3602 - gFPS.frameDuration, 1e-9);
}

// A measured rate 0.02 away from the nominal one counts as off. The tiny gap between the double
// 29.97 and the float 29.97f must not.
TEST(PexaTimeCodePanelRate, StatusRateText) {
    const struct {
        const char* name;
        double measured;
        float nominal;
        bool drop;
        // How long the rate was logged. With 0 the text still shows the measured 25.50, but it is
        // not judged and so not red.
        double span;
        const char* text;
        bool red;
    } cases[] = {
        {"no measured rate", 0, 25, false, 10, "active", false},
        {"on rate", 25.0, 25, false, 10, "(25.00)", false},
        {"off rate, long enough", 25.02, 25, false, 10, "(25.02)", true},
        {"off rate without a logged span", 25.5, 25, false, 0, "(25.50)", false},
        {"drop frame on rate", 29.97, 29.97f, true, 10, "29.97df", false},
    };
    // Fixes the decimal point, so that a machine set to a comma does not turn "(25.00)" into
    // "(25,00)".
    QLocale::setDefault(QLocale::c());
    for (const auto& c : cases) {
        const PexaTimeCodePanel::RateText r = PexaTimeCodePanel::rateText(c.measured, c.nominal, c.drop, c.span);
        EXPECT_EQ(r.text.toStdString(), c.text) << c.name;
        EXPECT_EQ(r.red, c.red) << c.name;
    }
}

TEST_F(PexaTimeCodePanelTest, Screenshot) {
    panel->toModeMenu->setCurrentIndex(kTimeCodeSourceLTC);
    panel->actionProc(kTCPanelSource);
    panel->update();
    // LTC has brought its audio controls into view, so the hint is asked for again before the
    // picture is taken.
    panel->resize(panel->sizeHint());
    const QImage image = uitest::GrabAndSave(*panel, "TimecodePanel");
    // The image is measured in device pixels: on a screen with ratio 2 it is twice as wide as the
    // widget.
    EXPECT_EQ(image.width(), panel->width() * image.devicePixelRatio());
    EXPECT_GE(image.width(), 300);
    EXPECT_GE(image.height(), 20);
}

namespace {

// Makes an event to hand straight to allowEvent(). Qt does not deliver it, so the answer is the
// filter's alone and no button is really pressed.
QMouseEvent Click(QEvent::Type type, Qt::MouseButton button = Qt::LeftButton) {
    return QMouseEvent(type, QPointF(2, 2), QPointF(2, 2), button, button, Qt::NoModifier);
}

} // namespace

TEST_F(PexaTimeCodePanelTest, WhileLockedOnlyTheLockButtonAndTheRulerTakeClicks) {
    // Declared before its child. The child is then destroyed first and leaves its parent, so the
    // ruler does not try to delete an object on the stack.
    QWidget ruler;
    QWidget rulerChild(&ruler);
    QWidget elsewhere;
    int harmless = 0;
    // A fresh set of hooks replaces the fixture's, so the clock has to be given again.
    PexaTimeCodePanelHooks hooks;
    hooks.clock = [this] { return millis; };
    // isAncestorOf() is false for the widget itself, so the ruler is compared separately from what
    // lies inside it.
    hooks.isRuler = [&](QWidget* w) { return w == &ruler || ruler.isAncestorOf(w); };
    // Plays the part of a key equivalent: true means the key has been carried out here, and the
    // counter shows how often.
    hooks.harmlessKey = [&](const QKeySequence& key) {
        if (key != QKeySequence(QStringLiteral("Ctrl+="))) return false;
        ++harmless;
        return true;
    };
    panel->installHooks(hooks);

    struct Row {
        const char* what;
        QWidget* target;
        // Gives allowEvent()'s answer for the target: true lets the event through, false swallows
        // it.
        std::function<bool(QWidget*)> send;
        bool allowed;
    };
    // Returns a function that builds a new event at each call, since every row is sent twice,
    // unlocked and locked. The type and button are captured by value because the parameters are
    // gone by then.
    auto mouse = [this](QEvent::Type type, Qt::MouseButton button = Qt::LeftButton) {
        return [this, type, button](QWidget* w) {
            QMouseEvent e = Click(type, button);
            return panel->allowEvent(w, &e);
        };
    };
    auto key = [this](int k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        return [this, k, mods](QWidget* w) {
            QKeyEvent e(QEvent::KeyPress, k, mods);
            return panel->allowEvent(w, &e);
        };
    };
    const Row rows[] = {
        {"a click on the lock button", panel->toRunStopButton, mouse(QEvent::MouseButtonPress), true},
        {"a click on the ruler", &rulerChild, mouse(QEvent::MouseButtonPress), true},
        {"a drag on the ruler", &ruler, mouse(QEvent::MouseButtonRelease), true},
        {"a click on play", panel->toPlayPauseButton, mouse(QEvent::MouseButtonPress), false},
        {"a click in another window", &elsewhere, mouse(QEvent::MouseButtonPress), false},
        {"a right click", &elsewhere, mouse(QEvent::MouseButtonPress, Qt::RightButton), true},
        {"a plain key", &elsewhere, key(Qt::Key_A), false},
        {"the space bar", &elsewhere, key(Qt::Key_Space), false},
        {"Shift+R", &elsewhere, key(Qt::Key_R, Qt::ShiftModifier), true},
        {"Ctrl+Shift+R", &elsewhere, key(Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier), true},
        {"a modifier alone", &elsewhere, key(Qt::Key_Shift, Qt::ShiftModifier), true},
        {"a harmless key equivalent runs but goes no further", &elsewhere, key(Qt::Key_Equal, Qt::ControlModifier),
         false},
    };
    // Unlocked, everything passes.
    for (const Row& r : rows) EXPECT_TRUE(r.send(r.target)) << r.what << " (unlocked)";
    // Locked only after the unlocked pass, so the same rows show both behaviours.
    input->engage(true);
    panel->update();
    for (const Row& r : rows) {
        // Cleared for each row; otherwise the flash of one refused event would be counted for the
        // next.
        panel->runStopHighlightTimer = 0;
        EXPECT_EQ(r.send(r.target), r.allowed) << r.what;
        const bool flashed = panel->runStopHighlightTimer != 0;
        // The harmless key is held back too, but it did its work and must not flash. The row is
        // recognised by the word in its description, so that word has to stay.
        const bool refused = !r.allowed && std::string(r.what).find("harmless") == std::string::npos;
        EXPECT_EQ(flashed, refused) << r.what;
    }
    // One call, from the locked pass. The unlocked pass sent the same key and let it through
    // without asking the hook.
    EXPECT_EQ(harmless, 1);
    // The flash runs for two and a half seconds, then ends by itself.
    panel->runStopHighlightTimer = millis;
    // The samples fall 200, 800 and 2800 milliseconds after the start: down, up, and past the end.
    millis += 200;
    panel->update();
    EXPECT_TRUE(panel->toRunStopButton->isDown());
    millis += 600;
    panel->update();
    EXPECT_FALSE(panel->toRunStopButton->isDown());
    millis += 2000;
    panel->update();
    EXPECT_EQ(panel->runStopHighlightTimer, 0u);
    EXPECT_TRUE(input->engaged()) << "a refused click changes nothing";
}

TEST_F(PexaTimeCodePanelTest, TheSourceShowsItsOwnControls) {
    struct Row {
        int source;
        bool audio, clock;
    };
    const Row rows[] = {{kTimeCodeSourceLTC, true, false},
                        {kTimeCodeSourceTimeOfDay, false, true},
                        {kTimeCodeSourceMTC, false, false},
                        {kTimeCodeSourceGenerator, false, false}};
    for (const Row& r : rows) {
        panel->toModeMenu->setCurrentIndex(r.source);
        panel->actionProc(kTCPanelSource);
        EXPECT_EQ(input->timeCodeSource(), r.source);
        // isVisible() takes the whole chain of parents into account, so this also fails if a box
        // around the control is hidden.
        EXPECT_EQ(panel->toAudioInputSelect->isVisible(), r.audio) << r.source;
        EXPECT_EQ(panel->toAudioChannel->isVisible(), r.audio) << r.source;
        EXPECT_EQ(panel->to24HourClockDetail->isVisible(), r.clock) << r.source;
        // Choosing the time of day brings its settings up.
        EXPECT_EQ(panel->to24HourClockWindow->isVisible(), r.clock) << r.source;
        // Closed again so that the next row does not find a window left open by the time of day.
        panel->to24HourClockWindow->hide();
    }
}

TEST_F(PexaTimeCodePanelTest, TheAudioPopUpsPickTheLtcInputAndChannel) {
    devices.names["dev-1"] = "Line In";
    panel->toModeMenu->setCurrentIndex(kTimeCodeSourceLTC);
    panel->actionProc(kTCPanelSource);
    // Makes sure that index 2 exists before it is chosen.
    ASSERT_GE(panel->toAudioChannel->count(), 4);
    panel->toAudioChannel->setCurrentIndex(2);
    // Qt sends activated() for a user's choice but not for setCurrentIndex(), so the test emits it
    // to run the panel's handler.
    Q_EMIT panel->toAudioChannel->activated(2);
    EXPECT_EQ(delegate.Text("audioInputChannel"), "2");
    EXPECT_EQ(input->timeCodeChannel(), 2);
    // The channel has to reach the reader of the audio as well as the input's own setting and the
    // stored preference.
    EXPECT_EQ(reader.channels.back(), 2);
    // "None" leads the device list.
    ASSERT_GE(panel->toAudioInputSelect->count(), 1);
    EXPECT_EQ(panel->toAudioInputSelect->itemText(0), QStringLiteral("None"));
}

TEST_F(PexaTimeCodePanelTest, TheSyncPopUpListsTheInterfacesAndSendsWhereChosen) {
    // The refresh fills the list, so it comes before the entries are read.
    panel->update();
    ASSERT_GE(panel->toSendPexaTimecodeMenu->count(), 2);
    EXPECT_EQ(panel->toSendPexaTimecodeMenu->itemText(0), QStringLiteral("Do not send"));
    EXPECT_EQ(panel->toSendPexaTimecodeMenu->itemText(1), QStringLiteral("Local"));
    EXPECT_EQ(panel->toSendPexaTimecodeMenu->currentText(), QStringLiteral("Local"));
    panel->toSendPexaTimecodeMenu->setCurrentIndex(0);
    panel->actionProc(kTCPanelSyncInterface);
    EXPECT_FALSE(input->transmit());
    // "Do not send" leaves no stored interface at all, so absence is what stands for it.
    EXPECT_FALSE(delegate.Has("tc_interface"));
    panel->update();
    // A refresh must keep the choice and not fall back to "Local", which was shown at the start.
    EXPECT_EQ(panel->toSendPexaTimecodeMenu->currentText(), QStringLiteral("Do not send"));
}

TEST_F(PexaTimeCodePanelTest, SunTimesFollowThePlaceAndTellTheScenes) {
    // Sunrise and sunset are compared with UTC times, so the local zone is made UTC. tzset() makes
    // the C library take up the new value.
    setenv("TZ", "UTC", 1);
    tzset();
    // 2021-01-01 12:00 UTC on the calendar.
    platform::PlDate::setClockForTesting([] { return 1609502400.0; });
    // Puts the real clock back when the test ends, also if it leaves early.
    struct ClockBack {
        ~ClockBack() { platform::PlDate::setClockForTesting({}); }
    } clockBack;
    int told = 0;
    // Its address serves as the observer's identity, for removal at the end.
    int token = 0;
    platform::PlNotificationCenter::defaultCenter().addObserver(
        &token, kConsoleNotification, platform::PlObject(), [&](const platform::PlNotification& n) {
            // Other console notifications, and those from other senders, are not counted.
            if (n.userInfo().intForKey("NotificationType") == 18 && n.object().get() == input.get()) ++told;
        });
    // No place stored: sunset at seven in the evening, no sunrise.
    input->longitude.store(0);
    // A longitude of 0 counts as no place, so these fixed values are given and nothing is
    // calculated.
    EXPECT_DOUBLE_EQ(panel->sunset(), 19.0);
    EXPECT_DOUBLE_EQ(panel->sunrise(), 0.0);

    // The wall clock says 2021-01-01; almanac times in UTC.
    struct Place {
        const char* name;
        double longitude, latitude;
        int riseH, riseM, setH, setM;
    };
    // Times are in hours and minutes: 8 and 6 become 8 + 6 / 60 = 8.1 hours.
    const Place places[] = {{"London", -0.1278, 51.5074, 8, 6, 16, 2}, {"Reykjavik", -21.9426, 64.1466, 11, 19, 15, 44}};
    for (const Place& p : places) {
        // The coordinates go in one at a time. After the longitude alone, the latitude is still
        // the previous one, so nothing is compared until both are set.
        panel->toLongitude->setValue(p.longitude);
        panel->actionProc(kTCPanelLongitude);
        panel->toLatitude->setValue(p.latitude);
        panel->actionProc(kTCPanelLatitude);
        // The tolerance is three minutes, written in hours.
        EXPECT_NEAR(panel->sunrise(), p.riseH + p.riseM / 60.0, 3 / 60.0) << p.name;
        EXPECT_NEAR(panel->sunset(), p.setH + p.setM / 60.0, 3 / 60.0) << p.name;
        // Compared exactly, so the spin box has to keep four decimals; QDoubleSpinBox rounds to
        // the number it is set to.
        EXPECT_EQ(delegate.values["longitude"].doubleValue(), p.longitude) << p.name;
        EXPECT_EQ(delegate.values["latitude"].doubleValue(), p.latitude) << p.name;
        // sunset() is in hours, and the time value is in seconds, hence the 3600.
        EXPECT_EQ(panel->toSunset->text().toStdString(),
                  TCValToUserString(TCValWithDouble(panel->sunset() * 3600)).str())
            << p.name;
        // Just the hour is compared, padded to two digits: 8 becomes "08:".
        EXPECT_TRUE(panel->toSunrise->text().startsWith(QStringLiteral("%1:").arg(p.riseH, 2, 10, QLatin1Char('0'))))
            << p.name << " " << panel->toSunrise->text().toStdString();
    }
    // The handler refers to local variables, so it must be gone before they are.
    platform::PlNotificationCenter::defaultCenter().removeObserver(&token);
    // Two places with two coordinates each: four changes, each told once and saved once.
    EXPECT_EQ(told, 4);
    EXPECT_EQ(saves, 4);
}

// The go-to box shows the controller's time from the start, before the
// panel's first refresh: a question asked during start-up (before the first
// tick) shows the box and the ruler at the same time.
TEST_F(PexaTimeCodePanelTest, TheGoToBoxShowsTheControllersTimeBeforeTheFirstRefresh) {
    PexaTimeCodePanel fresh(*input);
    EXPECT_EQ(fresh.toGoToField->text(), QStringLiteral("00:00:00:00")) << "nothing to show yet";
    PexaTimeCodePanelHooks hooks;
    hooks.clock = [this] { return millis; };
    // The whole number packs the time with the hour in its top byte, so 0x01 there is one o'clock.
    hooks.shownTime = [] { return TCValWithInt(0x01000000); };
    // Installing the hooks fills the field by itself; update() is not called in this test.
    fresh.installHooks(hooks);
    EXPECT_EQ(fresh.toGoToField->text(), QStringLiteral("01:00:00:00"));
}

// The display tick repaints none of the panel's controls while the time
// stands, and only the time box when it moves on by a frame.
TEST_F(PexaTimeCodePanelTest, ATickRepaintsOnlyTheTimeBoxAndOnlyForANewFrame) {
    TCVal shown = TCValWithDouble(3600);
    PexaTimeCodePanelHooks hooks;
    hooks.clock = [this] { return millis; };
    // Captured by reference, so changing shown later moves the panel's time without new hooks.
    hooks.shownTime = [&shown] { return shown; };
    panel->installHooks(hooks);
    // Nobody types in the time box: the keyboard is elsewhere.
    panel->toPlayPauseButton->setFocus();
    // Qt paints windows that are exposed. Without this wait, no repaints would be counted and the
    // zero checks would prove nothing.
    ASSERT_TRUE(uitest::ShowExposed(*panel));
    uitest::PaintLog log({panel->toGoToField, panel->toModeMenu, panel->toSendPexaTimecodeMenu,
                          panel->toPlayPauseButton});
    // The first refresh may repaint to catch up with the new hooks, so its paints are dropped from
    // the log.
    panel->update();
    log.Flush();
    log.Clear();
    for (int tick = 0; tick < 6; ++tick) {
        panel->update();
        // Qt gathers repaint requests until events are handled. Flushing after each tick makes a
        // pending one show up here and not in a later count.
        log.Flush();
    }
    for (QWidget* w : std::initializer_list<QWidget*>{panel->toGoToField, panel->toModeMenu,
                                                      panel->toSendPexaTimecodeMenu, panel->toPlayPauseButton})
        EXPECT_EQ(log.Paints(w), 0) << w->metaObject()->className() << " repainted while the time stood";
    // One frame past 01:00:00:00, the smallest move that changes the text.
    shown = TCValWithDouble(3600 + gFPS.frameDuration);
    ASSERT_FALSE(panel->toGoToField->hasFocus());
    panel->update();
    log.Flush();
    // Qt may paint a widget more than once for one change, so the count is only required to be
    // above 0.
    EXPECT_GT(log.Paints(panel->toGoToField), 0) << "the next frame is shown";
    EXPECT_EQ(panel->toGoToField->text(), QStringLiteral("01:00:00:01"));
    // Counts cannot be negative, so a sum of 0 means that neither menu was painted.
    EXPECT_EQ(log.Paints(panel->toModeMenu) + log.Paints(panel->toSendPexaTimecodeMenu), 0);
}
