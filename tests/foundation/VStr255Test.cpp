#include "foundation/VStr255.h"
#include "foundation/VStringRef.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

std::string Text(VString const& s) {
    return std::string(reinterpret_cast<char const*>(s.PStr() + 1), s.Length());
}

VStr255 Repeat(char c, int n) {
    VStr255 s;
    for (int i = 0; i < n; ++i) s.Append(c);
    return s;
}

TEST(VStr255, ConstructionFormsCutAt255) {
    const std::string long300(300, 'x');
    unsigned char pascal[] = {3, 'a', 'b', 'c'};
    struct Case {
        const char* name;
        VStr255 value;
        std::string expected;
    } cases[] = {
        {"default", VStr255(), ""},
        {"pascal", VStr255(pascal), "abc"},
        {"null pascal", VStr255(static_cast<unsigned char const*>(nullptr)), ""},
        {"c string", VStr255("hello"), "hello"},
        {"null c string", VStr255(static_cast<char const*>(nullptr)), ""},
        {"300-char c string", VStr255(long300.c_str()), std::string(255, 'x')},
        {"bytes", VStr255("a\0b", 3), std::string("a\0b", 3)},
        {"char", VStr255('q'), "q"},
        {"unsigned char", VStr255(static_cast<unsigned char>(0xE9)), "\xE9"},
        {"int", VStr255(-42), "-42"},
        {"short", VStr255(static_cast<short>(-32768)), "-32768"},
        {"fixed", VStr255(3.14159, 1, 2), "3.14"},
        {"scientific", VStr255(3.14159, 0, 2), "3.14e+00"},
        {"general", VStr255(3.14159, 5, 3), "3.14"},
    };
    for (auto const& c : cases) EXPECT_EQ(Text(c.value), c.expected) << c.name;
}

TEST(VStr255, AppendingKeepsWhatFits) {
    VStr255 full = Repeat('a', 255);
    full.Append('z');
    EXPECT_EQ(Text(full), std::string(255, 'a'));

    VStr255 s = Repeat('a', 250);
    s.Append("0123456789", 10);
    EXPECT_EQ(Text(s), std::string(250, 'a') + "01234");

    VStr255 n = Repeat('a', 253);
    n.Append(12345); // only "12" fits
    EXPECT_EQ(Text(n), std::string(253, 'a') + "12");

    // A plain char is a character, not its number.
    VStr255 c("x");
    c.Append('A');
    EXPECT_EQ(Text(c), "xA");
}

TEST(VStr255, InsertRemoveReplace) {
    struct Case {
        const char* name;
        std::function<void(VStr255&)> edit;
        std::string start, expected;
    } cases[] = {
        {"insert at 0 goes to the front", [](VStr255& s) { s.Insert("XY", 2, 0); }, "abc", "XYabc"},
        {"insert at 2", [](VStr255& s) { s.Insert("XY", 2, 2); }, "abc", "aXYbc"},
        {"insert past the end appends", [](VStr255& s) { s.Insert("XY", 2, 200); }, "abc", "abcXY"},
        {"remove past the end", [](VStr255& s) { s.Remove(3, 200); }, "abcdef", "ab"},
        {"remove from 7 of 6", [](VStr255& s) { s.Remove(7, 1); }, "abcdef", "abcdef"},
        {"remove from 0", [](VStr255& s) { s.Remove(0, 1); }, "abcdef", "bcdef"},
        {"remove nothing", [](VStr255& s) { s.Remove(2, 0); }, "abcdef", "abcdef"},
        {"replace", [](VStr255& s) { s.Replace(2, 3, "XY", 2); }, "abcdef", "aXYef"},
        {"replace past the end appends", [](VStr255& s) { s.Replace(9, 3, "XY", 2); }, "abc", "abcXY"},
        {"upper", [](VStr255& s) { s.ToUpperCase(); }, "ab\xE9z1", "AB\xE9Z1"},
        {"lower", [](VStr255& s) { s.ToLowerCase(); }, "AB\xC9Z1", "ab\xC9z1"},
    };
    for (auto& c : cases) {
        VStr255 s(c.start.c_str());
        c.edit(s);
        EXPECT_EQ(Text(s), c.expected) << c.name;
    }
}

TEST(VStr255, InsertIntoNearlyFullStringNeverPushesTextOff) {
    VStr255 s = Repeat('a', 249);
    s.Append('b');
    s.Insert("01234567890123456789", 20, 1);
    EXPECT_EQ(s.Length(), 255);
    EXPECT_EQ(Text(s), "01234" + std::string(249, 'a') + "b");
}

