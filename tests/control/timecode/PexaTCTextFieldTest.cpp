// The timecode keypad rules: the class filters over an in-memory text, then
// the field itself driven with keys.

#include "control/timecode/PexaTCTextField.h"
#include "fixtures/TCVal.h"
#include "ui/kit/UiTestKit.h"

#include <QApplication>
#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <QPalette>
#include <QPixmap>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <string>

namespace {

// Sets a frame rate by its name for one test.
class ScopedFps {
public:
    explicit ScopedFps(const char* name) : saved_(gFPS) { TCValSetFpsTypeForString(platform::PlString(name)); }
    ~ScopedFps() { gFPS = saved_; }

private:
    FpsType saved_;
};

// Types each character of keys into the buffer's selection; "\b" deletes.
void Type(PexaTCTextBuffer& buffer, TCEditInfo& info, const std::string& keys) {
    for (char k : keys) {
        const QString replacement = k == '\b' ? QString() : QString(QChar(k));
        if (PexaTCTextField::textViewShouldChangeTextInRange(buffer, buffer.selectedRange(), replacement, &info))
            buffer.replaceCharactersInRange(buffer.selectedRange(), replacement);
    }
}

} // namespace

TEST(PexaTCTextFieldFilters, TypingIntoTheSelectedField) {
    struct Case {
        const char* name;
        const char* fps;
        const char* start;
        int field; // selected before typing
        int maxHours;
        std::string keys;
        const char* text;
        int selectedField;
    } cases[] = {
        {"one digit starts a new value", "30 fps non-drop", "00:00:00:00", 0, 23, "1", "01:00:00:00", 0},
        {"the second digit shifts in", "30 fps non-drop", "00:00:00:00", 0, 23, "12", "12:00:00:00", 0},
        {"a third digit shifts again", "30 fps non-drop", "00:00:00:00", 0, 23, "123", "23:00:00:00", 0},
        {"above the hour limit the digit stands alone", "30 fps non-drop", "00:00:00:00", 0, 23, "1235",
         "05:00:00:00", 0},
        {"a higher hour limit", "30 fps non-drop", "00:00:00:00", 0, 99, "95", "95:00:00:00", 0},
        {"minutes stop at 59", "30 fps non-drop", "00:00:00:00", 1, 23, "67", "00:07:00:00", 1},
        {"seconds take 59", "30 fps non-drop", "00:00:00:00", 2, 23, "59", "00:00:59:00", 2},
        {"frames below the rate", "25 fps", "00:00:00:00", 3, 23, "24", "00:00:00:24", 3},
        {"frames not below the rate", "25 fps", "00:00:00:00", 3, 23, "27", "00:00:00:07", 3},
        {"frames at 30", "30 fps non-drop", "00:00:00:00", 3, 23, "29", "00:00:00:29", 3},
        {"a separator moves on, the next digit starts anew", "30 fps non-drop", "00:00:00:00", 0, 23, "12:3",
         "12:03:00:00", 1},
        {"every separator moves on", "30 fps non-drop", "00:00:00:00", 0, 23, "1.2,3 4", "01:02:03:04", 3},
        {"after the frames come the hours", "30 fps non-drop", "00:00:00:00", 3, 23, ";7", "07:00:00:00", 0},
        {"backspace clears the field and keeps it", "30 fps non-drop", "12:34:56:07", 1, 23, "\b", "12:00:56:07",
         1},
        {"other characters do nothing", "30 fps non-drop", "12:34:56:07", 1, 23, "x-", "12:34:56:07", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedFps fps(c.fps);
        PexaTCTextBuffer buffer{QString::fromLatin1(c.start)};
        buffer.setSelectedRange({3 * c.field, 2});
        TCEditInfo info;
        info.maxHours = c.maxHours;
        Type(buffer, info, c.keys);
        EXPECT_EQ(buffer.string().toStdString(), c.text);
        EXPECT_EQ(buffer.selectedRange(), (PexaTCTextRange{3 * c.selectedField, 2}));
    }
}

TEST(PexaTCTextFieldFilters, ChangesOutsideTheKeypadFormAreLetThrough) {
    struct Case {
        const char* name;
        const char* text;
        PexaTCTextRange range;
        const char* replacement;
    } cases[] = {
        {"a paste of two characters", "00:00:00:00", {0, 2}, "12"},
        {"a selection of one character", "00:00:00:00", {0, 1}, "1"},
        {"a text that is not 11 characters", "0:00:00:00", {0, 2}, "1"},
        {"a text of 11 characters but three fields", "000:000:000", {0, 2}, "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PexaTCTextBuffer buffer{QString::fromLatin1(c.text)};
        TCEditInfo info;
        EXPECT_TRUE(PexaTCTextField::textViewShouldChangeTextInRange(buffer, c.range,
                                                                     QString::fromLatin1(c.replacement), &info));
        EXPECT_EQ(buffer.string().toStdString(), c.text);
    }
}

TEST(PexaTCTextFieldFilters, TheSelectionIsAlwaysOneField) {
    struct Case {
        const char* name;
        int currField;
        bool settingUp;
        PexaTCTextRange proposed;
        PexaTCTextRange answer;
        int currAfter;
        bool editDoneAfter;
    } cases[] = {
        {"a click in the minutes selects them", 0, false, {4, 0}, {3, 2}, 1, false},
        {"a drag over two fields selects the first", 0, false, {4, 5}, {3, 2}, 1, false},
        {"the right arrow at the field's end moves on", 1, false, {5, 0}, {6, 2}, 2, true},
        {"the left arrow at the field's start steps back", 1, false, {3, 0}, {0, 2}, 0, true},
        {"the right arrow from the frames wraps to the hours", 3, false, {11, 0}, {0, 2}, 0, true},
        {"the left arrow from the hours wraps to the frames", 0, false, {0, 0}, {9, 2}, 3, true},
        {"select all is left alone", 2, false, {0, 11}, {0, 11}, 2, false},
        {"the editor opening selects the current field", 2, true, {0, 11}, {6, 2}, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PexaTCTextBuffer buffer;
        TCEditInfo info;
        info.currField = c.currField;
        info.editDone = 0;
        info.isSettingUpFieldEditor = c.settingUp;
        EXPECT_EQ(PexaTCTextField::textViewWillChangeSelection(buffer, {0, 2}, c.proposed, &info), c.answer);
        EXPECT_EQ(info.currField, c.currAfter);
        EXPECT_EQ(info.editDone != 0, c.editDoneAfter);
    }
    // A text that is not a timecode keeps the proposal.
    PexaTCTextBuffer other{QStringLiteral("hello")};
    TCEditInfo info;
    EXPECT_EQ(PexaTCTextField::textViewWillChangeSelection(other, {0, 0}, {2, 1}, &info), (PexaTCTextRange{2, 1}));
}

TEST(PexaTCTextFieldWidget, KeysTypeFieldByFieldAndReturnCommits) {
    ScopedFps fps("25 fps");
    PexaTCTextField field;
    field.resize(100, 22);
    field.show();
    std::vector<TCVal> committed;
    field.setCommit([&](TCVal t) { committed.push_back(t); });
    QApplication::setActiveWindow(&field);
    // A click opens the editor and selects the field under it.
    QTest::mouseClick(&field, Qt::LeftButton, {}, QPoint(3, 11));
    ASSERT_EQ(field.selectedText(), QStringLiteral("00"));
    EXPECT_EQ(field.selectionStart(), 0);

    QTest::keyClicks(&field, QStringLiteral("1:2"));
    QTest::keyClick(&field, Qt::Key_Right);
    QTest::keyClicks(&field, QStringLiteral("3"));
    QTest::keyClick(&field, Qt::Key_Right);
    QTest::keyClicks(&field, QStringLiteral("12"));
    EXPECT_EQ(field.text(), QStringLiteral("01:02:03:12"));
    EXPECT_EQ(field.selectionStart(), 9);
    QTest::keyClick(&field, Qt::Key_Left);
    EXPECT_EQ(field.selectionStart(), 6);
    QTest::keyClick(&field, Qt::Key_Backspace);
    EXPECT_EQ(field.text(), QStringLiteral("01:02:00:12"));
    QTest::keyClick(&field, Qt::Key_Return);
    ASSERT_EQ(committed.size(), 1u);
    EXPECT_NEAR(committed[0].tcDouble, 3600 + 120 + 12.0 / 25, 1.0 / 256);
    // The commit ends the edit; the field shows times again.
    EXPECT_FALSE(field.hasFocus());
    field.setTime(TCValWithDouble(7200));
    EXPECT_EQ(field.text(), QStringLiteral("02:00:00:00"));
}

TEST(PexaTCTextFieldWidget, TheClickThatOpensTheEditorStartsAtTheHoursWhereverItLands) {
    ScopedFps fps("25 fps");
    PexaTCTextField field;
    field.resize(100, 22);
    field.show();
    std::vector<TCVal> committed;
    field.setCommit([&](TCVal t) { committed.push_back(t); });
    QApplication::setActiveWindow(&field);
    for (const int x : {50, 95, 3}) {
        SCOPED_TRACE(x);
        committed.clear();
        QTest::mouseClick(&field, Qt::LeftButton, {}, QPoint(x, 11));
        EXPECT_EQ(field.selectionStart(), 0);
        QTest::keyClicks(&field, QStringLiteral("01:00:05:00"));
        QTest::keyClick(&field, Qt::Key_Return);
        ASSERT_EQ(committed.size(), 1u);
        EXPECT_NEAR(committed[0].tcDouble, 3605, 1.0 / 256);
    }
}

// The time a playing show sets on every tick is drawn by the field itself,
// as the line edit would draw it, and a click edits the time shown.
TEST(PexaTCTextFieldWidget, ATimeShownWhilePlayingLooksTheSameAndAClickEditsIt) {
    ScopedFps fps("25 fps");
    QWidget window;
    window.resize(120, 30);
    auto* field = new PexaTCTextField(&window);
    field->setGeometry(10, 4, 92, 22);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    for (const double seconds : {3600.0 + 65 + 3.0 / 25, 7200.0 + 1.0 / 25, 59.0}) {
        SCOPED_TRACE(seconds);
        field->setTime(TCValWithDouble(seconds));
        ASSERT_TRUE(field->drawsOwnText());
        const QImage drawn = field->grab().toImage();
        QEvent wanted(ui::DkHUDTextField::kTextWantedEvent);
        QCoreApplication::sendEvent(field, &wanted);
        ASSERT_FALSE(field->drawsOwnText());
        EXPECT_EQ(drawn, field->grab().toImage()) << "the field drew the time otherwise than the line edit";
    }
    field->setTime(TCValWithDouble(3600 + 5));
    ASSERT_TRUE(field->drawsOwnText());
    QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(40, 11));
    EXPECT_TRUE(field->hasFocus());
    EXPECT_EQ(static_cast<QLineEdit*>(field)->text(), QStringLiteral("01:00:05:00"));
    EXPECT_EQ(field->selectedText(), QStringLiteral("01")) << "the edit starts at the hours of the time shown";
}

// A running clock changes a digit or two a frame: the field repaints those
// digits only (and nothing for a time within the frame it shows), and what
// is on the screen after a run of such repaints is what drawing the field
// whole shows.
TEST(PexaTCTextFieldWidget, ANewFrameRepaintsOnlyItsDigitsAndTheScreenShowsTheWholeTime) {
    ScopedFps fps("25 fps");
    QWidget window;
    window.resize(120, 30);
    window.setAutoFillBackground(true);
    QPalette pal = window.palette();
    pal.setColor(QPalette::Window, QColor(40, 44, 52));
    window.setPalette(pal);
    auto* field = new PexaTCTextField(&window);
    field->setGeometry(10, 4, 92, 22);
    ASSERT_TRUE(uitest::ShowExposed(window));
    uitest::PaintLog log({field});
    const double start = 3600.0 + 5 * 60 + 8;
    field->setTime(TCValWithDouble(start));
    log.Flush();
    const struct Step {
        const char* what;
        double seconds;
        bool paints;
        bool whole; // the field is drawn all over
    } steps[] = {
        {"the next frame", start + 1.0 / 25, true, false},
        {"a tick within that frame", start + 1.2 / 25, false, false},
        {"two frames on", start + 3.0 / 25, true, false},
        {"the next second", start + 1, true, false},
        {"another hour, minute and second", 7200.0 + 11 * 60 + 42 + 13.0 / 25, true, true},
        {"no time", -1, true, true},
        {"a time again", start, true, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        log.Clear();
        field->setTime(s.seconds < 0 ? kTCValInvalid : TCValWithDouble(s.seconds));
        log.Flush();
        const QString expected = QString::fromUtf8(
            TCValToUserString(s.seconds < 0 ? kTCValInvalid : TCValWithDouble(s.seconds)).UTF8String());
        EXPECT_EQ(field->text(), expected);
        const QRegion painted = log.Painted(field);
        EXPECT_EQ(!painted.isEmpty(), s.paints);
        if (s.paints && !s.whole) {
            EXPECT_LT(painted.boundingRect().width(), field->width() * 3 / 4) << "only the digits that changed";
        }
        // The screen's pixels (the window's backing store) against the field
        // drawn whole with the same text.
        QWidget* top = field->window();
        const QImage screen = top->screen()
                                  ->grabWindow(top->winId(), field->x(), field->y(), field->width(), field->height())
                                  .toImage()
                                  .convertToFormat(QImage::Format_RGB32);
        const QImage whole = top->grab(field->geometry()).toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(screen.size(), whole.size());
        EXPECT_EQ(screen, whole) << "the screen shows what drawing the field whole shows";
        if (screen != whole) {
            screen.save(QStringLiteral("tc_field_screen.png"));
            whole.save(QStringLiteral("tc_field_whole.png"));
        }
    }
}

// On a bar that fills its background in one solid colour (the panel between
// painting nothing), the field paints that colour under its rounded corners
// itself and counts as opaque: a new frame's digits repaint the field alone,
// not the bar and the window behind it, and the screen shows, pixel for
// pixel, what drawing the window with the field over its parents shows.
// Behind a bar that cannot be taken for one colour, the field is drawn over
// its parents as before.
TEST(PexaTCTextFieldWidget, OnAFilledBarTheFieldPaintsItsCornersItselfAndRepaintsAlone) {
    ScopedFps fps("25 fps");
    const struct Case {
        const char* what;
        bool windowFills;
        bool barFills;
        QColor bar;
        bool opaque; // the field paints under itself
    } cases[] = {
        {"a dark bar", true, true, QColor(40, 44, 52), true},
        {"a light bar", true, true, QColor(236, 230, 200), true},
        {"a bar that paints nothing on a filled window", true, false, QColor(40, 44, 52), true},
        {"a translucent bar", true, true, QColor(200, 40, 40, 120), false},
        {"nothing filled behind", false, false, QColor(40, 44, 52), false},
    };
    const auto withWindowColour = [](QWidget& w, const QColor& colour) {
        QPalette p = w.palette();
        p.setColor(QPalette::Window, colour);
        w.setPalette(p);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget window;
        window.resize(140, 40);
        window.setAutoFillBackground(c.windowFills);
        withWindowColour(window, QColor(170, 20, 150));
        auto* bar = new QWidget(&window);
        bar->setGeometry(0, 5, 140, 30);
        bar->setAutoFillBackground(c.barFills);
        withWindowColour(*bar, c.bar);
        auto* panel = new QWidget(bar);
        panel->setGeometry(4, 2, 120, 26);
        auto* field = new PexaTCTextField(panel);
        field->setGeometry(6, 2, 92, 22);
        field->setFillsBehindFromFilledParent(true);
        const double start = 3600.0 + 5 * 60 + 8;
        field->setTime(TCValWithDouble(start));
        ASSERT_TRUE(uitest::ShowExposed(window));
        EXPECT_EQ(field->testAttribute(Qt::WA_OpaquePaintEvent), c.opaque);
        uitest::PaintLog log({&window, bar, panel, field});
        log.Flush();
        const QPoint at = field->mapTo(&window, QPoint(0, 0));
        const QRect place(at, field->size());
        const auto screen = [&] {
            return window.screen()
                ->grabWindow(window.winId(), at.x(), at.y(), field->width(), field->height())
                .toImage()
                .convertToFormat(QImage::Format_RGB32);
        };
        // The window drawn whole, the field over what its parents paint.
        const auto overParents = [&] {
            field->setFillsBehindFromFilledParent(false);
            const QImage whole = window.grab(place).toImage().convertToFormat(QImage::Format_RGB32);
            field->setFillsBehindFromFilledParent(true);
            log.Flush();
            return whole;
        };
        const auto sameAsOverParents = [&](const char* when) {
            const QImage shown = screen(), whole = overParents();
            ASSERT_EQ(shown.size(), whole.size()) << when;
            EXPECT_TRUE(shown == whole) << when << ": the screen shows what the field over its parents shows";
            if (shown != whole) {
                shown.save(QStringLiteral("tc_field_on_bar_screen.png"));
                whole.save(QStringLiteral("tc_field_on_bar_whole.png"));
            }
        };
        sameAsOverParents("shown");
        const struct Step {
            const char* what;
            double seconds;
        } steps[] = {
            {"the next frame", start + 1.0 / 25},
            {"two frames on", start + 3.0 / 25},
            {"the next second", start + 1},
            {"another hour", 7200.0 + 11 * 60 + 42 + 13.0 / 25},
        };
        for (const Step& s : steps) {
            SCOPED_TRACE(s.what);
            log.Clear();
            field->setTime(TCValWithDouble(s.seconds));
            log.Flush();
            ASSERT_FALSE(log.Painted(field).isEmpty());
            const bool behindPainted =
                !log.Painted(&window).isEmpty() || !log.Painted(bar).isEmpty() || !log.Painted(panel).isEmpty();
            EXPECT_EQ(behindPainted, !c.opaque) << "what lies behind the field is painted only when it shows through";
            sameAsOverParents("after the new time");
        }
        if (c.opaque && c.barFills) {
            // Another colour for the bar: the corners take it.
            withWindowColour(*bar, QColor(90, 160, 60));
            log.Flush();
            EXPECT_EQ(field->fillBehind(), QColor(90, 160, 60));
            sameAsOverParents("the bar's new colour");
        }
    }
}
