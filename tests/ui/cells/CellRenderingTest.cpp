// One picture per cell with every state in a grid, kept under the
// screenshots folder, with a few facts of each checked.

#include "ui/cells/DkHUDButtonCell.h"
#include "ui/cells/DkHUDPopUpButtonCell.h"
#include "ui/cells/DkHUDSegmentedCell.h"
#include "ui/cells/DkHUDSliderCell.h"
#include "ui/cells/PexaTextFieldCell.h"
#include "ui/cells/TriggerCell.h"

#include "ui/draw/Drawing.h"
#include "ui/kit/UiTestKit.h"
#include "ui/theme/DkThemePexa.h"
#include "ui/theme/PexaHelmarColorCategory.h"

#include <gtest/gtest.h>

#include <functional>

using namespace ui;

namespace {

constexpr int kCellW = 110, kCellH = 34;

QColor Of(const platform::PlColorRef& c) {
    return ToQColor(c);
}

// A grid of frames on the window background, one per state.
struct Grid {
    QImage image;
    int columns;
    Grid(int count, int columns_ = 4)
        : image(uitest::BlankImage(columns_ * kCellW, ((count + columns_ - 1) / columns_) * kCellH,
                                   Of(PexaHelmarColorCategory::defaultWindowBackgroundColor()))),
          columns(columns_) {}
    QRectF frame(int i, QSizeF size) const {
        return QRectF((i % columns) * kCellW + 5, (i / columns) * kCellH + 6, size.width(), size.height());
    }
};

CellView ViewOf(const QRectF& frame) {
    CellView v;
    v.kind = CellViewKind::Button;
    v.bounds = frame;
    return v;
}

// How far two areas of the picture differ on average.
int MeanDifference(const QImage& img, const QRect& a, const QRect& b) {
    long total = 0;
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = uitest::PixelAt(img, a.x() + x, a.y() + y), q = uitest::PixelAt(img, b.x() + x, b.y() + y);
            total += std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) + std::abs(p.blue() - q.blue());
            ++n;
        }
    return n ? static_cast<int>(total / n) : 0;
}

} // namespace