TEST(VStr255, EditsFromItsOwnTextAreSafe) {
    VStr255 s("abcdef");
    s.Insert(s.PStr() + 2, 4, 1); // "bcde" in front
    EXPECT_EQ(Text(s), "bcdeabcdef");
    s.Replace(1, 2, s.PStr() + 5, 3); // "abc" over "bc"
    EXPECT_EQ(Text(s), "abcdeabcdef");
    s.Assign(s.PStr() + 3, 3);
    EXPECT_EQ(Text(s), "cde");
    s.Append(s.PStr() + 1, 3);
    EXPECT_EQ(Text(s), "cdecde");
}

TEST(VStr255, SubstringAndAssignPart) {
    VStr255 s("abcdef");
    EXPECT_EQ(Text(s(2, 3)), "bcd");
    EXPECT_EQ(Text(s(0, 2)), "ab");
    EXPECT_EQ(Text(s(5, 200)), "ef");
    EXPECT_EQ(Text(s(7, 1)), "");
    VStr255 part;
    part.Assign(s, 4, 0);
    EXPECT_EQ(Text(part), "");
    part.Assign(s, 4, 9);
    EXPECT_EQ(Text(part), "def");
    part.Assign(part, 2, 1);
    EXPECT_EQ(Text(part), "e");
}

TEST(VStr255, SearchingIgnoresCase) {
    VStr255 s("abcdabcd");
    struct Case {
        const char* name;
        unsigned char result, expected;
    } cases[] = {
        {"find CD", s.Find("CD", 2, 1), 3},
        {"find CD from 4", s.Find("CD", 2, 4), 7},
        {"find from 0 counts as 1", s.Find("AB", 2, 0), 1},
        {"find too long", VStr255("abcd").Find("abcde", 5, 1), 0},
        {"find empty gives start", s.Find("", 0, 5), 5},
        {"find start past last", s.Find("cd", 2, 8), 0},
        {"reverse find", s.ReverseFind("AB", 2, 255), 5},
        {"reverse find below start", s.ReverseFind("AB", 2, 4), 1},
        {"reverse find too long", s.ReverseFind("abcdabcdx", 9, 255), 0},
        {"reverse find none", s.ReverseFind("x", 1, 255), 0},
    };
    for (auto const& c : cases) EXPECT_EQ(c.result, c.expected) << c.name;

    const char buffer[] = "xxABCxxabc";
    VStr255 abc("abc");
    EXPECT_EQ(abc.FindWithin(buffer, 10, 1), 3u);
    EXPECT_EQ(abc.FindWithin(buffer, 10, 4), 8u);
    EXPECT_EQ(abc.FindWithin(buffer, 10, 0), 0u);
    EXPECT_EQ(abc.FindWithin(buffer, 2, 1), 0u);
    EXPECT_EQ(abc.ReverseFindWithin(buffer, 10, 100), 8u);
    EXPECT_EQ(abc.ReverseFindWithin(buffer, 10, 7), 3u);
    EXPECT_EQ(abc.FindWithin(nullptr, 10, 1), 0u);

    EXPECT_TRUE(s.BeginsWith("ABC", 3));
    EXPECT_TRUE(s.EndsWith("BCD", 3));
    EXPECT_FALSE(s.BeginsWith("abcdabcdx", 9));
    EXPECT_FALSE(s.EndsWith("abc", 3));
}

TEST(VStr255, ComparisonRules) {
    EXPECT_TRUE(VStr255("abc") == VStr255("ABC"));
    EXPECT_TRUE(VStr255("ab") < VStr255("abc"));
    EXPECT_TRUE(VStr255("\xE9t\xE9") < VStr255("A"));
    EXPECT_TRUE(VStr255("b") > VStr255("A"));
    EXPECT_TRUE(VStr255("") < VStr255("a"));
    EXPECT_EQ(VString::CompareIgnoringCase("abc", "ABD", 3, 3), -1);
    EXPECT_EQ(VString::CompareIgnoringCase("abc", "ab", 3, 2), 1);
    EXPECT_EQ(VString::CompareIgnoringCase("", "", 0, 0), 0);
    // Unsigned byte order, case counts.
    EXPECT_EQ(VString::CompareBytes("\xE9", "A", 1, 1), 1);
    EXPECT_EQ(VString::CompareBytes("a", "A", 1, 1), 1);
    EXPECT_EQ(VString::CompareBytes("ab", "abc", 2, 3), -1);
    EXPECT_EQ(VString::CompareBytes("abc", "abc", 3, 3), 0);

    std::map<VStr255, int> keys;
    keys[VStr255("Beta")] = 1;
    keys[VStr255("alpha")] = 2;
    keys[VStr255("BETA")] = 3;
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(Text(keys.begin()->first), "alpha");
    EXPECT_EQ(keys[VStr255("beta")], 3);
}

