#include "ui/text/ValueEditorFormatter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace {

struct Read {
    bool ok = false;
    QVariant value;
};

Read ReadText(ui::ValueEditorFormatter& f, const char* text) {
    Read r;
    r.ok = f.getObjectValue(&r.value, QString::fromUtf8(text), nullptr);
    return r;
}

TEST(ValueEditorFormatterTest, ReadsRelativeEntriesAndTheEaseMark) {
    struct Case {
        const char* typed;
        bool timing;
        bool isDelta, isOnlyDelta, ease;
        float delta;
        double value; // NaN: no value
    };
    const double none = std::nan("");
    const Case cases[] = {
        {"-5", false, true, true, false, -5, none},
        {"+2.5", false, true, true, false, 2.5f, none},
        {"100+5", false, true, false, false, 5, 100},
        {"100-5", false, true, false, false, -5, 100},
        {"5-", false, false, false, false, 0, 5},
        {"2*8", false, false, false, false, 0, 16},
        {"E10", true, false, false, true, 0, 10},
        {"e10", true, false, false, true, 0, 10},
        {"E", false, false, false, false, 0, none}, // one character keeps its E: no number
        {"-222e222", false, false, false, false, 0, none}, // a change no value can hold is refused
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        ui::ValueEditorFormatter f;
        f.isTiming = c.timing;
        const Read r = ReadText(f, c.typed);
        EXPECT_EQ(f.isDelta, c.isDelta);
        EXPECT_EQ(f.isOnlyDelta, c.isOnlyDelta);
        EXPECT_EQ(f.addFlagEaseInEaseOut, c.ease);
        EXPECT_FLOAT_EQ(f.delta, c.delta);
        if (std::isnan(c.value)) {
            EXPECT_FALSE(r.value.isValid());
        } else {
            EXPECT_TRUE(r.ok);
            EXPECT_DOUBLE_EQ(r.value.toDouble(), c.value);
        }
    }
}

TEST(ValueEditorFormatterTest, ReadsTypedTimes) {
    struct Case {
        const char* typed;
        double seconds;
    };
    const Case cases[] = {
        {"1m30s", 90}, {"1:30", 90}, {"2h", 7200}, {"1:00:00", 3600}, {"10s", 10}, {"1.5", 1.5},
        {"0:0:1:12", 1.5}, // four parts: the last counts frames of the file's rate
        {"1;12", 1.5}, {"12f", 0.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        ui::ValueEditorFormatter f;
        f.isTiming = true;
        f.fileFPS_float = 24;
        f.maximum = 8191;
        const Read r = ReadText(f, c.typed);
        ASSERT_TRUE(r.ok);
        EXPECT_NEAR(r.value.toDouble(), c.seconds, 0.005);
    }
}

TEST(ValueEditorFormatterTest, InOutFrameFieldsCountFrames) {
    ui::ValueEditorFormatter f;
    f.inFrameOutFrameFactor = 25;
    f.fileFPS_float = 25;
    f.formula = 12;
    Read r = ReadText(f, "00:00:01:00");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.value.toInt(), 26); // 1 s × 25 + 0.5 → 25, plus 1 above a factor of 2
    r = ReadText(f, "0:0:0:0");
    EXPECT_EQ(r.value.toInt(), 0);
    r = ReadText(f, "99999h");
    EXPECT_EQ(r.value.toInt(), 65535);
    // The frame number shown for a raw value.
    EXPECT_EQ(f.stringForObjectValue(50).value_or(QString()), QStringLiteral("50"));
}

TEST(ValueEditorFormatterTest, ShowsValuesWithoutLudicrousPrecisionAndWithPercentRounding) {
    ui::ValueEditorFormatter f;
    f.maximumFractionDigits = 15;
    f.suppressLudicrousPrecision = true;
    EXPECT_EQ(f.stringForObjectValue(0.300000000001).value_or(QString()), QStringLiteral("0.3"));
    EXPECT_EQ(f.stringForObjectValue(1.2999999999).value_or(QString()), QStringLiteral("1.30"));
    EXPECT_EQ(f.stringForObjectValue(0.0).value_or(QString()), QStringLiteral("0"));
    EXPECT_FALSE(f.stringForObjectValue(QStringLiteral("Field")).has_value());
    EXPECT_FALSE(f.stringForObjectValue(QStringLiteral("Text Cell")).has_value());

    ui::ValueEditorFormatter percent8;
    percent8.maximum = 255;
    percent8.minimum = 0;
    percent8.multiplier = 100.0 / 255;
    percent8.minimumFractionDigits = percent8.maximumFractionDigits = 1;
    EXPECT_EQ(percent8.stringForObjectValue(127).value_or(QString()), QStringLiteral("50.0"));
    EXPECT_EQ(percent8.stringForObjectValue(255).value_or(QString()), QStringLiteral("100"));
    EXPECT_DOUBLE_EQ(ReadText(percent8, "50").value.toDouble(), 127.0);

    ui::ValueEditorFormatter percent16;
    percent16.maximum = 65535;
    percent16.minimum = 0;
    percent16.multiplier = 100.0 / 65535;
    percent16.minimumFractionDigits = percent16.maximumFractionDigits = 3;
    EXPECT_EQ(percent16.stringForObjectValue(32767).value_or(QString()), QStringLiteral("50.000"));
    EXPECT_DOUBLE_EQ(ReadText(percent16, "50").value.toDouble(), 32767.0);
    EXPECT_FALSE(ReadText(percent16, "150").ok); // above the limit
}

