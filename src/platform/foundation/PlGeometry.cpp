#include "platform/foundation/PlGeometry.h"

#include "platform/foundation/PlNumberText.h"

#include <charconv>
#include <cmath>
#include <vector>

namespace platform {
namespace {

// Numbers in a geometry text are at most this long; a longer run is not a number.
constexpr std::size_t kMaxTextLength = 4096;

std::string Num(double v) {
    if (v == 0) v = 0; // no "-0"
    return detail::ShortestDouble(v);
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Length of the number at s[i] ([+-] digits [. digits] [e [+-] digits]), 0 when none starts there.
std::size_t NumberLength(std::string_view s, std::size_t i) {
    std::size_t j = i;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    std::size_t digits = 0;
    while (j < s.size() && IsDigit(s[j])) ++j, ++digits;
    if (j < s.size() && s[j] == '.') {
        ++j;
        while (j < s.size() && IsDigit(s[j])) ++j, ++digits;
    }
    if (digits == 0) return 0;
    if (j < s.size() && (s[j] == 'e' || s[j] == 'E')) {
        std::size_t k = j + 1;
        if (k < s.size() && (s[k] == '+' || s[k] == '-')) ++k;
        if (k < s.size() && IsDigit(s[k])) {
            while (k < s.size() && IsDigit(s[k])) ++k;
            j = k;
        }
    }
    return j - i;
}

std::vector<double> NumbersIn(std::string_view s, std::size_t want) {
    std::vector<double> out;
    if (s.size() > kMaxTextLength) s = s.substr(0, kMaxTextLength);
    for (std::size_t i = 0; i < s.size() && out.size() < want;) {
        const std::size_t n = NumberLength(s, i);
        if (n == 0) {
            ++i;
            continue;
        }
        out.push_back(detail::TextDoubleValue(s.substr(i, n)));
        i += n;
    }
    out.resize(want, 0);
    return out;
}

class StrictParser {
public:
    StrictParser(std::string_view s, std::string* error) : s_(s), error_(error) {}

    bool pair(double& a, double& b) {
        return expect('{') && number(a) && expect(',') && number(b) && expect('}');
    }
    bool rect(PlRect& r) {
        return expect('{') && pair(r.origin.x, r.origin.y) && expect(',') &&
               pair(r.size.width, r.size.height) && expect('}');
    }
    bool finish() {
        skip();
        if (i_ != s_.size()) return fail("unexpected text after the value");
        return true;
    }

private:
    void skip() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
    }
    bool expect(char c) {
        skip();
        if (i_ >= s_.size() || s_[i_] != c) return fail(std::string("expected '") + c + "'");
        ++i_;
        return true;
    }
    bool number(double& v) {
        skip();
        const std::size_t n = NumberLength(s_, i_);
        if (n == 0) return fail("expected a number");
        v = detail::TextDoubleValue(s_.substr(i_, n));
        if (!std::isfinite(v)) return fail("number out of range");
        i_ += n;
        return true;
    }
    bool fail(const std::string& what) {
        if (error_) *error_ = "malformed geometry text: " + what + " at offset " + std::to_string(i_);
        return false;
    }

    std::string_view s_;
    std::string* error_;
    std::size_t i_ = 0;
};

} // namespace

std::string PlStringFromPoint(PlPoint p) {
    return std::string("{").append(Num(p.x)).append(", ").append(Num(p.y)).append("}");
}
std::string PlStringFromSize(PlSize s) {
    return std::string("{").append(Num(s.width)).append(", ").append(Num(s.height)).append("}");
}
std::string PlStringFromRect(PlRect r) {
    return std::string("{")
        .append(PlStringFromPoint(r.origin))
        .append(", ")
        .append(PlStringFromSize(r.size))
        .append("}");
}
std::string PlStringFromRange(PlRange r) {
    return std::string("{")
        .append(std::to_string(r.location))
        .append(", ")
        .append(std::to_string(r.length))
        .append("}");
}

PlPoint PlPointFromString(std::string_view text) {
    const auto n = NumbersIn(text, 2);
    return {n[0], n[1]};
}
PlSize PlSizeFromString(std::string_view text) {
    const auto n = NumbersIn(text, 2);
    return {n[0], n[1]};
}
PlRect PlRectFromString(std::string_view text) {
    const auto n = NumbersIn(text, 4);
    return {{n[0], n[1]}, {n[2], n[3]}};
}
PlRange PlRangeFromString(std::string_view text) {
    const auto n = NumbersIn(text, 2);
    auto toIndex = [](double v) -> std::size_t {
        if (!(v > 0)) return 0;
        if (v >= 9.2e18) return static_cast<std::size_t>(kPlNotFound);
        return static_cast<std::size_t>(v);
    };
    return {toIndex(n[0]), toIndex(n[1])};
}

bool PlParsePoint(std::string_view text, PlPoint& out, std::string* error) {
    StrictParser p(text, error);
    PlPoint v;
    if (!p.pair(v.x, v.y) || !p.finish()) return false;
    out = v;
    return true;
}

bool PlParseSize(std::string_view text, PlSize& out, std::string* error) {
    StrictParser p(text, error);
    PlSize v;
    if (!p.pair(v.width, v.height) || !p.finish()) return false;
    out = v;
    return true;
}

bool PlParseRect(std::string_view text, PlRect& out, std::string* error) {
    StrictParser p(text, error);
    PlRect v;
    if (!p.rect(v) || !p.finish()) return false;
    out = v;
    return true;
}

} // namespace platform
