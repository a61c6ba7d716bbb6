// The cells' skin sharing, sizes, layout and mouse tracking, as tables.

#include "ui/cells/CellControls.h"
#include "ui/cells/DkHUDButtonCell.h"
#include "ui/cells/DkHUDPopUpButtonCell.h"
#include "ui/cells/DkHUDSegmentedCell.h"
#include "ui/cells/DkHUDSliderCell.h"
#include "ui/cells/PexaTextFieldCell.h"
#include "ui/cells/TriggerCell.h"

#include "ui/draw/Drawing.h"
#include "ui/kit/UiTestKit.h"
#include "ui/theme/DkThemePexa.h"
#include "ui/windows/DrawThrottle.h"
#include "ui/windows/WindowTestSupport.h"

#include <QAction>
#include <QFontMetricsF>
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

using namespace ui;

namespace {

QImage Canvas(int w, int h) {
    return uitest::BlankImage(w, h, QColor(40, 40, 40));
}

CellView ButtonView(const QRectF& bounds) {
    CellView v;
    v.kind = CellViewKind::Button;
    v.bounds = bounds;
    return v;
}

DkHUDButtonCell TexturedButton() {
    DkHUDButtonCell cell;
    cell.setBezelStyle(DkHUDButtonCell::kBezelTexturedRounded);
    cell.setTitle("Go");
    return cell;
}

// Draws the cell once into a scratch picture.
template <class Cell>
void DrawOnce(Cell& cell, const QRectF& frame) {
    QImage img = Canvas(static_cast<int>(frame.right()) + 2, static_cast<int>(frame.bottom()) + 2);
    QPainter p(&img);
    cell.drawWithFrame(p, frame, ButtonView(frame));
}

} // namespace

TEST(SkinCache, KeepsTheEntriesUsedLastWithinItsLimit) {
    struct Entry {
        int bstate = 0;
        platform::PlRef<StretchImage> img;
    };
    SkinCache<Entry> cache(3);
    for (int s : {1, 2, 3}) cache.entryFor(s);
    cache.entryFor(1); // used again: 2 is now the oldest
    cache.entryFor(4);
    EXPECT_EQ(cache.size(), 3u);
    EXPECT_TRUE(cache.contains(1));
    EXPECT_FALSE(cache.contains(2));
    EXPECT_TRUE(cache.contains(3));
    EXPECT_TRUE(cache.contains(4));
}

TEST(ButtonCell, ButtonsInOneStateShareOneSkinOfTheSmallestSizeDrawn) {
    DkHUDButtonCell a = TexturedButton(), b = TexturedButton(), c = TexturedButton();
    a.setTag(901); // a state no other test draws: an enabled textured button of control size large
    for (DkHUDButtonCell* cell : {&a, &b, &c}) cell->setControlSize(kLargeSize);
    const int before = ButtonImage::cache().skinsPainted();
    DrawOnce(a, QRectF(0, 0, 60, 22));
    DrawOnce(b, QRectF(0, 0, 80, 22));
    ButtonState probe;
    probe.bgButtonType = 0;
    probe.cache = true;
    ButtonImage* entry = ButtonImage::imageForCell(a, &probe, QRectF(0, 0, 60, 22));
    ASSERT_NE(entry, nullptr);
    ASSERT_TRUE(entry->img);
    EXPECT_EQ(ButtonImage::cache().skinsPainted() - before, 1);
    EXPECT_EQ(entry->img->width(), 60); // made at the first size, stretched for the wider one
    DrawOnce(c, QRectF(0, 0, 40, 22));
    EXPECT_EQ(ButtonImage::cache().skinsPainted() - before, 2);
    EXPECT_EQ(entry->img->width(), 40);
}