TEST(VStr255, ComparisonFunctionTravelsWithCopies) {
    VStr255 exact("abc");
    exact.SetCompareFunc(&VString::CompareBytes);
    EXPECT_FALSE(exact == VStr255("ABC"));

    VStr255 copy(exact);
    EXPECT_FALSE(copy == VStr255("ABC"));
    VStr255 assigned;
    assigned = exact;
    EXPECT_FALSE(assigned == VStr255("ABC"));
    EXPECT_FALSE((exact + VStr255("d")) == VStr255("ABCD"));
    EXPECT_TRUE((VStr255("d") + exact) == VStr255("DABC"));
    // A part is a new string with the default comparison.
    EXPECT_TRUE(exact(1, 2) == VStr255("AB"));
}

TEST(VStr255, ConcatenationCutsAt255) {
    unsigned char pascal[] = {2, 'x', 'y'};
    EXPECT_EQ(Text(VStr255("ab") + VStr255("cd")), "abcd");
    EXPECT_EQ(Text(VStr255("ab") + pascal), "abxy");
    EXPECT_EQ(Text(pascal + VStr255("ab")), "xyab");
    EXPECT_EQ(Text(VStr255("ab") + static_cast<unsigned char>('!')), "ab!");
    EXPECT_EQ(Text(static_cast<unsigned char>('!') + VStr255("ab")), "!ab");
    EXPECT_EQ(Text(Repeat('a', 200) + Repeat('b', 100)), std::string(200, 'a') + std::string(55, 'b'));
}

TEST(VStr255, IntegerConversion) {
    struct Case {
        const char* text;
        int value;
    } cases[] = {
        {"-12ab", -12},
        {"12-3", 12},
        {"+5", 0},
        {" 5", 0},
        {"", 0},
        {"-", 0},
        {"007", 7},
        {"2147483647", 2147483647},
        {"4294967297", 1}, // wraps like a 32-bit register
        {"-2147483648", -2147483647 - 1},
    };
    for (auto const& c : cases) EXPECT_EQ(static_cast<int>(VStr255(c.text)), c.value) << c.text;
    EXPECT_DOUBLE_EQ(static_cast<double>(VStr255("2.5e1x")), 25.0);
}

TEST(VStr255, IsInteger) {
    struct Case {
        const char* text;
        bool integer;
    } cases[] = {{"", true}, {"12\r", true}, {"0123", true}, {"-1", false}, {"1.5", false}, {"1 ", false}};
    for (auto const& c : cases) EXPECT_EQ(VStr255(c.text).IsInteger(), c.integer) << c.text;
}

TEST(VStr255, FourCharCodes) {
    const unsigned int code = 0x44434241; // "ABCD" in memory on a little-endian machine
    VStr255 s(code);
    ASSERT_EQ(s.Length(), 4);
    EXPECT_EQ(static_cast<unsigned int>(s), code);
    EXPECT_EQ(Text(VStr255(static_cast<unsigned int>(VStr255("wxyz")))), "wxyz");

    VStr255 a(65u);
    ASSERT_EQ(a.Length(), 4);
    const unsigned char expected[4] = {'A', 0, 0, 0};
    EXPECT_EQ(std::memcmp(a.PStr() + 1, expected, 4), 0);

    // Short codes fill the high-order end of the word, the last bytes in memory.
    const unsigned int ab = static_cast<unsigned int>(VStr255("AB"));
    unsigned char bytes[4];
    std::memcpy(bytes, &ab, 4);
    const unsigned char expectedAB[4] = {0, 0, 'A', 'B'};
    EXPECT_EQ(std::memcmp(bytes, expectedAB, 4), 0);
    EXPECT_EQ(static_cast<unsigned int>(VStr255()), 0u);

    unsigned char pascal[5];
    VString::FourCharCodeToPStr(code, pascal);
    unsigned int back = 0;
    VString::PStrToFourCharCode(pascal, back);
    EXPECT_EQ(pascal[0], 4);
    EXPECT_EQ(back, code);
    unsigned char shortCode[] = {2, 'A', 'B'};
    VString::PStrToFourCharCode(shortCode, back);
    std::memcpy(bytes, &back, 4);
    const unsigned char expectedShort[4] = {'A', 'B', 0, 0};
    EXPECT_EQ(std::memcmp(bytes, expectedShort, 4), 0);
}

