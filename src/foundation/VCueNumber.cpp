#include "foundation/VCueNumber.h"

#include <string>
#include <vector>

VStr255 VCueNumberText(uint32_t packed, bool shortForm, bool withoutList) {
    if (packed == 0) return VStr255();
    std::string text;
    const uint32_t list = packed >> 20;
    const uint32_t cue = packed & 0xFFFFF;
    if (list != 0 && !withoutList) text += std::to_string(list) + "-";
    text += std::to_string(cue / 100);
    const uint32_t hundredths = cue % 100;
    if (!(shortForm && hundredths == 0)) {
        text += '.';
        text += static_cast<char>('0' + hundredths / 10);
        if (!(shortForm && hundredths % 10 == 0)) text += static_cast<char>('0' + hundredths % 10);
    }
    return VStr255(text.c_str());
}

namespace {
bool Is(const VStr255& token, char c) {
    return token.Length() == 1 && token.PStr()[1] == static_cast<unsigned char>(c);
}

int64_t Value(const VStr255& token) {
    int64_t v = 0;
    for (unsigned i = 1; i <= token.Length(); ++i) {
        unsigned char c = token.PStr()[i];
        if (c < '0' || c > '9') return -1;
        v = v * 10 + (c - '0');
        if (v > 0xFFFFFFFF) return 0xFFFFFFFF;
    }
    return token.Length() ? v : -1;
}
} // namespace

uint32_t VScanCueNumber(const VString& text) {
    std::vector<VStr255> tokens = text.Tokenize(false);
    size_t i = 0;
    int64_t list = 0;
    if (tokens.size() >= 3 && Is(tokens[1], '-')) {
        list = Value(tokens[0]);
        if (list < 0) return 0;
        i = 2;
    }
    int64_t cue = 0;
    if (i < tokens.size() && !Is(tokens[i], '.')) {
        int64_t whole = Value(tokens[i]);
        cue = (whole < 1 ? 0 : whole) * 100;
        ++i;
    }
    if (i + 1 < tokens.size() && Is(tokens[i], '.')) {
        const VStr255& fraction = tokens[i + 1];
        int64_t f = Value(fraction);
        if (f < 0) f = 0;
        if (fraction.Length() == 1)
            cue += f * 10;
        else if (fraction.Length() == 2)
            cue += f;
        else
            return 0;
    }
    if (list > 1000 || cue < 1 || cue > 999999) return 0;
    return static_cast<uint32_t>(list) << 20 | static_cast<uint32_t>(cue);
}