// A button keeps its title's measure from one drawing to the next; a title
// or font changed in between is still placed where a fresh button with that
// title and font places it.
TEST(ButtonCell, ATitleOrFontChangedBetweenDrawingsIsPlacedAsAFreshButtonPlacesIt) {
    QFont larger = TexturedButton().attributedTitle().font;
    if (larger.pointSizeF() > 0)
        larger.setPointSizeF(larger.pointSizeF() * 2);
    else
        larger.setPixelSize(larger.pixelSize() * 2);
    ASSERT_NE(QFontMetricsF(larger).horizontalAdvance("Go"),
              QFontMetricsF(TexturedButton().attributedTitle().font).horizontalAdvance("Go"));
    const struct {
        const char* title;
        bool largerFont;
    } steps[] = {{"Go", false}, {"Go", false}, {"Recall Timing", false}, {"Recall Timing", true},
                 {"Go", true},  {"Go", false}, {"Gone", false}};
    const QRectF frame(0, 0, 200, 40);
    for (int alignment : {0, 1, 2}) {
        DkHUDButtonCell kept = TexturedButton();
        kept.setAlignment(alignment);
        for (const auto& step : steps) {
            SCOPED_TRACE(std::string(step.title) + (step.largerFont ? ", larger" : "") + ", alignment " +
                         std::to_string(alignment));
            DkHUDButtonCell fresh = TexturedButton();
            fresh.setAlignment(alignment);
            for (DkHUDButtonCell* cell : {&kept, &fresh}) {
                cell->setTitle(step.title);
                if (step.largerFont) cell->setFont(larger);
            }
            if (!step.largerFont) kept.setFont(fresh.attributedTitle().font);
            QImage img = Canvas(202, 42);
            QPainter p(&img);
            const QRectF keptAt = kept.drawTitle(p, kept.attributedTitle(), frame, ButtonView(frame));
            const QRectF freshAt = fresh.drawTitle(p, fresh.attributedTitle(), frame, ButtonView(frame));
            EXPECT_EQ(keptAt, freshAt);
        }
    }
}

TEST(ButtonCell, StatesThatDifferGetTheirOwnSkinAndSmallFramesNone) {
    struct Case {
        const char* what;
        std::function<void(DkHUDButtonCell&)> change;
        QRectF frame;
        int newSkins;
    };
    const std::vector<Case> cases = {
        {"same state again", [](DkHUDButtonCell&) {}, QRectF(0, 0, 70, 24), 0},
        {"highlighted", [](DkHUDButtonCell& c) { c.setHighlighted(true); }, QRectF(0, 0, 70, 24), 1},
        {"disabled", [](DkHUDButtonCell& c) { c.setEnabled(false); }, QRectF(0, 0, 70, 24), 1},
        {"mouse inside", [](DkHUDButtonCell& c) { c.setMouseInside(true); }, QRectF(0, 0, 70, 24), 1},
        {"own background colour",
         [](DkHUDButtonCell& c) { c.setBackgroundColor(platform::PlColor::colorWithCalibratedRed(0.3, 0, 0, 1)); },
         QRectF(0, 0, 70, 24), 1},
        {"15 wide: drawn directly", [](DkHUDButtonCell&) {}, QRectF(0, 0, 15, 24), 0},
        {"9 high: drawn directly", [](DkHUDButtonCell& c) { c.setHighlighted(true); }, QRectF(0, 0, 70, 9), 0},
    };
    DkHUDButtonCell base = TexturedButton();
    base.setControlSize(kSmallSize);
    DrawOnce(base, QRectF(0, 0, 70, 24));
    for (const Case& k : cases) {
        DkHUDButtonCell cell = TexturedButton();
        cell.setControlSize(kSmallSize);
        k.change(cell);
        const int before = ButtonImage::cache().skinsPainted();
        DrawOnce(cell, k.frame);
        DrawOnce(cell, k.frame);
        EXPECT_EQ(ButtonImage::cache().skinsPainted() - before, k.newSkins) << k.what;
    }
}

TEST(ButtonCell, ADrawPastTheDisplayPassBudgetGivesTheMainThreadBack) {
    uitest::ManualThrottleClock clock;
    gThrottlePercentage = 50;
    DrawThrottleStartPeriod();
    DkHUDButtonCell cell = TexturedButton();
    DrawOnce(cell, QRectF(0, 0, 60, 22));
    EXPECT_TRUE(clock.sleeps.empty()) << "within the budget";
    clock.now += 200;
    DrawOnce(cell, QRectF(0, 0, 60, 22));
    EXPECT_EQ(clock.sleeps.size(), 1u) << "past the budget the button waits before it draws";
    gThrottlePercentage = 0;
}

