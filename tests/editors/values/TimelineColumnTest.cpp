// Rows beside the timeline: the column algebra, the timeline layout
// preference applied as differences, the keyframe buttons and the circled
// title of a parameter selected for update.

#include "editors/values/TimelineColumn.h"
#include "editors/values/ValueEditor.h"
#include "editors/values/ValueEditorSlider.h"
#include "editors/values/ValueTextField.h"
#include "fixtures/CueRecord.h"
#include "fixtures/CueValueController.h"
#include "platform/foundation/PlUserDefaults.h"
#include "ui/cells/CellControls.h"
#include "ui/text/VNumericTextField.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using editors::TimelineColumn;
using editors::ValueEditor;
using platform::PlDictionary;
using platform::PlNumber;
using platform::PlString;

TEST(TimelineColumnTest, ColumnsEndAtTheirControlsAndJustifyIntoTheirPad) {
    struct Case {
        const char* what;
        int width;
        std::vector<QRect> controls;
        int x, finalWidth, pad;
        bool justifyLeft;
        std::vector<int> xsAfterJustify;
    } cases[] = {
        {"one narrow control in a wide column", 100, {{10, 0, 40, 25}}, -50, 100, 60, true, {-50}},
        {"controls wider than the column widen it", 30, {{10, 0, 20, 25}, {40, 0, 20, 25}}, 10, 50, 0, true, {10, 40}},
        {"a control left of the first moves the column", 80, {{50, 0, 20, 25}, {20, 0, 10, 25}}, -10, 80, 30, true,
         {20, -10}},
        {"right justifying a fresh column changes nothing", 100, {{10, 0, 40, 25}}, -50, 100, 60, false, {10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget parent;
        std::vector<std::unique_ptr<QWidget>> widgets;
        TimelineColumn column = TimelineColumn::columnWithWidth(c.width);
        for (const QRect& r : c.controls) {
            widgets.push_back(std::make_unique<QWidget>(&parent));
            widgets.back()->setGeometry(r);
            column.addControl(widgets.back().get());
        }
        column.addControl(nullptr);
        EXPECT_EQ(column.xPosition(), c.x);
        EXPECT_EQ(column.width(), c.finalWidth);
        EXPECT_EQ(column.padWidth(), c.pad);
        column.setLeftJustify(c.justifyLeft);
        EXPECT_EQ(column.leftJustify(), c.justifyLeft && c.pad != 0) << "a column without pad keeps its flag";
        for (std::size_t i = 0; i < widgets.size(); ++i) EXPECT_EQ(widgets[i]->x(), c.xsAfterJustify[i]);
        column.setXPosition(column.xPosition() + 7);
        EXPECT_EQ(widgets[0]->x(), c.xsAfterJustify[0] + 7) << "moving the column moves its controls";
        for (auto& w : widgets) w.release();
    }
    QWidget one;
    one.setGeometry(12, 3, 30, 20);
    const TimelineColumn single = TimelineColumn::columnWithSingleControl(&one);
    EXPECT_EQ(single.xPosition(), 12);
    EXPECT_EQ(single.width(), 30);
    EXPECT_EQ(single.controls().size(), 1u);
}

PlDictionary Param(int type, const char* name) {
    PlDictionary d = PlDictionary::mutableDictionary();
    d.setObject(PlNumber::numberWithInt(7), "ID");
    d.setObject(PlString(name), "Name");
    d.setObject(PlNumber::numberWithInt(type), "Type");
    return d;
}

class TimelineRowTest : public ::testing::Test {
protected:
    void SetUp() override { Forget(); }
    void TearDown() override { Forget(); }
    static void Forget() {
        ValueEditor::resetForTests();
        platform::PlUserDefaults::standardUserDefaults()->removeObjectForKey("ValueEditorTimelineLayoutPrefs");
    }
};

// A row on the timeline with every flag on, then laid out with them all off.
TEST_F(TimelineRowTest, AllFlagsOffHideTheOptionalControlsAndCloseUpTheColumns) {
    ValueEditor::setGlobalLayoutPrefs({true, true, true});
    const PlDictionary p = Param(kCueValue8Bit, "Opacity");
    CueValueController model;
    model.initUsingDictionary(p, PlString("Opacity"));
    ValueEditor row(QRectF(0, 0, 400, 25));
    // The owner makes it a timeline row at the connect.
    struct TimelineConnect : editors::FixtureProtocol {
        FixtureCell* getFixtureCell() override { return nullptr; }
        bool isOnTimeline() override { return true; }
    } timeline;
    row.connectToValue(p, nullptr, &timeline);
    row.connectToModel(p, &model);
    ASSERT_TRUE(row.isOnTimeline());
    ASSERT_EQ(row.timelineColumns().size(), 5u);
    ASSERT_NE(row.toCreateKeyframe, nullptr);
    EXPECT_EQ(row.toTimeOrDelay, nullptr) << "timeline rows have no time field";
    EXPECT_EQ(ValueEditor::tagOf(row.toPrevKeyframe), 310);
    EXPECT_EQ(ValueEditor::tagOf(row.toCreateKeyframe), 350);
    EXPECT_EQ(ValueEditor::tagOf(row.toNextKeyframe), 309);
    EXPECT_EQ(row.toCreateKeyframe->cell().title(), QString(QChar(0xFF0B)));
    const TimelineColumn& numeric = *row.timelineColumns()[3];
    EXPECT_EQ(row.toPrevKeyframe->x(), numeric.xPosition() + numeric.width()) << "built at column 3's right edge";

    const int clearWidth = row.timelineColumns()[1]->width();
    const int mainWidth = row.timelineColumns()[2]->width();
    const int sliderX = row.toSlider->x();
    const int numericX = numeric.xPosition();
    const int keyX = row.toPrevKeyframe->x();

    ValueEditor::setGlobalLayoutPrefs({false, false, false});
    row.layoutTimeline();
    EXPECT_TRUE(row.toClearButton->isHidden());
    EXPECT_TRUE(row.toSlider->isHidden());
    EXPECT_TRUE(row.toBumpLeft->isHidden());
    EXPECT_TRUE(row.toBumpRight->isHidden());
    EXPECT_EQ(row.toSlider->x(), sliderX - clearWidth);
    EXPECT_EQ(numeric.xPosition(), numericX - clearWidth - mainWidth);
    EXPECT_TRUE(numeric.leftJustify() || numeric.padWidth() == 0);
    // The keyframe buttons close up behind the value field, never over it.
    EXPECT_EQ(row.toPrevKeyframe->x(), row.toNumericValue->x() + row.toNumericValue->width());
    EXPECT_LE(row.toNextKeyframe->x() + row.toNextKeyframe->width(), row.width());
    EXPECT_EQ(row.layoutPrefs(), (editors::TimelineLayoutPrefs{false, false, false}));

    // Back on: everything returns to where it was built.
    ValueEditor::setGlobalLayoutPrefs({true, true, true});
    row.layoutTimeline();
    EXPECT_FALSE(row.toClearButton->isHidden());
    EXPECT_EQ(row.toSlider->x(), sliderX);
    EXPECT_EQ(row.toPrevKeyframe->x(), keyX);
}

// A library row with the columns closed up: its media picker button comes
// out from under the fields to just behind them, the keyframe buttons after
// it, and it goes back to the end of the main column when they open again.
TEST_F(TimelineRowTest, TheLibraryRowsPickerButtonStaysClearOfItsFieldsWhenTheColumnsCloseUp) {
    ValueEditor::setGlobalLayoutPrefs({true, true, true});
    const PlDictionary p = Param(kCueValueLibFile, "Library");
    CueValueController model;
    model.initUsingDictionary(p, PlString("Library"));
    struct TimelineConnect : editors::FixtureProtocol {
        FixtureCell* getFixtureCell() override { return nullptr; }
        bool isOnTimeline() override { return true; }
    } timeline;
    ValueEditor row(QRectF(0, 0, 400, 25));
    row.connectToValue(p, nullptr, &timeline);
    row.connectToModel(p, &model);
    ASSERT_NE(row.toMediaPicker, nullptr);
    ASSERT_NE(row.toLibraryValue, nullptr);
    const int builtX = row.toMediaPicker->x();

    ValueEditor::setGlobalLayoutPrefs({false, false, false});
    row.layoutTimeline();
    const QRect picker = row.toMediaPicker->geometry();
    for (QObject* o : row.children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w || w == row.toMediaPicker || w->isHidden() || w == row.toLabel) continue;
        EXPECT_FALSE(picker.intersects(w->geometry()))
            << "the picker button lies under or over " << w->metaObject()->className() << " at " << w->x();
    }
    EXPECT_GE(picker.x(), row.toFileValue->x() + row.toFileValue->width());
    EXPECT_EQ(row.toPrevKeyframe->x(), picker.x() + picker.width());

    ValueEditor::setGlobalLayoutPrefs({true, true, true});
    row.layoutTimeline();
    EXPECT_EQ(row.toMediaPicker->x(), builtX);
}

TEST_F(TimelineRowTest, FadeTimeRowsKeepTheirTimeFieldInTheNumericColumn) {
    ValueEditor::setGlobalLayoutPrefs({true, true, true});
    const PlDictionary p = Param(kCueValueTiming, "xFade Time");
    CueValueController model;
    model.initUsingDictionary(p, PlString("xFade Time"));
    struct TimelineConnect : editors::FixtureProtocol {
        FixtureCell* getFixtureCell() override { return nullptr; }
        bool isOnTimeline() override { return true; }
    } timeline;
    ValueEditor row(QRectF(0, 0, 400, 25));
    row.connectToValue(p, nullptr, &timeline);
    row.connectToModel(p, &model);
    ASSERT_NE(row.toTimeOrDelay, nullptr);
    const auto& controls = row.timelineColumns()[3]->controls();
    EXPECT_NE(std::find(controls.begin(), controls.end(), row.toTimeOrDelay), controls.end());
    EXPECT_EQ(std::find(controls.begin(), controls.end(), row.toNumericValue), controls.end());
    EXPECT_EQ(row.toCreateKeyframe->cell().bgButtonType(), 128) << "timing rows use the plain button";
}

TEST_F(TimelineRowTest, APopUpBesideTheTimelineSitsLoweredIntoTheRow) {
    const PlDictionary p = Param(kCueValueYesNo, "Loop");
    CueValueController model;
    model.initUsingDictionary(p, PlString("Loop"));
    struct Owner : editors::FixtureProtocol {
        explicit Owner(bool t) : timeline(t) {}
        FixtureCell* getFixtureCell() override { return nullptr; }
        bool isOnTimeline() override { return timeline; }
        bool timeline;
    };
    for (bool onTimeline : {false, true}) {
        SCOPED_TRACE(onTimeline ? "timeline" : "panel");
        Owner owner(onTimeline);
        ValueEditor row(QRectF(0, 0, 400, 25));
        row.connectToValue(p, nullptr, &owner);
        row.connectToModel(p, &model);
        ASSERT_NE(row.toPopUp, nullptr);
        EXPECT_EQ(row.toPopUp->cell().backgroundStyle() == ui::DkHUDPopUpButtonCell::kBackgroundStyleLowered,
                  onTimeline);
    }
}

TEST(ValueTextFieldTest, ASelectedParameterDrawsItsTitleCircledAndRedrawsAfterChanges) {
    editors::ValueTextField label;
    label.resize(90, 19);
    label.setText("Opacity");
    EXPECT_FALSE(label.drawsCircled());
    label.setSnaps(true);
    label.setPreEditFlags(4);
    EXPECT_FALSE(label.drawsCircled()) << "a snapping row's own bit does not count";
    label.setPreEditFlags(63);
    ASSERT_TRUE(label.drawsCircled());
    const QImage first = label.circledImage();
    EXPECT_FALSE(first.isNull());
    EXPECT_EQ(label.circledFontSize(), 12);
    label.setText("A much longer title here");
    const QImage wide = label.circledImage();
    EXPECT_NE(wide.cacheKey(), first.cacheKey()) << "a new title draws anew";
    EXPECT_EQ(label.circledFontSize(), 11) << "too wide at 12 points";
    label.setTextColor(Qt::red);
    EXPECT_NE(label.circledImage().cacheKey(), wide.cacheKey()) << "a new colour draws anew";
}

} // namespace
