#pragma once
// The number formatter the fields' formatters build on: a value's text in
// the decimal style (up to three decimals unless set otherwise), with an
// optional multiplier for percentage display and optional limits, and the
// reading of typed numbers back (grouping commas allowed, limits checked).
// Field values travel as QVariant: a number, a text, or nothing.

#include "ui/text/VStyledText.h"

#include <QString>
#include <QVariant>

#include <optional>

namespace ui {

class VNumberFormatter {
public:
    virtual ~VNumberFormatter() = default;

    // The text of a value, or nothing when the value has none.
    virtual std::optional<QString> stringForObjectValue(const QVariant& object);
    // Reads typed text into out. False with a description when the text is
    // no number or lies outside the limits.
    virtual bool getObjectValue(QVariant* out, const QString& text, QString* errorDescription);
    // The styled text of a styled value (a VStyledText in the variant): its
    // text as stringForObjectValue gives it, with attributes each formatter
    // chooses. The plain number formatter has none.
    virtual std::optional<VStyledText> attributedStringForObjectValue(const QVariant& object,
                                                                      const VStyledText& defaultAttributes);

    // The text of a number in this formatter's style.
    QString stringFromNumber(double value) const;

    std::optional<double> minimum;
    std::optional<double> maximum;
    // Shown text = value × multiplier; typed text / multiplier = value.
    std::optional<double> multiplier;
    bool allowsFloats = true;
    int minimumFractionDigits = 0;
    int maximumFractionDigits = 3;
};

// The number the formatter reads from the text with its minimum and maximum
// set aside (a typed "3h" or "9,000" beyond the range), when it reads one.
// The formatter's own state afterwards is that of a fresh read.
std::optional<double> ValueIgnoringLimits(VNumberFormatter& formatter, const QString& text);

// The number a variant holds, when it holds one (not a text).
std::optional<double> VariantNumber(const QVariant& object);
// Whether a variant holds a text.
bool VariantIsText(const QVariant& object);
// The styled value a variant holds, when it holds one.
std::optional<VStyledText> VariantStyledText(const QVariant& object);

} // namespace ui
