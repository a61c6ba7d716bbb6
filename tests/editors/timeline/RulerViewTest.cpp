/*
 * Places a ruler and its time slider in one parent widget and checks them through direct calls, Qt
 * mouse events, paint logs and pictures. The sequence runs from 3600 to 3610 s on a ruler 1,000
 * pixels wide, so at 100 pixels per second a pixel is 0.01 s and expected values can be worked out
 * by hand. A view test sets centre and scale, acts, then reads the edges, the scale or the
 * recorded codes. Clock, pointer and playing state are fixture fields read through callbacks. The
 * tick ladder is tested without widgets.
 */
#include "editors/timeline/RulerView.h"

#include "app/PxOController.h"
#include "editors/timeline/RulerProgram.h"
#include "editors/timeline/RulerTicks.h"
#include "editors/timeline/TimeSlider.h"
#include "ui/draw/Drawing.h"
#include "ui/kit/UiTestKit.h"
#include "ui/theme/PexaHelmarColorCategory.h"

#include <QAction>
#include <QMenu>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

using ui::ToQColor;

namespace {

constexpr int kWidth = 1000;
constexpr int kHeight = 30;

// A code with the time that came with it. The fixture fills it from the ruler's action, and the
// recording timecode service further down reuses it for play-thread commands.
struct Action {
    int what;
    double time;
};

// Each test gets a new ruler and slider, already laid out and showing the ten-second sequence. The
// destructor fails a test that raised an alert it had not answered in advance, so the tests need
// no check of their own for stray alerts.
class RulerTest : public ::testing::Test {
protected:
    RulerTest() {
        parent.resize(kWidth, 60);
        slider = new TimeSlider(&parent);
        slider->setGeometry(0, kHeight, kWidth, 12);
        // Slider and ruler read the same field, so time passes for both only when a test changes
        // it.
        slider->setMillisClock([this] { return clock; });
        RulerView::Environment env;
        env.millis = [this] { return clock; };
        env.followingTimecode = [this] { return following; };
        env.mouseLocation = [this] { return mouse; };
        ruler = new RulerView(&parent, {slider, nullptr, nullptr, nullptr}, env);
        ruler->updateRulerAndSliderFrame(QRect(0, 0, kWidth, kHeight));
        ruler->setMinTime(3600, 3610);
        ruler->setMaxView(true);
        ruler->notifyInitDone();
        // Set last, so whatever the ruler reports during the set-up does not reach the list and a
        // test starts with no actions. The callback only records: it does not move the playhead,
        // which therefore stays where the test put it.
        ruler->setAction([this](RulerView& r) { actions.push_back({r.what(), r.tcValue().tcDouble}); });
    }
    ~RulerTest() override { EXPECT_TRUE(uitest::Alerts().unexpected().empty()); }

    // The view centred on c at scale s, not entered in the history.
    void View(double c, double s) { ruler->setNewView(c, s, false); }

