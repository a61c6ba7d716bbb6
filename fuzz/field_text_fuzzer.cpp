// Text typed into the editors' fields: the calculator, the timecode reader
// and the value editor's reader with every kind of field, and the texts they
// show for what they read.
#include "fixtures/TCVal.h"
#include "ui/text/TypedArithmetic.h"
#include "ui/text/VTimecodeFormatter.h"
#include "ui/text/ValueEditorFormatter.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, std::size_t size) {
    if (size == 0) return 0;
    const uint8_t kind = data[size - 1];
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size - 1));
    gFPS = gFPS_Types[kind % kFPS_TypeCount];

    const auto computed = ui::EvaluateTypedArithmetic(text);
    if (!computed.computed && computed.text != text) __builtin_trap();

    ui::VTimecodeFormatter tc;
    tc.clearFieldIfNil = kind & 1;
    QVariant value;
    tc.getObjectValue(&value, text, nullptr);
    if (value.isValid()) {
        const int v = value.toInt();
        if (v < 0) __builtin_trap();
        tc.stringForObjectValue(value);
    }

    ui::ValueEditorFormatter f;
    f.isTiming = kind & 2;
    f.clearFieldIfNil = kind & 4;
    f.isPreset = kind & 8;
    f.suppressLudicrousPrecision = kind & 16;
    if (kind & 32) {
        f.formula = 12;
        f.inFrameOutFrameFactor = 25;
        f.fileFPS_float = 25;
    }
    if (kind & 64) {
        f.maximum = 255;
        f.minimum = 0;
        f.multiplier = 100.0 / 255;
    }
    f.maximumFractionDigits = (kind & 128) ? 15 : 3;
    QVariant read;
    if (f.getObjectValue(&read, text, nullptr) && read.isValid()) f.stringForObjectValue(read);
    f.stringForObjectValue(text);
    if (!std::isfinite(f.delta)) __builtin_trap();
    return 0;
}