TEST(ButtonCell, TypesSetTheirFlagsAndClicksAdvanceTheState) {
    DkHUDButtonCell check;
    check.setButtonType(DkHUDButtonCell::kSwitchButton);
    EXPECT_EQ(check.bgButtonType() & DkHUDButtonCell::kCheckBox, DkHUDButtonCell::kCheckBox);
    check.setImage(QImage(8, 8, QImage::Format_ARGB32_Premultiplied));
    check.setBGButtonType(DkHUDButtonCell::kTitleImage);
    EXPECT_TRUE(check.image().isNull());

    struct Case {
        int type;
        int startState;
        QPointF release;
        bool clicked;
        int endState;
    };
    const QRectF frame(10, 10, 80, 22);
    const std::vector<Case> cases = {
        {DkHUDButtonCell::kMomentaryPushInButton, kOffState, {50, 20}, true, kOffState},
        {DkHUDButtonCell::kPushOnPushOffButton, kOffState, {50, 20}, true, kOnState},
        {DkHUDButtonCell::kPushOnPushOffButton, kOnState, {50, 20}, true, kOffState},
        {DkHUDButtonCell::kSwitchButton, kMixedState, {50, 20}, true, kOnState},
        {DkHUDButtonCell::kRadioButtonType, kOnState, {50, 20}, true, kOnState},
        {DkHUDButtonCell::kPushOnPushOffButton, kOffState, {95, 20}, false, kOffState}, // released outside
    };
    for (const Case& k : cases) {
        DkHUDButtonCell cell;
        cell.setButtonType(k.type);
        cell.setState(k.startState);
        ASSERT_TRUE(cell.startTracking({20, 20}, frame));
        EXPECT_TRUE(cell.isHighlighted());
        cell.continueTracking({200, 20}, frame);
        EXPECT_FALSE(cell.isHighlighted()) << "dragged out";
        cell.continueTracking({30, 20}, frame);
        EXPECT_TRUE(cell.isHighlighted()) << "back in";
        EXPECT_EQ(cell.stopTracking(k.release, frame), k.clicked) << k.type;
        EXPECT_FALSE(cell.isHighlighted());
        EXPECT_EQ(cell.state(), k.endState) << k.type;
    }
    DkHUDButtonCell disabled;
    disabled.setEnabled(false);
    EXPECT_FALSE(disabled.startTracking({20, 20}, frame));
}

TEST(ButtonCell, TitleColourRules) {
    struct Case {
        platform::PlColorRef color;
        bool needsDefault;
    };
    const std::vector<Case> cases = {
        {{}, true},
        {platform::PlColor::colorWithCalibratedRed(0.3, 0.3, 0.3, 1), true},
        {platform::PlColor::colorWithCalibratedWhite(0.8, 1), false},
        {platform::PlColor::colorWithCalibratedRed(0.9, 0.1, 0.1, 1), false},
    };
    for (const Case& k : cases)
        EXPECT_EQ(DkHUDButtonCell::needDefaultTextColor({"x", QFont(), k.color}), k.needsDefault);
}

TEST(ButtonCell, CheckBoxSizesPerControlSize) {
    struct Case {
        int size;
        bool radio;
        QSizeF box;
        qreal x;
    };
    const std::vector<Case> cases = {
        {kRegularSize, false, {13, 12}, 2.5},   {kSmallSize, false, {11, 10}, 3.5},
        {kMiniSize, false, {9, 8}, 4.5},        {kRegularSize, true, {13, 13}, 2.5},
        {kSmallSize, true, {11, 11}, 3.5},      {kMiniSize, true, {9, 9}, 4.5},
    };
    for (const Case& k : cases) {
        DkHUDButtonCell cell;
        cell.setButtonType(k.radio ? DkHUDButtonCell::kRadioButtonType : DkHUDButtonCell::kSwitchButton);
        cell.setControlSize(k.size);
        const QRectF box = cell.checkBoxRect(QRectF(0, 0, 100, 18), k.radio, CellView::of(CellViewKind::None));
        EXPECT_EQ(box.size(), k.box) << k.size << k.radio;
        EXPECT_DOUBLE_EQ(box.x(), k.x) << k.size << k.radio;
    }
}