TEST(VStr255, Tokenize) {
    struct Case {
        const char* text;
        bool identifiers;
        std::vector<std::string> tokens;
    } cases[] = {
        {"Cue 12.5, go", false, {"Cue", "12", ".", "5", ",", "go"}},
        {"a_1", false, {"a", "_", "1"}},
        {"a_1", true, {"a_1"}},
        {"2-5.25", false, {"2", "-", "5", ".", "25"}},
        {"   ", false, {}},
        {"1a", true, {"1", "a"}},
    };
    for (auto const& c : cases) {
        std::vector<std::string> got;
        for (auto const& t : VStr255(c.text).Tokenize(c.identifiers)) got.push_back(Text(t));
        EXPECT_EQ(got, c.tokens) << c.text;
    }
}

TEST(VStr255, FindToken) {
    const auto tokens = VStr255("go cue GO").Tokenize(false);
    EXPECT_EQ(VString::FindToken(tokens, 0, VStr255("GO")), 0u);
    EXPECT_EQ(VString::FindToken(tokens, 1, VStr255("go")), 2u);
    EXPECT_EQ(VString::FindToken(tokens, 0, VStr255("stop")), tokens.size() + 1);
}

TEST(VStr255, CopyOutBounded) {
    VStr255 s("abcdef");
    unsigned char pascal[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    s.Copy(pascal, 4);
    EXPECT_EQ(pascal[0], 3);
    EXPECT_EQ(std::memcmp(pascal + 1, "abc", 3), 0);

    char c[5];
    std::memset(c, 'Z', sizeof c);
    s.Copy(c, 4);
    EXPECT_STREQ(c, "abc");
    EXPECT_EQ(c[4], 'Z');
    s.Copy(c, 0); // nothing to write into
    EXPECT_STREQ(c, "abc");

    EXPECT_STREQ(s.cstr(), "abcdef");
    // Every edit leaves the text terminated, so reading it as a C string
    // writes nothing and a shared string can be read from several threads.
    s.Remove(3, 2);
    EXPECT_EQ(s.PStr()[5], 0);
    s.Append('!');
    EXPECT_EQ(s.PStr()[6], 0);
    EXPECT_EQ(std::strlen(Repeat('x', 255).TextPtr()), 255u);
}

TEST(VString, RawPascalBuffers) {
    std::string long300(300, 'y');
    long300 += '\0';
    unsigned char* p = VString::CToPStr(long300.data());
    EXPECT_EQ(p[0], 255);
    EXPECT_EQ(p[1], 'y');
    EXPECT_EQ(VString::CToPStr(nullptr), nullptr);
    EXPECT_EQ(VString::PToCStr(nullptr), nullptr);

    char text[8] = "hello";
    VString::CToPStr(text);
    EXPECT_EQ(text[0], 5);
    EXPECT_STREQ(VString::PToCStr(reinterpret_cast<unsigned char*>(text)), "hello");

    EXPECT_EQ(VString::CStringLength(nullptr), 0);
    EXPECT_EQ(VString::CStringLength(std::string(400, 'a').c_str()), 255);

    unsigned char source[] = {5, 'a', 'b', 'c', 'd', 'e'};
    unsigned char dest[6] = {9, 9, 9, 9, 9, 9};
    VString::CopyPStr(source, dest, 4);
    EXPECT_EQ(dest[0], 3);
    EXPECT_EQ(dest[4], 9);
    VString::CopyPStr(nullptr, dest, 4);
    EXPECT_EQ(dest[0], 0);
    dest[0] = 7;
    VString::CopyPStr(source, dest, 0);
    EXPECT_EQ(dest[0], 7);

    unsigned char buf[6] = {2, 'x', 'y', 0, 0, 0};
    VString::AppendPStr(buf, source, 6);
    EXPECT_EQ(buf[0], 5);
    EXPECT_EQ(std::memcmp(buf + 1, "xyabc", 5), 0);
}

TEST(VStringRef, WorksOnTheCallersBufferWithinItsCapacity) {
    unsigned char buffer[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0x7F}; // capacity 8 + terminator
    VStringRef ref(8, buffer);
    ref.Assign("abcdefghij");
    EXPECT_EQ(buffer[0], 7);
    EXPECT_EQ(std::memcmp(buffer + 1, "abcdefg", 7), 0);
    EXPECT_STREQ(ref.cstr(), "abcdefg");

    VStringRef shared(ref);
    shared.Remove(1, 1);
    EXPECT_EQ(Text(ref), "bcdefg");
    VStr255 other("xyz");
    shared = other; // copies text, not the buffer
    EXPECT_EQ(Text(ref), "xyz");

    // A foreign length byte larger than the capacity is read as the capacity.
    buffer[0] = 200;
    EXPECT_EQ(ref.Length(), 7);
    ref.Append('Q');
    EXPECT_EQ(ref.Length(), 7);

    VStringRef none(10, nullptr);
    none.Assign("abc");
    EXPECT_EQ(none.Length(), 0);
    EXPECT_STREQ(none.cstr(), "");
}

} // namespace
