#pragma once
// The formatter of the value editor's fields: parameter values, fade times
// and delays, preset numbers and values shown through a server's display
// formula. Besides plain numbers it reads relative entries ("+5", "100-5"),
// the ease mark ("E10"), calculations and times typed with units or colons;
// it shows values without ludicrous precision and with percentage rounding.

#include "ui/text/VNumberFormatter.h"

#include <cstdint>
#include <functional>

namespace ui {

// The servers' display formulas, which live above the toolkit.
struct ValueFormulaHooks {
    // The display text of a raw value, nothing when the formula has none.
    std::function<std::optional<QString>(int formula, float raw)> apply;
    // The raw value of an entered value (the current raw value and the
    // typed text given for formulas that read names).
    std::function<float(int formula, float entered, float current, const QString& text)> inverse;
};

class ValueEditorFormatter : public VNumberFormatter {
public:
    // Installed by the program's start-up once the servers' formulas exist.
    static void InstallFormulas(ValueFormulaHooks hooks);

    std::optional<QString> stringForObjectValue(const QVariant& object) override;
    std::optional<VStyledText> attributedStringForObjectValue(const QVariant& object,
                                                              const VStyledText& defaultAttributes) override;
    bool getObjectValue(QVariant* out, const QString& text, QString* errorDescription) override;
    bool getFormulaObjectValue(QVariant* out, const QString& text);
    QString applyFormula(const QString& text) const;

    // Clears what the last reading set, as the numeric field does before a commit.
    void resetDelta() {
        isDelta = false;
        delta = 0;
        isOnlyDelta = false;
    }

    bool clearFieldIfNil = false;
    bool suppressLudicrousPrecision = false;
    bool isTiming = false;
    bool addFlagEaseInEaseOut = false;
    bool isDelta = false;
    float delta = 0;
    bool isOnlyDelta = false;
    int32_t formula = 0;
    int32_t objectDmxValueHint = 0;
    double inFrameOutFrameFactor = 0;
    float fileFPS_float = 0;
    bool isPreset = false;

private:
    bool readTime(QString& text, QVariant* out, bool& done);
};

} // namespace ui
