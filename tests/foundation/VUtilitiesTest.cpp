#include "foundation/VUtilities.h"
#include "foundation/HexChar.h"
#include "foundation/VDateTime.h"
#include "foundation/VSequencer.h"

#include "ScopedTZ.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

std::string Text(VString const& s) {
    return std::string(reinterpret_cast<char const*>(s.PStr() + 1), s.Length());
}

TEST(Utilities, BuiltInStrings) {
    EXPECT_EQ(Text(VGetResourceString(1002, 1)), "K415 Log");
    EXPECT_EQ(Text(VGetResourceString(1002, 5)), "Patch Background.dxf");
    EXPECT_EQ(Text(VGetResourceString(1002, 6)), "");
    EXPECT_EQ(Text(VGetResourceString(2002, 12)), "");
    VStr255 text("old");
    VGetResourceString(text, 999, 0);
    EXPECT_EQ(Text(text), "");

    EXPECT_STREQ(GetWindowEventName(8000), "Log");
    EXPECT_STREQ(GetWindowEventName(4950), "Ethernet & Front Panel");
    EXPECT_STREQ(GetWindowEventName(12530), "Update Profiles");
    EXPECT_STREQ(GetWindowEventName(1), "");
    EXPECT_STREQ(GetWindowEventName(0), "");

    EXPECT_STREQ(Bullet(), "\xA5");
    EXPECT_STREQ(DoubleBullet(), "\xA5\xA5");
    EXPECT_STREQ(TripleBullet(), "\xA5\xA5\xA5");
    EXPECT_STREQ(Ellipsis(), "\xC9");
    EXPECT_EQ(Bullet(), Bullet()); // made once and kept
}

TEST(Utilities, NumbersAndCase) {
    struct Case {
        std::string text;
        bool ok;
        int value;
    } scans[] = {{"42", true, 42}, {"  -7", true, -7}, {"12 ", false, 0},
                 {"1x", false, 0}, {"", false, 0},     {"99999999999", false, 0}};
    for (auto const& c : scans) {
        unsigned char pascal[64];
        pascal[0] = static_cast<unsigned char>(c.text.size());
        std::memcpy(pascal + 1, c.text.data(), c.text.size());
        int value = -1;
        EXPECT_EQ(ScanForNumber(pascal, &value), c.ok) << c.text;
        EXPECT_EQ(value, c.ok ? c.value : -1) << c.text;
        EXPECT_EQ(std::string(reinterpret_cast<char*>(pascal + 1), pascal[0]), c.text); // left as it was
    }
    EXPECT_FALSE(ScanForNumber(nullptr, nullptr));

    EXPECT_TRUE(IsNumber("", 5));
    EXPECT_TRUE(IsNumber("123x", 3));
    EXPECT_FALSE(IsNumber("123x", 4));
    EXPECT_TRUE(IsNumber("12", 10)); // stops at the terminator
    EXPECT_FALSE(IsNumber("\xB2", 1));

    char c[] = "aZ\xE9q";
    ToUpper(c);
    EXPECT_STREQ(c, "AZ\xE9Q");
    ToLower(c);
    EXPECT_STREQ(c, "az\xE9q");
    unsigned char p[] = {2, 'a', 'b', 'c'};
    ToUpper(p);
    EXPECT_EQ(std::memcmp(p,
                          "\x02"
                          "ABc",
                          4),
              0);

    unsigned char buffer[4] = {1, 2, 3, 4};
    ClearMem(buffer, -3);
    EXPECT_EQ(buffer[0], 1);
    ClearMem(buffer, 3);
    EXPECT_EQ(std::vector<unsigned char>(buffer, buffer + 4), (std::vector<unsigned char>{0, 0, 0, 4}));
}

TEST(Utilities, CompressedSize) {
    const std::vector<unsigned char> zeros(4096, 0);
    const unsigned int size = GetCompressedSize(zeros.data(), 4096);
    EXPECT_GT(size, 0u);
    EXPECT_LT(size, 100u);
    unsigned char noise[16];
    for (int i = 0; i < 16; ++i) noise[i] = static_cast<unsigned char>(i * 97 + 13);
    EXPECT_EQ(GetCompressedSize(noise, 16), 16u); // does not come out smaller
    EXPECT_EQ(GetCompressedSize(noise, 0), 0u);
}

