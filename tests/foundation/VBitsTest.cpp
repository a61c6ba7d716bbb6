#include "foundation/VBits.h"
#include "foundation/VChannelBits.h"
#include "foundation/VDMXBits.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// What the shared logger wrote to the application log (standard output).
std::string Captured(std::function<void()> const& action) {
    testing::internal::CaptureStdout();
    action();
    return testing::internal::GetCapturedStdout();
}

template <class Bits>
std::vector<int> Members(Bits const& bits) {
    std::vector<int> out;
    for (int i = bits.FirstBit(); i >= 0; i = bits.NextBit(static_cast<unsigned int>(i))) out.push_back(i);
    return out;
}

VChannelBits Channels(std::vector<int> const& members) {
    VChannelBits bits;
    for (int m : members) bits.Set(m, true);
    return bits;
}

VDMXBits Slots(std::vector<int> const& members) {
    VDMXBits bits;
    for (int m : members) bits.Set(m, true);
    return bits;
}

TEST(BitSets, ByteImagesPutBitZeroInTheTopBit) {
    VChannelBits channels = Channels({0, 9, 1999});
    unsigned char const* image = channels.GetBits();
    EXPECT_EQ(image[0], 0x80);
    EXPECT_EQ(image[1], 0x40);
    EXPECT_EQ(image[249], 0x01);
    for (int i = 250; i < 256; ++i) EXPECT_EQ(image[i], 0) << i;
    static_assert(sizeof(VChannelBits) == 256);
    static_assert(sizeof(VDMXBits) == 64);

    VDMXBits slots = Slots({8, 511});
    EXPECT_EQ(slots.GetBits()[1], 0x80);
    EXPECT_EQ(slots.GetBits()[63], 0x01);

    VBits any(70);
    any.Set(0, true);
    any.Set(33, true);
    any.Set(69, true);
    EXPECT_EQ(any.GetWordCount(), 3u);
    EXPECT_EQ(any.GetBits()[0], 0x80000000u);
    EXPECT_EQ(any.GetBits()[1], 0x40000000u);
    EXPECT_EQ(any.GetBits()[2], 0x04000000u);
}

TEST(BitSets, RawImagesLoadWhole) {
    unsigned int words[64];
    std::memset(words, 0, sizeof words);
    reinterpret_cast<unsigned char*>(words)[0] = 0xA0;   // channels 0 and 2
    reinterpret_cast<unsigned char*>(words)[255] = 0x0F; // tail
    VChannelBits channels;
    channels.SetBits(words);
    EXPECT_EQ(Members(channels), (std::vector<int>{0, 2}));
    EXPECT_EQ(channels.CountBits(), 6); // the count takes the tail along
    EXPECT_FALSE(channels == Channels({0, 2}));
    channels.Clear(0);
    channels.Clear(2);
    EXPECT_TRUE(channels.IsClear()); // the tail is not a channel
    EXPECT_EQ(channels.ToRunLength(reinterpret_cast<unsigned char*>(words), 8), 0);

    VBits any(40);
    const unsigned char raw[5] = {1, 2, 3, 4, 5};
    std::string log = Captured([&] { any.SetBits(raw, 40); });
    EXPECT_EQ(log, "");
    EXPECT_EQ(std::memcmp(any.GetBits(), raw, 5), 0);
    unsigned char big[16];
    std::memset(big, 0xFF, sizeof big);
    any.SetBits(big, 128); // at most the set's own five bytes
    EXPECT_EQ(reinterpret_cast<unsigned char*>(any.GetBits())[5], 0);
    log = Captured([&] { any.SetBits(raw, 16); });
    EXPECT_NE(log.find("BITSERROR: VBits invalid access 17, max 40"), std::string::npos) << log;
    EXPECT_EQ(std::memcmp(any.GetBits(), raw, 2), 0);
}

TEST(BitSets, WholeSetOperationsKeepTheTailAndBitsPastTheSizeClear) {
    VChannelBits channels;
    channels.SetAll();
    EXPECT_EQ(channels.CountBits(), 2000);
    EXPECT_EQ(channels.GetBits()[250], 0);
    EXPECT_EQ(channels.GetBits()[255], 0);
    VChannelBits complement = ~VChannelBits();
    EXPECT_EQ(complement.CountBits(), 2000);
    EXPECT_EQ(complement, channels);
    channels.InvertAll();
    EXPECT_TRUE(channels.IsClear());

    VDMXBits slots;
    slots.SetAll();
    EXPECT_EQ(slots.CountBits(), 512);
    EXPECT_EQ(slots.LastBit(), 511);

    VBits forty(40);
    forty.SetAll();
    EXPECT_EQ(forty.GetBits()[1], 0xFF000000u);
    EXPECT_EQ(forty.CountBits(), 40);
    forty.Clear(39);
    forty.InvertAll();
    EXPECT_EQ(forty.GetBits()[1], 0x01000000u);
    VBits inverse = ~VBits(40);
    EXPECT_EQ(inverse.GetBits()[1], 0xFF000000u);
    EXPECT_EQ(inverse.GetLastSet(), 40);

    VBits a(64), b(64);
    a.Set(63, true);
    b.Set(63, true);
    a.Set(1, true);
    a &= b;
    EXPECT_EQ(Members(a), (std::vector<int>{63}));
}