TEST(PopUpCell, SharesOneSkinPerStateAndHeight) {
    DkHUDPopUpButtonCell a, b;
    for (DkHUDPopUpButtonCell* c : {&a, &b}) {
        c->addItemWithTitle("One");
        c->setControlSize(kLargeSize);
    }
    const int before = PopUpImage::cache().skinsPainted();
    DrawOnce(a, QRectF(0, 0, 120, 22));
    DrawOnce(b, QRectF(0, 0, 200, 22));
    EXPECT_EQ(PopUpImage::cache().skinsPainted() - before, 1);
    EXPECT_EQ(PopUpImage::imageForCell(a, 22).backgroundImg->width(), 120);
    DrawOnce(b, QRectF(0, 0, 200, 23)); // another height: its own skin
    EXPECT_EQ(PopUpImage::cache().skinsPainted() - before, 2);
    // In a table the bezel is painted directly and sits 2 points higher.
    const CellView table = CellView::of(CellViewKind::Table);
    EXPECT_DOUBLE_EQ(a.bezelRect(QRectF(0, 10, 120, 22), table).y(),
                     a.bezelRect(QRectF(0, 10, 120, 22), ButtonView({})).y() - 2);
}

TEST(PopUpCell, EachPopUpHasTheBezelHeightOfItsOwnControlSize) {
    DkHUDPopUpButtonCell regular, small;
    small.setControlSize(kSmallSize);
    const QRectF frame(0, 0, 120, 22);
    DrawOnce(regular, frame);
    // Drawn right after the regular one at the same frame height, the small
    // pop-up still measures its own height.
    EXPECT_DOUBLE_EQ(small.bezelRect(frame, ButtonView(frame)).height(), 22 - 6);
    EXPECT_DOUBLE_EQ(regular.bezelRect(frame, ButtonView(frame)).height(), 26 - 7);
}

TEST(PopUpCell, TitleRoomArrowsAndColourOverride) {
    DkHUDPopUpButtonCell left, right;
    right.setAlignment(1);
    const QRectF frame(0, 0, 150, 22);
    EXPECT_DOUBLE_EQ(left.titleRect(frame, {}).width() - right.titleRect(frame, {}).width(), 8);
    DkHUDPopUpButtonCell pull;
    pull.setPullsDown(true);
    EXPECT_EQ(pull.arrowTriangles(QRectF(0, 0, 100, 20)).size(), 1u);
    EXPECT_EQ(left.arrowTriangles(QRectF(0, 0, 100, 20)).size(), 2u);
    const platform::PlColorRef yellow = platform::PlColor::yellowColor();
    EXPECT_TRUE(left.setAttributedColor(yellow));
    EXPECT_FALSE(left.setAttributedColor(yellow));
}

TEST(SliderCell, TrackAndKnobGeometry) {
    DkHUDSliderCell cell;
    const QRectF bar = cell.barRectFlipped(QRectF(0, 0, 200, 21));
    EXPECT_EQ(bar, QRectF(3, 0, 194, 21));
    const QRectF track = cell.horizontalTrackRect(QRectF(0, 0, 194, 21));
    EXPECT_EQ(track, QRectF(2.5, 8.5, 189, 5));

    struct Case {
        int size;
        int ticks;
        int position;
        QRectF knob; // of the painter, in a rectangle at the origin
    };
    const std::vector<Case> cases = {
        {kRegularSize, 0, 0, {3, 3, 15, 15}},   {kRegularSize, 5, DkHUDSliderCell::kTickMarkAbove, {2, 2, 15, 19}},
        {kRegularSize, 5, 0, {2, 0, 15, 19}},   {kSmallSize, 0, 0, {2, 2, 11, 11}},
        {kSmallSize, 3, DkHUDSliderCell::kTickMarkAbove, {1, 1, 11, 13}}, {kMiniSize, 0, 0, {2, 1, 9, 9}},
        {kMiniSize, 3, 0, {1, 1, 9, 9}},
    };
    for (const Case& k : cases) {
        DkHUDSliderCell c;
        c.setControlSize(k.size);
        c.setNumberOfTickMarks(k.ticks);
        c.setTickMarkPosition(k.position);
        EXPECT_EQ(c.horizontalKnobRect(QRectF(0, 0, 21, 25)), k.knob) << k.size << " " << k.ticks;
    }
    // Marks below point the knob down (its lowest point in the middle), above up.
    DkHUDSliderCell below, above;
    below.setNumberOfTickMarks(3);
    above.setNumberOfTickMarks(3);
    above.setTickMarkPosition(DkHUDSliderCell::kTickMarkAbove);
    const QRectF k(0, 0, 15, 19);
    EXPECT_EQ(below.horizontalKnobPath(k).elementAt(4), QPointF(7.5, 19));
    EXPECT_EQ(above.horizontalKnobPath(k).elementAt(0), QPointF(7.5, 1));
}

