#include "foundation/VOrderedGroup.h"
#include "foundation/VOBufferStream.h"

#include "CapturedLog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using Words = std::vector<uint16_t>;

Words Encode(const VOrderedGroup& g) {
    VOBufferStream out(32);
    g.BuildCompressedStream(out);
    Words w(out.GetPosition() / 2);
    std::memcpy(w.data(), out.GetBuffer(), w.size() * 2);
    return w;
}

Words Entries(const VOrderedGroup& g) {
    Words w;
    for (uint16_t i = 0; i < g.GetCount(); ++i) w.push_back(g.GetEntry(i));
    return w;
}

VOrderedGroup Parts(std::initializer_list<uint16_t> channels) {
    VOrderedGroup g;
    for (uint16_t c : channels) g.AddPart(c);
    return g;
}

VOrderedGroup OnePart(std::initializer_list<uint16_t> channels) {
    VOrderedGroup g;
    g.AddEmptyPart();
    for (uint16_t c : channels) g.AddChannel(c);
    return g;
}

TEST(VOrderedGroupTest, CompressedStreamFixtures) {
    VChannelBits oneToFive;
    oneToFive.Set(0, 4, true);
    VOrderedGroup threeEmpty, twoEmpty, mixed, falling, partRunFalling;
    for (int i = 0; i < 3; ++i) threeEmpty.AddEmptyPart();
    for (int i = 0; i < 2; ++i) twoEmpty.AddEmptyPart();
    mixed.AddChannels(oneToFive);
    mixed.AddParts(10, 11);
    falling.AddEmptyPart();
    for (uint16_t c : {9, 8, 7, 6}) falling.AddChannel(c);
    partRunFalling.AddParts(20, 17);
    VOrderedGroup channelsGroup;
    channelsGroup.AddChannels(oneToFive);
    struct Case {
        const char* name;
        VOrderedGroup group;
        Words words;
    } cases[] = {
        {"parts of their own", Parts({5, 6, 7, 9}), {0xC005, 0x8007, 0x8009, 0x0000}},
        {"one part", channelsGroup, {0xC001, 0x0005, 0x0000}},
        {"stepped run", OnePart({2, 4, 6, 8}), {0xC002, 0x4008, 0x0002, 0x0000}},
        {"two with a step", OnePart({2, 4}), {0x8002, 0x0004, 0x0000}},
        {"three empty parts", threeEmpty, {0xC000, 0x0003, 0x0000}},
        {"two empty parts", twoEmpty, {0x8000, 0x8000, 0x0000}},
        {"run then part run", mixed, {0xC001, 0x0005, 0xC00A, 0x800B, 0x0000}},
        {"falling run", falling, {0xC009, 0x0006, 0x0000}},
        {"falling part run", partRunFalling, {0xC014, 0x8011, 0x0000}},
        {"parts with a step are single", Parts({10, 12}), {0x800A, 0x800C, 0x0000}},
        {"empty", VOrderedGroup(), {0x0000}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Encode(c.group), c.words) << c.name;
        VOrderedGroup back(c.words.data());
        EXPECT_TRUE(back == c.group) << c.name;
        EXPECT_TRUE(back.GetBits() == c.group.GetBits()) << c.name;
    }
    VOrderedGroup fourParts(Words{0xC005, 0x8007, 0x8009, 0x0000}.data());
    EXPECT_EQ(fourParts.GetMaxPart(), 4);
    EXPECT_EQ(fourParts.CountChannels(), 4);
}

TEST(VOrderedGroupTest, BigEndianStreams) {
    VOBufferStream out(16);
    out.SetBigEndian(true);
    Parts({5, 6}).BuildCompressedStream(out);
    std::vector<uint8_t> bytes(out.GetBuffer(), out.GetBuffer() + out.GetPosition());
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0xC0, 0x05, 0x80, 0x06, 0x00, 0x00}));
}