TEST(BitSets, SetAlgebra) {
    const VChannelBits a = Channels({1, 2, 3, 1000});
    const VChannelBits b = Channels({3, 4, 1000, 1999});
    struct Case {
        const char* name;
        VChannelBits result;
        std::vector<int> members;
    } cases[] = {
        {"and", a & b, {3, 1000}},
        {"or", a | b, {1, 2, 3, 4, 1000, 1999}},
        {"xor", a ^ b, {1, 2, 4, 1999}},
        {"minus", a - b, {1, 2}},
    };
    for (auto const& c : cases) EXPECT_EQ(Members(c.result), c.members) << c.name;
    VChannelBits m = a;
    m -= b;
    EXPECT_EQ(m, a - b);
    EXPECT_NE(m, a);
    VChannelBits copy(&a);
    EXPECT_EQ(copy, a);

    const VDMXBits s = Slots({0, 5, 511});
    const VDMXBits t = Slots({5, 6});
    EXPECT_EQ(Members(s & t), (std::vector<int>{5}));
    EXPECT_EQ(Members(s - t), (std::vector<int>{0, 511}));
    EXPECT_EQ(Members(s ^ t), (std::vector<int>{0, 6, 511}));

    VBits x(100), y(100);
    x.Set(0, true);
    x.Set(99, true);
    y.Set(99, true);
    y.Set(50, true);
    EXPECT_EQ(Members(x | y), (std::vector<int>{0, 50, 99}));
    EXPECT_EQ(Members(x - y), (std::vector<int>{0}));
    EXPECT_EQ(Members(x ^ y), (std::vector<int>{0, 50}));
    EXPECT_TRUE((x & y) == (y & x));
}

TEST(BitSets, RangesAndTheirBadEnds) {
    VChannelBits channels;
    channels.Set(10, 5, true);
    EXPECT_EQ(Members(channels), (std::vector<int>{5, 6, 7, 8, 9, 10}));
    EXPECT_TRUE(channels.Get(0, 5));
    EXPECT_FALSE(channels.Get(11, 1999));

    std::string log = Captured([&] { channels.Invert(10, 5); });
    EXPECT_NE(log.find("invalid channel 6\n"), std::string::npos) << log;
    EXPECT_EQ(Members(channels), (std::vector<int>{5, 6, 7, 8, 9, 10}));

    log = Captured([&] { channels.Set(1990, 2005, true); });
    EXPECT_NE(log.find("invalid channel 2006\n"), std::string::npos) << log;
    EXPECT_FALSE(channels.Get(1995));

    log = Captured([&] { EXPECT_FALSE(channels.Get(5, 2000)); });
    EXPECT_NE(log.find("invalid channel 2001\n"), std::string::npos) << log;

    channels.Clear(6, 9);
    EXPECT_EQ(Members(channels), (std::vector<int>{5, 10}));

    VChannelBits source = Channels({1, 2, 4, 7});
    VChannelBits target = Channels({3});
    target.Copy(source, 4, 2);
    EXPECT_EQ(Members(target), (std::vector<int>{2, 4}));

    VDMXBits slots;
    slots.Set(3, 1, true);
    EXPECT_EQ(Members(slots), (std::vector<int>{1, 2, 3}));
    slots.Invert(0, 511);
    EXPECT_EQ(slots.CountBits(), 509);

    // VBits ranges fail quietly.
    VBits any(16);
    log = Captured([&] {
        any.Set(4, 20, true); // past the size: nothing
        any.Set(2, 4, true);
        any.Clear(4, 3); // reversed: nothing
        any.Invert(15, 14);
        EXPECT_FALSE(any.Get(3, 2));
        EXPECT_FALSE(any.Get(5, 16));
        any.Set(99, true);
        any.Invert(99);
    });
    EXPECT_EQ(log, "");
    EXPECT_EQ(Members(any), (std::vector<int>{2, 3, 4}));
    EXPECT_TRUE(any.Get(0, 2));
}

