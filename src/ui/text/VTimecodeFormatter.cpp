#include "ui/text/VTimecodeFormatter.h"

#include "fixtures/TCVal.h"
#include "platform/foundation/PlNumberText.h"

#include <QRegularExpression>
#include <QStringList>

#include <array>

namespace ui {

int ConvertPart(const QString& text) {
    return platform::detail::TextIntValue(text.toStdString());
}

std::optional<QString> VTimecodeFormatter::stringFromNumber(int64_t number) const {
    const int32_t v = static_cast<int32_t>(static_cast<uint32_t>(number));
    if (v < 0 || v == kTimecodeNoTime) return std::nullopt;
    const uint32_t u = static_cast<uint32_t>(v);
    QString text = QString::asprintf(gFPS.dropFrame ? "%02u:%02u:%02u;%02u" : "%02u:%02u:%02u:%02u",
                                     (u / 1000000u) % 100u, (u % 1000000u) / 10000u, (u % 10000u) / 100u, u % 100u);
    if (sunsetPlus) {
        text = QStringLiteral("sunset+") + text;
    } else if (sunsetMinus) {
        text = QStringLiteral("sunset-") + text;
    }
    if (sunrisePlus) {
        text = QStringLiteral("sunrise+") + text;
    } else if (sunriseMinus) {
        text = QStringLiteral("sunrise-") + text;
    }
    return text;
}

std::optional<QString> VTimecodeFormatter::stringForObjectValue(const QVariant& object) {
    if (const auto number = VariantNumber(object)) {
        return stringFromNumber(static_cast<int64_t>(platform::detail::DoubleToInt64(*number)));
    }
    if (VariantIsText(object)) {
        const QString text = object.toString();
        if (clearFieldIfNil && text.isEmpty()) return std::nullopt;
        return stringFromNumber(numberFromString(text));
    }
    return std::nullopt;
}

std::optional<VStyledText> VTimecodeFormatter::attributedStringForObjectValue(const QVariant& object,
                                                                              const VStyledText& defaultAttributes) {
    const std::optional<VStyledText> styled = VariantStyledText(object);
    if (!styled) return std::nullopt;
    const std::optional<QString> text = stringForObjectValue(QVariant(styled->text));
    if (!text) return std::nullopt;
    // The value's own attributes over the field's defaults.
    VStyledText shown = defaultAttributes;
    shown.text = *text;
    if (styled->color) shown.color = styled->color;
    if (styled->font) shown.font = styled->font;
    return shown;
}

bool VTimecodeFormatter::getObjectValue(QVariant* out, const QString& given, QString* errorDescription) {
    const auto answer = [&](QVariant value, bool ok) {
        if (out) *out = std::move(value);
        if (!ok && errorDescription) *errorDescription = QStringLiteral("Not a time");
        return ok;
    };
    QString text = given;
    bool anyDigit = false;
    for (const QChar c : text) anyDigit |= (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
    if (clearFieldIfNil && !anyDigit) return answer(QVariant(), true);

    sunsetPlus = sunsetMinus = sunrisePlus = sunriseMinus = false;
    const std::array<std::pair<QLatin1String, bool*>, 4> marks{{{QLatin1String("sunset+"), &sunsetPlus},
                                                                {QLatin1String("sunset-"), &sunsetMinus},
                                                                {QLatin1String("sunrise+"), &sunrisePlus},
                                                                {QLatin1String("sunrise-"), &sunriseMinus}}};
    for (const auto& [mark, flag] : marks) {
        if (text.startsWith(mark)) {
            text.remove(mark);
            *flag = true;
        }
    }
    if (text == QLatin1String("--:--:--:--")) return answer(kTimecodeNoTime, clearFieldIfNil);

    static const QString kKept = QStringLiteral("0123456789:;,. HhMmSsFf");
    QString kept;
    for (const QChar c : text) {
        if (kKept.contains(c)) kept.append(c);
    }
    if (kept.isEmpty()) return answer(kTimecodeNoTime, clearFieldIfNil);
    static const QRegularExpression kSeparators(QStringLiteral("[.:;, HhMmSsFf]"));
    const QStringList parts = kept.split(kSeparators, Qt::SkipEmptyParts);
    if (parts.isEmpty()) return answer(kTimecodeNoTime, true);
    if (parts.size() > 4) return answer(kTimecodeNoTime, clearFieldIfNil);

    std::array<int64_t, 4> hmsf{0, 0, 0, 0};
    for (qsizetype i = 0; i < parts.size(); ++i) hmsf[static_cast<std::size_t>(i)] = ConvertPart(parts[i]);
    hmsf[3] %= 100;
    const int64_t value = hmsf[0] * 1000000 + hmsf[1] * 10000 + hmsf[2] * 100 + hmsf[3];
    // Parts are not range-checked, but a sum that no longer fits the 32-bit
    // value would show as a different time; it reads as no time instead.
    if (value >= kTimecodeNoTime) return answer(kTimecodeNoTime, false);
    return answer(static_cast<int32_t>(value), true);
}

int32_t VTimecodeFormatter::numberFromString(const QString& text) {
    QVariant value;
    getObjectValue(&value, text, nullptr);
    return value.isValid() ? value.toInt() : kTimecodeNoTime;
}

} // namespace ui
