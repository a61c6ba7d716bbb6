#include "ui/text/ValueEditorFormatter.h"

#include "fixtures/TCVal.h"
#include "foundation/VLog.h"
#include "platform/foundation/PlNumberText.h"
#include "ui/text/TypedArithmetic.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace ui {
namespace {

constexpr int kFormulaFrames = 12;

ValueFormulaHooks& Formulas() {
    static ValueFormulaHooks hooks;
    return hooks;
}

double TextDouble(const QString& text) {
    return platform::detail::TextDoubleValue(text.toStdString());
}

int TextInt(const QString& text) {
    return platform::detail::TextIntValue(text.toStdString());
}

bool HasDigit(const QString& text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

int SafeInt(double v) {
    if (!std::isfinite(v)) return 0;
    return static_cast<int>(std::clamp(v, -2147483648.0, 2147483647.0));
}

} // namespace

void ValueEditorFormatter::InstallFormulas(ValueFormulaHooks hooks) {
    Formulas() = std::move(hooks);
}

QString ValueEditorFormatter::applyFormula(const QString& text) const {
    const auto& hooks = Formulas();
    if (!hooks.apply) return text;
    const auto shown = hooks.apply(formula, static_cast<float>(TextDouble(text)));
    return shown ? *shown : text;
}

std::optional<QString> ValueEditorFormatter::stringForObjectValue(const QVariant& object) {
    if (!object.isValid() && clearFieldIfNil) return std::nullopt;
    const auto number = VariantNumber(object);
    if (VariantIsText(object)) {
        const QString text = object.toString();
        if (text == QLatin1String("Field") || text == QLatin1String("Text Cell")) return std::nullopt;
        if (isTiming && maximum && TextDouble(text) > *maximum) {
            const std::string given = text.toStdString();
            const std::string most = stringFromNumber(*maximum).toStdString();
            VLog::LogFmt(132, "ignoring out of range timing value %s.  Max is %ss", given.c_str(), most.c_str());
            return stringFromNumber(*maximum);
        }
        if (isPreset) {
            if (const int n = TextInt(text); n != 0) return QString::number(n);
            const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (words.size() < 2) return std::nullopt;
            return QString::number(TextInt(words[1]));
        }
    }
    std::optional<QString> shown;
    if (formula > 1 && number) {
        objectDmxValueHint = SafeInt(*number);
        const auto& hooks = Formulas();
        if (formula == kFormulaFrames && inFrameOutFrameFactor > 0 && fileFPS_float >= 1) {
            const double frame = fileFPS_float * (objectDmxValueHint / inFrameOutFrameFactor);
            shown = QString::number(SafeInt(std::trunc(frame)));
        } else if (hooks.apply && !multiplier && std::isfinite(*number) && *number == std::trunc(*number)) {
            // A whole number's text reads back as the number itself: the
            // formula gets it straight, without the text made and read.
            const std::optional<QString> applied = hooks.apply(formula, static_cast<float>(*number == 0 ? 0.0 : *number));
            shown = applied ? *applied : *number == 0 ? QStringLiteral("0") : stringFromNumber(*number);
        } else {
            shown = applyFormula(*number == 0 ? QStringLiteral("0") : stringFromNumber(*number));
        }
    } else {
        shown = VNumberFormatter::stringForObjectValue(object);
    }
    if (!shown) return shown;
    QString text = *shown;
    if (suppressLudicrousPrecision && number && text.size() > 10) {
        const int point = text.indexOf(QLatin1Char('.'));
        if (point >= 0) {
            const int zeros = text.indexOf(QLatin1String("0000"), point + 1);
            const int nines = text.indexOf(QLatin1String("9999"), point + 1);
            if (zeros >= 0 && (nines < 0 || zeros < nines)) {
                text.truncate(zeros);
                if (text.endsWith(QLatin1Char('.'))) text.chop(1);
            } else if (nines >= 0) {
                text = QString::asprintf("%0.2f", TextDouble(text));
            }
        }
    }
    if (text == QLatin1String("0.000") || text == QLatin1String("0.00") || text == QLatin1String("0.0")) {
        text = QStringLiteral("0");
    }
    if (multiplier) {
        if (text == QLatin1String("100.000") || text == QLatin1String("100.0")) text = QStringLiteral("100");
        if (number && maximum && *maximum == 65535 && *number == 32767) text = QStringLiteral("50.000");
        if (number && maximum && *maximum == 255 && *number == 127) text = QStringLiteral("50.0");
    }
    return text;
}

std::optional<VStyledText> ValueEditorFormatter::attributedStringForObjectValue(const QVariant& object,
                                                                                const VStyledText&) {
    const std::optional<VStyledText> styled = VariantStyledText(object);
    if (!styled) return std::nullopt;
    const std::optional<QString> text = stringForObjectValue(QVariant(styled->text));
    if (!text) return std::nullopt;
    // Only the value's own attributes: a value shown styled keeps its look
    // whatever field it lands in.
    return VStyledText{*text, styled->color, styled->font};
}

bool ValueEditorFormatter::getFormulaObjectValue(QVariant* out, const QString& text) {
    const double entered = TextDouble(text);
    if (formula == kFormulaFrames && inFrameOutFrameFactor > 0 && fileFPS_float >= 1) {
        double g = entered * inFrameOutFrameFactor / fileFPS_float;
        if (g > 0.5) g += 1;
        if (!std::isfinite(g)) g = 0;
        if (out) *out = static_cast<int>(std::clamp(g, 0.0, 65535.0));
        return true;
    }
    if (formula == 0 || formula == 1) return true;
    const auto& hooks = Formulas();
    if (!hooks.inverse) return true;
    double raw = std::round(hooks.inverse(formula, static_cast<float>(entered), static_cast<float>(objectDmxValueHint), text));
    if (!std::isfinite(raw)) raw = 0;
    if (out) *out = std::clamp(raw, 0.0, maximum.value_or(65535.0));
    return true;
}

// Hours, minutes and seconds marked by letters, a frame count marked by "f"
// or after ";", and what is left taken as colon-separated parts from the
// right. Answers through out when the field is an in/out frame field with
// the frame formula (done set).
bool ValueEditorFormatter::readTime(QString& text, QVariant* out, bool& done) {
    done = false;
    double seconds = 0;
    QString rest = text;
    const auto unit = [&](QChar letter, double factor) {
        const int at = rest.indexOf(letter, 0, Qt::CaseInsensitive);
        if (at < 0) return;
        seconds += TextDouble(rest.left(at)) * factor;
        rest = rest.mid(at + 1);
    };
    unit(QLatin1Char('h'), 3600);
    unit(QLatin1Char('m'), 60);
    unit(QLatin1Char('s'), 1);

    double frames = 0;
    bool hasFrames = false;
    if (const int f = rest.indexOf(QLatin1Char('f'), 0, Qt::CaseInsensitive); f >= 0) {
        QString before = rest.left(f);
        const int colon = before.lastIndexOf(QLatin1Char(':'));
        frames = TextDouble(before.mid(colon + 1));
        rest = colon >= 0 ? before.left(colon) : QString();
        hasFrames = true;
    } else if (const int semi = rest.indexOf(QLatin1Char(';')); semi >= 0) {
        frames = TextDouble(rest.mid(semi + 1));
        rest = rest.left(semi);
        hasFrames = true;
    }
    QStringList parts = rest.split(QLatin1Char(':'));
    if (parts.size() == 4) {
        frames = TextDouble(parts.takeLast());
        hasFrames = true;
    }
    double scale = 1;
    for (auto it = parts.crbegin(); it != parts.crend(); ++it) {
        seconds += TextDouble(*it) * scale;
        scale *= 60;
    }
    if (hasFrames) {
        const double rate = fileFPS_float >= 1 ? fileFPS_float : gFPS.frameCount;
        if (rate > 0) seconds += frames / rate;
    }
    if (!std::isfinite(seconds)) seconds = 0;

    if (isTiming) {
        text = QString::asprintf("%0.2f", seconds);
        return true;
    }
    double n = std::trunc(seconds * inFrameOutFrameFactor + 0.5);
    if (inFrameOutFrameFactor > 2 && n != 0) n += 1;
    n = std::clamp(n, -2147483648.0, 65535.0);
    if (formula == kFormulaFrames) {
        if (out) *out = static_cast<int>(n);
        done = true;
        return true;
    }
    text = QString::number(static_cast<int>(n));
    return true;
}

bool ValueEditorFormatter::getObjectValue(QVariant* out, const QString& given, QString* errorDescription) {
    QString text = given;
    if (clearFieldIfNil && !HasDigit(text)) {
        if (out) *out = QVariant();
        return true;
    }
    if (text.isEmpty()) {
        if (errorDescription) *errorDescription = QStringLiteral("Invalid number");
        return false;
    }
    if (formula != 0 && formula != 1 && formula != kFormulaFrames) {
        const auto computed = EvaluateTypedArithmetic(text);
        if (computed.text != text) text = computed.text;
        return getFormulaObjectValue(out, text);
    }

    for (const QChar sign : {QLatin1Char('+'), QLatin1Char('-')}) {
        const int at = text.indexOf(sign);
        if (at >= 0 && at + 1 < text.size()) {
            const double after = TextDouble(text.mid(at + 1));
            // A change beyond what a value can hold is no entry at all.
            if (!(std::fabs(after) <= 3.4e38)) {
                if (errorDescription) *errorDescription = QStringLiteral("Invalid number");
                return false;
            }
            isDelta = true;
            delta = static_cast<float>(sign == QLatin1Char('+') ? after : -after);
            text = text.left(at);
        }
    }
    if (isDelta && text.isEmpty()) {
        isOnlyDelta = true;
        if (out) *out = QVariant();
        return true;
    }

    if (text.startsWith(QLatin1Char('e'))) text[0] = QLatin1Char('E');
    if (text.size() > 1 && text.startsWith(QLatin1Char('E'))) {
        addFlagEaseInEaseOut = true;
        text.remove(0, 1);
    }

    static const QString kTimeMarks = QStringLiteral(":;hHmMsSfF");
    if ((isTiming || inFrameOutFrameFactor > 0) &&
        std::any_of(text.begin(), text.end(), [](QChar c) { return kTimeMarks.contains(c); })) {
        bool done = false;
        readTime(text, out, done);
        if (done) return true;
    }

    if (!isDelta) {
        const auto computed = EvaluateTypedArithmetic(text);
        if (computed.text != text) text = computed.text;
        if (!allowsFloats) {
            const double v = TextDouble(text);
            if (v != std::trunc(v)) text = QString::number(SafeInt(std::trunc(v)));
        }
    }
    if (formula == kFormulaFrames) return getFormulaObjectValue(out, text);

    QVariant read;
    const bool ok = VNumberFormatter::getObjectValue(&read, text, errorDescription);
    if (ok && multiplier && read.isValid()) {
        const double v = read.toDouble();
        if (maximum && *maximum == 65535 && SafeInt(v) == 32767 && text.startsWith(QLatin1String("50"))) read = 32767.0;
        if (maximum && *maximum == 255 && SafeInt(v) == 127 && text.startsWith(QLatin1String("50"))) read = 127.0;
    }
    if (ok && out) *out = read;
    return ok;
}

} // namespace ui
