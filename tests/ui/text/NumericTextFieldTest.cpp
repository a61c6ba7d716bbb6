// The numeric field: frame arithmetic of timecode fields, knob and wheel
// steps, scrub-drags with their dead zone and speeds, and typed commits.

#include "ui/kit/UiTestKit.h"
#include "ui/text/VNumericTextField.h"
#include "ui/text/VTimecodeFormatter.h"
#include "ui/text/ValueEditorFormatter.h"
#include "ui/util/CursorUtil.h"

#include "fixtures/TCVal.h"
#include "platform/appkit/PlKeyModifiers.h"
#include "platform/undo/UndoManager.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

TEST(NumericTextFieldTest, TimecodeFramesCarryAndStayWithinTheDay) {
    struct Case {
        int64_t value, frames;
        int fps;
        int64_t expected;
    };
    const Case cases[] = {
        {1000000, -1, 25, 595924},       // 01:00:00:00 less a frame
        {595924, 1, 25, 1000000},
        {23595924, 1, 25, 23595924},     // the last frame of the day holds
        {23000000, 25 * 3600, 25, 23595924},
        {100, -50, 25, 0},               // before midnight: the start of the day
        {0, 25 * 61 + 3, 25, 10103},     // 00:01:01:03
        {12345629, 1, 30, 12345700},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(ui::TimecodeAddFrames(c.value, c.frames, c.fps), c.expected);
    }
}

TEST(NumericTextFieldTest, KnobAndWheelStepsByFieldKind) {
    struct Case {
        double c;
        int source;
        bool control, timing;
        double maxVal, step;
    };
    const Case cases[] = {
        {-0.5, 2, false, false, 65535, -50},     // the knob reverses before this
        {-0.05, 2, false, false, 65535, -0.05},  // below 0.1: as a small field
        {0.05, 1, false, false, 65535, 1},       // a slow trackpad still steps
        {-0.05, 1, true, false, 65535, -15},
        {0.005, 1, false, false, 65535, 0.005},
        {0.15, 2, false, false, 65535, 1.5},
        {20, 2, false, false, 65535, 6000},
        {2, 1, false, false, 65535, 2.0 / 30 * 10},
        {2, 1, true, false, 65535, 600},
        {2, 1, false, false, 255, 1},
        {-0.5, 1, false, false, 255, -1},
        {2, 1, true, false, 255, 600},
        {0.5, 2, false, false, 255, 0.5},
        {2, 1, false, true, 8191, 2.0 / 30},
        {5, 1, false, true, 8191, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.c);
        EXPECT_DOUBLE_EQ(ui::NumericEncoderStep(c.c, c.source, c.control, c.timing, c.maxVal), c.step);
    }
}

TEST(NumericTextFieldTest, TheHintIsAddedOnceAfterTheFieldsOwnText) {
    const QString& hint = ui::VNumericTextField::scrubHint();
    struct Case {
        QString given, expected;
    };
    const Case cases[] = {
        {QString(), hint},
        {QStringLiteral("Fade time."), QStringLiteral("Fade time. ") + hint},
        {QStringLiteral("Fade time"), QStringLiteral("Fade time.  ") + hint},
        {QStringLiteral("Fade time.  ") + hint, QStringLiteral("Fade time.  ") + hint},
    };
    for (const auto& c : cases) {
        ui::VNumericTextField field;
        field.setInfobarToolTip(c.given);
        EXPECT_EQ(field.infobarToolTip(nullptr), c.expected);
    }
}

