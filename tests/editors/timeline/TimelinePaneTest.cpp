// The timeline pane with the real main controller and the sequence list as
// start-up joins them: the controller's range, playhead and typed times reach
// the ruler, clicks on the ruler reach the timecode input as play-thread
// commands, the pane's buttons and commands edit the list and the view, and
// scene mode hides the list.

#include "editors/timeline/TimelinePane.h"

#include "app/PxOController.h"
#include "editors/timeline/RulerView.h"
#include "editors/timeline/SequenceListProgram.h"
#include "editors/timeline/SequenceTableView.h"
#include "editors/timeline/TimeSlider.h"
#include "platform/foundation/PlUserDefaults.h"
#include "ui/kit/UiTestKit.h"
#include "views/fixtures/FixtureView.h"

#include <QAction>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

namespace fs = std::filesystem;
using platform::PlDictionary;
using platform::PlString;

namespace {

class RecordingTimecode final : public PexaTimeCodeInputService {
public:
    struct Sent {
        int cmd;
        double time;
    };
    const std::atomic<bool>* getPlayPtr() override { return &playing; }
    bool pausedWhileMouseDragging() override { return false; }
    void setPausedWhileMouseDragging(bool) override {}
    void incrementScrubbed() override {}
    bool goToTime(TCVal time, bool, int cmd) override {
        sent.push_back({cmd, time.tcDouble});
        return true;
    }
    void playPause() override {}
    std::atomic<bool> playing{false};
    std::vector<Sent> sent;
};

class TimelinePaneTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::path(testing::TempDir()) / ("timeline-" + std::to_string(getpid()) + "-" +
                                             testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        PxAppEnvironment env;
        env.defaults = platform::PlUserDefaults::defaultsWithFolder("test.helmar", (dir / "prefs").string());
        env.applicationSupportPath = (dir / "support").string();
        env.showFileRootPath = (dir / "Show Files").string();
        env.fillDefaults();
        controller.setEnvironment(std::move(env));
        // A new controller starts in scene mode; the timeline's list is
        // for sequence mode.
        controller.isInSceneMode.store(false);
        sequences = std::make_unique<SequenceListProgram>(controller);
        pane = std::make_unique<TimelinePane>(controller, sequences->list(), nullptr);
        pane->resize(TimelinePane::kSequenceMargin + 1000, 200);
        // Shown, so that resizes reach the pane's layout at once.
        pane->show();
        PxOServices services;
        services.tcInput = &timecode;
        services.toSequenceController = &sequences->list();
        services.ruler = pane.get();
        controller.installServices(services);
        controller.showData = PlDictionary::mutableDictionary();
    }
    void TearDown() override {
        EXPECT_TRUE(uitest::Alerts().unexpected().empty());
        controller.installServices({});
        pane.reset();
        sequences.reset();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // The ruler's width: the pane less the label margin.
    static constexpr double kAxis = 1000;

    fs::path dir;
    PxOController controller;
    RecordingTimecode timecode;
    std::unique_ptr<SequenceListProgram> sequences;
    std::unique_ptr<TimelinePane> pane;
};

TEST_F(TimelinePaneTest, TheRulerSpansTheAxisBesideTheListAndTheSliderRunsUnderIt) {
    RulerView& ruler = pane->ruler();
    EXPECT_EQ(ruler.geometry(), QRect(TimelinePane::kSequenceMargin, TimelinePane::kHeaderHeight, 1000,
                                      TimelinePane::kRulerHeight));
    EXPECT_EQ(pane->timeSlider().geometry().x(), ruler.geometry().x());
    EXPECT_EQ(pane->timeSlider().geometry().width(), ruler.geometry().width());
    EXPECT_EQ(pane->timeSlider().geometry().y(), ruler.geometry().bottom() + 1);
    EXPECT_EQ(pane->sequenceTable().geometry().width(), TimelinePane::kSequenceMargin);
    // A wider pane keeps the left edge's time and shows more at the same scale.
    ruler.setNewView(3605, 100, false);
    const double left = ruler.left().tcDouble;
    pane->resize(TimelinePane::kSequenceMargin + 1500, 200);
    EXPECT_NEAR(ruler.left().tcDouble, left, 1.0 / 30);
    EXPECT_DOUBLE_EQ(ruler.pixPerSecond(), 100);
    EXPECT_NEAR(ruler.right().tcDouble - ruler.left().tcDouble, 15, 1e-6);
    EXPECT_NEAR(pane->timeSlider().thumbMax().time.tcDouble, ruler.right().tcDouble, 1.0 / 30);
}

TEST_F(TimelinePaneTest, AddingASequenceMakesItCurrentAndTheRulerFitsItsRange) {
    QTest::mouseClick(&pane->addSequenceButton(), Qt::LeftButton);
    EXPECT_EQ(controller.currentSequence().str(), "Untitled Sequence 1");
    ASSERT_EQ(pane->sequenceTable().model()->rowCount(), 1);
    // A new sequence runs from 01:00:00:00 to 01:01:00:00; fitting shows all
    // of it.
    RulerView& ruler = pane->ruler();
    EXPECT_DOUBLE_EQ(ruler.minTime(), 3600);
    EXPECT_DOUBLE_EQ(ruler.maxTime(), 3660);
    EXPECT_LE(ruler.left().tcDouble, 3600);
    EXPECT_GE(ruler.right().tcDouble, 3660);
    EXPECT_GT(ruler.pixPerSecond(), kAxis / 70);
    EXPECT_DOUBLE_EQ(controller.pixPerSecond(), ruler.pixPerSecond());

    // Editing its end in the table moves the ruler's range with it.
    QAbstractItemModel* model = pane->sequenceTable().model();
    ASSERT_TRUE(model->setData(model->index(0, kSeqColumnEnds), QStringLiteral("01:02:00:00"), Qt::EditRole));
    EXPECT_DOUBLE_EQ(ruler.maxTime(), 3720);

    // Deleting asks first; the last one gone, "Untitled Sequence" is current.
    uitest::Alerts().answer("Delete");
    pane->sequenceTable().selectRow(0);
    QTest::mouseClick(&pane->deleteSequenceButton(), Qt::LeftButton);
    ASSERT_FALSE(uitest::Alerts().shown().empty());
    EXPECT_EQ(uitest::Alerts().shown().back().title, "Deleting Sequence...");
    EXPECT_EQ(controller.currentSequence().str(), "Untitled Sequence");
}

TEST_F(TimelinePaneTest, ClicksOnTheRulerReachTheTimecodeInputAsPlayThreadCommands) {
    controller.calculateTimingRange(true);
    RulerView& ruler = pane->ruler();
    ruler.setNewView(3605, 100, false);
    ruler.setPlayheadTime(TCValWithDouble(3605));
    const double left = ruler.left().tcDouble;
    // A click away from the playhead jumps (command 9), a drag then scrubs
    // (command 7) from the clicked time.
    QTest::mousePress(&ruler, Qt::LeftButton, {}, QPoint(200, 20));
    QTest::mouseMove(&ruler, QPoint(260, 20));
    QTest::mouseRelease(&ruler, Qt::LeftButton, {}, QPoint(260, 20));
    ASSERT_EQ(timecode.sent.size(), 2u);
    EXPECT_EQ(timecode.sent[0].cmd, kPlayThreadGoToTime);
    EXPECT_NEAR(timecode.sent[0].time, left + 2.0, 1.0 / 30);
    EXPECT_EQ(timecode.sent[1].cmd, kPlayThreadGoToTimeDragging);
    EXPECT_NEAR(timecode.sent[1].time, left + 2.6, 1.0 / 30);
    // A click on the playhead itself sends nothing until it is dragged.
    timecode.sent.clear();
    const int head = static_cast<int>(ruler.timeToPix(ruler.playHeadTime()));
    QTest::mouseClick(&ruler, Qt::LeftButton, {}, QPoint(head + 3, 20));
    EXPECT_TRUE(timecode.sent.empty());
}

TEST_F(TimelinePaneTest, ThePlayheadAndTypedTimesReachTheRulerAndTheSlider) {
    controller.calculateTimingRange(true);
    RulerView& ruler = pane->ruler();
    pane->updatePlayheadTime(TCValWithDouble(3630));
    EXPECT_NEAR(ruler.playHeadTime().tcDouble, 3630, 1e-9);
    EXPECT_NEAR(pane->timeSlider().playhead().time.tcDouble, 3630, 1e-9);
    // A typed time beyond the right edge of a 10 s view pans half-way to it.
    ruler.setNewView(3605, kAxis / 10, false);
    controller.playheadScrubbed(TCValWithDouble(3611));
    EXPECT_NEAR((ruler.left().tcDouble + ruler.right().tcDouble) / 2, (3600 + 3611 + 0.55) / 2, 1.0 / 30);
}

TEST_F(TimelinePaneTest, TheTimelineCommandsAndHistoryButtonsDriveTheView) {
    // As at the end of start-up: the history opens, then the range is fitted.
    pane->notifyInitDone();
    controller.calculateTimingRange(true);
    RulerView& ruler = pane->ruler();
    auto command = [&](const char* title) {
        for (QAction* a : pane->menuActions())
            if (a->text() == QLatin1String(title)) return a;
        ADD_FAILURE() << title;
        return static_cast<QAction*>(nullptr);
    };
    EXPECT_FALSE(pane->prevViewButton().isEnabled());
    command("Fit Sequence")->trigger();
    const double fit = ruler.pixPerSecond();
    EXPECT_NEAR(fit, kAxis / 66, 1e-9) << "the sequence and its margins";
    command("Zoom In")->trigger();
    EXPECT_NEAR(ruler.pixPerSecond(), fit * 1.2, 1e-9);
    EXPECT_TRUE(pane->prevViewButton().isEnabled());
    command("Zoom to Frames")->trigger();
    EXPECT_DOUBLE_EQ(ruler.pixPerSecond(), 600);
    EXPECT_GT(pane->zoomSlider().value(), pane->zoomSlider().maximum() / 2);
    QTest::mouseClick(&pane->prevViewButton(), Qt::LeftButton);
    EXPECT_NEAR(ruler.pixPerSecond(), fit * 1.2, 1e-9);
    EXPECT_TRUE(pane->nextViewButton().isEnabled());
    command("Fit Sequence")->trigger();
    EXPECT_NEAR(ruler.pixPerSecond(), fit, 1e-9);
    ruler.setPlayheadTime(TCValWithDouble(3630));
    command("Add Marker")->trigger();
    ASSERT_EQ(ruler.markers().size(), 1u);
    EXPECT_EQ(ruler.markers()[0], TCValWithDouble(3630).tcInt);
}

TEST_F(TimelinePaneTest, TheRulersReadOutFollowsTheMouseOverTheRowsBelow) {
    RulerView& ruler = pane->ruler();
    QWidget& rows = pane->rowsArea();
    ASSERT_GT(rows.height(), 20);
    // Sent straight to the rows, as the window system delivers a move with
    // no button held (QTest's move waits on a helper thread of its own).
    // 300 points into the time area, right of the rows' label margin.
    const QPointF local(rows.mapFromGlobal(ruler.mapToGlobal(QPoint(300, 0))).x(), 10);
    QMouseEvent move(QEvent::MouseMove, local, rows.mapToGlobal(local), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&rows, &move);
    EXPECT_TRUE(ruler.isTrackingCursor());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&rows, &leave);
    EXPECT_FALSE(ruler.isTrackingCursor());
}

