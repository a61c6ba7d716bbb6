#include "patch/VPatchItemUtil.h"

#include "foundation/VEventMsg.h"
#include "foundation/VStr255.h"
#include "patch/CDMXSpec.h"

#include <climits>
#include <cmath>
#include <string>

namespace {

constexpr uint16_t kEventSet = 4;
constexpr uint16_t kKeywordPatch = 127;
constexpr uint16_t kKeywordChannel = 122;
constexpr uint16_t kKeywordUniverse = 142;
constexpr uint16_t kKeywordProperties = 305;
constexpr uint16_t kKeywordDialog = 287;
constexpr int kLastUniverse = 701;

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The platform's integer value of a text: leading blanks, an optional sign,
// decimal digits; saturated; false when there are no digits.
bool IntValue(std::string const& text, size_t& pos, long long& value) {
    while (pos < text.size() && IsSpace(text[pos])) ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
    size_t digits = pos;
    value = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        if (value < INT_MAX) value = value * 10 + (text[pos] - '0');
        ++pos;
    }
    if (value > INT_MAX) value = INT_MAX;
    if (negative) value = -value;
    return pos > digits;
}

} // namespace

bool VPatchItemUtil::sendDMXEventUsingString(platform::PlString const& text, uint16_t contextKeyword,
                                             uint16_t channel, uint16_t classKeyword) {
    std::string roman;
    if (!platform::PlEncodeText(text.view(), platform::PlStringEncoding::MacRoman, false, roman))
        return false;
    if (roman.find('\0') != std::string::npos) roman.resize(roman.find('\0'));

    bool hasUniverse = false;
    long long universe = 0, address = 0;
    CDMXSpec spec;
    if (spec.SetText(VStr255(roman.c_str()))) {
        hasUniverse = true;
        universe = spec.GetBus().GetBusNumber() - 1;
        address = spec.GetChannel();
    } else {
        bool done = false;
        size_t dot = roman.find('.');
        if (dot != std::string::npos && roman.find('.', dot + 1) == std::string::npos) {
            std::string first = roman.substr(0, dot), second = roman.substr(dot + 1);
            size_t p1 = 0, p2 = 0;
            long long u = 0, a = 0;
            if (IntValue(first, p1, u) && IntValue(second, p2, a) && u >= 0 && u <= kLastUniverse && a >= 1 &&
                a <= 512) {
                hasUniverse = true;
                universe = u;
                address = a;
                done = true;
            }
        }
        if (!done) {
            size_t p = 0;
            long long a = 0;
            if (!IntValue(roman, p, a) || a < 1 || a > 512) return false;
            address = a;
        }
    }

    TRef<VMsg*> hold;
    auto* event = new VEventMsg(kEventSet, kKeywordPatch);
    hold = event;
    if (channel) event->WriteUInt(kKeywordChannel, channel);
    event->WriteKeyword(contextKeyword);
    event->WriteKeyword(classKeyword);
    if (hasUniverse) event->WriteUInt(kKeywordUniverse, static_cast<uint64_t>(universe));
    event->WriteUInt(0, static_cast<uint64_t>(address));
    event->Send();
    return true;
}

bool VPatchItemUtil::sendComprehensiveDMXEventUsingString(platform::PlString const& text, uint16_t channel,
                                                          uint16_t classKeyword) {
    return sendDMXEventUsingString(text, kKeywordProperties, channel, classKeyword);
}

bool VPatchItemUtil::sendDialogDMXEventUsingString(platform::PlString const& text, uint16_t classKeyword) {
    return sendDMXEventUsingString(text, kKeywordDialog, 0, classKeyword);
}

float VPatchItemUtil::inchesUsingString(platform::PlString const&) {
    return std::nanf("");
}