TEST(CellRendering, ButtonStates) {
    struct State {
        const char* name;
        std::function<void(DkHUDButtonCell&)> setUp;
    };
    auto textured = [](DkHUDButtonCell& c) {
        c.setBezelStyle(DkHUDButtonCell::kBezelTexturedRounded);
        c.setTitle("Go");
    };
    const std::vector<State> states = {
        {"textured", textured},
        {"highlighted", [&](DkHUDButtonCell& c) { textured(c); c.setHighlighted(true); }},
        {"disabled", [&](DkHUDButtonCell& c) { textured(c); c.setEnabled(false); }},
        {"push on", [&](DkHUDButtonCell& c) { textured(c); c.setPushOnPushOffButton(); c.setState(kOnState); }},
        {"rounded", [](DkHUDButtonCell& c) { c.setTitle("OK"); }},
        {"rounded disabled", [](DkHUDButtonCell& c) { c.setTitle("OK"); c.setEnabled(false); }},
        {"round rect", [](DkHUDButtonCell& c) { c.setBezelStyle(DkHUDButtonCell::kBezelRoundRect); c.setTitle("Rect"); }},
        {"small square", [](DkHUDButtonCell& c) { c.setBezelStyle(DkHUDButtonCell::kBezelSmallSquare); c.setTitle("Sq"); }},
        {"check off", [](DkHUDButtonCell& c) { c.setButtonType(DkHUDButtonCell::kSwitchButton); c.setTitle("Loop"); }},
        {"check on", [](DkHUDButtonCell& c) { c.setButtonType(DkHUDButtonCell::kSwitchButton); c.setTitle("Loop"); c.setState(kOnState); }},
        {"check mixed", [](DkHUDButtonCell& c) { c.setButtonType(DkHUDButtonCell::kSwitchButton); c.setTitle("Loop"); c.setState(kMixedState); }},
        {"radio on", [](DkHUDButtonCell& c) { c.setButtonType(DkHUDButtonCell::kRadioButtonType); c.setTitle("One"); c.setState(kOnState); }},
        {"hover outside", [](DkHUDButtonCell& c) { c.setBezelStyle(DkHUDButtonCell::kBezelTexturedRounded); c.setBGButtonType(DkHUDButtonCell::kHover); }},
        {"hover inside", [](DkHUDButtonCell& c) { c.setBezelStyle(DkHUDButtonCell::kBezelTexturedRounded); c.setBGButtonType(DkHUDButtonCell::kHover); c.mouseEntered(); }},
        {"minus diamond", [](DkHUDButtonCell& c) { c.setBGButtonType(DkHUDButtonCell::kSymbolDiamond); c.setTitle(QString(QChar(0xFF0D))); }},
        {"minus diamond lit", [](DkHUDButtonCell& c) { c.setBGButtonType(DkHUDButtonCell::kSymbolDiamond); c.setTitle(QString(QChar(0xFF0D))); c.setHighlighted(true); }},
        {"plus square", [](DkHUDButtonCell& c) { c.setBGButtonType(DkHUDButtonCell::kSymbolSquare); c.setTitle(QString(QChar(0xFF0B))); }},
        {"badge one", [](DkHUDButtonCell& c) { c.setBezelStyle(DkHUDButtonCell::kBezelTexturedRounded); c.setTitle("A"); c.setBGButtonType(DkHUDButtonCell::kTitleImage); }},
        {"badge three", [](DkHUDButtonCell& c) { c.setBezelStyle(DkHUDButtonCell::kBezelTexturedRounded); c.setTitle("ABC"); c.setBGButtonType(DkHUDButtonCell::kTitleImage); }},
    };
    Grid grid(static_cast<int>(states.size()));
    std::vector<QRectF> frames;
    {
        QPainter p(&grid.image);
        for (std::size_t i = 0; i < states.size(); ++i) {
            DkHUDButtonCell cell;
            states[i].setUp(cell);
            const QRectF f = grid.frame(static_cast<int>(i), QSizeF(96, 22));
            if (cell.bgButtonType() & DkHUDButtonCell::kTitleImage) cell.initImages(QRectF(QPointF(), f.size()), ViewOf(f));
            cell.drawWithFrame(p, f, ViewOf(f));
            frames.push_back(f);
        }
    }
    uitest::SaveScreenshot(grid.image, "cells_button_states");
    auto area = [&](int i) { return frames[static_cast<std::size_t>(i)].toRect().adjusted(8, 6, -8, -6); };
    // Every state reads apart from its plain neighbour.
    EXPECT_GT(MeanDifference(grid.image, area(0), area(1)), 3) << "highlighted";
    EXPECT_GT(MeanDifference(grid.image, area(0), area(2)), 3) << "disabled";
    EXPECT_GT(MeanDifference(grid.image, area(8), area(9)), 1) << "check on";
    EXPECT_GT(MeanDifference(grid.image, area(12), area(13)), 3) << "hover";
    EXPECT_GT(MeanDifference(grid.image, area(14), area(15)), 1) << "lit symbol";
    // A disabled rounded button is filled with the disabled solid fill.
    const QRectF rd = frames[5];
    EXPECT_TRUE(uitest::ColorsNear(uitest::PixelAt(grid.image, static_cast<int>(rd.x() + 10), static_cast<int>(rd.y() + 10)),
                                   Of(DkThemePexa::instance()->disabledNormalSolidFill()), 3));
    // The hover button outside shows no fill inside its outline.
    const QRectF ho = frames[12];
    EXPECT_TRUE(uitest::ColorsNear(
        uitest::PixelAt(grid.image, static_cast<int>(ho.center().x()), static_cast<int>(ho.center().y())),
        Of(PexaHelmarColorCategory::defaultWindowBackgroundColor())));
}

