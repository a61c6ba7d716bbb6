#include "patch/CDMXAddresses.h"
#include "patch/CDMXSpec.h"
#include "patch/VDMXAddress.h"
#include "patch/VDMXBus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

VDMXBits Slots(int first, int last) {
    VDMXBits bits;
    bits.Set(first - 1, last - 1, true);
    return bits;
}

std::string Text(VStr255 const& s) {
    return s.cstr();
}

TEST(VDMXBusTest, NumbersAndLetters) {
    struct Case {
        unsigned short number;
        const char* letters;
    } cases[] = {{0, "-"},   {1, "A"},   {26, "Z"},   {27, "AA"},
                 {52, "AZ"}, {53, "BA"}, {702, "ZZ"}, {703, "AAA"}};
    for (auto const& c : cases) {
        VDMXBus bus;
        bus.SetBusNumber(c.number);
        EXPECT_EQ(Text(bus.GetBusLetter()), c.letters) << c.number;
        CDMXBus typed(c.number);
        EXPECT_EQ(Text(typed.GetBusLetter()), c.letters) << c.number;
    }
}

TEST(VDMXBusTest, LettersToNumbers) {
    struct Case {
        const char* text;
        unsigned short number;
    } cases[] = {{"a", 1}, {"Zz", 702}, {"zz", 702}, {"AZ9", 52}, {"ABC", 0}, {"", 0}, {"7", 0}, {"1A", 0}};
    for (auto const& c : cases) {
        VStr255 text(c.text);
        VDMXBus bus;
        bus.SetBusNumber(99);
        bus.SetBusLetter(text);
        EXPECT_EQ(bus.GetBusNumber(), c.number) << c.text;
        CDMXBus typed(99);
        typed.SetBusLetter(text);
        EXPECT_EQ(typed.GetBusNumber(), c.number) << c.text;
    }
}

TEST(VDMXBusTest, NoBusSortsLast) {
    VDMXBus none, first, last;
    first.SetBusNumber(1);
    last.SetBusNumber(702);
    EXPECT_TRUE(first < last);
    EXPECT_TRUE(last < none);
    EXPECT_FALSE(none < last);
    EXPECT_TRUE(none > last);
    EXPECT_FALSE(none < none);
    EXPECT_FALSE(none > none);
    std::vector<CDMXSpec> specs = {CDMXSpec(CDMXBus(0), 5), CDMXSpec(CDMXBus(2), 0), CDMXSpec(CDMXBus(2), 9),
                                   CDMXSpec(CDMXBus(1), 300)};
    std::sort(specs.begin(), specs.end());
    std::vector<std::string> order;
    for (auto const& s : specs) order.push_back(Text(s.GetText()));
    EXPECT_EQ(order, (std::vector<std::string>{"A300", "B9", "B0", ""}));
}

TEST(VDMXAddressTest, AddressTexts) {
    struct Case {
        const char* text;
        bool ok;
        unsigned short bus, start;
    } cases[] = {
        {"A 12", true, 1, 12}, {"aa1", true, 27, 1}, {" b 7 ", true, 2, 7},         {"B512", true, 2, 512},
        {"B513", false, 0, 0}, {"B0", false, 0, 0},  {"ABC1", false, 0, 0},         {"12", false, 0, 0},
        {"", false, 0, 0},     {"A", false, 0, 0},   {"A99999999999", false, 0, 0}, {"zz3x", true, 702, 3},
    };
    for (auto const& c : cases) {
        VDMXAddress address(5, 40, 2u);
        bool ok = address.SetText(VStr255(c.text));
        EXPECT_EQ(ok, c.ok) << c.text;
        EXPECT_EQ(address.GetBusNumber(), c.ok ? c.bus : 5) << c.text;
        EXPECT_EQ(address.GetStartAddress(), c.ok ? c.start : 40) << c.text;
        // Only the bus and start move; the footprint and validity stay.
        EXPECT_EQ(address.GetFootprint(), Slots(40, 41)) << c.text;

        CDMXSpec spec(CDMXBus(5), 40);
        EXPECT_EQ(spec.SetText(VStr255(c.text)), c.ok) << c.text;
        EXPECT_EQ(spec.GetBus().GetBusNumber(), c.ok ? c.bus : 5) << c.text;
        EXPECT_EQ(spec.GetChannel(), c.ok ? c.start : 40) << c.text;
    }
}