TEST_F(TimelinePaneTest, TheSequenceMenuIsTitledForTheSelectedSequenceAndActsOnIt) {
    QMenu& menu = pane->sequenceMenu();
    const QList<QAction*> items = menu.actions();
    ASSERT_EQ(items.size(), 5); // add, a separator and the list's three
    EXPECT_FALSE(items[2]->isEnabled()) << "nothing selected yet";
    EXPECT_EQ(items[2]->text(), QStringLiteral("Load at Startup"));
    items[0]->trigger();
    ASSERT_EQ(controller.currentSequence().str(), "Untitled Sequence 1");
    pane->sequenceTable().selectRow(0);
    EXPECT_EQ(items[2]->text(), QStringLiteral("Load 'Untitled Sequence 1' at Startup"));
    EXPECT_EQ(items[3]->text(), QStringLiteral("Delete 'Untitled Sequence 1'"));
    EXPECT_EQ(items[4]->text(), QStringLiteral("Add Child of 'Untitled Sequence 1'"));
    EXPECT_TRUE(items[4]->isEnabled());
    EXPECT_TRUE(menu.menuAction()->isVisible());
    items[2]->trigger();
    EXPECT_EQ(controller.showData.stringForKey("StartupShow").str(), "Untitled Sequence 1");
    items[4]->trigger();
    EXPECT_EQ(controller.currentSequence().str(), "Untitled Sequence 1 (1)");
    EXPECT_EQ(sequences->list().sequenceSettingsFor(PlString("Untitled Sequence 1 (1)")).stringForKey("AliasFor").str(),
              "Untitled Sequence 1");
}

