#include "foundation/VTextInput.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Text(VString const& s) {
    return std::string(reinterpret_cast<char const*>(s.PStr() + 1), s.Length());
}

std::string TimeText(unsigned short time) {
    VStr255 text("junk");
    TimeValToVString(time, text);
    return Text(text);
}

TEST(PackedTime, ToText) {
    struct Case {
        unsigned short time;
        std::string text;
    } cases[] = {
        {0x4000 | 150, " 1.50"},
        {0x8000 | 90, " 1:30"},
        {0x8000 | 600, "10:00"},
        {0xC000 | 25, "   25"},
        {0xA000 | 50, "E 0.50"},
        {0x4000 | 5, " 0.05"},
        {0x8000 | 3600, "60:00"},
        {0, ""},
        {0x4000 | 1234, "12.34"},
        {0x4000 | 6000, " 1:00"},
        {0xA000 | 0x1FFF, "E 1:21"},
        {0xC000 | 0x3FFF, "16383"},
        {0x3FFF, ""},
    };
    for (auto const& c : cases) EXPECT_EQ(TimeText(c.time), c.text) << std::hex << c.time;
}

TEST(PackedTime, FromOperatorInput) {
    constexpr short kUntouched = 0x1234;
    struct Case {
        const char* input;
        bool ok;
        unsigned short time;
    } cases[] = {
        {" 1 : 05 ", true, 0x8000 | 65},
        {"1:60", false, 0},
        {"60", false, 0},
        {"59.99", true, 0x4000 | 5999},
        {"1:30", true, 0x8000 | 90},
        {"12.5", true, 0x4000 | 1250},
        {"7", true, 0x4000 | 700},
        {"75", false, 0},
        {"1:2:3", false, 0},
        {"1.2.3", false, 0},
        {"", true, 0},
        {"   ", true, 0},
        {"a", false, 0},
        {"1:x", false, 0},
        {"-1", false, 0},
        {".5", true, 0x4000 | 50},
        {"1.234", true, 0x4000 | 123}, // digits past the hundredths are dropped
        {"1.99999", true, 0x4000 | 199},
        {"00000000000000000005", true, 0x4000 | 500},
        {"99999999999999999999", false, 0},
    };
    for (auto const& c : cases) {
        short time = kUntouched;
        EXPECT_EQ(ExtractTimeInput(VStr255(c.input), time), c.ok) << c.input;
        EXPECT_EQ(static_cast<unsigned short>(time), c.ok ? c.time : static_cast<unsigned short>(kUntouched))
            << c.input;
    }
}

TEST(PackedTime, TextReadsBackToTheSameTime) {
    for (unsigned short h = 0; h < 6000; ++h) {
        const auto time = static_cast<unsigned short>(0x4000 | h);
        short back = 0;
        ASSERT_TRUE(ExtractTimeInput(VStr255(TimeText(time).c_str()), back)) << h;
        ASSERT_EQ(static_cast<unsigned short>(back), time) << h;
    }
    for (unsigned short s = 60; s < 3600; ++s) {
        const auto time = static_cast<unsigned short>(0x8000 | s);
        short back = 0;
        ASSERT_TRUE(ExtractTimeInput(VStr255(TimeText(time).c_str()), back)) << s;
        ASSERT_EQ(static_cast<unsigned short>(back), time) << s;
    }
}

TEST(LengthInput, FeetAndInches) {
    struct Case {
        const char* input;
        bool ok;
        float inches;
    } cases[] = {
        {"5", true, 60},     {"5'", true, 60},   {"5'6", true, 66},     {"5' 6\"", true, 66},
        {"5'6\"", true, 66}, {"6\"", true, 6},   {"-5'6\"", true, -66}, {"-5", true, -60},
        {"5 ", true, 60},    {"5x", false, 0},   {"", false, 0},        {"x5", false, 0},
        {"5'6x", false, 0},  {"5' x", false, 0}, {"2.5'", true, 30},    {" 7 \"", true, 7},
    };
    for (auto const& c : cases) {
        float result = -1;
        EXPECT_EQ(ExtractFeetInchesInput(c.input, result), c.ok) << c.input;
        EXPECT_FLOAT_EQ(result, c.ok ? c.inches : -1.0f) << c.input;
        float viaString = -1;
        EXPECT_EQ(ExtractFeetInchesInput(VStr255(c.input), viaString), c.ok) << c.input;
        EXPECT_FLOAT_EQ(viaString, result) << c.input;
    }
    float untouched = -1;
    EXPECT_FALSE(ExtractFeetInchesInput(static_cast<char const*>(nullptr), untouched));
}

TEST(LengthInput, MetersAndCentimeters) {
    struct Case {
        const char* input;
        bool ok;
        float centimeters;
    } cases[] = {
        {"2", true, 200},     {"2m 50c", true, 250}, {"30cm", true, 30},
        {"2m50x", false, 0},  {"2M", true, 200},     {"1.5m", true, 150},
        {"2m 50", true, 250}, {"2x", false, 0},      {"-2m 5C", true, -205},
    };
    for (auto const& c : cases) {
        float result = -1;
        EXPECT_EQ(ExtractMetersCentimetersInput(std::string(c.input), result), c.ok) << c.input;
        EXPECT_FLOAT_EQ(result, c.ok ? c.centimeters : -1.0f) << c.input;
    }
}

} // namespace