class NumericFieldDriveTest : public ::testing::Test {
protected:
    void SetUp() override {
        undo = platform::PlMake<platform::UndoManager>();
        undo->setGroupsByEvent(false);
        ui::VNumericTextField::InstallServices({[this] { return undo.get(); }, nullptr, nullptr, [this] { return warpOff; }});
        window.resize(300, 80);
        field = new ui::VNumericTextField(&window);
        field->setGeometry(20, 20, 100, 22);
        field->maxVal = 65535;
        field->setupDefaultDragSpeeds();
        field->setAction([this](ui::VEditableTextField& f) { sent.push_back(f.text()); });
        field->setText(QStringLiteral("0"));
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    void TearDown() override { ui::VNumericTextField::InstallServices({}); }

    void mouse(QEvent::Type type, int x, Qt::MouseButtons buttons) {
        const QPointF at(x, 10);
        QMouseEvent e(type, at, field->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      buttons, Qt::NoModifier);
        QApplication::sendEvent(field, &e);
    }
    void press(int x) { mouse(QEvent::MouseButtonPress, x, Qt::LeftButton); }
    void drag(int x) { mouse(QEvent::MouseMove, x, Qt::LeftButton); }
    void release(int x) { mouse(QEvent::MouseButtonRelease, x, Qt::NoButton); }

    platform::PlRef<platform::UndoManager> undo;
    bool warpOff = false;
    QWidget window;
    ui::VNumericTextField* field = nullptr;
    std::vector<QString> sent;
};

TEST_F(NumericFieldDriveTest, AScrubDragPassesTheDeadZoneThenFollowsThePointerAtItsSpeed) {
    EXPECT_DOUBLE_EQ(field->dragSpeedNormal, 50);
    press(10);
    drag(18); // eight points: still a press
    EXPECT_FALSE(field->dragged());
    EXPECT_EQ(field->text(), QStringLiteral("0"));
    drag(30);
    EXPECT_TRUE(field->dragged());
    EXPECT_EQ(undo->groupingLevel(), 1);
    EXPECT_EQ(field->text(), QStringLiteral("600")); // (20 - 8) × 50
    {
        // Shift midway: the change so far is kept, the rest runs fast.
        uitest::ScopedModifiers shift(platform::kShiftKeyModifier);
        drag(30);
        drag(40);
    }
    EXPECT_EQ(field->text(), QStringLiteral("1880")); // 600 + 10 × 128
    uitest::GrabAndSave(window, "numeric_field_scrubbing");
    release(40);
    EXPECT_FALSE(field->dragged());
    EXPECT_EQ(undo->groupingLevel(), 0);
    EXPECT_FALSE(field->isEditing());
    EXPECT_EQ(QCursor::pos(), field->mapToGlobal(QPoint(10, 10))); // the pointer goes back
    EXPECT_FALSE(sent.empty());
    EXPECT_EQ(sent.back(), QStringLiteral("1880"));
}

TEST_F(NumericFieldDriveTest, DraggingLeftLowersTheValueWithinItsLimits) {
    field->setText(QStringLiteral("100"));
    press(50);
    drag(40); // 2 beyond the dead zone: −100
    EXPECT_EQ(field->text(), QStringLiteral("0"));
    drag(47); // back within the dead zone: the value before the drag
    EXPECT_EQ(field->text(), QStringLiteral("100"));
    release(47);
}

TEST_F(NumericFieldDriveTest, WithWarpOffThePointerStaysWhereTheDragEnded) {
    warpOff = true;
    QCursor::setPos(field->mapToGlobal(QPoint(60, 10)));
    press(10);
    drag(60);
    release(60);
    EXPECT_EQ(QCursor::pos(), field->mapToGlobal(QPoint(60, 10)));
}

TEST_F(NumericFieldDriveTest, AClickOpensTheEditorAndTypedTextCommits) {
    field->homeVal = 7;
    press(10);
    release(10);
    ASSERT_TRUE(field->isEditing());
    EXPECT_EQ(field->selectedText(), QStringLiteral("0"));
    QTest::keyClicks(field, QStringLiteral("300"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_FALSE(field->isEditing());
    EXPECT_EQ(field->text(), QStringLiteral("300"));
    ASSERT_EQ(sent.size(), 1u); // one action per commit
    // Emptied, the field takes its home value.
    press(10);
    release(10);
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(field->text(), QStringLiteral("7"));
    // Above the upper limit, the limit.
    press(10);
    release(10);
    QTest::keyClicks(field, QStringLiteral("70000"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(field->text(), QStringLiteral("65535"));
}

TEST_F(NumericFieldDriveTest, TheKnobCarriesFractionsUntilTheyMakeAStep) {
    field->setText(QStringLiteral("1000"));
    field->handleEncoderEvent(0.5, 0, 0, 2, false);
    EXPECT_EQ(field->text(), QStringLiteral("950"));
    EXPECT_TRUE(field->isEncoderTarget());
    for (int i = 0; i < 19; ++i) field->handleEncoderEvent(-0.05, 0, 0, 2, false);
    EXPECT_EQ(field->text(), QStringLiteral("950"));
    field->handleEncoderEvent(-0.05, 0, 0, 2, false);
    field->handleEncoderEvent(-0.05, 0, 0, 2, false);
    EXPECT_EQ(field->text(), QStringLiteral("951"));
}

TEST_F(NumericFieldDriveTest, TimecodeFieldsScrubByFramesAndKeepTheirTextWhenEmptied) {
    FpsType saved = gFPS;
    gFPS = gFPS_Types[0];
    auto tc = std::make_shared<ui::VTimecodeFormatter>();
    field->setFormatter(tc);
    field->maxVal = 1e12;
    field->setupDefaultDragSpeeds();
    EXPECT_DOUBLE_EQ(field->dragSpeedNormal, gFPS.frameCount);
    const int f = static_cast<int>(gFPS.frameCount);
    field->setText(QStringLiteral("23:59:59:%1").arg(f - 2));
    field->applyDelta(5, field->doubleValue(), 0);
    EXPECT_EQ(field->text(), QStringLiteral("23:59:59:%1").arg(f - 1));
    press(10);
    release(10);
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(field->text(), QStringLiteral("23:59:59:%1").arg(f - 1));
    gFPS = saved;
}

TEST_F(NumericFieldDriveTest, TimingFieldsTakeTheirMaximumAndRelativeEntriesAdd) {
    auto timing = std::make_shared<ui::ValueEditorFormatter>();
    timing->isTiming = true;
    timing->minimum = 0;
    timing->maximum = 310;
    timing->maximumFractionDigits = 2;
    field->setFormatter(timing);
    field->maxVal = 65535;
    field->setupDefaultDragSpeeds();
    EXPECT_TRUE(field->isCrossfadeTiming());
    EXPECT_DOUBLE_EQ(field->maxVal, 310);
    field->setText(QStringLiteral("10"));
    press(10);
    release(10);
    QTest::keyClicks(field, QStringLiteral("500"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(field->text(), QStringLiteral("310"));
    press(10);
    release(10);
    QTest::keyClicks(field, QStringLiteral("-10.5"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(field->text(), QStringLiteral("299.5"));
    press(10);
    release(10);
    QTest::keyClicks(field, QStringLiteral("1m30s"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(field->text(), QStringLiteral("90"));
    // Typed above the maximum in other ways than a plain number: clamped
    // too, not cancelled.
    for (const char* typed : {"3h", "9,000", "10m"}) {
        SCOPED_TRACE(typed);
        field->setText(QStringLiteral("10"));
        press(10);
        release(10);
        QTest::keyClicks(field, QString::fromLatin1(typed));
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_EQ(field->text(), QStringLiteral("310"));
    }
}

// Ctrl held over the field (which the desktop reports as the command bit)
// is the field's control: the wheel takes big steps.
TEST_F(NumericFieldDriveTest, CtrlWheelTakesTheControlSteps) {
    platform::PlFixedKeyModifiers keys;
    platform::PlKeyModifierSource::setShared(&keys);
    field->setText(QStringLiteral("1000"));
    const struct {
        uint32_t bits;
        const char* after;
    } cases[] = {{platform::kCmdKeyModifier, "1600"},
                 // Shift alone: two notches are a fraction of a step, kept for the next turn.
                 {platform::kShiftKeyModifier, "1600"},
                 {platform::kShiftKeyModifier, "1601"}};
    for (const auto& c : cases) {
        keys.set(c.bits);
        const QPointF at(30, 10);
        QWheelEvent wheel(at, field->mapToGlobal(at), QPoint(), QPoint(0, 240), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(field, &wheel);
        EXPECT_EQ(field->text(), QString::fromLatin1(c.after)) << c.bits;
    }
    platform::PlKeyModifierSource::setShared(nullptr);
}

// A typed relative entry ("+5") is handed to the delegate once however the
// edit ends: the Return key, or the field losing the keyboard (a click
// elsewhere), which used to send the field's action after it as well and so
// apply the change a second time. It starts a change of its own, from the
// value the fixtures hold now: a change continuing an earlier one would be
// added to the origin a wheel step or drag left behind.
TEST_F(NumericFieldDriveTest, ATypedRelativeEntryIsAppliedOnceHoweverTheEditEnds) {
    struct Delegate final : ui::VNumericTextFieldDelegate {
        std::vector<float> deltas;
        std::vector<int32_t> modes;
        void numericFieldApplyDelta(ui::VNumericTextField&, float delta, float, int32_t mode) override {
            deltas.push_back(delta);
            modes.push_back(mode);
        }
    } delegate;
    auto formatter = std::make_shared<ui::ValueEditorFormatter>();
    formatter->minimum = 0;
    formatter->maximum = 255;
    field->setFormatter(formatter);
    field->setDelegate(&delegate);
    for (const bool byReturn : {true, false}) {
        SCOPED_TRACE(byReturn ? "Return" : "losing the keyboard");
        delegate.deltas.clear();
        delegate.modes.clear();
        sent.clear();
        field->setText(QStringLiteral("20"));
        field->beginEditing();
        ASSERT_TRUE(field->hasFieldEditor());
        field->setText(QStringLiteral("+5"));
        if (byReturn)
            QTest::keyClick(field, Qt::Key_Return);
        else
            delegate.isValidObject(field);
        EXPECT_EQ(delegate.deltas, std::vector<float>{5});
        EXPECT_EQ(delegate.modes, std::vector<int32_t>{ui::kNumericModeDragStart});
        EXPECT_TRUE(sent.empty()) << "no action on top of the applied change";
        EXPECT_FALSE(field->hasFieldEditor());
    }
    field->setDelegate(nullptr);
}

} // namespace

TEST(NumericTextFieldCursor, RelativeAndFanEditingTintTheScrubCursorOfNonTimingFields) {
    struct Case {
        int mode;
        bool timing;
        const QCursor* expected;
    };
    const Case cases[] = {
        {0, false, &VNSCursorCategory::scrubCursor()},
        {256, false, &VNSCursorCategory::relativeScrubCursor()},
        {511, false, &VNSCursorCategory::relativeScrubCursor()},
        {512, false, &VNSCursorCategory::fanScrubCursor()},
        {767, false, &VNSCursorCategory::fanScrubCursor()},
        {768, false, &VNSCursorCategory::scrubCursor()},
        {300, true, &VNSCursorCategory::scrubCursor()},
    };
    ASSERT_FALSE(VNSCursorCategory::scrubCursor().pixmap().isNull()) << "the scrub cursor's picture is a resource";
    const QImage plain = VNSCursorCategory::scrubCursor().pixmap().toImage();
    EXPECT_NE(VNSCursorCategory::relativeScrubCursor().pixmap().toImage(), plain);
    EXPECT_NE(VNSCursorCategory::fanScrubCursor().pixmap().toImage(), plain);
    EXPECT_EQ(VNSCursorCategory::fanScrubCursor().hotSpot(), VNSCursorCategory::scrubCursor().hotSpot());
    for (const Case& c : cases) {
        int mode = c.mode;
        ui::VNumericTextField::InstallServices({nullptr, nullptr, [&mode] { return mode; }, nullptr});
        ui::VNumericTextField field;
        if (c.timing) {
            auto formatter = std::make_shared<ui::ValueEditorFormatter>();
            formatter->isTiming = true;
            formatter->minimum = 0;
            formatter->maximum = 8191;
            field.setFormatter(formatter);
            field.maxVal = 65535;
            field.setupDefaultDragSpeeds();
            ASSERT_TRUE(field.isTiming());
        }
        field.setScrubCursor();
        EXPECT_EQ(field.cursor().pixmap().toImage(), c.expected->pixmap().toImage())
            << "mode " << c.mode << (c.timing ? " (timing)" : "");
    }
    ui::VNumericTextField::InstallServices({});
}
