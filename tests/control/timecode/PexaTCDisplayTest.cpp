// The digit readout: its layout, the digits a time gives, and what it draws.

#include "control/timecode/PexaTCDisplay.h"
#include "ui/kit/UiTestKit.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace {

std::array<int, 8> Digits(std::initializer_list<int> list) {
    std::array<int, 8> out{};
    std::copy(list.begin(), list.end(), out.begin());
    return out;
}

// Whether any pixel of the rectangle differs from the colour.
bool Inked(const QImage& image, const QRect& r, const QColor& background) {
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (!uitest::ColorsNear(uitest::PixelAt(image, x, y), background, 8)) return true;
    return false;
}

} // namespace

TEST(PexaTCDisplayCell, LayoutOfEightDigitsAndThreeColons) {
    PexaTCDisplayCell cell;
    cell.buildRectList(QSize(200, 50));
    EXPECT_EQ(cell.digitSize(), QSizeF(19, 40));
    EXPECT_EQ(cell.parts()[0], QRect(6, 5, 19, 40));
    EXPECT_EQ(cell.parts()[1], QRect(27, 5, 19, 40));
    EXPECT_EQ(cell.parts()[2], QRect(55, 5, 19, 40));
    EXPECT_EQ(cell.colons()[0].x(), 50);
    EXPECT_EQ(cell.parts()[7].right(), 6 + 8 * 19 + 3 * 9 + 4 * 2 - 1);
}

TEST(PexaTCDisplayCell, TimesBecomeDigits) {
    const struct {
        const char* name;
        int fps;
        double seconds;
        std::array<int, 8> digits;
    } cases[] = {
        {"no rate counts 30 frames", 0, 3723.5, Digits({0, 1, 0, 2, 0, 3, 1, 5})},
        {"25 frames", 25, 3723.5, Digits({0, 1, 0, 2, 0, 3, 1, 2})},
        {"the last frame of the day", 30, 86399.99, Digits({2, 3, 5, 9, 5, 9, 2, 9})},
        {"a negative time shows zero", 30, -5, Digits({0, 0, 0, 0, 0, 0, 0, 0})},
    };
    for (const auto& c : cases) {
        PexaTCDisplayCell cell;
        cell.fps = c.fps;
        cell.setTime(c.seconds);
        EXPECT_EQ(cell.nibbles(), c.digits) << c.name;
    }
}

TEST(PexaTCDisplay, DrawsDigitsLeavesNibblesAboveNineBlankAndTintsErrors) {
    PexaTCDisplay display;
    display.resize(240, 60);
    display.loadWithFont(QStringLiteral("DejaVu Sans"), Qt::white, Qt::black);
    // Hours 0xFF: the tens nibble is 25 and draws nothing.
    display.setTimeCodeValue(0xFF020315u);
    const QImage image = uitest::GrabAndSave(display, "TimecodeDisplay");
    const PexaTCDisplayCell& cell = display.cell();
    EXPECT_EQ(cell.nibbles()[0], 25);
    EXPECT_FALSE(Inked(image, cell.parts()[0], Qt::black));
    EXPECT_TRUE(Inked(image, cell.parts()[1], Qt::black));
    EXPECT_TRUE(Inked(image, cell.parts()[7], Qt::black));
    EXPECT_FALSE(cell.isDirty());

    display.setHasErrors(true);
    EXPECT_TRUE(display.cell().isDirty());
    const QImage red = uitest::GrabAndSave(display, "TimecodeDisplayErrors");
    // White digits multiplied by red come out red; the background stays black.
    bool sawRed = false;
    const QRect digit = cell.parts()[1];
    for (int y = digit.top(); y <= digit.bottom() && !sawRed; ++y)
        for (int x = digit.left(); x <= digit.right() && !sawRed; ++x) {
            const QColor c = uitest::PixelAt(red, x, y);
            sawRed = c.red() > 200 && c.green() < 40 && c.blue() < 40;
        }
    EXPECT_TRUE(sawRed);
}
