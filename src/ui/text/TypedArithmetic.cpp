#include "ui/text/TypedArithmetic.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace ui {
namespace {

bool IsOperator(char c) {
    return c == '^' || c == '*' || c == '/' || c == '+' || c == '-';
}

// Recursive descent over the checked text. The grammar nests at most as
// deep as the text has leading minus signs or powers, so the depth is
// bounded by a cap rather than by the stack.
class Reader {
public:
    explicit Reader(const std::string& s) : s_(s) {}

    bool run(double& out) {
        out = sum();
        return !failed_ && at_ == s_.size();
    }

private:
    static constexpr int kMaxDepth = 200;

    double sum() {
        double v = product();
        while (!failed_ && at_ < s_.size() && (s_[at_] == '+' || s_[at_] == '-')) {
            const char op = s_[at_++];
            const double b = product();
            v = op == '+' ? v + b : v - b;
        }
        return v;
    }
    double product() {
        double v = signedPower();
        while (!failed_ && at_ < s_.size() && (s_[at_] == '*' || s_[at_] == '/')) {
            const char op = s_[at_++];
            const double b = signedPower();
            v = op == '*' ? v * b : (b == 0 ? 0 : v / b);
        }
        return v;
    }
    double signedPower() {
        if (++depth_ > kMaxDepth) {
            failed_ = true;
            return 0;
        }
        double v;
        if (at_ < s_.size() && s_[at_] == '-') {
            ++at_;
            v = -signedPower();
        } else {
            v = number();
            if (!failed_ && at_ < s_.size() && s_[at_] == '^') {
                ++at_;
                v = std::pow(v, signedPower());
            }
        }
        --depth_;
        return v;
    }
    // A run of digits and points read by its leading number ("1.5.5" is
    // 1.5); an empty operand is 0.
    double number() {
        const std::size_t start = at_;
        while (at_ < s_.size() && !IsOperator(s_[at_])) ++at_;
        if (at_ == start) return 0;
        const std::string run = s_.substr(start, at_ - start);
        return std::strtod(run.c_str(), nullptr);
    }

    const std::string& s_;
    std::size_t at_ = 0;
    int depth_ = 0;
    bool failed_ = false;
};

} // namespace

TypedArithmeticResult EvaluateTypedArithmetic(const QString& given) {
    TypedArithmeticResult result{given, false};
    QString text = given;
    text.remove(QLatin1Char(' '));
    bool hasOperator = false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 128 && IsOperator(static_cast<char>(u))) {
            hasOperator = true;
        } else if (!(u == '.' || (u >= '0' && u <= '9'))) {
            return result;
        }
    }
    if (!hasOperator) return result;

    const std::string ascii = text.toStdString();
    double value = 0;
    if (!Reader(ascii).run(value) || !std::isfinite(value)) return result;

    const double truncated = std::trunc(value);
    if (truncated >= INT32_MIN && truncated <= INT32_MAX && truncated == value) {
        result.text = QString::number(static_cast<int32_t>(truncated));
    } else {
        result.text = QString::asprintf("%f", value);
    }
    result.computed = true;
    return result;
}

} // namespace ui
