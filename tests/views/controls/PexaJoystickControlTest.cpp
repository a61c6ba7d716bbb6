// The rate joystick driven as an operator would: presses, drags, clicks and
// keys through QTest, the press's timer stepped by hand.

#include "views/controls/PexaJoystickControl.h"

#include "ui/kit/UiTestKit.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <climits>

namespace {

// Wires a 100 × 40 control to its text fields and counts its action calls. An axis without a field
// is off, so the default arguments give a horizontal joystick only. The action lambda holds this,
// which stays valid because the widget members make the struct impossible to copy or move.
struct Joystick {
    PexaJoystickControl control;
    QLineEdit h;
    QLineEdit v;
    int actions = 0;

    explicit Joystick(bool horizontal = true, bool vertical = false) {
        control.resize(100, 40);
        // With manual ticks the value moves only when a test calls timerProc(), so the tests can
        // state exact tick counts.
        control.setManualTicks(true);
        if (horizontal) control.hText = &h;
        if (vertical) control.vText = &v;
        control.awakeFromNib();
        control.action = [this](PexaJoystickControl&) { ++actions; };
    }
    // Points are the widget's (y down).
    void pressAt(QPoint p) { QTest::mousePress(&control, Qt::LeftButton, {}, p); }
    void dragTo(QPoint p) { QTest::mouseMove(&control, p); }
    void release(QPoint p) { QTest::mouseRelease(&control, Qt::LeftButton, {}, p); }
    // What a desktop delivers for a double click: press, release, double
    // click, release.
    void doubleClick(QPoint p) {
        pressAt(p);
        release(p);
        QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(p), QPointF(p), Qt::LeftButton, Qt::LeftButton, {});
        QCoreApplication::sendEvent(&control, &dbl);
        release(p);
    }
};

} // namespace

// The displacement, not the pointer's position, sets the speed: while the pointer rests 5 points
// from the press, each tick adds the same amount.
TEST(PexaJoystick, AHeldDragRunsTheValueWithACubicResponseAndStopsAtTheRangeWhenRestricted) {
    Joystick j;
    j.control.restrictRange = true;
    j.pressAt({50, 20});
    // QTest's moves carry no button state; a real drag does.
    QMouseEvent move(QEvent::MouseMove, QPointF(55, 20), QPointF(55, 20), Qt::NoButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&j.control, &move);
    ASSERT_TRUE(j.control.dragging());
    EXPECT_FLOAT_EQ(j.control.xDisplacement(), 5.f);
    j.control.timerProc();
    EXPECT_DOUBLE_EQ(j.control.exactX(), 31.875); // 255 × (5 × 0.1)³
    EXPECT_EQ(j.control.xValue(), 31);
    // 31.875 × 0.1 is 3.1875, shown as 3.2; the integer 31 would have shown 3.1.
    EXPECT_EQ(j.h.text(), "3.2"); // the field shows the exact value scaled
    EXPECT_EQ(j.actions, 1);
    // 21 ticks in all: the last 13 try to go past 255, are held there and report nothing.
    for (int i = 0; i < 20; ++i) j.control.timerProc();
    EXPECT_EQ(j.control.xValue(), 255);
    EXPECT_EQ(j.actions, 8); // 31.875 per tick reaches 255 on the 8th; then no change, no action
}

// One point gives 255 × 0.1³ = 0.255 per tick. The fraction must be kept between ticks, since
// truncating it each time would leave the value at 0 for ever.
TEST(PexaJoystick, AOnePointDragChangesTheIntegerOnlyEveryFourthTick) {
    Joystick j;
    j.pressAt({50, 20});
    QMouseEvent move(QEvent::MouseMove, QPointF(51, 20), QPointF(51, 20), Qt::NoButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&j.control, &move);
    std::vector<int> values;
    for (int i = 0; i < 8; ++i) {
        j.control.timerProc();
        values.push_back(j.control.xValue());
    }
    // The running sum is 0.765 after three ticks, 1.02 after four and 2.04 after eight, so the
    // integer steps on the fourth and the eighth.
    EXPECT_EQ(values, (std::vector<int>{0, 0, 0, 1, 1, 1, 1, 2}));
    // Actions follow the integer: six of the eight ticks change only the fraction and report
    // nothing.
    EXPECT_EQ(j.actions, 2);
}