TEST(SliderCell, SharesSkinsByStateAndDraggingMakesASecondEntry) {
    DkHUDSliderCell a, b;
    for (DkHUDSliderCell* c : {&a, &b}) {
        c->setControlSize(kLargeSize);
        c->setNumberOfTickMarks(7);
    }
    const int before = HorizSliderImage::cache().skinsPainted();
    DrawOnce(a, QRectF(0, 0, 200, 25));
    DrawOnce(b, QRectF(0, 0, 200, 25));
    EXPECT_EQ(HorizSliderImage::cache().skinsPainted() - before, 2); // one track, one knob
    const QRectF bounds(0, 0, 200, 25);
    ASSERT_TRUE(b.startTracking({100, 12}, bounds));
    DrawOnce(b, bounds);
    EXPECT_EQ(HorizSliderImage::cache().skinsPainted() - before, 4);
    EXPECT_TRUE(b.continueTracking({150, 12}, bounds));
    DrawOnce(b, bounds);
    EXPECT_EQ(HorizSliderImage::cache().skinsPainted() - before, 4) << "a drag only blits";
}

TEST(SliderCell, AKnobIsBlittedToThePixelsItsFlippedSkinIsDrawnTo) {
    // The knob's skin is drawn flipped (its first row at the greatest y): the
    // reference here, against the knob's own drawing on the same panel, at
    // places on and off the pixel grid (halfway and a hair either side of
    // it), through a painter moved by whole and by half pixels, unclipped,
    // clipped to one rectangle and to a region of several.
    DkHUDSliderCell cell;
    cell.setHighlighted(true);
    const QSizeF k = cell.knobSize();
    DrawOnce(cell, QRectF(0, 0, 200, 25)); // paints the skin
    ASSERT_TRUE(HorizSliderImage::imageForCell(cell).sliderKnobImg);
    const QImage skin = HorizSliderImage::imageForCell(cell).sliderKnobImg->cgImageRef();
    ASSERT_EQ(skin.size(), k.toSize());
    const QRegion region = QRegion(0, 0, 90, 40) - QRegion(28, 0, 3, 9) - QRegion(0, 20, 33, 2);
    enum Clip { kNone, kRect, kRegion };
    std::vector<double> lefts = {20, 20.25, 20.49, 20.4999699, 20.4999999, 20.5, 20.5000001, 20.51, 20.75, 21, 23.5};
    for (int i = 0; i < 61; ++i) lefts.push_back(24 + i / 61.0);
    const QPointF moves[] = {{0, 0}, {37, 5}, {0.5, 0}};
    for (const double left : lefts)
        for (const QPointF& move : moves)
            for (const Clip clip : {kNone, kRect, kRegion}) {
                QImage drawn = Canvas(90, 40), reference = Canvas(90, 40);
                for (QImage* img : {&drawn, &reference}) {
                    QPainter p(img);
                    if (clip == kRect) p.setClipRect(QRect(24, 3, 30, 30));
                    if (clip == kRegion) p.setClipRegion(region);
                    p.translate(move);
                    const QRectF knob(QPointF(left, 4), k);
                    if (img == &drawn)
                        cell.drawKnob(p, knob);
                    else
                        DrawCGImage(p, knob, skin);
                }
                EXPECT_TRUE(drawn == reference) << "left " << left << " moved " << move.x() << "," << move.y()
                                                << " clip " << clip;
            }
}

