// The timecode panel driven as the operator drives it: what each control
// does to the timecode input, and how the refresh shows the transport.

#include "TimecodeTestSupport.h"

#include "control/timecode/PexaTimeCodePanel.h"
#include "ui/kit/UiTestKit.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTest>

using namespace tctest;

namespace {

class PexaTimeCodePanelTest : public TimecodeFixture {
protected:
    PexaTimeCodePanelTest() {
        StartSource(kTimeCodeSourceGenerator);
        panel = std::make_unique<PexaTimeCodePanel>(*input);
        PexaTimeCodePanelHooks hooks;
        hooks.savePreferencesAndState = [this] { ++saves; };
        hooks.clock = [this] { return millis; };
        panel->installHooks(hooks);
        panel->setMenuItems(&playItem, &startItem, &stopItem);
        panel->resize(panel->sizeHint());
        panel->show();
        Notices();
    }

    std::unique_ptr<PexaTimeCodePanel> panel;
    QAction playItem{QStringLiteral("Play")};
    QAction startItem{QStringLiteral("Run & Lock")};
    QAction stopItem{QStringLiteral("Unlock & Stop")};
    int saves = 0;
    std::uint64_t millis = 1'000'000;
};

} // namespace

TEST_F(PexaTimeCodePanelTest, PlayPauseButtonPlaysAndPausesAndTheRefreshRetitles) {
    QTest::mouseClick(panel->toPlayPauseButton, Qt::LeftButton);
    EXPECT_TRUE(input->isPlaying());
    panel->update();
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
    EXPECT_TRUE(input->isPlaying());
    panel->update();
    EXPECT_TRUE(panel->toRunStopButton->isChecked());
    for (QPushButton* b : {panel->toPlayPauseButton, panel->toRewindButton, panel->toForwardButton})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_FALSE(playItem.isEnabled());
    // A locked input refuses play/pause from the menu too.
    panel->actionProc(kTCPanelPlayPauseMenu);
    EXPECT_TRUE(input->isPlaying());

    QTest::mouseClick(panel->toRunStopButton, Qt::LeftButton);
    EXPECT_FALSE(input->engaged());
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
    panel->actionProc(kTCPanelPlayPauseMenu);
    EXPECT_TRUE(input->isPlaying());
    panel->actionProc(kTCPanelPlayPause);
    EXPECT_FALSE(input->isPlaying());
}

TEST_F(PexaTimeCodePanelTest, TheGoToFieldJumpsToTheTypedTime) {
    QApplication::setActiveWindow(panel.get());
    QTest::mouseClick(panel->toGoToField, Qt::LeftButton, {}, QPoint(3, 11));
    QTest::keyClicks(panel->toGoToField, QStringLiteral("1:2:3:15"));
    EXPECT_EQ(panel->toGoToField->text(), QStringLiteral("01:02:03:15"));
    QTest::keyClick(panel->toGoToField, Qt::Key_Return);
    const std::vector<Notice> notices = Notices();
    ASSERT_FALSE(notices.empty());
    EXPECT_EQ(notices.back().code, kPlayThreadGoToTime);
    EXPECT_DOUBLE_EQ(notices.back().time, 3723.5);
    EXPECT_DOUBLE_EQ(input->actual_time, 3723.5);
}

TEST_F(PexaTimeCodePanelTest, RewindAndForwardGoToTheChaseWindowsEnds) {
    input->allowChasing(true, false, At(1, 0, 0), At(1, 5, 0));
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
    panel->toModeMenu->setCurrentIndex(kTimeCodeSourceLTC);
    panel->actionProc(kTCPanelSource);
    EXPECT_EQ(input->timeCodeSource(), kTimeCodeSourceLTC);
    EXPECT_EQ(saves, 1);
    panel->update();
    EXPECT_FALSE(panel->toTCSourceButton->isHidden());
    EXPECT_EQ(panel->toTCSourceButton->text(), QStringLiteral("SMPTE\ndropout"));
    EXPECT_FALSE(panel->tcSourceTitleColor().isValid());
    // A dropout while playing is shown in yellow.
    input->play(true);
    panel->update();
    EXPECT_EQ(panel->tcSourceTitleColor(), QColor(Qt::yellow));

    panel->toModeMenu->setCurrentIndex(kTimeCodeSourceGenerator);
    panel->actionProc(kTCPanelSource);
    panel->updateTCSourceLabel();
    EXPECT_TRUE(panel->toTCSourceButton->isHidden());
}

TEST_F(PexaTimeCodePanelTest, ARefusedJumpFlashesTheStatusButtonForTwoAndAHalfSeconds) {
    panel->toModeMenu->setCurrentIndex(kTimeCodeSourceLTC);
    panel->actionProc(kTCPanelSource);
    input->externalTimecodeCannotJumpTimer = millis;
    const struct {
        std::uint64_t at;
        bool down;
    } steps[] = {{100, true}, {700, false}, {1200, true}, {1800, false}, {2400, true}, {2600, false}};
    const std::uint64_t start = millis;
    for (const auto& s : steps) {
        millis = start + s.at;
        panel->updateTCSourceLabel();
        EXPECT_EQ(panel->toTCSourceButton->isDown(), s.down) << s.at;
    }
    EXPECT_EQ(input->externalTimecodeCannotJumpTimer.load(), 0u);
}

TEST(PexaTimeCodePanelSteps, StepsByTagAndTheDayHasItsLastSecond) {
    const FpsType saved = gFPS;
    gFPS = gFPS_Types[0];
    const double frame = gFPS.frameDuration;
    const struct {
        int tag;
        double step;
    } tags[] = {{320, frame},  {321, -frame}, {322, 10 * frame}, {323, -10 * frame},
                {324, 1},      {325, -1},     {319, 0},          {326, 0}};
    for (const auto& t : tags) EXPECT_DOUBLE_EQ(PexaTimeCodePanel::stepForTag(t.tag), t.step) << t.tag;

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
    ASSERT_TRUE(input->goToTime(At(1, 0, 0)));
    Notices();
    panel->mainMenuAction(kTCStepSecondForward);
    panel->mainMenuAction(kTCStepSecondForward);
    panel->mainMenuAction(kTCStepFrameBack);
    const std::vector<Notice> notices = Notices();
    ASSERT_FALSE(notices.empty());
    EXPECT_EQ(notices.back().code, kPlayThreadGoToTime);
    EXPECT_NEAR(input->actual_time, 3602 - gFPS.frameDuration, 1e-9);
}

TEST(PexaTimeCodePanelRate, StatusRateText) {
    const struct {
        const char* name;
        double measured;
        float nominal;
        bool drop;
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
    panel->resize(panel->sizeHint());
    const QImage image = uitest::GrabAndSave(*panel, "TimecodePanel");
    EXPECT_EQ(image.width(), panel->width() * image.devicePixelRatio());
    EXPECT_GE(image.width(), 300);
    EXPECT_GE(image.height(), 20);
}