TEST(BitSets, Iteration) {
    VChannelBits channels = Channels({4, 1999});
    VBits any(20);
    any.Set(4, true);
    any.Set(19, true);

    EXPECT_EQ(any.NextBit(static_cast<unsigned int>(-1)), 4);
    std::string log = Captured([&] { EXPECT_EQ(channels.NextBit(-1), -1); });
    EXPECT_NE(log.find("invalid channel 0\n"), std::string::npos) << log;

    struct Case {
        const char* name;
        int result, expected;
    } cases[] = {
        {"channel next", channels.NextBit(4), 1999},
        {"channel next at the end", channels.NextBit(1999), -1},
        {"channel next past the end", channels.NextBit(5000), -1},
        {"channel prev", channels.PrevBit(1999), 4},
        {"channel prev at the size", channels.PrevBit(2000), 1999},
        {"channel prev above the size", channels.PrevBit(2001), -1},
        {"channel first", channels.FirstBit(), 4},
        {"channel last", channels.LastBit(), 1999},
        {"channel last number", channels.GetLastChannelNumber(), 2000},
        {"empty last number", VChannelBits().GetLastChannelNumber(), 0},
        {"empty first", VDMXBits().FirstBit(), -1},
        {"bits next", any.NextBit(4), 19},
        {"bits prev", any.PrevBit(19), 4},
        {"bits last set", any.GetLastSet(), 20},
    };
    for (auto const& c : cases) EXPECT_EQ(c.result, c.expected) << c.name;

    log = Captured([&] { EXPECT_EQ(any.PrevBit(500), 19); });
    EXPECT_NE(log.find("invalid access 501, max 20"), std::string::npos) << log;
    log = Captured([&] { EXPECT_EQ(any.PrevBit(0), -1); });
    EXPECT_NE(log.find("invalid access 1, max 20"), std::string::npos) << log;
}

TEST(BitSets, Shifts) {
    VDMXBits slot0 = Slots({0});
    VDMXBits moved = slot0 >> 3;
    EXPECT_EQ(Members(moved), (std::vector<int>{3}));
    EXPECT_EQ(Members(slot0 >> 0), (std::vector<int>{0}));
    EXPECT_EQ(Members(Slots({10, 511}) >> 9), (std::vector<int>{19}));
    EXPECT_EQ(Members(Slots({10, 511}) << 9), (std::vector<int>{1, 502}));
    VDMXBits all = Slots({0, 100, 511});
    all >>= 512;
    EXPECT_TRUE(all.IsClear());
    EXPECT_EQ(Members(Slots({5}) >> -2), (std::vector<int>{3}));

    EXPECT_EQ(Members(Channels({7, 1999}) >> 1), (std::vector<int>{8}));
    EXPECT_EQ(Members(Channels({0, 8, 1999}) << 1), (std::vector<int>{7, 1998}));
    VChannelBits c = Channels({1});
    c <<= 4000;
    EXPECT_TRUE(c.IsClear());

    VBits any(40);
    any.Set(31, true);
    any.Set(39, true);
    VBits up = any >> 1;
    EXPECT_EQ(Members(up), (std::vector<int>{32}));
    EXPECT_EQ(up.GetBits()[1], 0x80000000u);
    EXPECT_EQ(Members(any << 31), (std::vector<int>{0, 8}));
    EXPECT_EQ(Members(any >> 0), (std::vector<int>{31, 39}));
    any >>= 40;
    EXPECT_TRUE(any.IsClear());
}

TEST(BitSets, RunLengthCode) {
    const VChannelBits sample = Channels({3, 4, 5, 300});
    struct Case {
        int length;
        int result;
    } lengths[] = {{8, 6}, {20, 6}, {7, -1}, {6, -1}, {1, -1}};
    for (auto const& c : lengths) {
        std::vector<unsigned char> buffer(static_cast<std::size_t>(c.length), 0xEE);
        EXPECT_EQ(sample.ToRunLength(buffer.data(), c.length), c.result) << c.length;
        if (c.result > 0) {
            EXPECT_EQ(std::vector<unsigned char>(buffer.begin(), buffer.begin() + 6),
                      (std::vector<unsigned char>{3, 3, 255, 0, 39, 1}));
        }
    }
    const unsigned char code[] = {3, 3, 255, 0, 39, 1};
    VChannelBits decoded = Channels({77});
    decoded.FromRunLength(code, 6);
    EXPECT_EQ(decoded, sample);

    unsigned char buffer[16];
    EXPECT_EQ(VChannelBits().ToRunLength(buffer, sizeof buffer), 0);

    // A set run longer than 255 continues after an empty clear run.
    EXPECT_EQ(Channels({0, 1, 2}).ToRunLength(buffer, sizeof buffer), 2);
    VChannelBits wide;
    wide.Set(0, 299, true);
    ASSERT_EQ(wide.ToRunLength(buffer, sizeof buffer), 4);
    EXPECT_EQ(std::vector<unsigned char>(buffer, buffer + 4), (std::vector<unsigned char>{0, 255, 0, 45}));

    std::string log = Captured([&] {
        const int n = Slots({511}).ToRunLength(buffer, sizeof buffer);
        ASSERT_EQ(n, 6);
        EXPECT_EQ(std::vector<unsigned char>(buffer, buffer + 6),
                  (std::vector<unsigned char>{255, 0, 255, 0, 1, 1}));
    });
    EXPECT_EQ(log, "");

    VBits any(512);
    any.Set(511, true);
    EXPECT_EQ(any.ToRunLength(buffer, sizeof buffer), 6);
    EXPECT_EQ(std::vector<unsigned char>(buffer, buffer + 6),
              (std::vector<unsigned char>{255, 0, 255, 0, 1, 1}));
    VBits back(512);
    back.FromRunLength(buffer, 6);
    EXPECT_TRUE(back == any);

    // Runs that reach past the end set what fits and report the rest once.
    const unsigned char past[] = {255, 0, 250, 10};
    VDMXBits slots;
    log = Captured([&] { slots.FromRunLength(past, 4); });
    EXPECT_EQ(Members(slots), (std::vector<int>{505, 506, 507, 508, 509, 510, 511}));
    EXPECT_NE(log.find("invalid DMX channel 513\n"), std::string::npos) << log;
    VBits small(8);
    log = Captured([&] { small.FromRunLength(past, 4); });
    EXPECT_TRUE(small.IsClear());
    EXPECT_EQ(log, "");
}

