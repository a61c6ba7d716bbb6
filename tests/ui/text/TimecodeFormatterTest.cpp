#include "ui/text/VTimecodeFormatter.h"
#include "ui/text/ValueEditorFormatter.h"

#include "fixtures/TCVal.h"

#include <gtest/gtest.h>

namespace {

// Puts the process-wide frame rate back after a test that changes it.
struct RateScope {
    FpsType saved = gFPS;
    ~RateScope() { gFPS = saved; }
};

int DropFrameRow() {
    for (int i = 0; i < kFPS_TypeCount; ++i) {
        if (gFPS_Types[i].dropFrame) return i;
    }
    return -1;
}

TEST(TimecodeFormatterTest, ReadsLooseText) {
    struct Case {
        const char* typed;
        int32_t value;
        bool ok;
    };
    const Case cases[] = {
        {"1:2:3:4", 1020304, true},
        {"10h30m", 10300000, true},
        {"5", 5000000, true},
        {"01.02.03", 1020300, true},
        {"1;2,3 4", 1020304, true},
        {"0:0:0:123", 23, true}, // frames taken modulo 100
        {"12x:3y4", 12340000, true}, // other characters are dropped first
        {"--:--:--:--", ui::kTimecodeNoTime, false},
        {"", ui::kTimecodeNoTime, false},
        {"abc", ui::kTimecodeNoTime, false},
        {"::", ui::kTimecodeNoTime, true},
        {"1:2:3:4:5", ui::kTimecodeNoTime, false},
        {"99999:0:0:0", ui::kTimecodeNoTime, false}, // no longer fits the value
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        ui::VTimecodeFormatter f;
        QVariant value;
        EXPECT_EQ(f.getObjectValue(&value, QString::fromUtf8(c.typed), nullptr), c.ok);
        EXPECT_EQ(value.toInt(), c.value);
        EXPECT_EQ(f.numberFromString(QString::fromUtf8(c.typed)), c.value);
    }
}

TEST(TimecodeFormatterTest, EmptyTextWithClearFieldReadsAsNoValue) {
    ui::VTimecodeFormatter f;
    f.clearFieldIfNil = true;
    QVariant value = 5;
    EXPECT_TRUE(f.getObjectValue(&value, QString(), nullptr));
    EXPECT_FALSE(value.isValid());
    EXPECT_TRUE(f.getObjectValue(&value, QStringLiteral("--:--:--:--"), nullptr));
    EXPECT_FALSE(value.isValid());
    EXPECT_FALSE(f.stringForObjectValue(QString()).has_value());
}

TEST(TimecodeFormatterTest, ShowsValuesAtTheCurrentRate) {
    RateScope scope;
    ui::VTimecodeFormatter f;
    gFPS = gFPS_Types[0];
    ASSERT_FALSE(gFPS.dropFrame);
    EXPECT_EQ(f.stringForObjectValue(1020304).value_or(QString()), QStringLiteral("01:02:03:04"));
    EXPECT_EQ(f.stringForObjectValue(QStringLiteral("1:2:3:4")).value_or(QString()), QStringLiteral("01:02:03:04"));
    EXPECT_FALSE(f.stringForObjectValue(ui::kTimecodeNoTime).has_value());
    EXPECT_FALSE(f.stringForObjectValue(-1).has_value());
    EXPECT_FALSE(f.stringForObjectValue(QVariant()).has_value());
    const int drop = DropFrameRow();
    ASSERT_GE(drop, 0);
    gFPS = gFPS_Types[drop];
    EXPECT_EQ(f.stringForObjectValue(1020304).value_or(QString()), QStringLiteral("01:02:03;04"));
}

TEST(TimecodeFormatterTest, SunMarksAreReadAndShownInFront) {
    RateScope scope;
    gFPS = gFPS_Types[0];
    struct Case {
        const char* typed;
        bool ui::VTimecodeFormatter::*flag;
        const char* shown;
    };
    const Case cases[] = {
        {"sunset-1:00", &ui::VTimecodeFormatter::sunsetMinus, "sunset-01:00:00:00"},
        {"sunset+0:30", &ui::VTimecodeFormatter::sunsetPlus, "sunset+00:30:00:00"},
        {"sunrise-2", &ui::VTimecodeFormatter::sunriseMinus, "sunrise-02:00:00:00"},
        {"sunrise+0:0:10", &ui::VTimecodeFormatter::sunrisePlus, "sunrise+00:00:10:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        ui::VTimecodeFormatter f;
        QVariant value;
        ASSERT_TRUE(f.getObjectValue(&value, QString::fromUtf8(c.typed), nullptr));
        EXPECT_TRUE(f.*(c.flag));
        EXPECT_EQ(f.stringForObjectValue(value).value_or(QString()).toStdString(), c.shown);
        // The next reading clears the marks.
        ASSERT_TRUE(f.getObjectValue(&value, QStringLiteral("1"), nullptr));
        EXPECT_FALSE(f.*(c.flag));
    }
}

} // namespace

TEST(StyledValues, EachFormatterStylesAStyledValueItsOwnWay) {
    RateScope scope;
    gFPS = gFPS_Types[0];
    const QFont fieldFont(QStringLiteral("DejaVu Sans"), 9);
    const ui::VStyledText defaults{QString(), QColor(Qt::white), fieldFont};
    const QVariant red = QVariant::fromValue(ui::VStyledText{QStringLiteral("1:2:3:4"), QColor(Qt::red), std::nullopt});

    ui::VTimecodeFormatter timecode;
    const auto shown = timecode.attributedStringForObjectValue(red, defaults);
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(shown->text, QStringLiteral("01:02:03:04"));
    EXPECT_EQ(shown->color, QColor(Qt::red)) << "the value's colour over the default";
    EXPECT_EQ(shown->font, fieldFont) << "the default font where the value has none";

    ui::ValueEditorFormatter value;
    const QVariant styled = QVariant::fromValue(ui::VStyledText{QStringLiteral("42"), QColor(Qt::green), std::nullopt});
    const auto own = value.attributedStringForObjectValue(styled, defaults);
    ASSERT_TRUE(own.has_value());
    EXPECT_EQ(own->text, QStringLiteral("42"));
    EXPECT_EQ(own->color, QColor(Qt::green));
    EXPECT_FALSE(own->font.has_value()) << "the value editor's formatter keeps only the value's own attributes";

    // Plain values and values without text have no styled text.
    EXPECT_FALSE(timecode.attributedStringForObjectValue(QVariant(1020304), defaults).has_value());
    EXPECT_FALSE(value.attributedStringForObjectValue(
                          QVariant::fromValue(ui::VStyledText{QStringLiteral("Field"), std::nullopt, std::nullopt}),
                          defaults)
                     .has_value());
    ui::VNumberFormatter plain;
    EXPECT_FALSE(plain.attributedStringForObjectValue(styled, defaults).has_value());
}