TEST(CellRendering, PopUpStates) {
    struct State {
        const char* name;
        std::function<void(DkHUDPopUpButtonCell&)> setUp;
    };
    const std::vector<State> states = {
        {"regular", [](DkHUDPopUpButtonCell&) {}},
        {"small", [](DkHUDPopUpButtonCell& c) { c.setControlSize(kSmallSize); }},
        {"highlighted", [](DkHUDPopUpButtonCell& c) { c.setHighlighted(true); }},
        {"disabled", [](DkHUDPopUpButtonCell& c) { c.setEnabled(false); }},
        {"pull-down", [](DkHUDPopUpButtonCell& c) { c.setPullsDown(true); }},
        {"override", [](DkHUDPopUpButtonCell& c) { c.setAttributedColor(platform::PlColor::yellowColor()); }},
        {"lowered", [](DkHUDPopUpButtonCell& c) { c.setBackgroundStyle(3); }},
        {"unbordered", [](DkHUDPopUpButtonCell& c) { c.setBordered(false); }},
    };
    Grid grid(static_cast<int>(states.size()));
    std::vector<QRectF> frames;
    {
        QPainter p(&grid.image);
        for (std::size_t i = 0; i < states.size(); ++i) {
            DkHUDPopUpButtonCell cell;
            cell.addItemWithTitle("Layer 1");
            states[i].setUp(cell);
            const QRectF f = grid.frame(static_cast<int>(i), QSizeF(100, 22));
            cell.drawWithFrame(p, f, ViewOf(f));
            frames.push_back(f);
        }
    }
    uitest::SaveScreenshot(grid.image, "cells_popup_states");
    auto area = [&](int i) { return frames[static_cast<std::size_t>(i)].toRect().adjusted(4, 4, -4, -4); };
    EXPECT_GT(MeanDifference(grid.image, area(0), area(3)), 2) << "disabled";
    EXPECT_GT(MeanDifference(grid.image, area(0), area(5)), 1) << "override colour";
    // The override wins: some title pixel is clearly yellow.
    bool yellow = false;
    const QRect o = frames[5].toRect();
    for (int y = o.top(); y < o.bottom(); ++y)
        for (int x = o.left(); x < o.left() + 60; ++x) {
            const QColor c = uitest::PixelAt(grid.image, x, y);
            if (c.red() > 180 && c.green() > 180 && c.blue() < 80) yellow = true;
        }
    EXPECT_TRUE(yellow);
}

TEST(CellRendering, SliderStates) {
    struct State {
        const char* name;
        std::function<void(DkHUDSliderCell&)> setUp;
        QSizeF size;
    };
    const QSizeF h(100, 21), v(21, 30);
    const std::vector<State> states = {
        {"regular", [](DkHUDSliderCell& c) { c.setDoubleValue(0.3); }, h},
        {"ticks below", [](DkHUDSliderCell& c) { c.setNumberOfTickMarks(5); c.setDoubleValue(0.5); }, QSizeF(100, 25)},
        {"ticks above", [](DkHUDSliderCell& c) { c.setNumberOfTickMarks(5); c.setTickMarkPosition(1); c.setDoubleValue(0.5); }, QSizeF(100, 25)},
        {"highlighted", [](DkHUDSliderCell& c) { c.setHighlighted(true); c.setDoubleValue(0.7); }, h},
        {"disabled", [](DkHUDSliderCell& c) { c.setEnabled(false); c.setDoubleValue(0.3); }, h},
        {"small", [](DkHUDSliderCell& c) { c.setControlSize(kSmallSize); c.setDoubleValue(1); }, QSizeF(100, 15)},
        {"vertical", [](DkHUDSliderCell& c) { c.setVertical(true); c.setDoubleValue(0.5); }, v},
        {"vertical disabled", [](DkHUDSliderCell& c) { c.setVertical(true); c.setEnabled(false); c.setDoubleValue(0.5); }, v},
    };
    Grid grid(static_cast<int>(states.size()));
    std::vector<QRectF> frames;
    {
        QPainter p(&grid.image);
        for (std::size_t i = 0; i < states.size(); ++i) {
            DkHUDSliderCell cell;
            states[i].setUp(cell);
            const QRectF f = grid.frame(static_cast<int>(i), states[i].size);
            cell.drawWithFrame(p, f, ViewOf(f));
            frames.push_back(f);
        }
    }
    uitest::SaveScreenshot(grid.image, "cells_slider_states");
    // The track of the regular slider runs through its middle in the track colour's neighbourhood.
    const QRectF r = frames[0];
    const QColor track = uitest::PixelAt(grid.image, static_cast<int>(r.x() + 80), static_cast<int>(r.y() + 10));
    EXPECT_NE(track, Of(PexaHelmarColorCategory::defaultWindowBackgroundColor()));
    auto area = [&](int i) { return frames[static_cast<std::size_t>(i)].toRect(); };
    EXPECT_GT(MeanDifference(grid.image, area(0), area(4)), 1) << "disabled";
    EXPECT_GT(MeanDifference(grid.image, area(6), area(7)), 1) << "vertical disabled knob";
}