// Release ends tracking but leaves the timer running for the knob's return, which must not feed
// the value although the displacement is still nonzero.
TEST(PexaJoystick, AfterReleaseTheKnobSpringsBackByHalvesAndTheTimerStops) {
    Joystick j;
    j.pressAt({20, 20});
    QMouseEvent move(QEvent::MouseMove, QPointF(30, 20), QPointF(30, 20), Qt::NoButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&j.control, &move);
    j.release({30, 20});
    EXPECT_FALSE(j.control.tracking());
    const int valueAtRelease = j.control.xValue();
    std::vector<float> seen;
    // The size limit ends the loop if the timer never stops, so that shows as a failed comparison
    // and not as a hang.
    while (j.control.runningTimers() > 0 && seen.size() < 20) {
        j.control.timerProc();
        seen.push_back(j.control.xDisplacement());
    }
    // The displacement starts at 30 − 20 = 10 and halves each tick; after 0.3125 it snaps to 0
    // instead of halving on to 0.15625, which lets the timer stop.
    EXPECT_EQ(seen, (std::vector<float>{5.f, 2.5f, 1.25f, 0.625f, 0.3125f, 0.f}));
    EXPECT_EQ(j.control.xValue(), valueAtRelease); // the value stays where it got to
}

TEST(PexaJoystick, HeldTenTicksWithoutMovingIsADragNotAClick) {
    Joystick j;
    j.control.setXValue(100);
    // 90 lies in the area where a short click steps up, so a release still taken for a click would
    // give 101.
    j.pressAt({90, 20});
    for (int i = 0; i < 11; ++i) j.control.timerProc();
    EXPECT_TRUE(j.control.dragging());
    j.release({90, 20});
    EXPECT_EQ(j.control.xValue(), 100); // no step
}

