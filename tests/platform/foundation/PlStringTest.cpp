#include "platform/foundation/Foundation.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

TEST(PlString, IndexesCountUtf16UnitsAsThePlatformDoes) {
    // "é" is one unit, "𝄞" (U+1D11E) two.
    const PlString s("aé𝄞z");
    EXPECT_EQ(s.length(), 5u);
    EXPECT_EQ(s.characterAtIndex(1), u'é');
    EXPECT_EQ(s.characterAtIndex(2), char16_t(0xD834));
    EXPECT_EQ(s.characterAtIndex(3), char16_t(0xDD1E));
    EXPECT_EQ(s.characterAtIndex(9), 0);
    EXPECT_EQ(s.substringFromIndex(2).str(), "𝄞z");
    EXPECT_EQ(s.substringToIndex(2).str(), "aé");
    EXPECT_EQ(s.substringWithRange({1, 3}).str(), "é𝄞");
    EXPECT_EQ(s.rangeOfString("z"), (PlRange{4, 1}));
    EXPECT_EQ(s.substringFromIndex(99).str(), ""); // clamped, not a crash
    EXPECT_EQ(PlString::stringWithCharacters(s.utf16().data(), s.utf16().size()).str(), s.str());
}

TEST(PlString, SearchesAndComparesWithOptions) {
    const PlString s("Layer 1/Opacity");
    struct Case {
        const char* needle;
        unsigned options;
        PlRange expected;
    };
    const Case cases[] = {
        {"opacity", 0, {kPlNotFound, 0}},
        {"opacity", kPlCaseInsensitiveSearch, {8, 7}},
        {"a", 0, {1, 1}},
        {"a", kPlBackwardsSearch, {10, 1}},
        {"Layer", kPlAnchoredSearch, {0, 5}},
        {"1", kPlAnchoredSearch, {kPlNotFound, 0}},
        {"CITY", kPlAnchoredSearch | kPlBackwardsSearch | kPlCaseInsensitiveSearch, {11, 4}},
        {"", 0, {kPlNotFound, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.needle);
        EXPECT_EQ(s.rangeOfString(c.needle, c.options), c.expected);
    }
    EXPECT_EQ(PlString("ÉCOLE").compare("école", kPlCaseInsensitiveSearch), PlComparisonResult::Same);
    EXPECT_EQ(PlString("Show 2").localizedStandardCompare("show 10"), PlComparisonResult::Ascending);
    EXPECT_EQ(PlString("Show 2").compare("Show 10"), PlComparisonResult::Descending);
    EXPECT_EQ(PlString("b").compare("a"), PlComparisonResult::Descending);
    EXPECT_TRUE(s.hasPrefix("Layer") && s.hasSuffix("city") && !s.hasPrefix(""));
}

TEST(PlString, EditsAndDerivedStrings) {
    PlString m = PlString::mutableStringWithString("fade through black");
    EXPECT_EQ(m.replaceOccurrencesOfString("THROUGH", "thru", kPlCaseInsensitiveSearch), 1u);
    m.insertString(">", 0);
    m.appendFormat(" %d%%", 50);
    m.deleteCharactersInRange({1, 5});
    EXPECT_EQ(m.str(), ">thru black 50%");
    m.appendString(m); // appending itself
    EXPECT_EQ(m.length(), 30u);

    EXPECT_EQ(PlString("  a b \n")
                  .stringByTrimmingCharactersInSet(PlCharacterSet::whitespaceAndNewlineCharacterSet())
                  .str(),
              "a b");
    EXPECT_EQ(PlString("a,,b").componentsSeparatedByString(",").count(), 3u);
    EXPECT_EQ(PlString("").componentsSeparatedByString(",").count(), 1u);
    EXPECT_EQ(PlString("x1y22z")
                  .componentsSeparatedByCharactersInSet(PlCharacterSet::decimalDigitCharacterSet())
                  .componentsJoinedByString("|")
                  .str(),
              "x|y||z");
    EXPECT_EQ(PlString("straße ÀÉ").uppercaseString().str(), "STRAßE ÀÉ");
    EXPECT_EQ(PlString("ΑΒΓ Дом").lowercaseString().str(), "αβγ дом");
    EXPECT_EQ(PlString("hello wORLD").capitalizedString().str(), "Hello World");
}

TEST(PlString, PathsBehaveAsOnThePlatform) {
    struct Case {
        const char* path;
        const char* last;
        const char* ext;
        const char* deletingLast;
        const char* deletingExt;
    };
    const Case cases[] = {
        {"/tmp/scratch.tiff", "scratch.tiff", "tiff", "/tmp", "/tmp/scratch"},
        {"/tmp/lock/", "lock", "", "/tmp", "/tmp/lock"},
        {"/", "/", "", "/", "/"},
        {"scratch", "scratch", "", "", "scratch"},
        {"Show.v2.pexashow", "Show.v2.pexashow", "pexashow", "", "Show.v2"},
        {".hidden", ".hidden", "", "", ".hidden"},
        {"/a.b/c", "c", "", "/a.b", "/a.b/c"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const PlString p(c.path);
        EXPECT_EQ(p.lastPathComponent().str(), c.last);
        EXPECT_EQ(p.pathExtension().str(), c.ext);
        EXPECT_EQ(p.stringByDeletingLastPathComponent().str(), c.deletingLast);
        EXPECT_EQ(p.stringByDeletingPathExtension().str(), c.deletingExt);
    }
    EXPECT_EQ(PlString("/tmp/").stringByAppendingPathComponent("/x").str(), "/tmp/x");
    EXPECT_EQ(PlString("").stringByAppendingPathComponent("x").str(), "x");
    EXPECT_EQ(PlString("Show").stringByAppendingPathExtension("pexashow").str(), "Show.pexashow");
    EXPECT_EQ(PlString("/a//b/./c/../d/").stringByStandardizingPath().str(), "/a/b/d");
    EXPECT_EQ(PlString("/a/b").pathComponents().componentsJoinedByString("|").str(), "/|a|b");
    const std::string home = PlFolders::homeDirectory().str();
    EXPECT_EQ(PlString("~/Shows").stringByExpandingTildeInPath().str(), home + "/Shows");
    EXPECT_EQ(PlString(home + "/Shows").stringByAbbreviatingWithTildeInPath().str(), "~/Shows");
}

TEST(PlString, EncodingsRoundTripAndRefuseWhatTheyCannotHold) {
    const PlString text("Café ∞ – ©");
    const PlData roman = text.dataUsingEncoding(PlStringEncoding::MacRoman);
    ASSERT_FALSE(roman.isNil());
    const std::string bytes(reinterpret_cast<const char*>(roman.bytes()), roman.length());
    EXPECT_EQ(bytes, "Caf\x8E \xB0 \xD0 \xA9");
    EXPECT_EQ(PlString::stringWithData(roman, PlStringEncoding::MacRoman).str(), text.str());

    EXPECT_TRUE(PlString("日本").dataUsingEncoding(PlStringEncoding::MacRoman).isNil());
    EXPECT_EQ(PlString("日本x").dataUsingEncoding(PlStringEncoding::ASCII, true).length(), 3u);
    EXPECT_TRUE(PlString::stringWithBytes("\xC3\x28", 2, PlStringEncoding::UTF8).isNil());
    EXPECT_TRUE(PlString::stringWithUTF8String("\xFF").isNil());
    EXPECT_EQ(PlString("\xFF"
                       "a")
                  .str(),
              "\xEF\xBF\xBD"
              "a"); // invalid input never makes invalid text

    const PlData utf16 = PlString("a𝄞").dataUsingEncoding(PlStringEncoding::UTF16);
    EXPECT_EQ(utf16.length(), 8u); // BOM, one unit, a surrogate pair
    EXPECT_EQ(PlString::stringWithData(utf16, PlStringEncoding::UTF16).str(), "a𝄞");
    EXPECT_TRUE(PlString::stringWithBytes("\xD8\x00", 2, PlStringEncoding::UTF16BigEndian).isNil());
    EXPECT_EQ(PlString::stringWithBytes("a\x00", 2, PlStringEncoding::UTF16LittleEndian).str(), "a");

    // Fixed buffers of the console code (Pascal and C strings in Mac Roman).
    char buf[6];
    EXPECT_TRUE(PlString("Café").getCString(buf, sizeof buf, PlStringEncoding::MacRoman));
    EXPECT_STREQ(buf, "Caf\x8E");
    EXPECT_FALSE(PlString("Café!!").getCString(buf, sizeof buf, PlStringEncoding::MacRoman));
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(PlString::stringWithCString("Caf\x8E", PlStringEncoding::MacRoman).str(), "Café");
    EXPECT_EQ(PlString("日本").cStringUsingEncoding(PlStringEncoding::ISOLatin1), "");
}

TEST(PlString, FormatsFollowTheArgumentsTypes) {
    const PlDictionary d = PlDictionary::dictionaryWith({{"a", PlNumber::of(1)}});
    struct Case {
        std::string got;
        const char* expected;
    };
    const Case cases[] = {
        {PlString::stringWithFormat("%@ and %@", PlString("text"), PlNumber::of(2.5)).str(), "text and 2.5"},
        {PlString::stringWithFormat("%@", PlObject()).str(), "(null)"},
        {PlString::stringWithFormat("%@", d).str(), "{\n    a = 1;\n}"},
        {PlString::stringWithFormat("%08x", 0x1A2Bu).str(), "00001a2b"},
        {PlString::stringWithFormat("%x", static_cast<signed char>(-1)).str(), "ffffffff"},
        {PlString::stringWithFormat("%d", 5000000000LL).str(), "5000000000"},
        {PlString::stringWithFormat("%5.1f|%-4d|", 2.25, 7).str(), "  2.2|7   |"},
        {PlString::stringWithFormat("%s=%@", "key", std::string("value")).str(), "key=value"},
        {PlString::stringWithFormat("%d %d", 1).str(), "1 "}, // a missing argument prints nothing
        {PlString::stringWithFormat("%f", PlString("1.5")).str(), "1.500000"}, // mismatches convert
        {PlString::stringWithFormat("a%nb", 3).str(), "ab"}, // never writes through an argument
        {PlString::stringWithFormat("%2$@-%1$@", "x", "y").str(), "y-x"},
        {PlString::stringWithFormat("%-6@|", PlString("né")).str(), "né    |"},
        {PlString::stringWithFormat("100%%").str(), "100%"},
        {PlString::stringWithFormat("%*d", 4, 7).str(), "   7"},
        {PlString::stringWithFormat("%c%C", 'A', 0x20AC).str(), "A€"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST(PlString, PercentEscapes) {
    EXPECT_EQ(PlString("a b/é").stringByAddingPercentEscapesUsingEncoding(PlStringEncoding::UTF8).str(),
              "a%20b/%C3%A9");
    EXPECT_EQ(PlString("é").stringByAddingPercentEscapesUsingEncoding(PlStringEncoding::MacRoman).str(),
              "%8E");
    EXPECT_EQ(PlString("a%20b%C3%A9").stringByRemovingPercentEncoding().str(), "a bé");
    EXPECT_TRUE(PlString("bad%2").stringByRemovingPercentEncoding().isNil());
    EXPECT_TRUE(PlString("%FF").stringByRemovingPercentEncoding().isNil());
}

} // namespace
} // namespace platform
