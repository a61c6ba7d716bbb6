/*
 * Turns numbers into display text and typed text back into numbers, for fields whose values travel
 * in variants. Shown numbers go through stringFromNumber, typed ones through getObjectValue, and
 * the multiplier is applied in opposite directions on the two paths, so a value survives the round
 * trip. A variant that holds text is first read as a number and then written out again in the
 * formatter's style.
 */
#include "ui/text/VNumberFormatter.h"

#include <cmath>

namespace ui {

// The limits are lifted on the formatter itself, not on a copy: copying through the base reference
// would slice off a subclass's own reading rules. They are put back before the result is looked
// at, so a failed read restores them too.
std::optional<double> ValueIgnoringLimits(VNumberFormatter& formatter, const QString& text) {
    const std::optional<double> low = formatter.minimum, high = formatter.maximum;
    formatter.minimum.reset();
    formatter.maximum.reset();
    QVariant value;
    QString error;
    const bool read = formatter.getObjectValue(&value, text, &error);
    formatter.minimum = low;
    formatter.maximum = high;
    return read ? VariantNumber(value) : std::nullopt;
}

namespace {
// T must be exactly the type the variant stores, since the raw storage is cast without a check.
template <typename T>
double Held(const QVariant& object) {
    return static_cast<double>(*static_cast<const T*>(object.constData()));
}
} // namespace

// Read straight from the variant: its general conversion looks the pair of
// types up on every call, and each shown value of a playing show comes here.
std::optional<double> VariantNumber(const QVariant& object) {
    switch (object.typeId()) {
    case QMetaType::Double:
        return Held<double>(object);
    case QMetaType::Float:
        return Held<float>(object);
    case QMetaType::Int:
        return Held<int>(object);
    case QMetaType::UInt:
        return Held<unsigned>(object);
    case QMetaType::LongLong:
        return Held<qlonglong>(object);
    case QMetaType::ULongLong:
        return Held<qulonglong>(object);
    case QMetaType::Short:
        return Held<short>(object);
    case QMetaType::UShort:
        return Held<unsigned short>(object);
    case QMetaType::Bool:
        return Held<bool>(object) ? 1.0 : 0.0;
    default:
        return std::nullopt;
    }
}

bool VariantIsText(const QVariant& object) {
    return object.typeId() == QMetaType::QString;
}

std::optional<VStyledText> VariantStyledText(const QVariant& object) {
    // Only an exact type match counts, so a plain text in the variant gives nothing.
    if (object.metaType() != QMetaType::fromType<VStyledText>()) return std::nullopt;
    return object.value<VStyledText>();
}

std::optional<VStyledText> VNumberFormatter::attributedStringForObjectValue(const QVariant&, const VStyledText&) {
    return std::nullopt;
}

// With the default places 1.5 becomes "1.500" and is trimmed to "1.5", while 2 goes through "2."
// to "2". With minimumFractionDigits at 2 the trimming of 1.5 stops at "1.50".
QString VNumberFormatter::stringFromNumber(double value) const {
    if (!std::isfinite(value)) return QString();
    if (multiplier) value *= *multiplier;
    const int places = allowsFloats ? std::max(0, maximumFractionDigits) : 0;
    QString text = QString::number(value, 'f', places);
    if (text.contains(QLatin1Char('.'))) {
        const int point = text.indexOf(QLatin1Char('.'));
        const int keep = point + 1 + std::max(0, minimumFractionDigits);
        while (text.size() > keep && text.endsWith(QLatin1Char('0'))) text.chop(1);
        if (text.endsWith(QLatin1Char('.'))) text.chop(1);
    }
    // A tiny negative such as -0.0001 is trimmed down to "-0" by the default settings.
    if (text == QLatin1String("-0")) text = QStringLiteral("0");
    return text;
}

std::optional<QString> VNumberFormatter::stringForObjectValue(const QVariant& object) {
    if (const auto number = VariantNumber(object)) return stringFromNumber(*number);
    if (VariantIsText(object)) {
        QVariant read;
        // The virtual reader applies the limits here too, so a text outside them has no string.
        if (getObjectValue(&read, object.toString(), nullptr) && read.isValid()) {
            return stringFromNumber(read.toDouble());
        }
    }
    return std::nullopt;
}

bool VNumberFormatter::getObjectValue(QVariant* out, const QString& given, QString* errorDescription) {
    const auto fail = [&](const char* why) {
        if (errorDescription) *errorDescription = QString::fromLatin1(why);
        return false;
    };
    QString text = given.trimmed();
    // Grouping separators as typed ("1,234") carry no value.
    text.remove(QLatin1Char(','));
    if (text.isEmpty()) return fail("Invalid number");
    int at = 0;
    if (text[0] == QLatin1Char('-') || text[0] == QLatin1Char('+')) at = 1;
    bool digits = false;
    bool point = false;
    for (int i = at; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isDigit() && c.unicode() < 128) {
            digits = true;
        } else if (c == QLatin1Char('.') && !point) {
            point = true;
        } else {
            return fail("Invalid number");
        }
    }
    if (!digits) return fail("Invalid number");
    double value = text.toDouble();
    // The limits below are compared with the divided value: with a multiplier of 100 a typed "50"
    // is checked as 0.5.
    if (multiplier && *multiplier != 0) value /= *multiplier;
    if (!std::isfinite(value)) return fail("Invalid number");
    if (!allowsFloats && value != std::trunc(value)) return fail("Invalid number");
    if ((minimum && value < *minimum) || (maximum && value > *maximum)) return fail("Value out of range");
    // The output is written only on success; a failed read leaves the caller's variant as it was.
    if (out) *out = value;
    return true;
}

} // namespace ui
