#pragma once
// The small calculator behind typed entry in text fields: "2*8", "100/3",
// "-5+3". Pure text in, text out, so the fields, the numeric field and the
// value formatter share one reading of a calculation.

#include <QString>

namespace ui {

struct TypedArithmeticResult {
    QString text;          // the computed text, or the given text unchanged
    bool computed = false; // the text held a calculation that was worked out
};

// Spaces (only the space character) are dropped; what remains may hold
// digits, "." and the operators "^", "*", "/", "+", "-". The usual
// precedence holds (power, then products, then sums; power binds right and
// above a leading minus), an empty operand counts as 0 and a division by 0
// gives 0. A whole result is written as an integer, any other with six
// decimals. Text without an operator, with another character, or whose
// result is not a finite number comes back unchanged and not computed.
TypedArithmeticResult EvaluateTypedArithmetic(const QString& text);

} // namespace ui