TEST(Utilities, EncodersAndThumbwheels) {
    struct Case {
        int in, out;
    } encoders[] = {{1, 1},   {4, 57}, {104, 57}, {29, 21}, {129, 21},
                    {23, 25}, {30, 0}, {0, 0},    {100, 0}, {130, 0}};
    for (auto const& c : encoders)
        EXPECT_EQ(EncoderID55ToParamID(static_cast<unsigned short>(c.in)), c.out) << c.in;
    Case wheels[] = {{2345, 345}, {12300, 12},   {9001, 1},   {5999, 1999},
                     {6000, 0},   {16383, 4095}, {16384, 384}};
    for (auto const& c : wheels) EXPECT_EQ(GetUserThumbwheelNumber(c.in), c.out) << c.in;
}

TEST(Utilities, SequenceNumbersAdvance) {
    VSequencer a;
    VSequencer b;
    EXPECT_EQ(b.GetSequence(), a.GetSequence() + 1);
    const unsigned int next = a.SequenceUpdate();
    EXPECT_EQ(next, b.GetSequence() + 1);
    EXPECT_EQ(a.GetSequence(), next);
}

TEST(HexText, BothWays) {
    EXPECT_EQ(encodeHexChar(std::vector<unsigned char>{0x01, 0xAB, 0x02}), "01AB 02");
    EXPECT_EQ(encodeHexChar(std::vector<unsigned char>{0xFF, 0x00}), "FF00 ");
    EXPECT_EQ(encodeHexChar(nullptr, 4), "");
    EXPECT_EQ(decodeHexChar("01 ab-0"), (std::vector<unsigned char>{0x01, 0xAB}));
    EXPECT_EQ(decodeHexChar("zz"), std::vector<unsigned char>{});
    const std::vector<unsigned char> bytes{0, 0x7F, 0x80, 0xFE, 0x10};
    EXPECT_EQ(decodeHexChar(encodeHexChar(bytes)), bytes);
}

TEST(Dates, ConvertBetween1904And2001) {
    ScopedTZ zone("XST-2");                             // two hours east of UTC, no daylight saving
    const unsigned int local2001 = 3061152000u + 7200u; // 2001-01-01 00:00 UTC as local 1904 seconds
    struct Case {
        int time;
        bool check;
        unsigned int result;
    };
    const Case to2001[] = {
        {static_cast<int>(local2001), false, 0u},
        {static_cast<int>(local2001), true, 0u},
        {static_cast<int>(local2001 + 60u), true, 60u},
        {500000000, true, 500000000u}, // taken as converted already
        {500000000, false, 500000000u - local2001},
    };
    for (auto const& c : to2001) EXPECT_EQ(V1904To2001DateTime(c.time, c.check), c.result) << c.time;
    const Case to1904[] = {
        {0, false, local2001},
        {60, true, local2001 + 60u},
        {-7200, false, 3061152000u},
        {2000000000, true, 2000000000u}, // taken as converted already
        {2000000000, false, 2000000000u + local2001},
    };
    for (auto const& c : to1904) EXPECT_EQ(V2001To1904DateTime(c.time, c.check), c.result) << c.time;
}

TEST(Dates, TimeToText) {
    struct Case {
        const char* zone;
        int time;
        const char* text;
    } cases[] = {
        {"UTC0", 0, "Mon Jan  1 00:00:00 2001"},
        {"EST5", 0, "Sun Dec 31 19:00:00 2000"},
        {"UTC0", 86400 + 3661, "Tue Jan  2 01:01:01 2001"},
        {"UTC0", static_cast<int>(3061152000u), "Mon Jan  1 00:00:00 2001"}, // a 1904 time, recognised
    };
    for (auto const& c : cases) {
        ScopedTZ zone(c.zone);
        char buffer[26];
        std::memset(buffer, 'Z', sizeof buffer);
        VTimeToText(c.time, buffer);
        EXPECT_STREQ(buffer, c.text) << c.zone << " " << c.time;
    }
}

TEST(Dates, NowCountsFrom2001) {
    const long long now = static_cast<long long>(std::time(nullptr)) - 978307200;
    const long long stamp = VGetDateTime();
    EXPECT_GE(stamp, now - 1);
    EXPECT_LE(stamp, now + 2);
}

} // namespace