TEST(CellRendering, SegmentedStates) {
    struct State {
        const char* name;
        std::function<void(DkHUDSegmentedCell&)> setUp;
    };
    const std::vector<State> states = {
        {"first", [](DkHUDSegmentedCell& c) { c.setSelectedSegment(0); }},
        {"middle", [](DkHUDSegmentedCell& c) { c.setSelectedSegment(1); }},
        {"last", [](DkHUDSegmentedCell& c) { c.setSelectedSegment(2); }},
        {"none", [](DkHUDSegmentedCell&) {}},
        {"disabled", [](DkHUDSegmentedCell& c) { c.setSelectedSegment(1); c.setEnabled(false); }},
        {"square", [](DkHUDSegmentedCell& c) { c.setSegmentStyle(6); c.setSelectedSegment(1); }},
        {"coloured", [](DkHUDSegmentedCell& c) { c.setSelectedSegment(1); c.setSelectedBgColor(platform::PlColor::colorWithCalibratedRed(0.6, 0.1, 0.1, 1)); c.setSelectedTextColor(platform::PlColor::whiteColor()); }},
    };
    Grid grid(static_cast<int>(states.size()), 3);
    std::vector<QRectF> frames;
    {
        QPainter p(&grid.image);
        for (std::size_t i = 0; i < states.size(); ++i) {
            DkHUDSegmentedCell cell;
            cell.setSegmentCount(3);
            for (int s = 0; s < 3; ++s) cell.setLabel(QString("S%1").arg(s + 1), s);
            states[i].setUp(cell);
            const QRectF f = grid.frame(static_cast<int>(i), QSizeF(99, 24));
            cell.drawWithFrame(p, f, ViewOf(f));
            frames.push_back(f);
        }
    }
    uitest::SaveScreenshot(grid.image, "cells_segmented_states");
    auto segment = [&](int state, int seg) {
        const QRectF f = frames[static_cast<std::size_t>(state)];
        return QRect(static_cast<int>(f.x() + 4 + seg * 32), static_cast<int>(f.y() + 4), 24, 14);
    };
    EXPECT_GT(MeanDifference(grid.image, segment(1, 1), segment(3, 1)), 2) << "selected middle segment";
    const QRectF c = frames[6];
    const QColor coloured = uitest::PixelAt(grid.image, static_cast<int>(c.x() + 36), static_cast<int>(c.y() + 4));
    EXPECT_GT(coloured.red(), coloured.green() + 40) << "the chosen background colour fills the segment";
}