// The Timeline menu's keyframe commands go to the last clicked block with
// the menu item, whose title sets a nudge's step; scene mode hides them.
TEST_F(TimelinePaneTest, TheKeyframeCommandsReachTheLastClickedBlockWithTheirTitles) {
    struct Row final : TimelineRowProtocol {
        std::vector<std::pair<int, std::string>> actions;
        float drawOpenGL(QPainter&, const QRectF&, TCVal, double, TCVal) override { return 25; }
        float timelineHeight(float) override { return 25; }
        TCVal cueAtPoint(QPointF, TimelineParam*) override { return kTCValInvalid; }
        void selectCue(TCVal, TimelineParam, uint32_t) override {}
        void timelineAction(int tag, QObject* item) override {
            auto* action = qobject_cast<QAction*>(item);
            actions.emplace_back(tag, action ? action->text().toStdString() : std::string());
        }
    } row;
    pane->fixtureView().setFixtureList({&row}, false);
    pane->fixtureView().focusRow(&row);
    auto command = [&](const char* title) {
        for (QAction* a : pane->menuActions())
            if (a->text() == QLatin1String(title)) return a;
        ADD_FAILURE() << title;
        return static_cast<QAction*>(nullptr);
    };
    struct Case {
        const char* title;
        int tag;
    } cases[] = {{"Nudge Earlier", 305},
                 {"Nudge Later 10 frames", 306},
                 {"Nudge Later 1 second", 307},
                 {"Go to Keyframe Time", 308}};
    for (const Case& c : cases) {
        QAction* action = command(c.title);
        ASSERT_NE(action, nullptr);
        EXPECT_TRUE(action->isVisible()) << c.title;
        row.actions.clear();
        action->trigger();
        EXPECT_EQ(row.actions, (std::vector<std::pair<int, std::string>>{{c.tag, c.title}})) << c.title;
    }
    EXPECT_EQ(command("Nudge Later")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Right));

    controller.isInSceneMode.store(true);
    pane->updatePlayheadTime(TCValWithDouble(3600));
    row.actions.clear();
    QAction* earlier = command("Nudge Earlier");
    EXPECT_FALSE(earlier->isVisible());
    earlier->trigger();
    EXPECT_TRUE(row.actions.empty()) << "scene mode has the Scene menu's commands";
    pane->fixtureView().setFixtureList({}, false);
}

TEST_F(TimelinePaneTest, SceneModeHidesTheSequenceList) {
    ASSERT_TRUE(pane->sequenceTable().isVisible());
    controller.isInSceneMode.store(true);
    pane->updatePlayheadTime(TCValWithDouble(3600));
    EXPECT_FALSE(pane->sequenceTable().isVisible());
    EXPECT_FALSE(pane->addSequenceButton().isVisible());
    EXPECT_EQ(pane->ruler().geometry().x(), TimelinePane::kSceneMargin);
    controller.isInSceneMode.store(false);
    pane->updatePlayheadTime(TCValWithDouble(3601));
    EXPECT_TRUE(pane->sequenceTable().isVisible());
    EXPECT_EQ(pane->ruler().geometry().x(), TimelinePane::kSequenceMargin);
}

} // namespace