TEST(SliderCell, TrackingFollowsTheMouseWithinTheRange) {
    struct Case {
        bool vertical;
        QPointF press, drag;
        double afterPress, afterDrag;
    };
    // Regular, no marks: knob 21 x 21; a 221 x 21 slider has 200 points of travel.
    const std::vector<Case> cases = {
        {false, {10.5, 10}, {110.5, 10}, 0.0, 0.5},
        {false, {110.5, 10}, {500, 10}, 0.5, 1.0},
        {false, {110.5, 10}, {-50, 10}, 0.5, 0.0},
        {true, {10, 210.5}, {10, 10.5}, 0.0, 1.0}, // vertical: the top is the maximum
    };
    for (const Case& k : cases) {
        DkHUDSliderCell cell;
        cell.setVertical(k.vertical);
        const QRectF bounds = k.vertical ? QRectF(0, 0, 21, 221) : QRectF(0, 0, 221, 21);
        ASSERT_TRUE(cell.startTracking(k.press, bounds));
        EXPECT_NEAR(cell.doubleValue(), k.afterPress, 1e-9);
        EXPECT_TRUE(cell.isHighlighted());
        cell.continueTracking(k.drag, bounds);
        EXPECT_NEAR(cell.doubleValue(), k.afterDrag, 1e-9);
        EXPECT_TRUE(cell.stopTracking(k.drag, bounds));
        EXPECT_FALSE(cell.isHighlighted());
    }
    // Grabbing the knob off its centre does not jump it.
    DkHUDSliderCell cell;
    cell.setDoubleValue(0.5);
    const QRectF bounds(0, 0, 221, 21);
    ASSERT_TRUE(cell.startTracking({115, 10}, bounds));
    EXPECT_NEAR(cell.doubleValue(), 0.5, 1e-9);
}

TEST(SegmentedCell, StylesLayoutAndSelectionFromSkins) {
    DkHUDSegmentedCell cell;
    cell.setSegmentStyle(DkHUDSegmentedCell::kStyleTextured);
    EXPECT_EQ(cell.segmentStyle(), DkHUDSegmentedCell::kStyleRounded);
    cell.setSegmentStyle(DkHUDSegmentedCell::kStyleSmallSquare);
    EXPECT_EQ(cell.segmentStyle(), DkHUDSegmentedCell::kStyleSmallSquare);

    // A 16-point image and a 20-point label in a 60-point segment at x 100.
    DkHUDSegmentedCell laid;
    laid.setSegmentCount(1);
    QImage icon(16, 16, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::white);
    laid.setImage(icon, 0);
    laid.setImageScaling(kScaleNone, 0);
    laid.setLabel("Wwww", 0);
    const QRectF r(100, 0, 60, 20);
    const auto layout = laid.interiorLayout(0, r);
    const qreal lw = layout.label.width();
    EXPECT_DOUBLE_EQ(layout.image.x(), 100 + 30 - (lw + 16 + 5) / 2);
    EXPECT_DOUBLE_EQ(layout.label.x(), layout.image.x() + 16 + 5);

    DkHUDSegmentedCell three;
    three.setSegmentCount(3);
    three.setSelectedSegment(1);
    const QRectF frame(0, 0, 153, 24);
    const QRectF inner = DkHUDSegmentedCell::innerFrame(frame);
    EXPECT_TRUE(three.segmentPath(0, inner).isEmpty());
    EXPECT_EQ(three.segmentPath(1, inner).boundingRect(), three.rectForSegment(1, inner)); // a plain rectangle
    DrawOnce(three, frame);
    three.setSelectedSegment(2);
    DrawOnce(three, frame);
    const int before = SegCellImage::cache().skinsPainted();
    three.setSelectedSegment(1);
    DrawOnce(three, frame);
    three.setSelectedSegment(2);
    DrawOnce(three, frame);
    EXPECT_EQ(SegCellImage::cache().skinsPainted(), before) << "both states drawn before: only blits";

    three.setSelectedBgColor(platform::PlColor::redColor());
    const int withColour = SegCellImage::cache().skinsPainted();
    DrawOnce(three, frame);
    EXPECT_EQ(SegCellImage::cache().skinsPainted(), withColour) << "the coloured segment is painted directly";
}

