#pragma once
// The formatter of timecode fields (scene, go-to and trigger times). Values
// are timecodes written as the decimal number HHMMSSFF; 0x7FFFFFFF is no
// time. Typed text is read loosely: one to four numbers split by full stops,
// colons, semicolons, commas, blanks or the letters H, M, S, F, with an
// optional sunrise or sunset mark in front that the owner interprets.

#include "ui/text/VNumberFormatter.h"

#include <cstdint>

namespace ui {

inline constexpr int32_t kTimecodeNoTime = 0x7FFFFFFF;

class VTimecodeFormatter : public VNumberFormatter {
public:
    std::optional<QString> stringForObjectValue(const QVariant& object) override;
    std::optional<VStyledText> attributedStringForObjectValue(const QVariant& object,
                                                              const VStyledText& defaultAttributes) override;
    std::optional<QString> stringFromNumber(int64_t value) const;
    // Reads text; the value is set even when the answer is false (no time
    // read without clearFieldIfNil).
    bool getObjectValue(QVariant* out, const QString& text, QString* errorDescription) override;
    // The value read, or 0x7FFFFFFF when none was produced.
    int32_t numberFromString(const QString& text);

    bool clearFieldIfNil = false;
    bool sunsetPlus = false;
    bool sunsetMinus = false;
    bool sunrisePlus = false;
    bool sunriseMinus = false;
};

// The integer value of one part of a typed time.
int ConvertPart(const QString& text);

} // namespace ui
