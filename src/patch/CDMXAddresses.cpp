#include "patch/CDMXAddresses.h"

namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

} // namespace

bool CDMXAddresses::GetText(std::string& text) const {
    text.clear();
    for (int i = bits.FirstBit(); i >= 0; i = bits.NextBit(i)) {
        if (!text.empty()) text += ',';
        text += std::to_string(i + 1);
    }
    return !text.empty();
}

bool CDMXAddresses::SetText(std::string const& text) {
    std::string s = text;
    for (char& c : s)
        if (c == ',') c = ' ';
    while (!s.empty() && IsSpace(s.back())) s.pop_back();
    size_t i = 0;
    for (;;) {
        while (i < s.size() && IsSpace(s[i])) ++i;
        if (i >= s.size()) return true;
        if (s[i] < '0' || s[i] > '9') return false;
        unsigned long value = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            if (value <= 0xFFFF) value = value * 10 + static_cast<unsigned long>(s[i] - '0');
            ++i;
        }
        // Out of range: not added, and the text does not count as read, even
        // when this was its last number.
        if (value < 1 || value > 512) return false;
        bits.Set(static_cast<int>(value - 1), true);
    }
}