    QWidget parent;
    TimeSlider* slider = nullptr;
    RulerView* ruler = nullptr;
    // In milliseconds. The paging test counts from this start value.
    std::uint64_t clock = 1000;
    bool following = false;
    // Outside the ruler until a test places the pointer.
    QPointF mouse{-500, -500};
    std::vector<Action> actions;
};

// The view starts at 3600, so a time's pixel is (time - 3600) * 100: 3601.5 gives 150, and pixel
// 250 gives 3602.5.
TEST_F(RulerTest, ConvertsBetweenTimeAndPixels) {
    View(3605, 100); // 3600 .. 3610
    EXPECT_DOUBLE_EQ(ruler->left().tcDouble, 3600);
    EXPECT_DOUBLE_EQ(ruler->right().tcDouble, 3610);
    EXPECT_NEAR(ruler->setWithTime(3601.5).pix, 150, 1e-9);
    EXPECT_NEAR(ruler->setWithPix(250).time.tcDouble, 3602.5, 1e-6);
    EXPECT_NEAR(ruler->timeToPix(TCValWithDouble(3604)), 400, 1e-3);
    // pixToTime and setWithTime round to the nearest frame; setWithPix does not.
    const double frame = gFPS.frameDuration;
    const double t = ruler->pixToTime(101.0f).tcDouble;
    // A time a hair under a whole frame would leave a remainder of almost one full frame. Adding
    // 1e-9 first carries it over the boundary, so the remainder is near zero for either rounding
    // error.
    EXPECT_NEAR(std::fmod(t + 1e-9, frame), 0, 1e-6);
    EXPECT_NEAR(t, 3601.01, frame / 2 + 1e-9);
    EXPECT_NEAR(ruler->setWithPix(101).time.tcDouble, 3601.01, 1e-6);
    // The pointer at pixel 300 is at 3603. The reference time 3601 lies at pixel 100, so the
    // distance is 200 pixels or 2 s. The y value plays no part in the figures checked.
    const RulerDelta d = ruler->deltaFromMouse(QPointF(300, 5), TCValWithDouble(3601));
    EXPECT_NEAR(d.timePix, 100, 1e-9);
    EXPECT_NEAR(d.deltaPix, 200, 1e-9);
    EXPECT_NEAR(d.deltaTime.tcDouble, 2, 1e-6);
    EXPECT_FALSE(d.flag);
}

TEST_F(RulerTest, TheVisibleSpanNeverExceedsTheDay) {
    // 0.005 pixels per second would show 200,000 s on 1,000 pixels. The scale is raised until the
    // width holds 86,399 s, and the view then starts at 0 although it was centred on 3600.
    View(3600, kWidth / 200000.0);
    EXPECT_NEAR(ruler->pixPerSecond(), kWidth / 86399.0, 1e-12);
    EXPECT_NEAR(ruler->left().tcDouble, 0, 0.05);
    EXPECT_NEAR(ruler->right().tcDouble, 86399, 0.05);
    // Edges before midnight are moved inside the day.
    View(2, 100);
    // Centred on 2 s the ten-second view would run from -3 to 7. It is shifted, not cut: the left
    // edge goes to 0, the right one to 10, and the scale stays as asked.
    EXPECT_DOUBLE_EQ(ruler->left().tcDouble, 0);
    EXPECT_NEAR(ruler->right().tcDouble, 10, 1e-6);
    // A view past the last timecode ends there.
    View(86395, 100);
    // The requested right edge is 86395 + 5 = 86400, beyond the last valid timecode.
    EXPECT_LE(ruler->right().tcDouble, MaxValidTCVal().tcDouble + 1e-6);
}

TEST_F(RulerTest, ANonPositiveScaleRaisesTheAlertAndKeepsTheView) {
    View(3605, 100);
    // The answer has to be queued before the call, because the alert is raised and answered inside
    // it.
    uitest::Alerts().answer("OK");
    ruler->setNewView(3605, 0, true);
    EXPECT_EQ(uitest::Alerts().shown().back().title, "Invalid Sequence");
    EXPECT_EQ(uitest::Alerts().shown().back().text, "Error: Sequence 'End' timecode less than 'Begin' timecode");
    EXPECT_DOUBLE_EQ(ruler->pixPerSecond(), 100);
    EXPECT_DOUBLE_EQ(ruler->left().tcDouble, 3600);
}

// A zoom step that would cross the fit scale stops on it, and the next step goes on from there.
// With the fit at about 90.9, a step in from 89.9 would reach 107.9 and so lands on 90.9, while a
// step in from 90.9 itself goes to 109.1. The step is a direction when it is 1 or -1 and a target
// scale when it is 600.
TEST_F(RulerTest, ZoomStepsStopOnTheFitScale) {
    // The sequence is 10 s with 0.5 s margins: the fit scale is 1000 / 11.
    const double fit = kWidth / 11.0;
    EXPECT_NEAR(ruler->fitScale(), fit, 1e-9);
    struct Case {
        const char* name;
        double from;
        double step;
        double expected;
    } cases[] = {
        {"in from just below the fit lands on it", fit - 1, 1, fit},
        {"in from the fit goes 20 % beyond", fit, 1, fit * 1.2},
        {"out from just above the fit lands on it", fit + 1, -1, fit},
        {"out from the fit goes 20 % below", fit, -1, fit * 0.8},
        {"to frames from anywhere is 600", 100, 600, 600},
        {"to frames across the fit stops on it", 50, 600, fit},
        {"to frames at 600 is 2,000", 600, 600, 2000},
        {"never beyond 2,000", 1900, 1, 2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The step works from the scale in force, so each case sets its own. Without this a case
        // would carry on from the result of the one before.
        View(3605, c.from);
        ruler->zoom(c.step);
        EXPECT_NEAR(ruler->pixPerSecond(), c.expected, 1e-9);
    }
}

// Checks slider value to scale in the table, then scale to slider value. Above the middle the
// scale grows with the fifth power: 0.75 is half way from 0.5 to 1, which adds 2000 / 32 = 62.5 to
// the fit of 90.9 and gives about 153.4.
TEST_F(RulerTest, ZoomSliderMapsBothWays) {
    const double fit = ruler->fitScale();
    struct Case {
        double value;
        double scale;
    } cases[] = {{0.4, fit}, {0.99, 2000}, {1.0, 2000}, {0, ruler->smallestScale()}, {0.75, fit + 2000 * std::pow(0.5, 5)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // None of the expected scales is 300, so a slider move that did nothing would fail the
        // case.
        View(3605, 300);
        ruler->zoomSliderMoved(c.value, false);
        EXPECT_NEAR(ruler->pixPerSecond(), c.scale, 1e-9);
    }
    ruler->setMaxView(false);
    // The slider rests at 0.5 here, although the table shows that 0.4 also gives the fit scale.
    // Below the curve the mapping is therefore not one to one, and a value read back may differ
    // from the one set.
    EXPECT_DOUBLE_EQ(ruler->zoomSliderValue(), 0.5);
    View(3605, fit + 2000 * std::pow(0.5, 5));
    EXPECT_NEAR(ruler->zoomSliderValue(), 0.75, 1e-9);
}

TEST_F(RulerTest, WheelStepsMoveAFifthOfTheSpan) {
    View(3605, 100);
    // The span is 10 s, so one step is 2 s: a positive delta goes back to 3598, and the two
    // negative ones that follow bring the left edge to 3602.
    ruler->scrollWheelDelta(1, false);
    EXPECT_NEAR(ruler->left().tcDouble, 3598, 1e-6);
    ruler->scrollWheelDelta(-1, false);
    ruler->scrollWheelDelta(-1, false);
    EXPECT_NEAR(ruler->left().tcDouble, 3602, 1e-6);
    EXPECT_DOUBLE_EQ(ruler->pixPerSecond(), 100);
    ruler->scrollWheelDelta(1, true); // with Option it zooms
    EXPECT_NEAR(ruler->pixPerSecond(), 120, 1e-9);
}

TEST_F(RulerTest, HistoryKeepsZoomStepsOnly) {
    // The set-up may have entered views already, so counts are taken relative to this one.
    const int base = ruler->historyCount();
    ruler->setNewView(3605, 100, true);
    ruler->setNewView(3606, 100, true); // a pan at the same scale
    EXPECT_EQ(ruler->historyCount(), base + 1);
    ruler->setNewView(3605, 200, true);
    ruler->setNewView(3605, 400, true);
    EXPECT_EQ(ruler->historyCount(), base + 3);
    // Code 1 goes back one view and code 2 goes forward: two steps back lead from 400 over 200 to
    // 100.
    ruler->actionProc(1);
    ruler->actionProc(1);
    EXPECT_DOUBLE_EQ(ruler->pixPerSecond(), 100);
    EXPECT_TRUE(ruler->nextViewEnabled());
    ruler->actionProc(2);
    EXPECT_DOUBLE_EQ(ruler->pixPerSecond(), 200);
    // A new zoom after stepping back drops the later entries.
    ruler->actionProc(1);
    // The history stands at scale 100 with 200 and 400 ahead of it. Both are dropped and 150 takes
    // their place, so three entries above the base become two.
    ruler->setNewView(3605, 150, true);
    EXPECT_EQ(ruler->historyCount(), base + 2);
    EXPECT_FALSE(ruler->nextViewEnabled());
    EXPECT_TRUE(ruler->prevViewEnabled());
}

TEST_F(RulerTest, FollowsThePlayheadWhileTimecodePlays) {
    View(3605, 100);
    // At pixel 200, two seconds from the left edge. The checks below look for this distance again
    // after each followed move.
    ruler->setPlayheadTime(TCValWithDouble(3602));
    following = true;
    // Each new playhead column shifts the view by as many pixels.
    ruler->updatePlayheadTime(TCValWithDouble(3602.1));
    // 0.1 s is ten pixels, so the left edge moves from 3600 to 3600.1 and the playhead stays at
    // pixel 200.
    EXPECT_NEAR(ruler->left().tcDouble, 3600.1, 1e-6);
    EXPECT_NEAR(ruler->setWithTime(ruler->playHeadTime().tcDouble).pix, 200, 0.5);
    // A jump keeps the playhead at its place on the screen.
    ruler->updatePlayheadTime(TCValWithDouble(3700));
    // 3700 less the two seconds the playhead stands from the edge. The tolerance is a little over
    // one pixel, which is 0.01 s at this scale.
    EXPECT_NEAR(ruler->left().tcDouble, 3698, 0.011);
    // Without timecode playing the view stays.
    following = false;
    ruler->updatePlayheadTime(TCValWithDouble(3800));
    EXPECT_NEAR(ruler->left().tcDouble, 3698, 0.011);
    EXPECT_DOUBLE_EQ(ruler->playHeadTime().tcDouble, 3800);
    // Followed again from outside the view, the view centres on it.
    following = true;
    ruler->updatePlayheadTime(TCValWithDouble(3801));
    EXPECT_NEAR((ruler->left().tcDouble + ruler->right().tcDouble) / 2, 3801, 1e-6);
}

// A playhead that moves repaints the strips it leaves and enters, on the
// ruler and on the slider, not either control whole; at the ruler's edges
// it is drawn as a band, and the ruler is drawn whole.
TEST_F(RulerTest, AMovingPlayheadRepaintsOnlyItsStrips) {
    View(3605, 100);
    ruler->setPlayheadTime(TCValWithDouble(3602));
    // Qt sends paint events only to exposed widgets. The flush after it lets the first full
    // painting happen before the steps are measured.
    ASSERT_TRUE(uitest::ShowExposed(parent));
    uitest::PaintLog log({ruler, slider});
    log.Flush();
    // Where the playhead's line stands at a time (times go to whole frames).
    const auto strip = [this](double time) {
        const int column = static_cast<int>(std::floor(ruler->setWithTime(time).pix));
        return QRegion(QRect(column + 1 - 7, 0, 15, kHeight));
    };
    const auto area = [](const QRegion& r) {
        int a = 0;
        // The rectangles of a QRegion do not overlap, so their areas can simply be added.
        for (const QRect& rect : r) a += rect.width() * rect.height();
        return a;
    };
    struct Step {
        double from, to;
        QRegion ruler;
    };
    // In the first step the strips start at 194 and 204 and overlap, so the expected region is one
    // piece from 194 to 218. In the last one the strip would begin left of the ruler, which is the
    // case that repaints it whole.
    const Step steps[] = {
        {3602, 3602.1, strip(3602) + strip(3602.1)}, // three frames on
        {3602.1, 3603, strip(3602.1) + strip(3603)},
        {3603, 3603, QRegion()},
        {3603, 3600.02, QRegion(ruler->rect())}, // column 2: at the edge
    };
    for (const Step& step : steps) {
        ruler->setPlayheadTime(TCValWithDouble(step.from));
        // The move to the starting time repaints as well. It is flushed and cleared from the log,
        // so only the move being tested is left to compare.
        log.Flush();
        log.Clear();
        ruler->setPlayheadTime(TCValWithDouble(step.to));
        log.Flush();
        EXPECT_EQ(log.Painted(ruler), step.ruler) << step.from << " to " << step.to;
        // The slider's own scale moves its playhead less: a strip or two
        // of four points, never the whole control.
        EXPECT_LE(area(log.Painted(slider)), 2 * 4 * slider->height()) << step.from << " to " << step.to;
    }
    log.Clear();
    // The limit in the loop also holds when the slider paints nothing. This move of about 8 s is
    // some 727 pixels on the slider, so an empty region here means its playhead is not being
    // redrawn.
    ruler->setPlayheadTime(TCValWithDouble(3608));
    log.Flush();
    EXPECT_FALSE(log.Painted(slider).isEmpty()) << "a long way on, the slider's playhead moved too";
}

// The strips a moving playhead repaints leave on the screen what a whole
// drawing of the ruler and the slider shows.
TEST_F(RulerTest, ThePlayheadsStripsLeaveTheWholeDrawingsPixels) {
    View(3605, 100);
    ruler->setPlayheadTime(TCValWithDouble(3602));
    ASSERT_TRUE(uitest::ShowExposed(parent));
    uitest::PaintLog log({ruler, slider});
    log.Flush();
    // Reads back from the screen what the partial repaints have left there. The widget's position
    // is mapped to its window because grabWindow takes coordinates of the window.
    const auto shown = [](QWidget* w) {
        QScreen* screen = w->window()->screen();
        const QPoint at = w->mapTo(w->window(), QPoint(0, 0));
        return screen->grabWindow(w->window()->winId(), at.x(), at.y(), w->width(), w->height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    };
    // QWidget::grab draws the widget afresh into a picture, which gives the reference. Both
    // pictures are converted to one format, since QImage also compares formats.
    const auto whole = [](QWidget* w) { return w->grab().toImage().convertToFormat(QImage::Format_RGB32); };
    for (double t : {3602.1, 3603.0, 3606.5, 3609.9, 3604.0}) {
        log.Clear();
        ruler->setPlayheadTime(TCValWithDouble(t));
        log.Flush();
        // If the ruler had been drawn whole, the comparison below would agree whatever the strips
        // did, so the test stops instead.
        ASSERT_NE(log.Painted(ruler), QRegion(ruler->rect())) << t << ": the ruler was drawn whole";
        EXPECT_TRUE(shown(ruler) == whole(ruler)) << "the ruler at " << t;
        EXPECT_TRUE(shown(slider) == whole(slider)) << "the slider at " << t;
    }
}

TEST_F(RulerTest, TypedTimesAndRevealsBringTheViewAlong) {
    View(3605, 100);
    // 3611 is beyond the right edge. The view is expected to run from 3600 to the typed time plus
    // 5 % of that 11 s span, that is to 3611.55, with its centre at 3605.775.
    ruler->playheadScrubbed(TCValWithDouble(3611));
    EXPECT_NEAR((ruler->left().tcDouble + ruler->right().tcDouble) / 2, (3600 + 3611 + 0.05 * 11) / 2,
                gFPS.frameDuration);
    View(3605, 100);
    // The range from 3598 to 3603 is partly visible, and that is enough to leave the view alone.
    // The next one, 3650 to 3651, is wholly outside, and the view centres on its start, not on its
    // middle.
    ruler->revealInTimeline(TCValWithDouble(3598), 5); // starts before, ends inside
    EXPECT_DOUBLE_EQ(ruler->left().tcDouble, 3600);
    ruler->revealInTimeline(TCValWithDouble(3650), 1);
    EXPECT_NEAR((ruler->left().tcDouble + ruler->right().tcDouble) / 2, 3650, 1e-6);
    EXPECT_TRUE(RulerView::animateScroll());
}

TEST_F(RulerTest, SliderMapsTheViewOverTheSequence) {
    View(3602.5, 200); // the first 5 s of the sequence
    // The slider covers the sequence with 0.5 s added at each end: 11 s on 1,000 pixels, or about
    // 90.9 pixels per second. The thumb for 3600 to 3605 then starts at 45.5 and is 454.5 wide.
    EXPECT_NEAR(slider->sliderLeftValue(), 3599.5, 1e-9);
    EXPECT_NEAR(slider->sliderRightValue(), 3610.5, 1e-9);
    EXPECT_NEAR(slider->thumbMin().pix, 0.5 / 11 * kWidth, 1e-6);
    EXPECT_NEAR(slider->thumbRange().pix, 5.0 / 11 * kWidth, 1e-6);
    for (double t : {3599.5, 3600.0, 3604.2, 3610.5})
        EXPECT_NEAR(slider->setWithPix(slider->setWithTime(t).pix).time.tcDouble, t, gFPS.frameDuration / 2) << t;
    EXPECT_NEAR(slider->setWithPix(500).pix, 500, 1e-9);
    EXPECT_NEAR(slider->setWithPix(500).time.tcDouble, 3599.5 + 5.5, 1e-6);

    View(3605, 50); // 20 s, wider than the sequence
    // The view runs from 3595 to 3615, past both ends of the slider, so the thumb is cut to the
    // track.
    EXPECT_NEAR(slider->thumbRect().left(), 0, 1e-9);
    EXPECT_NEAR(slider->thumbRect().width(), kWidth, 1e-9);

    ruler->setMinTime(3600, 3900); // 330 s on the slider: a 0.5 s view is 1.5 pixels
    View(3914.7, 2000);
    // The smallest thumb is 20 pixels wide, so that it can still be grabbed. The view starts at
    // 3914.45, near pixel 998, and a thumb widened from there would pass the right end. It has to
    // be moved left to stay on the track.
    EXPECT_DOUBLE_EQ(slider->thumbRect().width(), 20);
    EXPECT_LE(slider->thumbRect().right(), kWidth);
}

TEST_F(RulerTest, DraggingTheThumbScrollsTheRulerAndStopsAtTheTrack) {
    View(3605, 200); // 3602.5 .. 3607.5
    const int y = 5;
    const QPoint grab(static_cast<int>(slider->thumbRect().center().x()), y);
    QTest::mousePress(slider, Qt::LeftButton, {}, grab);
    // The slider has about 90.9 pixels per second, so 91 pixels are just over one second. The
    // tolerance takes in the difference.
    QTest::mouseMove(slider, grab - QPoint(91, 0)); // one second to the left
    EXPECT_NEAR(ruler->left().tcDouble, 3601.5, 0.02);
    // 900 pixels would be 9.9 s, to about 3592.6. The left edge stops at the start of the track
    // instead, and pulling further changes nothing.
    QTest::mouseMove(slider, grab - QPoint(900, 0));
    EXPECT_NEAR(ruler->left().tcDouble, 3599.5, 1e-6); // the track start
    QTest::mouseMove(slider, grab - QPoint(990, 0));
    EXPECT_NEAR(ruler->left().tcDouble, 3599.5, 1e-6);
    QTest::mouseRelease(slider, Qt::LeftButton, {}, grab - QPoint(990, 0));
    EXPECT_NEAR(slider->thumbMin().time.tcDouble, 3599.5, 1e-6);
}

TEST_F(RulerTest, HoldingBesideTheThumbPagesFourTimesASecond) {
    View(3601.25, 400); // 2.5 s from 3600
    // The thumb ends at 3602.5, near pixel 273, so this point is well to its right and the view
    // pages forward.
    const QPoint beside(kWidth - 5, 5);
    QTest::mousePress(slider, Qt::LeftButton, {}, beside);
    for (int step = 0; step < 10; ++step) {
        clock += 100;
        // The y value alternates by one pixel, so each event is a real move while the pointer
        // stays beside the thumb. Time advances in steps of 100 ms, and so a wait of 250 ms is
        // first seen to be over at the third step.
        QTest::mouseMove(slider, beside + QPoint(0, step % 2));
    }
    // 1,000 ms held: pages at 1,100, 1,400 (or so) and 1,700 and 2,000 ms.
    EXPECT_NEAR(ruler->left().tcDouble, 3600 + 4 * 2.5, 1e-6);
    EXPECT_DOUBLE_EQ(ruler->pixPerSecond(), 400);
}

TEST_F(RulerTest, ClicksAndDragsGiveTheScrubCodes) {
    View(3605, 100);
    ruler->setPlayheadTime(TCValWithDouble(3605)); // pixel 500
    QTest::mouseClick(ruler, Qt::LeftButton, {}, QPoint(800, 5));
    // The press gives the jump and the release the end of the scrub. The size is asserted first
    // because the entries are then read by index.
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_EQ(actions[0].what, kRulerJumpToClick);
    EXPECT_NEAR(actions[0].time, 3608, 1e-6);
    EXPECT_EQ(actions[1].what, kRulerScrubEnded);

    actions.clear();
    QTest::mousePress(ruler, Qt::LeftButton, {}, QPoint(503, 5)); // on the playhead: no jump
    EXPECT_TRUE(actions.empty());
    // The drag reports the time under the pointer, 3606, and does not keep the three pixels
    // between the press and the playhead.
    QTest::mouseMove(ruler, QPoint(600, 5));
    QTest::mouseRelease(ruler, Qt::LeftButton, {}, QPoint(600, 5));
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_EQ(actions[0].what, kRulerScrubStep);
    EXPECT_NEAR(actions[0].time, 3606, 1e-6);
    EXPECT_EQ(actions[1].what, kRulerScrubEnded);

    // 8 pixels away: a jump in the upper half, a grab of the playhead in the
    // lower half where its handle is.
    actions.clear();
    QTest::mouseClick(ruler, Qt::LeftButton, {}, QPoint(508, 5));
    EXPECT_EQ(actions.front().what, kRulerJumpToClick);
    actions.clear();
    QTest::mouseClick(ruler, Qt::LeftButton, {}, QPoint(508, 25));
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions.front().what, kRulerScrubEnded);

    // A marker at the playhead: a click on it jumps there.
    ruler->addMarker();
    // Takes the playhead off the marker at 3605, so that the click meets the marker alone. The
    // click is two pixels beside it, yet the time reported is the marker's own and not 3605.02.
    ruler->setPlayheadTime(TCValWithDouble(3602));
    actions.clear();
    QTest::mouseClick(ruler, Qt::LeftButton, {}, QPoint(502, 5));
    EXPECT_EQ(actions.front().what, kRulerJumpToMarker);
    EXPECT_NEAR(actions.front().time, 3605, 1e-6);
}

TEST_F(RulerTest, OptionGesturesZoom) {
    View(3605, 100);
    mouse = QPointF(300, 5);
    QTest::mousePress(ruler, Qt::LeftButton, Qt::AltModifier, QPoint(300, 5));
    // Three pixels are too few for a range, so the gesture zooms in by one step of 20 %, from 100
    // to 120.
    QTest::mouseMove(ruler, QPoint(303, 5));
    QTest::mouseRelease(ruler, Qt::LeftButton, Qt::AltModifier, QPoint(303, 5));
    EXPECT_NEAR(ruler->pixPerSecond(), 120, 1e-9); // a short drag is an Option click
    EXPECT_TRUE(actions.empty());

    View(3605, 100);
    // Pixels 200 to 400 are 3602 to 3604. These 2 s spread over 1,000 pixels give 500 pixels per
    // second, centred on 3603.
    QTest::mousePress(ruler, Qt::LeftButton, Qt::AltModifier, QPoint(200, 5));
    QTest::mouseMove(ruler, QPoint(400, 5));
    QTest::mouseRelease(ruler, Qt::LeftButton, Qt::AltModifier, QPoint(400, 5));
    EXPECT_NEAR(ruler->pixPerSecond(), 500, 1e-6); // the dragged 2 s fill the width
    EXPECT_NEAR((ruler->left().tcDouble + ruler->right().tcDouble) / 2, 3603, 1e-6);
}

TEST_F(RulerTest, MarkersOfferTheirMenu) {
    View(3605, 100);
    ruler->setPlayheadTime(TCValWithDouble(3603));
    ruler->addMarker();
    ruler->addMarker();
    // The second call finds a marker at the same time and adds none.
    ASSERT_EQ(ruler->markers().size(), 1u);
    EXPECT_EQ(ruler->menuForPoint(QPointF(100, 5)), nullptr);
    // One pixel beside the marker still finds it, while pixel 100 has no marker near and gives no
    // menu. The caller owns the menu and deletes it at the end.
    QMenu* menu = ruler->menuForPoint(QPointF(301, 5));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->title().toStdString(), "Marker Options:");
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[1]->text().toStdString(), "Copy timecode to pasteboard");
    menu->actions()[0]->trigger();
    EXPECT_TRUE(ruler->markers().empty());
    delete menu;
}

// The play-thread commands the main controller sends for the ruler's codes.
class RecordingTimecode final : public PexaTimeCodeInputService {
public:
    const std::atomic<bool>* getPlayPtr() override { return &playing; }
    bool pausedWhileMouseDragging() override { return false; }
    void setPausedWhileMouseDragging(bool) override {}
    void incrementScrubbed() override {}
    // Keeps the command and the time in the order they arrive and reports success. The other calls
    // do nothing, so only moves to a time can be seen in the list.
    bool goToTime(TCVal time, bool, int cmd) override {
        sent.push_back({cmd, time.tcDouble});
        return true;
    }
    void playPause() override {}
    std::atomic<bool> playing{false};
    std::vector<Action> sent;
};

TEST_F(RulerTest, TheControllerTurnsCodesIntoPlayThreadCommands) {
    PxOController controller;
    RecordingTimecode timecode;
    PxOServices services;
    services.tcInput = &timecode;
    controller.installServices(services);
    ConnectRulerToController(*ruler, controller, nullptr);
    View(3605, 100);
    ruler->setPlayheadTime(TCValWithDouble(3605));
    // The playhead is at pixel 500, so the press at 200 is a jump to 3602 and the move to 300 a
    // scrub step to 3603. The release sends no further command, which is why two are expected.
    QTest::mousePress(ruler, Qt::LeftButton, {}, QPoint(200, 5));
    QTest::mouseMove(ruler, QPoint(300, 5));
    QTest::mouseRelease(ruler, Qt::LeftButton, {}, QPoint(300, 5));
    ASSERT_EQ(timecode.sent.size(), 2u);
    EXPECT_EQ(timecode.sent[0].what, kPlayThreadGoToTime);
    EXPECT_NEAR(timecode.sent[0].time, 3602, 1e-6);
    EXPECT_EQ(timecode.sent[1].what, kPlayThreadGoToTimeDragging);
    EXPECT_NEAR(timecode.sent[1].time, 3603, 1e-6);
    EXPECT_NEAR(controller.currTCEntry.tcDouble, 3603, 1e-6);
    // Another control's tag is not the controller's ruler.
    ruler->setTag(4);
    EXPECT_FALSE(PerformRulerAction(controller, nullptr, *ruler));
}

TEST(RulerTickLadder, ShowsTheSeriesThatFitTheScale) {
    // Asks for the ticks of a ruler that starts at 3600 and is filled at the given scale: at 5
    // pixels per second that is 200 s.
    auto ticks = [](double scale) { return RulerTickLadder(3600, 3600 + kWidth / scale, scale, kWidth); };
    auto count = [](const std::vector<RulerTick>& t, RulerTick::Series s, bool labelled) {
        return std::count_if(t.begin(), t.end(), [&](const RulerTick& k) {
            return k.series == s && (labelled ? !k.label.empty() : k.label.empty());
        });
    };
    auto lowestFrameLabel = [](const std::vector<RulerTick>& t) {
        // Higher than any frame number, so it stays at 100 when no frame is labelled and the
        // comparison fails visibly.
        int lowest = 100;
        for (const RulerTick& k : t)
            if (k.series == RulerTick::Frame && !k.label.empty()) lowest = std::min(lowest, std::stoi(k.label));
        return lowest;
    };
    const auto at550 = ticks(550);
    EXPECT_GT(count(at550, RulerTick::Frame, false), 0);
    EXPECT_EQ(count(at550, RulerTick::Frame, true), 0);
    EXPECT_EQ(lowestFrameLabel(ticks(600)), 4);
    EXPECT_EQ(lowestFrameLabel(ticks(1000)), 3);
    EXPECT_EQ(lowestFrameLabel(ticks(1600)), 2);

    // A series needs room for its ticks and more room for its labels. Here ten seconds are 50
    // pixels, enough for the tick but not the text, and single seconds at 5 pixels are left out.
    // At 20 pixels per second both move up one stage.
    const auto at5 = ticks(5);
    EXPECT_GT(count(at5, RulerTick::Minute, true), 0);
    EXPECT_GT(count(at5, RulerTick::TenSeconds, false), 0);
    EXPECT_EQ(count(at5, RulerTick::TenSeconds, true), 0);
    EXPECT_EQ(count(at5, RulerTick::Second, false) + count(at5, RulerTick::Second, true), 0);
    const auto at20 = ticks(20);
    EXPECT_GT(count(at20, RulerTick::TenSeconds, true), 0);
    EXPECT_GT(count(at20, RulerTick::Second, false), 0);
    EXPECT_EQ(count(at20, RulerTick::Second, true), 0);
    const auto at150 = ticks(150);
    for (const RulerTick& k : at150)
        if (k.series == RulerTick::Second && k.x >= 0 && k.x < kWidth - 50) {
            EXPECT_FALSE(k.label.empty()) << k.x;
        }
    const auto at05 = ticks(0.5);
    EXPECT_GT(count(at05, RulerTick::ThirtySeconds, false), 0);
    EXPECT_EQ(count(at05, RulerTick::ThirtySeconds, true), 0);
    EXPECT_EQ(count(at05, RulerTick::TenSeconds, false), 0);
    const auto at02 = ticks(0.2);
    EXPECT_TRUE(std::all_of(at02.begin(), at02.end(), [](const RulerTick& k) { return k.series == RulerTick::Minute; }));

    // Minute labels: the first always, never two within 100 pixels.
    const auto at3 = ticks(3);
    // Far enough to the left that the first label passes the distance check.
    int last = -1000;
    bool first = true;
    for (const RulerTick& k : at3) {
        if (k.series != RulerTick::Minute) continue;
        if (first) {
            EXPECT_FALSE(k.label.empty());
        }
        first = false;
        if (k.label.empty()) continue;
        EXPECT_GE(k.x - last, 100);
        last = k.x;
    }
}

TEST_F(RulerTest, ScreenshotsAtThreeZoomLevels) {
    ruler->setPlayheadTime(TCValWithDouble(3605));
    ruler->addMarker();
    const QColor head = ToQColor(NS_playheadColour());
    for (double scale : {5.0, 150.0, 1000.0}) {
        SCOPED_TRACE(scale);
        // The view is centred on the playhead's time, so its column is close to pixel 500 at all
        // three scales.
        View(3605, scale);
        const QImage image = uitest::GrabAndSave(*ruler, "RulerView_" + std::to_string(static_cast<int>(scale)) + "pps");
        ASSERT_EQ(image.size(), QSize(kWidth, kHeight));
        // The playhead line one pixel right of its column, at the top.
        const int x = static_cast<int>(std::floor(ruler->setWithTime(3605).pix)) + 1;
        EXPECT_TRUE(uitest::ColorsNear(uitest::PixelAt(image, x, 14), head, 3));
    }
    View(3605, 150);
    const QImage slid = uitest::GrabAndSave(*slider, "TimeSlider_150pps");
    EXPECT_EQ(slid.width(), kWidth);
}

TEST_F(RulerTest, ANewFrameRateRedrawsTheCachedFrameTicks) {
    const FpsType saved = gFPS;
    View(3605, 1000);
    const QImage before = ruler->grab().toImage();
    const FpsType* other = nullptr;
    // Looks for a rate with another number of frames per second. Slow and drop-frame rates are
    // passed over, so the frame count is what differs.
    for (const FpsType& type : gFPS_Types)
        if (type.frameCount != saved.frameCount && !type.slowRate && !type.dropFrame) other = &type;
    ASSERT_NE(other, nullptr);
    gFPS = *other;
    const QImage after = ruler->grab().toImage();
    // The rate is a global that other tests read. It is put back before the comparison, so a
    // failed check cannot leave the wrong one behind.
    gFPS = saved;
    EXPECT_NE(before, after) << "the frame ticks were replayed from the cache";
    EXPECT_EQ(ruler->grab().toImage(), before);
}

} // namespace