TEST(SegmentedCell, TrackingSelectsTheSegmentReleasedOn) {
    struct Case {
        QPointF press, release;
        bool selected;
        int segment;
    };
    const QRectF frame(0, 0, 153, 24); // three segments 50 wide from x 1.5
    const std::vector<Case> cases = {
        {{10, 10}, {20, 10}, true, 0},
        {{75, 10}, {80, 10}, true, 1},
        {{152, 10}, {140, 10}, true, 2},
        {{10, 10}, {80, 10}, false, -1}, // released on another segment
    };
    for (const Case& k : cases) {
        DkHUDSegmentedCell cell;
        cell.setSegmentCount(3);
        ASSERT_TRUE(cell.startTracking(k.press, frame));
        EXPECT_EQ(cell.stopTracking(k.release, frame), k.selected);
        EXPECT_EQ(cell.selectedSegment(), k.segment);
    }
}

TEST(SegmentedCell, LabelColoursFallBackToTheThemeText) {
    DkHUDSegmentedCell cell;
    cell.setSegmentCount(3);
    for (int i = 0; i < 3; ++i) cell.setLabel("A", i);
    const platform::PlColorRef red = platform::PlColor::redColor(), blue = platform::PlColor::colorWithCalibratedRed(0, 0, 1, 1);
    EXPECT_TRUE(cell.setSegmentTextColors({red, blue}));
    QImage img = Canvas(153, 24);
    {
        QPainter p(&img);
        cell.drawWithFrame(p, QRectF(0, 0, 153, 24), ButtonView(QRectF(0, 0, 153, 24)));
    }
    auto reddest = [&](int x0, int x1) {
        int best = 0;
        for (int y = 0; y < 24; ++y)
            for (int x = x0; x < x1; ++x) best = std::max(best, uitest::PixelAt(img, x, y).red() - uitest::PixelAt(img, x, y).blue());
        return best;
    };
    EXPECT_GT(reddest(2, 51), 100);
    EXPECT_LT(reddest(102, 151), 40) << "the third label uses the theme's text colour";
}

TEST(StatusCell, StatesDecideSquareTintAndProgress) {
    DkThemePexa* theme = DkThemePexa::instance();
    struct Case {
        uint32_t code;
        qint64 flags;
        bool square;
        platform::PlColorRef color;
        bool tinted, progress;
    };
    const std::vector<Case> cases = {
        {FourCharCode("abrt"), 0, false, {}, false, false},
        {FourCharCode("pend"), 0, true, theme->blueStateColour(), true, false},
        {FourCharCode("strt"), 0, true, theme->textColour(), true, true},
        {FourCharCode("prog"), 0, true, theme->textColour(), true, true},
        {FourCharCode("sent"), 0, true, theme->greenStateColour(), false, false},
        {FourCharCode("rjct"), 0x10000, true, theme->redStateColour(), false, false},
        {FourCharCode("rjct"), 0x1, true, theme->greenStateColour(), false, false},
    };
    for (const Case& k : cases) {
        const QVariantMap row{{"status", static_cast<qint64>(k.code)},
                              {"reportFlags", k.flags}};
        const auto look = PexaTextFieldCell::lookForStatus(row);
        EXPECT_EQ(look.square, k.square) << k.code;
        EXPECT_EQ(look.tinted, k.tinted) << k.code;
        EXPECT_EQ(look.progressBar, k.progress) << k.code;
        if (k.color) {
            EXPECT_EQ(ui::ToQColor(look.squareColor), ui::ToQColor(k.color)) << k.code << " " << k.flags;
        }
    }
    const QVariantMap other{{"status", 0x41424344}, {"color", QColor(Qt::magenta)}};
    EXPECT_EQ(ui::ToQColor(PexaTextFieldCell::lookForStatus(other).squareColor), QColor(Qt::magenta));
    EXPECT_FALSE(PexaTextFieldCell::lookForStatus(QVariantMap{{"status", 0x41424344}}).square);
}