TEST(BitSets, TextListing) {
    struct Case {
        std::vector<int> members;
        std::string text;
    } cases[] = {
        {{}, "Empty"},
        {{0, 2, 3, 4}, "1, 3-5"},
        {{1999}, "2000"},
        {{0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30},
         "1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29\n         31"},
    };
    for (auto const& c : cases) {
        std::ostringstream out;
        Channels(c.members).DoDump(out);
        EXPECT_EQ(out.str(), c.text);
    }
    std::ostringstream out;
    Slots({0, 1, 511}).DoDump(out);
    EXPECT_EQ(out.str(), "1-2, 512");
}

TEST(BitSets, BadIndexReportsStopAfterAHundred) {
    struct Case {
        const char* name;
        std::atomic<int>& counter;
        std::function<void()> bad;
        std::string report;
        std::string notice;
    } cases[] = {
        {"channels", VChannelBits::sErrorCount, [] { EXPECT_FALSE(VChannelBits().Get(2000)); },
         "-e BITSERROR: Attempted access of invalid channel 2001\n",
         "No longer reporting reporting channel errors to prevent flooding.\n"},
        {"slots", VDMXBits::sErrorCount, [] { VDMXBits().Set(-5, true); },
         "-e BITSERROR: Attempted access of invalid DMX channel -4\n",
         "No longer reporting reporting DMX channel errors to prevent flooding.\n"},
        {"bits", VBits::sErrorCount, [] { EXPECT_FALSE(VBits(8).Get(8)); },
         "-e BITSERROR: VBits invalid access 9, max 8\n",
         "No longer reporting VBits errors to prevent flooding.\n"},
    };
    for (auto& c : cases) {
        c.counter = 0;
        std::string first = Captured(c.bad);
        EXPECT_NE(first.find(c.report), std::string::npos) << c.name << ": " << first;
        for (int i = 2; i < 100; ++i) Captured(c.bad);
        std::string hundredth = Captured(c.bad);
        EXPECT_NE(hundredth.find(c.report), std::string::npos) << c.name;
        EXPECT_NE(hundredth.find(c.notice), std::string::npos) << c.name << ": " << hundredth;
        EXPECT_EQ(Captured(c.bad), "") << c.name;
        EXPECT_EQ(c.counter.load(), 101) << c.name;
        c.counter = 0x7FFFFFFF; // saturates rather than wrapping back to reporting
        EXPECT_EQ(Captured(c.bad), "") << c.name;
        EXPECT_EQ(c.counter.load(), 0x7FFFFFFF) << c.name;
        c.counter = 0;
    }
}

TEST(BitSets, CopiesOfVBitsOwnTheirWords) {
    unsigned int words[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
    VBits onCaller(words, 40);
    EXPECT_EQ(words[0], 0u); // cleared on construction
    onCaller.Set(0, true);
    EXPECT_EQ(words[0], 0x80000000u);
    VBits copy(onCaller);
    copy.Set(1, true);
    EXPECT_EQ(words[0], 0x80000000u);
    EXPECT_NE(copy.GetBits(), words);
    VBits assigned(40);
    assigned = copy;
    EXPECT_EQ(Members(assigned), (std::vector<int>{0, 1}));
    VBits none(nullptr, 10);
    none.Set(9, true);
    EXPECT_EQ(none.LastBit(), 9);
}

} // namespace
