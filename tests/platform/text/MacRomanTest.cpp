#include "platform/text/MacRoman.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <string>

namespace {

TEST(MacRoman, EveryByteRoundTrips) {
    for (int b = 0; b < 256; ++b) {
        const char32_t cp = platform::MacRomanToUnicode(static_cast<unsigned char>(b));
        EXPECT_EQ(platform::UnicodeToMacRoman(cp), b) << "byte " << b;
    }
}

TEST(MacRoman, AgreesWithTheCLibraryConverter) {
    iconv_t cd = iconv_open("UTF-32LE", "MACINTOSH");
    if (cd == reinterpret_cast<iconv_t>(-1)) GTEST_SKIP() << "the C library has no MACINTOSH converter";
    for (int b = 0x80; b < 0x100; ++b) {
        // The C library keeps two older assignments: 0xC6 as Greek capital
        // delta and 0xF0 in another private-use slot.
        if (b == 0xC6 || b == 0xF0) continue;
        char in = static_cast<char>(b);
        char32_t out = 0;
        char* inp = &in;
        char* outp = reinterpret_cast<char*>(&out);
        size_t inLeft = 1, outLeft = sizeof out;
        ASSERT_NE(iconv(cd, &inp, &inLeft, &outp, &outLeft), static_cast<size_t>(-1)) << "byte " << b;
        EXPECT_EQ(platform::MacRomanToUnicode(static_cast<unsigned char>(b)), out) << "byte " << b;
    }
    iconv_close(cd);
    EXPECT_EQ(platform::MacRomanToUnicode(0xC6), U'\u2206');
    EXPECT_EQ(platform::MacRomanToUnicode(0xF0), U'\uF8FF');
}

TEST(MacRoman, ConvertsUTF8Text) {
    struct Case {
        const char* utf8;
        bool valid;
        bool converts;
        std::string macRoman;
    } cases[] = {
        {"plain", true, true, "plain"},
        {"\u2022\u2022\u2022", true, true, "\xA5\xA5\xA5"},
        {"\u2026", true, true, "\xC9"},
        {"caf\u00E9 \u20AC", true, true, "caf\x8E \xDB"},
        {"\u4E2D", true, false, ""},            // no Mac Roman form
        {"\xC3", false, false, ""},             // cut sequence
        {"\xC0\x80", false, false, ""},         // overlong zero
        {"\xED\xA0\x80", false, false, ""},     // surrogate
        {"\xF4\x90\x80\x80", false, false, ""}, // above U+10FFFF
        {"\x80", false, false, ""},             // stray continuation byte
    };
    for (const auto& c : cases) {
        const auto got = platform::UTF8ToMacRoman(c.utf8);
        EXPECT_EQ(got.has_value(), c.converts) << c.utf8;
        EXPECT_EQ(platform::IsValidUTF8(c.utf8), c.valid) << c.utf8;
        if (got) {
            EXPECT_EQ(*got, c.macRoman);
            EXPECT_EQ(platform::MacRomanToUTF8(*got), c.utf8);
        }
    }
}

} // namespace
