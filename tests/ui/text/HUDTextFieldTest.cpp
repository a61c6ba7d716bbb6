#include "ui/text/DkHUDTextField.h"

#include "ui/kit/UiTestKit.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>
#include <QtMath>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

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
    std::vector<FontCase> fonts = Fonts();
    // Its glyphs' ink leans past their advances into the next character's.
    QFont italic = fonts[1].font;
    italic.setItalic(true);
    fonts.push_back({"a large bold italic font", italic});
    for (const FontCase& font : fonts) {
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

// An idle field drawn into another painter (as a panel root draws its
// controls), its look and its panel kept from one drawing to the next, is
// pixel for pixel what a fresh line edit draws, over the panel's ground.
// One field is kept through the whole table and drawn twice per case (after
// the change, and from what it kept); each case differs from the one before
// in one thing alone: the size, the pixel ratio, the background (none, solid,
// translucent as the theme's text fill), the enabled state, the style, the
// font or the text margins. A ratio that puts the field off the pixel grid
// has the style draw the panel.
TEST(HUDTextField, AnIdleFieldDrawnFromItsKeptLookIsWhatAFreshLineEditDraws) {
    const QSize sizes[] = {QSize(120, 24), QSize(61, 17)};
    const qreal ratios[] = {1, 2, 1.5};
    const struct Background {
        const char* what;
        bool draws;
        QColor colour;
    } backgrounds[] = {{"none", false, QColor()},
                       {"solid", true, QColor(40, 60, 90)},
                       {"the text fill", true, QColor(57, 57, 57, 242)}};
    const bool enabled[] = {true, false};
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    std::unique_ptr<QStyle> windows(QStyleFactory::create(QStringLiteral("Windows")));
    ASSERT_TRUE(fusion && windows);
    QStyle* const styles[] = {fusion.get(), windows.get()};
    const std::vector<FontCase> fonts = Fonts();
    const QMargins margins[] = {QMargins(), QMargins(3, 1, 2, 0)};
    const QColor ground(48, 50, 54);

    QWidget home;
    auto* kept = new ui::DkHUDTextField(&home);
    const auto setUp = [&](ui::DkHUDTextField& f, const std::vector<int>& at) {
        f.setReadOnly(true);
        f.setFocusPolicy(Qt::NoFocus);
        f.setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        f.resize(sizes[at[0]]);
        const Background& b = backgrounds[at[2]];
        if (b.draws) f.setBackgroundColor(b.colour);
        f.setDrawsBackground(b.draws);
        f.setEnabled(enabled[at[3]]);
        f.setStyle(styles[at[4]]);
        f.setFont(fonts[size_t(at[5])].font);
        f.setTextMargins(margins[at[6]]);
    };
    const auto picture = [&](QSize size, qreal ratio, const std::function<void(QPainter&)>& draw) {
        QImage image(QSize(qCeil(size.width() * ratio), qCeil(size.height() * ratio)),
                     QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(ground);
        QPainter p(&image);
        draw(p);
        p.end();
        return image;
    };
    const QString text = QStringLiteral("0.512");
    int blitted = 0;
    uitest::WalkChangingOneAtATime(
        {int(std::size(sizes)), int(std::size(ratios)), int(std::size(backgrounds)), int(std::size(enabled)),
         int(std::size(styles)), int(fonts.size()), int(std::size(margins))},
        [&](const std::vector<int>& at) {
            const std::string where = std::string("size ") + std::to_string(at[0]) + " / ratio " +
                                      std::to_string(ratios[at[1]]) + " / background " +
                                      backgrounds[at[2]].what + (enabled[at[3]] ? "" : " / disabled") +
                                      " / style " + std::to_string(at[4]) + " / " + fonts[size_t(at[5])].what +
                                      " / margins " + std::to_string(at[6]);
            const qreal ratio = ratios[at[1]];
            ui::DkHUDTextField fresh(&home);
            setUp(fresh, at);
            fresh.setText(text);
            const QImage own = picture(fresh.size(), ratio, [&](QPainter& p) {
                fresh.render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
            });
            setUp(*kept, at);
            kept->showText(text);
            for (const char* pass : {"after the change", "from what it kept"}) {
                bool drawn = false;
                const QImage mine =
                    picture(kept->size(), ratio, [&](QPainter& p) { drawn = kept->drawInPainter(p, kept->rect()); });
                EXPECT_TRUE(drawn) << where << ", " << pass;
                if (kept->ownPanelFromPicture()) ++blitted;
                const std::string differ = uitest::FirstDifference(mine, own);
                EXPECT_EQ(differ, "") << where << ", " << pass;
                if (!differ.empty()) {
                    uitest::SaveScreenshot(mine, "hud_field_kept_look");
                    uitest::SaveScreenshot(own, "hud_field_fresh_line_edit");
                    return false;
                }
            }
            return true;
        });
    // The table's panels came from kept pictures, not only from the style.
    EXPECT_GT(blitted, 0);
    EXPECT_GT(ui::DkHUDTextField::panelPicturesPainted(), 0);
}