TEST(VDMXAddressTest, TextForms) {
    EXPECT_EQ(Text(VDMXAddress(1, 12, 1u).GetText()), "A12");
    EXPECT_EQ(Text(VDMXAddress(28, 1, 1u).GetText()), "AB1");
    EXPECT_EQ(Text(VDMXAddress(1, 0, VDMXBits()).GetText()), "A0");
    EXPECT_EQ(Text(VDMXAddress(0, 5, 1u).GetText()), "");
    EXPECT_EQ(Text(CDMXSpec(CDMXBus(1), 0).GetText()), "A0");
    EXPECT_EQ(Text(CDMXSpec(CDMXBus(0), 7).GetText()), "");
    EXPECT_FALSE(CDMXSpec(CDMXBus(0), 7).IsValid());
    EXPECT_TRUE(CDMXSpec(CDMXBus(3), 512).IsValid());
    EXPECT_FALSE(CDMXSpec(CDMXBus(3), 513).IsValid());
}

TEST(VDMXAddressTest, ConstructionAndValidity) {
    struct Case {
        const char* what;
        VDMXAddress address;
        bool valid;
        unsigned short start;
        VDMXBits footprint;
    } cases[] = {
        {"510 + 3 slots fits", VDMXAddress(3, 510, 3u), true, 510, Slots(510, 512)},
        {"510 + 4 slots passes 512", VDMXAddress(3, 510, 4u), false, 510, VDMXBits()},
        {"start 0", VDMXAddress(3, 0, 4u), false, 0, VDMXBits()},
        {"one slot", VDMXAddress(3, 7, 1u), true, 7, Slots(7, 7)},
        {"no bus", VDMXAddress(0, 7, 1u), false, 7, Slots(7, 7)},
        {"from a footprint", VDMXAddress(2, Slots(20, 30)), true, 20, Slots(20, 30)},
        {"empty footprint", VDMXAddress(2, VDMXBits()), false, 0, VDMXBits()},
        {"start outside footprint", VDMXAddress(2, 5, Slots(20, 30)), false, 5, Slots(20, 30)},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(c.address.IsValid(), c.valid) << c.what;
        EXPECT_EQ(c.address.GetStartAddress(), c.start) << c.what;
        EXPECT_EQ(c.address.GetFootprint(), c.footprint) << c.what;
        EXPECT_EQ(c.address.GetWrapMode(), VDMXAddress::kWrapToNextBus) << c.what;
    }
}

TEST(VDMXAddressTest, MovingUpWrapsToTheNextBus) {
    VDMXAddress address(4, 500, Slots(500, 511));
    ASSERT_TRUE(address.IsValid());

    VDMXAddress byOne = address + 1;
    EXPECT_TRUE(byOne.IsValid());
    EXPECT_EQ(byOne.GetBusNumber(), 4);
    EXPECT_EQ(byOne.GetStartAddress(), 501);
    EXPECT_EQ(byOne.GetFootprint(), Slots(501, 512));

    // Past 512: slot 1 of the next bus, the footprint as it stood from its start.
    VDMXAddress byFive = address + 5;
    EXPECT_TRUE(byFive.IsValid());
    EXPECT_EQ(byFive.GetBusNumber(), 5);
    EXPECT_EQ(byFive.GetStartAddress(), 1);
    EXPECT_EQ(byFive.GetFootprint(), Slots(1, 12));

    // A gap in the footprint keeps its place relative to the start.
    VDMXBits gapped = Slots(510, 510);
    gapped.Set(511, true);
    VDMXAddress g(1, 510, gapped);
    g += 100;
    EXPECT_EQ(g.GetBusNumber(), 2);
    VDMXBits expected = Slots(1, 1);
    expected.Set(2, true);
    EXPECT_EQ(g.GetFootprint(), expected);

    // The original is left alone by operator+.
    EXPECT_EQ(address.GetStartAddress(), 500);
}

