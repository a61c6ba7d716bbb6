#include "foundation/VTextInput.h"

#include <algorithm>
#include <cstdio>
#include <locale>
#include <sstream>

namespace {

bool AllDigits(std::string const& text) {
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// The value of a run of digits, held at 9999 so that long runs cannot overflow.
int DigitsValue(std::string const& text) {
    int value = 0;
    for (char c : text) value = std::min(value * 10 + (c - '0'), 9999);
    return value;
}

std::string Str(VStr255 const& text) {
    return std::string(text.cstr(), text.Length());
}

// The shared reader of the two length forms: a number, then the major mark
// (feet, metres) with an optional minor number, or the minor mark (inches,
// centimetres).
bool ExtractLength(std::string const& text, float perMajor, bool (*isMajor)(int), bool (*isMinor)(int),
                   float& result) {
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    constexpr int kEnd = std::char_traits<char>::eof();
    float first = 0;
    if (!(in >> first)) return false;
    float major = 0;
    float minor = 0;
    bool negative = false;
    if (in.peek() == kEnd) {
        major = first;
    } else {
        if (first < 0) {
            negative = true;
            first = -first;
        }
        in >> std::ws;
        const int mark = in.peek();
        if (mark == kEnd) {
            major = first;
        } else if (isMajor(mark)) {
            in.get();
            major = first;
            in >> std::ws;
            if (in.peek() != kEnd) {
                if (!(in >> minor)) return false;
                in >> std::ws;
                if (in.peek() != kEnd && !isMinor(in.peek())) return false;
            }
        } else if (isMinor(mark)) {
            minor = first;
        } else {
            return false;
        }
    }
    const float value = major * perMajor + minor;
    result = negative ? -value : value;
    return true;
}

bool IsFootMark(int c) {
    return c == '\'';
}
bool IsInchMark(int c) {
    return c == '"';
}
bool IsMeterMark(int c) {
    return c == 'm' || c == 'M';
}
bool IsCentimeterMark(int c) {
    return c == 'c' || c == 'C';
}

} // namespace

void TimeValToVString(unsigned short time, VString& text) {
    text.Assign("");
    unsigned int hundredths;
    switch (time & 0xC000) {
    case 0x4000:
        hundredths = time & 0x3FFF;
        break;
    case 0x8000:
        if (time & 0x2000) {
            text.Assign("E");
            hundredths = time & 0x1FFF;
        } else {
            hundredths = (time & 0x3FFFu) * 100;
        }
        break;
    case 0xC000: {
        char rate[8];
        std::snprintf(rate, sizeof rate, "%5u", time & 0x3FFFu);
        text.Assign(rate);
        return;
    }
    default:
        return;
    }
    char out[24];
    if (hundredths < 6000) {
        std::snprintf(out, sizeof out, "%s%u.%02u", hundredths < 1000 ? " " : "", hundredths / 100,
                      hundredths % 100);
    } else {
        std::snprintf(out, sizeof out, "%s%u:%02u", hundredths <= 59999 ? " " : "", hundredths / 6000,
                      (hundredths % 6000) / 100);
    }
    text.Append(out, VString::CStringLength(out));
}

bool ExtractTimeInput(VStr255 text, short& time) {
    std::string input;
    for (char c : Str(text)) {
        if (c != ' ') input += c;
    }
    if (input.empty()) {
        time = 0;
        return true;
    }
    const std::size_t split = input.find_first_of(".:");
    const std::string before = input.substr(0, split);
    if (!AllDigits(before) || DigitsValue(before) >= 60) return false;
    const int whole = DigitsValue(before);
    if (split == std::string::npos) {
        time = static_cast<short>(0x4000 | (whole * 100));
        return true;
    }
    const std::string after = input.substr(split + 1);
    if (!AllDigits(after)) return false; // also a second separator
    if (input[split] == ':') {
        const int seconds = DigitsValue(after);
        if (seconds >= 60) return false;
        time = static_cast<short>(0x8000 | (whole * 60 + seconds));
        return true;
    }
    // Hundredths: one digit counts tenths, digits beyond the second are
    // dropped so that they cannot spill into the class bits.
    int hundredths = DigitsValue(after.substr(0, 2));
    if (after.size() == 1) hundredths *= 10;
    time = static_cast<short>(0x4000 | (whole * 100 + hundredths));
    return true;
}

bool ExtractFeetInchesInput(std::string const& text, float& inches) {
    return ExtractLength(text, 12.0f, &IsFootMark, &IsInchMark, inches);
}

bool ExtractFeetInchesInput(char const* text, float& inches) {
    return text && ExtractFeetInchesInput(std::string(text), inches);
}

bool ExtractFeetInchesInput(VStr255 const& text, float& inches) {
    return ExtractFeetInchesInput(Str(text), inches);
}

bool ExtractMetersCentimetersInput(std::string const& text, float& centimeters) {
    return ExtractLength(text, 100.0f, &IsMeterMark, &IsCentimeterMark, centimeters);
}

bool ExtractMetersCentimetersInput(char const* text, float& centimeters) {
    return text && ExtractMetersCentimetersInput(std::string(text), centimeters);
}

bool ExtractMetersCentimetersInput(VStr255 const& text, float& centimeters) {
    return ExtractMetersCentimetersInput(Str(text), centimeters);
}
