#include "ui/text/TypedArithmetic.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* typed;
    const char* shown;
    bool computed;
};

TEST(TypedArithmeticTest, ComputesWithPrecedenceAndKeepsWhatItCannotRead) {
    const Case cases[] = {
        {"2^10", "1024", true},
        {"10/4", "2.500000", true},
        {"3 * 4", "12", true},
        {"5/0", "0", true},
        {"-5+3", "-2", true},
        {"2-3*4", "-10", true}, // products before sums
        {"1-2-3", "-4", true},  // sums run left to right
        {"2^3^2", "512", true}, // power binds to the right
        {"-2^2", "-4", true},   // above a leading minus
        {"2*-3", "-6", true},
        {"-5", "-5", true},
        {"5-", "5", true}, // an empty operand is 0
        {"1.5.5*2", "3", true},
        {"100/3", "33.333333", true},
        {"3000000000+1", "3000000001.000000", true}, // beyond 32 bits
        {"42", "42", false},
        {"12abc", "12abc", false},
        {"1\t+2", "1\t+2", false}, // only spaces are dropped
        {"(1+2)", "(1+2)", false},
        {"-8^0.5", "-2.828427", true}, // -(8^0.5)
        {"", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const auto r = ui::EvaluateTypedArithmetic(QString::fromUtf8(c.typed));
        EXPECT_EQ(r.text.toStdString(), c.shown);
        EXPECT_EQ(r.computed, c.computed);
    }
}

TEST(TypedArithmeticTest, NonFiniteResultsAndDeepNestingComeBackUnchanged) {
    for (const QString& typed : {QStringLiteral("10^400"), QStringLiteral("10^400-10^400")}) {
        const auto r = ui::EvaluateTypedArithmetic(typed);
        EXPECT_FALSE(r.computed) << typed.toStdString();
        EXPECT_EQ(r.text, typed);
    }
    const QString deep = QString(5000, QLatin1Char('-')) + QStringLiteral("1");
    const auto r = ui::EvaluateTypedArithmetic(deep);
    EXPECT_FALSE(r.computed);
    EXPECT_EQ(r.text, deep);
}

} // namespace
