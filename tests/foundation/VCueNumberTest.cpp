#include "foundation/VCueNumber.h"

#include <gtest/gtest.h>

#include <string>

namespace {
std::string Text(const VStr255& s) {
    return std::string(reinterpret_cast<const char*>(s.PStr() + 1), s.Length());
}
constexpr uint32_t Cue(uint32_t list, uint32_t hundredths) {
    return list << 20 | hundredths;
}
} // namespace

TEST(VCueNumber, TextForms) {
    struct Case {
        uint32_t packed;
        bool shortForm, withoutList;
        const char* text;
    } cases[] = {
        {0, false, false, ""},
        {Cue(2, 1550), true, false, "2-15.5"},
        {Cue(0, 725), true, false, "7.25"},
        {Cue(0, 300), true, false, "3"},
        {Cue(0, 300), false, false, "3.00"},
        {Cue(2, 1550), false, false, "2-15.50"},
        {Cue(2, 1550), true, true, "15.5"},
        {Cue(0, 5), true, false, "0.05"},
    };
    for (const auto& c : cases) EXPECT_EQ(Text(VCueNumberText(c.packed, c.shortForm, c.withoutList)), c.text);
}

TEST(VCueNumber, Scanning) {
    struct Case {
        const char* text;
        uint32_t packed;
    } cases[] = {
        {"15", Cue(0, 1500)},
        {"2-15.5", Cue(2, 1550)},
        {"7.25", Cue(0, 725)},
        {"3 - 4", Cue(3, 400)},
        {"1000-1", Cue(1000, 100)},
        {"1001-1", 0},
        {"0", 0},
        {"9999.99", Cue(0, 999999)},
        {"10000", 0},
        {"5.123", 0},
        {".5", Cue(0, 50)},
        {"", 0},
        {"abc", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(VScanCueNumber(VStr255(c.text)), c.packed) << c.text;
}
