#include "foundation/VNSStringUtilCategory.h"

#include "foundation/VChannelBits.h"
#include "foundation/VDMXBits.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace platform;
using S = VNSStringUtilCategory;

namespace {
std::vector<std::string> Strings(const PlArray& a) {
    std::vector<std::string> out;
    for (const PlObject& o : a.objects()) out.push_back(o.asString().str());
    return out;
}
} // namespace

TEST(VNSStringUtil, PackedTimes) {
    struct Case {
        uint16_t packed;
        const char* full;
        const char* minimal;
    } cases[] = {
        {0x0000, "0.0", "0.0"},
        {0x4000 | 150, " 1.50", "1.50"},
        {0x4000 | 12500, " 2:05", "2:05"},
        {0x8000 | 119, "119.00", "119.00"},
        {0x8000 | 120, " 2:00", "2:00"},
        {0x8000 | 8191, "136:31", "136:31"},
        {0xA000 | 150, "E 1.50", "E1.50"},
        {0xC000 | 7, "7", "7"},
        {0x4000 | 5, " 0.05", "0.05"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(S::stringFromPackedTime(&c.packed).str(), c.full) << std::hex << c.packed;
        EXPECT_EQ(S::stringFromPackedTimeMinimal(&c.packed).str(), c.minimal) << std::hex << c.packed;
    }
}

TEST(VNSStringUtil, AddressesBothWays) {
    const uint32_t address = 192u << 24 | 168u << 16 | 0u << 8 | 10u;
    struct Case {
        const char* text;
        uint32_t value;
    } cases[] = {
        {"192.168.0.10", address},
        {"http://192.168.0.10", address},
        {"http://192.168.0.10/", address},
        {"192.168.0", 0},
        {"1.2.3.4.5", 0},
        {"10.0.0.256", (10u << 24) + 256},
        {"a.b.c.d", 0},
        {"", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(S::ipAddress(PlString(c.text)), c.value) << c.text;
    EXPECT_EQ(S::stringFromIPAddress(address).str(), "192.168.0.10");
    const uint8_t mac[6] = {0x00, 0x1b, 0x63, 0x0a, 0xff, 0x80};
    EXPECT_EQ(S::stringFromMACAddress(mac).str(), "0.1b.63.a.ff.80");
    EXPECT_EQ(S::nsUIntegerValue(PlString("  123456789012")), 123456789012u);
}

TEST(VNSStringUtil, NumbersAsText) {
    const std::pair<int64_t, const char*> ordinals[] = {
        {1, "1st"},   {2, "2nd"},   {3, "3rd"},     {4, "4th"},     {11, "11th"}, {12, "12th"},
        {13, "13th"}, {21, "21st"}, {111, "111th"}, {112, "112th"}, {0, "0th"}};
    for (const auto& [n, text] : ordinals) EXPECT_EQ(S::ordinalNumberFormat(n).str(), text);
    struct Precision {
        int precision;
        float value;
        const char* text;
    } precisions[] = {{3, 2.5f, "2.5"},     {3, 2.0f, "2"},    {0, 2.75f, "3"},    {3, 2.25f, "2.25"},
                      {3, 2.125f, "2.125"}, {1, 2.25f, "2.2"}, {2, 2.125f, "2.12"}};
    for (const auto& p : precisions)
        EXPECT_EQ(S::stringWithPrecision(p.precision, p.value).str(), p.text)
            << p.precision << " " << p.value;
    EXPECT_EQ(S::numericPrefix(PlString("42abc")).str(), "42");
    EXPECT_TRUE(S::numericPrefix(PlString("abc")).isNil());
    EXPECT_TRUE(S::numericPrefix(PlString("")).isNil());
    EXPECT_TRUE(S::numericPrefix(PlString("4\xE2\x98\x83")).isNil()); // no Mac Roman form
    EXPECT_EQ(S::stringByRemovingTrailingZeroes(PlString("1.500")).str(), "1.5");
    EXPECT_EQ(S::stringByRemovingTrailingZeroes(PlString("2.000")).str(), "2");
    EXPECT_EQ(S::stringByRemovingTrailingZeroes(PlString("100")).str(), "1");
    EXPECT_TRUE(DoubleEquals(0.1 + 0.2, 0.3));
    EXPECT_FALSE(DoubleEquals(1.0, 1.00001));
}

TEST(VNSStringUtil, CueNumbers) {
    EXPECT_EQ(S::stringFromCueSpec(2u << 20 | 1550).str(), "2-15.5");
    EXPECT_EQ(S::stringFromCueSpec(725).str(), "7.25");
    EXPECT_EQ(S::stringFromCueSpec(300).str(), "3");
    EXPECT_EQ(S::stringFromCueSpec(0).str(), "");
    EXPECT_EQ(S::toCueSpec(PlString("2-15.5")), 2u << 20 | 1550);
    EXPECT_EQ(S::toCueSpec(PlString("10000")), 0u);
    EXPECT_EQ(S::toCueSpec(PlString("\xE2\x98\x83")), 0u);
    struct Raw {
        const char* text;
        int digits;
        uint32_t value;
    } raws[] = {{"12.5", 4, 12u << 16 | 5000}, {"12.5", 2, 12u << 16 | 5}, {"12,75", 2, 12u << 16 | 75},
                {"3a.5", 2, 3u << 16},         {"1.2.3", 2, 1u << 16 | 2}, {"7.125", 3, 7u << 16 | 1250}};
    for (const auto& r : raws)
        EXPECT_EQ(S::toCueSpec_raw16x16(PlString(r.text), r.digits), r.value) << r.text;
    EXPECT_EQ(S::stringFromCueSpec_raw16x16(1, 5000, 4).str(), "1.5");
    EXPECT_EQ(S::stringFromCueSpec_raw16x16(1, 0, 4).str(), "1");
    EXPECT_EQ(S::stringFromCueSpec_raw16x16(2, 50, 3).str(), "2.05");
    EXPECT_EQ(S::stringFromCueSpec_raw16x16(12, 10, 1).str(), "12.10");
}

TEST(VNSStringUtil, ChannelSets) {
    VChannelBits channels;
    for (int c : {0, 1, 2, 3, 4, 6, 8, 9, 10, 11}) channels.Set(c, true);
    EXPECT_EQ(S::stringWithChannelBits(channels).str(), "1-5, 7, 9-12");
    EXPECT_EQ(S::stringWithChannelBits(VChannelBits()).str(), "");
    VDMXBits slots;
    slots.Set(2, true);
    slots.Set(3, true);
    slots.Set(511, true);
    EXPECT_EQ(S::stringWithDMXBits(slots).str(), "3-4, 512");
}

TEST(VNSStringUtil, SplittingAndCleaning) {
    EXPECT_EQ(S::oscLowercaseString(PlString("Layer 1/Opacity")).str(), "layer1opacity");
    EXPECT_EQ(S::oscLowercaseString(PlString("Fx+-*?\xC3\xA9")).str(), "fx+-");
    EXPECT_EQ(S::oscRegexString(PlString("Layer [1-3]/{A,B}*?")).str(), "layer[1-3]{ab}*?");
    PlCharacterSet commas = PlCharacterSet::characterSetWithCharactersInString(",;");
    EXPECT_EQ(S::stringByRemovingCharactersInSet(PlString("a,b;c"), commas).str(), "abc");
    struct Split {
        const char* text;
        std::vector<std::string> parts;
    } splits[] = {
        {"a,,b;c", {"a", "b", "c"}}, {",a", {"", "a"}}, {"a;,", {"a", ""}}, {"", {}}, {"abc", {"abc"}},
    };
    for (const auto& s : splits)
        EXPECT_EQ(Strings(S::componentsSeparatedBySeriesOfCharactersFromSet(PlString(s.text), commas)),
                  s.parts)
            << s.text;
    EXPECT_EQ(Strings(S::wordArray(PlString("  one\ttwo\n\nthree \f"))),
              (std::vector<std::string>{"one", "two", "three"}));
    EXPECT_EQ(Strings(S::paragraphArray(PlString("first\nsecond\r\nthird\r\n\nfifth"))),
              (std::vector<std::string>{"first", "second", "third", "", "fifth"}));
    EXPECT_EQ(S::stringWithCStringBestMatch("caf\xC3\xA9").str(), "caf\xC3\xA9");
    EXPECT_EQ(S::stringWithCStringBestMatch("caf\x8E").str(), "caf\xC3\xA9");
    EXPECT_TRUE(S::stringWithCStringBestMatch(nullptr).isNil());
    EXPECT_EQ(S::stringFromObject(PlString("s")).str(), "s");
    EXPECT_EQ(S::stringFromObject(PlNumber::numberWithInt(7)).str(), "7");
    EXPECT_TRUE(S::stringFromObject(PlArray::array()).isNil());
}

TEST(VNSStringUtil, TrimmingDisplayNames) {
    struct Case {
        const char* text;
        int length;
        const char* result;
    } cases[] = {
        {"Sunrise_over_sea.mov", 30, "Sunrise_over_sea.mov"},
        {"Sunrise_over_sea.mov", 18, "Sunrise_over_sea"},
        {"clip.jpg.png", 6, "clip"},
        {"clip.MOV", 6, "clip.MOV"}, // extensions compare exactly, so no vowel can go either
        {"Walk through the Network", 20, "Walk thru the Net"},
        {"Background", 8, "Bckground"}, // the rules can leave a text longer than asked
        {"one\ntwo lines here", 6, "one\ntwo lins hre"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(S::trimToLength(PlString(c.text), c.length).str(), c.result) << c.text;
}

TEST(VNSStringUtil, StringHashes) {
    auto set = NSStringHash::stringHashWithArray(PlArray::arrayWithObjects({"mov", "png"}));
    EXPECT_EQ(set->hashCount(), 2u);
    EXPECT_TRUE(set->contains(PlString("mov")));
    EXPECT_FALSE(set->contains(PlString("MOV")));
    EXPECT_FALSE(NSStringHash::stringHashWithArray(PlArray::array())->contains(PlString("")));
}

TEST(VNSStringUtil, ParameterNamesThroughTheEventLanguage) {
    EXPECT_EQ(S::stringFromParamID(1).str(), "Intensity");
    EXPECT_EQ(S::paramIDForString(PlString("Intensity")), 1);
    EXPECT_EQ(S::paramIDForString(PlString("intensity")), 1);
    EXPECT_EQ(S::paramIDForString(PlString("No such parameter")), 0);
    EXPECT_EQ(S::paramIDForString(PlString("Intensit\xC3\xA9")), 0);
    EXPECT_EQ(S::stringFromParamID(0).str(), "");
}