TEST(VOrderedGroupTest, DecodingStopsAtBadRecords) {
    struct Case {
        const char* name;
        Words words;
        Words entries;
    } cases[] = {
        {"a run with step 0", {0x8001, 0xC00A, 0x4014, 0x0000, 0x8005, 0}, {0x8001}},
        {"a run past the last channel", {0x8001, 0xC7CF, 0x07D5, 0}, {0x8001}},
        {"a channel past the last", {0x8001, 0x0FA0, 0x8002, 0}, {0x8001}},
        {"a run ended by the terminator", {0x8001, 0xC002, 0x0000, 0x8003, 0}, {0x8001}},
        {"empty parts counted in the next word", {0xC000, 0x0002, 0x0003, 0}, {0x8000, 0x8000, 0x0003}},
        {"a stepped run stops at its end", {0xC001, 0x400A, 0x0004, 0}, {0x8001, 5, 9}},
    };
    for (const Case& c : cases) {
        VOrderedGroup g(c.words.data());
        EXPECT_EQ(Entries(g), c.entries) << c.name;
    }
}

TEST(VOrderedGroupTest, BoundedDecodingNeverReadsPastItsBytes) {
    // No terminator: the words end with the bytes.
    Words words = {0x8001, 0xC002};
    VOrderedGroup g(words.data(), static_cast<uint32_t>(words.size() * 2));
    EXPECT_EQ(Entries(g), (Words{0x8001}));
    VOrderedGroup odd(words.data(), 3);
    EXPECT_EQ(Entries(odd), (Words{0x8001}));

    // A run of every channel, then more: decoding stops at 3999 entries.
    Words many = {0xC001, 0x87D0, 0xC001, 0x87D0, 0xC001, 0x87D0, 0};
    VOrderedGroup full(many.data(), static_cast<uint32_t>(many.size() * 2));
    EXPECT_EQ(full.GetCount(), 3999);
    EXPECT_EQ(Encode(full).back(), 0);
    Words huge = {0xC000, 0xFFFF, 0};
    VOrderedGroup emptyParts(huge.data(), 6);
    EXPECT_EQ(emptyParts.GetCount(), 3999);
}

TEST(VOrderedGroupTest, AddingChannels) {
    VOrderedGroup g;
    g.AddChannel(4);
    g.AddChannel(5);
    g.AddEmptyPart();
    g.AddChannel(9);
    g.AddChannel(0);
    g.AddChannel(2001);
    g.AddPart(3);
    EXPECT_EQ(Entries(g), (Words{0x8004, 5, 0x8009, 0x8003})) << "the empty part is filled";
    EXPECT_EQ(g.GetMaxPart(), 3);
    EXPECT_EQ(g.GetChannelPart(9), 2);
    EXPECT_EQ(g.GetChannelPart(7), 0);
    EXPECT_EQ(g.FirstChannel(), 4);
    EXPECT_EQ(g.LastChannel(), 3);
    EXPECT_EQ(g.NextChannel(4), 5);
    EXPECT_EQ(g.NextChannel(3), 0);
    EXPECT_EQ(g.PrevChannel(9), 5);
    EXPECT_EQ(g.PrevChannel(4), 0);
    EXPECT_TRUE(g.GetBits().Get(8));

    VOrderedGroup other;
    other.AddOGPart(g, 1);
    EXPECT_EQ(Entries(other), (Words{0x8004, 5}));
    other.AddOGPart(g, 0);
    other.AddOGPart(g, 7);
    EXPECT_EQ(other.GetCount(), 2);
    other.Add(g);
    EXPECT_EQ(Entries(other), (Words{0x8004, 5, 0x8004, 5, 0x8009, 0x8003}));

    VOrderedGroup all;
    all.SetAll();
    EXPECT_EQ(all.GetCount(), 2000);
    EXPECT_EQ(Encode(all), (Words{0xC001, 0x87D0, 0}));
    all.AddPart(5);
    all.AddParts(1, 2000);
    EXPECT_EQ(all.GetCount(), 3999) << "no more than 3999 entries";

    VOrderedGroup sane;
    sane.AddPart(1);
    EXPECT_TRUE(sane.Sanity());
    sane.AddChannel(2);
    EXPECT_FALSE(sane.Sanity());
}