TEST(StatusCell, RowTextShowsTheNameAndRate) {
    const QVariantMap sent{{"status", static_cast<qint64>(FourCharCode("sent"))},
                           {"name", "/media/clips/intro.mov"},
                           {"sMbps", 80.0}};
    const auto d = PexaTextFieldCell::textForRow(sent);
    EXPECT_EQ(d.text, "intro.mov");
    EXPECT_EQ(d.extra, ", 10.0 MBytes/sec");
    const QVariantMap pending{{"status", static_cast<qint64>(FourCharCode("pend"))}, {"log", "waiting"}, {"sMbps", 8.0}};
    EXPECT_EQ(PexaTextFieldCell::textForRow(pending).text, "waiting");
    EXPECT_TRUE(PexaTextFieldCell::textForRow(pending).extra.isEmpty()) << "rates show for progress and sent only";

    PexaTextFieldCell cell;
    cell.setObjectValue(sent);
    EXPECT_NE(cell.valueDict(), nullptr);
    cell.setObjectValue(QString("plain"));
    EXPECT_EQ(cell.valueDict(), nullptr);
    EXPECT_EQ(cell.stringValue(), "plain");
}

TEST(TriggerCell, ButtonAreaAndHitRule) {
    struct Hit {
        qreal x;
        bool over;
    };
    const QRectF rect(100, 0, 200, 20);
    for (const Hit& h : std::vector<Hit>{{280, true}, {300, true}, {279.9, false}, {300.1, false}, {290, true}})
        EXPECT_EQ(TriggerCell::isMouseOverUpdateButton(rect, {h.x, 500}), h.over) << h.x;

    struct Size {
        int size;
        qreal buttonX;
    };
    for (const Size& s : std::vector<Size>{{kRegularSize, 80}, {kSmallSize, 83}, {kMiniSize, 86}}) {
        TriggerCell cell;
        cell.setControlSize(s.size);
        const QRectF b(0, 0, 100, 18);
        EXPECT_DOUBLE_EQ(cell.buttonRectForBounds(b).x(), s.buttonX);
        EXPECT_DOUBLE_EQ(cell.buttonRectForBounds(b).right(), 100);
        EXPECT_DOUBLE_EQ(cell.titleRectForBounds(b).right(), s.buttonX);
        EXPECT_DOUBLE_EQ(cell.editWithFrame(b).right(), s.buttonX) << "the editor leaves the button uncovered";
    }
    TriggerCell moved;
    moved.setAdjustCellFrame([](const QRectF& f) { return f.adjusted(10, 0, 0, 0); });
    EXPECT_DOUBLE_EQ(moved.editWithFrame(QRectF(0, 0, 100, 18)).x(), 12);
}

TEST(CellControls, ButtonAndSliderTakeTheMouse) {
    DkHUDButton button("Go");
    button.resize(80, 22);
    button.cell().setPushOnPushOffButton();
    button.cell().setBezelStyle(DkHUDButtonCell::kBezelTexturedRounded);
    int clicks = 0;
    button.onClicked = [&] { ++clicks; };
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(40, 11));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(button.cell().state(), kOnState);
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(40, 11));
    EXPECT_TRUE(button.cell().isHighlighted());
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(200, 11));
    EXPECT_EQ(clicks, 1) << "released outside";

    DkHUDSlider slider;
    slider.resize(221, 21);
    std::vector<double> values;
    slider.onValueChanged = [&](double v) { values.push_back(v); };
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(110, 10));
    QMouseEvent move(QEvent::MouseMove, QPointF(300, 10), QPointF(300, 10), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(&slider, &move);
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(300, 10));
    ASSERT_FALSE(values.empty());
    EXPECT_DOUBLE_EQ(values.back(), 1.0);
    EXPECT_FALSE(slider.cell().isHighlighted());

    DkHUDSegmentedControl seg(3);
    seg.resize(153, 24);
    int chosen = -1;
    seg.onSegmentSelected = [&](int s) { chosen = s; };
    QTest::mouseClick(&seg, Qt::LeftButton, {}, QPoint(75, 12));
    EXPECT_EQ(chosen, 1);

    DkHUDPopUpButton popup;
    popup.resize(120, 22);
    popup.cell().addItemWithTitle("One");
    popup.cell().addItemWithTitle("Two");
    int picked = -1;
    popup.onItemSelected = [&](int i) { picked = i; };
    QTest::mouseClick(&popup, Qt::LeftButton, {}, QPoint(60, 11));
    ASSERT_NE(popup.menu(), nullptr);
    popup.menu()->actions().at(1)->trigger();
    popup.menu()->hide();
    EXPECT_EQ(picked, 1);
    EXPECT_EQ(popup.cell().title(), "Two");
}