TEST(ValueEditorFormatterTest, PresetsAndTimingLimitsShowTheirNumbers) {
    ui::ValueEditorFormatter preset;
    preset.isPreset = true;
    EXPECT_EQ(preset.stringForObjectValue(QStringLiteral("12")).value_or(QString()), QStringLiteral("12"));
    EXPECT_EQ(preset.stringForObjectValue(QStringLiteral("Preset 7 red")).value_or(QString()), QStringLiteral("7"));
    EXPECT_FALSE(preset.stringForObjectValue(QStringLiteral("Blank")).has_value());

    ui::ValueEditorFormatter timing;
    timing.isTiming = true;
    timing.maximum = 310;
    EXPECT_EQ(timing.stringForObjectValue(QStringLiteral("500")).value_or(QString()), QStringLiteral("310"));
}

TEST(ValueEditorFormatterTest, FormulaFieldsGoThroughTheInstalledFormulas) {
    ui::ValueEditorFormatter::InstallFormulas(
        {[](int formula, float raw) -> std::optional<QString> {
             if (formula != 4) return std::nullopt;
             return QString::number(raw / 10) + QStringLiteral("x");
         },
         [](int, float entered, float, const QString&) { return entered * 10; }});
    ui::ValueEditorFormatter f;
    f.formula = 4;
    f.maximum = 1000;
    EXPECT_EQ(f.stringForObjectValue(250).value_or(QString()), QStringLiteral("25x"));
    EXPECT_EQ(f.objectDmxValueHint, 250);
    Read r = ReadText(f, "2*3"); // computed first, then through the inverse
    EXPECT_TRUE(r.ok);
    EXPECT_DOUBLE_EQ(r.value.toDouble(), 60);
    r = ReadText(f, "500");
    EXPECT_DOUBLE_EQ(r.value.toDouble(), 1000); // limited to the maximum
    f.formula = 5;
    EXPECT_EQ(f.stringForObjectValue(250).value_or(QString()), QStringLiteral("250"));
    ui::ValueEditorFormatter::InstallFormulas({});
}

// A formula field hands its number to the formula as the number the
// field's own text of it reads back as: a whole number straight, any other
// through its rounded text, with and without decimals, for numbers a float
// holds exactly and ones it does not.
TEST(ValueEditorFormatterTest, AFormulaGetsTheNumberItsTextReadsAs) {
    ui::ValueEditorFormatter::InstallFormulas(
        {[](int formula, float raw) -> std::optional<QString> {
             if (formula == 9) return std::nullopt;
             return QString::number(raw, 'g', 9) + QStringLiteral(" deg");
         },
         [](int, float entered, float, const QString&) { return entered; }});
    const double numbers[] = {0, -0.0, 1, -1, 255, 32767, 65535, 16777217, 123456789, -987654321, 1e20,
                              12.5, 0.0004, 0.0005, 2.71828, -3.14159, 65534.9996};
    for (const bool floats : {false, true}) {
        for (const int formula : {4, 7, 9}) {
            ui::ValueEditorFormatter f;
            f.formula = formula;
            f.allowsFloats = floats;
            f.minimumFractionDigits = floats ? 1 : 0;
            f.maximumFractionDigits = floats ? 3 : 0;
            for (const double n : numbers) {
                SCOPED_TRACE(testing::Message() << "formula " << formula << (floats ? " with" : " without")
                                                << " decimals, number " << n);
                const QString text = n == 0 ? QStringLiteral("0") : f.stringFromNumber(n);
                QString expected = formula == 9 ? text : f.applyFormula(text);
                // A formula without a reading shows the number, a zero as "0".
                if (expected == QStringLiteral("0.0")) expected = QStringLiteral("0");
                EXPECT_EQ(f.stringForObjectValue(n).value_or(QStringLiteral("<none>")), expected);
                EXPECT_EQ(f.objectDmxValueHint, static_cast<int>(std::clamp(n, -2147483648.0, 2147483647.0)));
            }
        }
    }
    ui::ValueEditorFormatter::InstallFormulas({});
}

} // namespace

// A number held in a variant of any numeric kind reads as the variant's own
// conversion gives it, at the ends of each kind's range too; a text or an
// empty variant is no number.
TEST(VariantNumberTest, EachNumericKindReadsAsTheVariantConvertsIt) {
    const QVariant numbers[] = {
        QVariant(0.0),
        QVariant(-2.5),
        QVariant(std::numeric_limits<double>::infinity()),
        QVariant(1.25f),
        QVariant(-std::numeric_limits<float>::max()),
        QVariant(0),
        QVariant(-7),
        QVariant(std::numeric_limits<int>::min()),
        QVariant(std::numeric_limits<unsigned>::max()),
        QVariant(std::numeric_limits<qlonglong>::min()),
        QVariant(std::numeric_limits<qlonglong>::max()),
        QVariant(std::numeric_limits<qulonglong>::max()),
        QVariant::fromValue(static_cast<short>(-32768)),
        QVariant::fromValue(static_cast<unsigned short>(65535)),
        QVariant(true),
        QVariant(false),
    };
    for (const QVariant& v : numbers) {
        SCOPED_TRACE(std::string(v.typeName()) + " " + v.toString().toStdString());
        const std::optional<double> read = ui::VariantNumber(v);
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(*read, v.toDouble());
    }
    EXPECT_FALSE(ui::VariantNumber(QVariant(QStringLiteral("12"))).has_value());
    EXPECT_FALSE(ui::VariantNumber(QVariant()).has_value());
    EXPECT_TRUE(std::isnan(*ui::VariantNumber(QVariant(std::nan("")))));
}