TEST(VOrderedGroupTest, RemovingChannels) {
    VOrderedGroup g = OnePart({1, 2, 3});
    g.AddPart(7);
    g.AddPart(8);
    g.AddEmptyPart();
    g.Clear(1);
    EXPECT_EQ(Entries(g), (Words{0x8002, 3, 0x8007, 0x8008, 0x8000}))
        << "the part starts with the next channel";
    g.Clear(7);
    EXPECT_EQ(Entries(g), (Words{0x8002, 3, 0x8008, 0x8000})) << "a part of one channel leaves no trace";
    g.Clear(2, 3, false);
    EXPECT_EQ(Entries(g), (Words{0x8008, 0x8000}));
    EXPECT_FALSE(g.GetBits().Get(1));
    g.Clear(0, 5, false);
    EXPECT_EQ(g.GetCount(), 2);

    VOrderedGroup h = Parts({1, 2, 3, 4});
    VChannelBits keep;
    keep.Set(1, 2, true);
    keep.Set(9, true);
    h &= keep;
    EXPECT_EQ(Entries(h), (Words{0x8002, 0x8003}));
    h |= keep;
    EXPECT_EQ(Entries(h), (Words{0x8002, 0x8003, 0x800A}));
    VChannelBits flip;
    flip.Set(2, true);
    flip.Set(4, true);
    h ^= flip;
    EXPECT_EQ(Entries(h), (Words{0x8002, 0x800A, 0x8005}));
    h.Invert(2);
    h.Invert(6);
    EXPECT_EQ(Entries(h), (Words{0x800A, 0x8005, 0x8006}));
    h.Invert(7, 5);
    EXPECT_EQ(Entries(h), (Words{0x800A, 0x8007})) << "7, 6 and 5 toggle in turn";
    EXPECT_TRUE(h != Parts({10, 6}));
    EXPECT_TRUE(h == Parts({10, 7}));
}

TEST(VOrderedGroupTest, Iterator) {
    VOrderedGroup g = OnePart({1, 2});
    g.AddEmptyPart();
    g.AddChannel(7);
    g.AddChannel(8);
    VOGIterator it(g);
    std::vector<std::pair<uint16_t, uint16_t>> forward, backward;
    while (it.Next()) forward.push_back({it.Channel(), it.Part()});
    EXPECT_EQ(forward, (std::vector<std::pair<uint16_t, uint16_t>>{{1, 1}, {2, 1}, {7, 2}, {8, 2}}));
    EXPECT_EQ(it.Channel(), 0);
    while (it.Prev()) backward.push_back({it.Channel(), it.Part()});
    EXPECT_EQ(backward, (std::vector<std::pair<uint16_t, uint16_t>>{{8, 2}, {7, 2}, {2, 1}, {1, 1}}));
    VOrderedGroup empty;
    VOGIterator none(empty);
    EXPECT_FALSE(none.Next());
    EXPECT_FALSE(none.Prev());
}

TEST(VOrderedGroupTest, TextForm) {
    VChannelBits oneToFive;
    oneToFive.Set(0, 4, true);
    VOrderedGroup mixed;
    mixed.AddChannels(oneToFive);
    mixed.AddParts(10, 11);
    VOrderedGroup empties;
    empties.AddPart(3);
    for (int i = 0; i < 3; ++i) empties.AddEmptyPart();
    struct Case {
        VOrderedGroup group;
        std::vector<std::string> lines;
    } cases[] = {
        {mixed, {"Sel: P 1 C 1-5 P 2-3 C 10-11"}},
        {OnePart({2, 4, 6, 8}), {"Sel: P 1 C 2-8 by 2"}},
        {Parts({10, 12}), {"Sel: P 1 C 10 P 2 C 12"}},
        {empties, {"Sel: P 1 C 3 P 2-4"}},
        {VOrderedGroup(), {"Sel:"}},
    };
    for (const Case& c : cases) EXPECT_EQ(CapturedLogLines([&] { c.group.Log(4, "Sel:"); }), c.lines);

    // Long groups are logged in lines of about 80 characters.
    VOrderedGroup scattered;
    for (uint16_t i = 1; i <= 44; ++i) scattered.AddChannel(static_cast<uint16_t>(i * i));
    std::vector<std::string> lines = CapturedLogLines([&] { scattered.Log(4, "G"); });
    EXPECT_GT(lines.size(), 2u);
    for (const std::string& l : lines) EXPECT_LE(l.size(), 100u);
}

} // namespace