TEST(CellRendering, StatusRowsAndTextLines) {
    PexaTextFieldCell::setLogSlowest(false);
    const std::vector<QVariant> rows = {
        QVariantMap{{"status", static_cast<qint64>(FourCharCode("pend"))}, {"name", "/a/pending.mov"}},
        QVariantMap{{"status", static_cast<qint64>(FourCharCode("strt"))}, {"name", "/a/started.mov"}},
        QVariantMap{{"status", static_cast<qint64>(FourCharCode("prog"))}, {"name", "/a/half.mov"}, {"progress", 0.25}, {"sMbps", 80.0}},
        QVariantMap{{"status", static_cast<qint64>(FourCharCode("sent"))}, {"name", "/a/sent.mov"}, {"sMbps", 80.0}},
        QVariantMap{{"status", static_cast<qint64>(FourCharCode("rjct"))}, {"name", "/a/rejected.mov"}},
        QVariantMap{{"status", static_cast<qint64>(FourCharCode("rjct"))}, {"name", "/a/harmless.mov"}, {"reportFlags", 1}},
        QVariantMap{{"status", static_cast<qint64>(FourCharCode("abrt"))}, {"name", "/a/aborted.mov"}},
        QString("?Warning"), QString("!Bold"), QString("Plain"),
    };
    const int w = 260, h = 17;
    QImage img = uitest::BlankImage(w, h * static_cast<int>(rows.size()), Of(DkThemePexa::instance()->tableBackgroundColor()));
    std::vector<PexaTextFieldCell::Drawn> drawn;
    {
        QPainter p(&img);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            PexaTextFieldCell cell;
            cell.setObjectValue(rows[i]);
            drawn.push_back(cell.drawWithFrame(p, QRectF(0, static_cast<qreal>(i) * h, w, h), CellView::of(CellViewKind::Table)));
        }
    }
    uitest::SaveScreenshot(img, "cells_status_rows");
    DkThemePexa* theme = DkThemePexa::instance();
    auto squareAt = [&](int row) { return uitest::PixelAt(img, 10, row * h + 8); };
    EXPECT_TRUE(uitest::ColorsNear(squareAt(0), Of(theme->blueStateColour()), 3));
    EXPECT_TRUE(uitest::ColorsNear(squareAt(3), Of(theme->greenStateColour()), 3));
    EXPECT_TRUE(uitest::ColorsNear(squareAt(4), Of(theme->redStateColour()), 3));
    EXPECT_TRUE(uitest::ColorsNear(squareAt(5), Of(theme->greenStateColour()), 3));
    EXPECT_TRUE(drawn[6].square.isNull()) << "an aborted row has no square";
    // The progress row: the left quarter darker than the rest of the tint.
    EXPECT_EQ(drawn[2].progress, QRectF(0, 2 * h, 0.25 * w, h));
    EXPECT_NE(uitest::PixelAt(img, 40, 2 * h + 1), uitest::PixelAt(img, 200, 2 * h + 1));
    EXPECT_EQ(drawn[3].extra, ", 10.0 MBytes/sec");
    EXPECT_EQ(drawn[7].text, "Warning");
    EXPECT_EQ(drawn[8].text, "Bold");
}

TEST(CellRendering, TriggerCellGear) {
    const int w = 160, h = 20;
    const QColor ground = Of(DkThemePexa::instance()->cellHighlightColor());
    QImage img = uitest::BlankImage(w, 3 * h, ground);
    {
        QPainter p(&img);
        const bool selected[] = {false, true, true};
        const bool over[] = {false, false, true};
        for (int i = 0; i < 3; ++i) {
            TriggerCell cell;
            cell.setTitle("Timecode 01:00:00:00");
            cell.setHighlighted(selected[i]);
            TriggerCell::setHighlightingButton(over[i]);
            cell.drawWithFrame(p, QRectF(0, i * h, w, h), CellView::of(CellViewKind::Table));
        }
        TriggerCell::setHighlightingButton(false);
    }
    uitest::SaveScreenshot(img, "cells_trigger_rows");
    const QImage& gear = TriggerCell::gearWithDownArrow();
    ASSERT_FALSE(gear.isNull());
    // The brightest pixel over the gear's place in each row, above the ground.
    auto contrast = [&](int row) {
        int most = 0;
        for (int y = row * h; y < row * h + gear.height(); ++y)
            for (int x = w - 20; x < w - 20 + gear.width(); ++x)
                most = std::max(most, uitest::PixelAt(img, x, y).lightness() - ground.lightness());
        return most;
    };
    EXPECT_EQ(contrast(0), 0) << "an unselected row shows no gear";
    EXPECT_GT(contrast(1), 20) << "a selected row shows it at half opacity";
    EXPECT_GT(contrast(2), contrast(1) + 20) << "and at full opacity while the mouse is over it";
}
