#include "ui/text/DkHUDTextField.h"

#include "ui/kit/UiTestKit.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <string>

namespace {

QImage Picture(QWidget& w) {
    return w.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

struct FontCase {
    const char* what;
    QFont font;
};

std::vector<FontCase> Fonts() {
    QFont bold = QApplication::font();
    bold.setPixelSize(15);
    bold.setBold(true);
    QFont small = QApplication::font();
    small.setPixelSize(9);
    return {{"the application's font", QApplication::font()},
            {"a large bold font", bold},
            {"a small font", small}};
}

} // namespace

// A text the field draws itself looks, pixel for pixel, as the line edit
// draws the same text: numbers and times from the font's glyphs measured
// once, any other text laid out, in each alignment and font.
TEST(HUDTextField, ATextItDrawsItselfLooksAsTheLineEditDrawsIt) {
    // Measured or laid out; or, for a factor, measured where the face sets
    // its "0x" side by side (the small face does not).
    enum Drawn { kLaidOut, kMeasured, kAsTheFaceSetsIt };
    const struct Case {
        const char* text;
        Drawn drawn;
    } cases[] = {
        {"0.512", kMeasured},  {"-517", kMeasured},    {"48123", kMeasured}, {"01:02:03:04", kMeasured},
        {"12.5 %", kMeasured}, {"+3, 4", kMeasured},   {" 7", kMeasured},    {"70 ", kMeasured},
        {"Off", kLaidOut},     {"1 of 2", kLaidOut},   {"2.0x", kAsTheFaceSetsIt}, {"\u00e9t\u00e9 5", kLaidOut},
    };
    const Qt::Alignment alignments[] = {Qt::AlignLeft | Qt::AlignVCenter, Qt::AlignRight | Qt::AlignVCenter,
                                        Qt::AlignHCenter | Qt::AlignVCenter};
    QWidget window;
    window.resize(300, 60);
    auto* own = new ui::DkHUDTextField(&window);
    auto* lineEdit = new ui::DkHUDTextField(&window);
    // Idle fields: a focused one is the line edit's.
    for (ui::DkHUDTextField* f : {own, lineEdit}) {
        f->setReadOnly(true);
        f->setFocusPolicy(Qt::NoFocus);
    }
    own->setGeometry(5, 5, 120, 24);
    lineEdit->setGeometry(150, 5, 120, 24);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    for (const FontCase& font : Fonts()) {
        SCOPED_TRACE(font.what);
        for (ui::DkHUDTextField* f : {own, lineEdit}) f->setFont(font.font);
        for (const bool background : {false, true}) {
            SCOPED_TRACE(background ? "with a background" : "without a background");
            for (ui::DkHUDTextField* f : {own, lineEdit}) {
                f->setBackgroundColor(QColor(40, 60, 90));
                f->setDrawsBackground(background);
            }
            for (const Qt::Alignment alignment : alignments) {
                SCOPED_TRACE(int(alignment));
                for (ui::DkHUDTextField* f : {own, lineEdit}) f->setAlignment(alignment);
                for (const Case& c : cases) {
                    SCOPED_TRACE(c.text);
                    const QString text = QString::fromUtf8(c.text);
                    own->showText(text);
                    lineEdit->setText(text);
                    const QImage drawn = Picture(*own);
                    ASSERT_TRUE(own->drawsOwnText());
                    if (c.drawn != kAsTheFaceSetsIt) {
                        EXPECT_EQ(own->ownTextFromMeasuredGlyphs(), c.drawn == kMeasured);
                    }
                    const std::string differ = uitest::FirstDifference(drawn, Picture(*lineEdit));
                    EXPECT_EQ(differ, "");
                    if (!differ.empty()) {
                        uitest::SaveScreenshot(drawn, "hud_field_own");
                        uitest::SaveScreenshot(Picture(*lineEdit), "hud_field_line_edit");
                        return;
                    }
                }
            }
        }
    }
}

// A value that moves on repaints only the characters that changed; what
// the window then holds is the line edit's drawing of the new text, as the
// texts go from measured glyphs to a laid-out text and back, and change
// their width.
TEST(HUDTextField, AValueMovingOnLeavesTheWindowAsTheLineEditDrawsTheNewText) {
    const char* const texts[] = {"0.512",  "0.513", "0.613",       "-0.613",      "0.6 Hz",
                                 "0.7 Hz", "0.71",  "01:00:00:09", "01:00:00:10", "01:00:01:10"};
    for (const FontCase& font : Fonts()) {
        SCOPED_TRACE(font.what);
        QWidget window;
        window.resize(300, 40);
        auto* own = new ui::DkHUDTextField(&window);
        auto* lineEdit = new ui::DkHUDTextField(&window);
        for (ui::DkHUDTextField* f : {own, lineEdit}) {
            f->setReadOnly(true);
            f->setFocusPolicy(Qt::NoFocus);
            f->setFont(font.font);
            f->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        }
        own->setGeometry(5, 5, 120, 24);
        lineEdit->setGeometry(150, 5, 120, 24);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        for (const char* text : texts) {
            SCOPED_TRACE(text);
            own->showText(QString::fromUtf8(text));
            lineEdit->setText(QString::fromUtf8(text));
            QApplication::processEvents();
            ASSERT_TRUE(own->drawsOwnText());
            const QImage held =
                window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
            ASSERT_FALSE(held.isNull());
            const std::string differ =
                uitest::FirstDifference(held.copy(own->geometry()), held.copy(lineEdit->geometry()));
            EXPECT_EQ(differ, "");
            if (!differ.empty()) {
                uitest::SaveScreenshot(held, "hud_field_moving");
                break;
            }
        }
    }
}