// The control is 100 wide, so each x reads as a percentage. Every case starts from 100 on a new
// joystick, which keeps values and action counts apart.
TEST(PexaJoystick, ClicksStepOrJump) {
    struct Case {
        const char* what;
        bool canClick;
        int x;      // of 100
        bool twice; // a double click
        int expected;
    };
    const Case cases[] = {
        {"right of 60 % steps up", false, 70, false, 101},
        {"left of 40 % steps down", false, 30, false, 99},
        {"middle single click changes nothing", false, 50, false, 100},
        {"middle double click sets the default", false, 50, true, 7},
        {"canClick jumps to the clicked place", true, 50, false, 127},
        {"canClick double click in the left third gives the minimum", true, 10, true, 0},
        {"canClick double click in the middle third gives the default", true, 50, true, 7},
        {"canClick double click in the right third gives the maximum", true, 90, true, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Joystick j;
        j.control.canClick = c.canClick;
        j.control.defaultValue = 7;
        j.control.setXValue(100);
        if (c.twice) {
            // The first press and release already act as a single click, so with canClick the
            // value has jumped before the double click sets the final one.
            j.doubleClick({c.x, 20});
        } else {
            j.pressAt({c.x, 20});
            j.release({c.x, 20});
        }
        EXPECT_EQ(j.control.xValue(), c.expected);
        // The one case that stays at 100 expects no action, which also shows that setXValue()
        // alone does not report.
        EXPECT_EQ(j.actions > 0, c.expected != 100);
    }
}

// Typed numbers are in field units, a tenth of the control's: 12.34 becomes 123.4 and then 123,
// while -0.26 becomes -2.6 and rounds away from zero to -3. Simple arithmetic is evaluated first,
// and text that can't be read counts as 0.
TEST(PexaJoystick, TypedValuesAreScaledRoundedAndReportedOnlyWhenTheyChange) {
    struct Case {
        const char* typed;
        int expected;
    };
    const Case cases[] = {{"12.34", 123},
                          {"2.5", 25},
                          {"-0.26", -3},
                          {"3 * 2", 60},
                          {"junk", 0},
                          {"", 0},
                          // Past an int once scaled: the int's nearest end,
                          // never the int it would wrap to.
                          {"429496729.7", INT_MAX},
                          {"4294967297", INT_MAX},
                          {"-2147483649", INT_MIN},
                          {"99999999999999999999", INT_MAX}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Joystick j(true, true);
        j.h.setText(c.typed);
        j.control.actionProc(j.h, 1);
        EXPECT_EQ(j.control.xValue(), c.expected);
        // The value starts at 0, so a result of 0 is no change and must not report.
        EXPECT_EQ(j.actions, c.expected != 0 ? 1 : 0);
        EXPECT_EQ(j.control.yValue(), 0);
    }
    Joystick j(true, true);
    j.v.setText("1.0");
    // The second argument picks the axis: 1 is horizontal, 2 vertical, and another number leaves
    // both values and the action count alone.
    j.control.actionProc(j.v, 2);
    EXPECT_EQ(j.control.yValue(), 10);
    j.control.actionProc(j.v, 3); // no such field
    EXPECT_EQ(j.actions, 1);
}

TEST(PexaJoystick, ArrowKeysStepOnlyWhileThePointerIsOverTheControlAndOnlyOnAxesThatAreOn) {
    Joystick j(true, false);
    j.control.setXValue(50);
    j.control.show();
    QTest::keyClick(&j.control, Qt::Key_Right);
    EXPECT_EQ(j.control.xValue(), 50) << "the pointer is not over the control";
    // Sets by hand the flag Qt keeps for a widget under the pointer, so the test needs no real
    // pointer.
    j.control.setAttribute(Qt::WA_UnderMouse, true);
    QTest::keyClick(&j.control, Qt::Key_Right);
    // A plain arrow steps by 10, one whole unit in the field; with Alt it steps by 1.
    EXPECT_EQ(j.control.xValue(), 60);
    QTest::keyClick(&j.control, Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(j.control.xValue(), 59);
    QTest::keyClick(&j.control, Qt::Key_Up);
    EXPECT_EQ(j.control.yValue(), 0) << "the vertical axis is off";
}

TEST(PexaJoystick, AnUnsafeFieldFormatFallsBackToOneDecimal) {
    Joystick j;
    // Passed to a printf-style call with a single number, %s and %n would treat missing arguments
    // as pointers, so such a format must never reach it.
    j.control.format = "%s%s%n";
    j.control.setXValue(42);
    EXPECT_EQ(j.h.text(), "4.2");
    j.control.format = "%0.3f mm";
    // The same value again still has to rewrite the field, because only the format has changed.
    j.control.setXValue(42);
    EXPECT_EQ(j.h.text(), "4.200 mm");
}

TEST(PexaJoystick, TheKnobIsDrawnInTheMiddleOfTheTrack) {
    Joystick j(true, true);
    const QImage picture = uitest::GrabAndSave(j.control, "joystick_control");
    // With no displacement the knob is centred on (50, 20), while (5, 5) shows bare track. Each
    // colour may differ by 8 to allow for rendering.
    EXPECT_TRUE(uitest::ColorsNear(uitest::PixelAt(picture, 50, 20), QColor(150, 150, 150), 8));
    EXPECT_TRUE(uitest::ColorsNear(uitest::PixelAt(picture, 5, 5), QColor(64, 64, 64), 8));
    j.control.setEnabled(false);
    const QImage disabled = j.control.grab().toImage();
    // Disabled, the centre has the track's colour, so no knob stands out, and the control's text
    // field is disabled along with it.
    EXPECT_TRUE(uitest::ColorsNear(uitest::PixelAt(disabled, 50, 20), QColor(64, 64, 64), 8));
    EXPECT_FALSE(j.h.isEnabled());
}