TEST(VDMXAddressTest, MovingDown) {
    VDMXAddress address(1, 3, 2u);
    VDMXAddress down = address - 2;
    EXPECT_TRUE(down.IsValid());
    EXPECT_EQ(down.GetStartAddress(), 1);
    EXPECT_EQ(down.GetFootprint(), Slots(1, 2));

    EXPECT_FALSE((address - 3).IsValid());

    VDMXAddress invalid;
    invalid -= 1;
    invalid += 1;
    EXPECT_FALSE(invalid.IsValid());
    EXPECT_EQ(invalid.GetStartAddress(), 0);
    EXPECT_TRUE(invalid.GetFootprint().IsClear());
}

TEST(VDMXAddressTest, UnionAndIntersection) {
    VDMXAddress a10(1, 10, 3u), a20(1, 20, 2u), b10(2, 10, 3u);
    VDMXAddress u = a10 | a20;
    VDMXBits both = Slots(10, 12) | Slots(20, 21);
    EXPECT_TRUE(u.IsValid());
    EXPECT_EQ(u.GetStartAddress(), 10);
    EXPECT_EQ(u.GetFootprint(), both);
    EXPECT_FALSE((a10 | b10).IsValid());
    EXPECT_FALSE((a10 | VDMXAddress()).IsValid());

    VDMXAddress left = a10;
    left |= VDMXAddress();
    EXPECT_TRUE(left == a10) << "an invalid right side leaves |= alone";

    VDMXAddress x = VDMXAddress(1, 10, 6u) & VDMXAddress(1, 13, 8u);
    EXPECT_TRUE(x.IsValid());
    EXPECT_EQ(x.GetStartAddress(), 13);
    EXPECT_EQ(x.GetFootprint(), Slots(13, 15));

    VDMXAddress none = a10 & a20;
    EXPECT_FALSE(none.IsValid());
    EXPECT_EQ(none.GetStartAddress(), 0);
    VDMXAddress inPlace = a10;
    inPlace &= a20;
    EXPECT_FALSE(inPlace.IsValid());
    EXPECT_EQ(inPlace.GetStartAddress(), 10);
}

TEST(VDMXAddressTest, Equality) {
    EXPECT_FALSE(VDMXAddress() == VDMXAddress());
    EXPECT_TRUE(VDMXAddress(1, 10, 3u) == VDMXAddress(1, Slots(10, 12)));
    EXPECT_FALSE(VDMXAddress(1, 10, 3u) == VDMXAddress(1, 10, 4u));
    EXPECT_FALSE(VDMXAddress(1, 10, 3u) == VDMXAddress(2, 10, 3u));
}

TEST(CDMXAddressesTest, SlotListTexts) {
    struct Case {
        const char* text;
        bool ok;
        std::vector<int> slots;
    } cases[] = {
        {"1, 3,5  ", true, {1, 3, 5}}, {"1 x 3", false, {1}}, {"", true, {}},       {"512,1", true, {1, 512}},
        {"4,0,6", false, {4}},         {"2,513", false, {2}}, {"12x", false, {12}}, {"99999", false, {}},
    };
    for (auto const& c : cases) {
        CDMXAddresses addresses;
        EXPECT_EQ(addresses.SetText(c.text), c.ok) << c.text;
        std::vector<int> got;
        VDMXBits bits = addresses.GetBits();
        for (int i = bits.FirstBit(); i >= 0; i = bits.NextBit(i)) got.push_back(i + 1);
        EXPECT_EQ(got, c.slots) << c.text;
    }
}

TEST(CDMXAddressesTest, TextOfSlotsAndAddingToASet) {
    CDMXAddresses addresses;
    std::string text = "untouched";
    EXPECT_FALSE(addresses.GetText(text));
    EXPECT_EQ(text, "");
    ASSERT_TRUE(addresses.SetText("5,1"));
    ASSERT_TRUE(addresses.SetText("3"));
    EXPECT_TRUE(addresses.GetText(text));
    EXPECT_EQ(text, "1,3,5");
    CDMXAddresses copy(addresses.GetBits());
    EXPECT_TRUE(copy == addresses);
}

} // namespace
