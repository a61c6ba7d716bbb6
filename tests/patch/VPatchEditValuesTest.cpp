#include "foundation/CapturedLog.h"
#include "foundation/VCDescStream.h"
#include "foundation/VOBufferStream.h"
#include "patch/VPatchDMXRange.h"
#include "patch/VPatchEditContextInfo.h"
#include "platform/archive/ArchiveEdits.h"
#include "platform/archive/KeyedArchive.h"
#include "platform/foundation/PlString.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

using platform::PlArray;
using platform::PlObject;

namespace {

PlArray Ranges(std::initializer_list<std::array<uint16_t, 4>> values) {
    std::vector<PlObject> objects;
    for (auto const& v : values) objects.emplace_back(VPatchDMXRange::rangeWithChannel(v[0], v[1], v[2], v[3]));
    return PlArray::arrayWithVector(objects);
}

std::vector<uint16_t> Keys(VCDescStream& s) {
    uint16_t end = 0;
    s.GetStream()->Write(&end, 2);
    std::vector<uint16_t> keys;
    for (VCDesc d = VCDesc::CreateVCDesc(s.GetStream()->GetBuffer(), s.GetStream()->GetPosition());
         !d.IsTerminator(); d = d.NextDesc())
        keys.push_back(d.GetKey());
    return keys;
}

} // namespace

TEST(VPatchDMXRange, DescribesItselfAndComparesByValue) {
    struct Case {
        std::array<uint16_t, 4> v;
        char const* text;
    } const cases[] = {
        {{12, 1, 1, 1}, "chan: 12  address: 0.1"},
        {{12, 1, 1, 4}, "chan: 12  address: 0.1-4"},
        {{3, 7, 500, 13}, "chan: 3  address: 6.500-512"},
        {{12, 0, 1, 1}, "Invalid DMX Range"},
        {{0, 1, 1, 1}, "Invalid DMX Range"},
        {{1, 1, 1, 0}, "Invalid DMX Range"},
    };
    for (auto const& c : cases) {
        auto r = VPatchDMXRange::rangeWithChannel(c.v[0], c.v[1], c.v[2], c.v[3]);
        EXPECT_EQ(r->description(), c.text);
        EXPECT_TRUE(r->isEqual(*VPatchDMXRange::rangeWithChannel(c.v[0], c.v[1], c.v[2], c.v[3])));
        EXPECT_FALSE(r->isEqual(*VPatchDMXRange::rangeWithChannel(c.v[0], c.v[1], c.v[2], c.v[3] + 1)));
    }
}

TEST(VPatchDMXRange, ArchiveRoundTripsAndForeignArchivesAreRefused) {
    PlArray ranges = Ranges({{1, 2, 3, 4}, {65535, 702, 512, 1}});
    platform::PlData data = VPatchDMXRange::ArchiveRanges(ranges);
    ASSERT_TRUE(data);
    PlArray back = VPatchDMXRange::UnarchiveRanges(data.bytes(), data.length());
    ASSERT_TRUE(back);
    EXPECT_TRUE(back.isEqual(ranges));

    // An archive of strings is no range list.
    platform::PlData strings = platform::KeyedArchiver::archivedDataWithRootObject(
        PlArray::arrayWithObjects({PlObject(platform::PlString("x"))}));
    EXPECT_FALSE(VPatchDMXRange::UnarchiveRanges(strings.bytes(), strings.length()));
    uint8_t junk[] = {'b', 'p', 'l', 'i', 's', 't', '0', '0', 1, 2, 3};
    EXPECT_FALSE(VPatchDMXRange::UnarchiveRanges(junk, sizeof junk));
    EXPECT_FALSE(VPatchDMXRange::UnarchiveRanges(nullptr, 0));
}

// Each field is kept as an int32: a number the field cannot hold would wrap
// into one it can (a universe of 65537 into 1). It is taken as if absent,
// which leaves the range invalid, and said.
TEST(VPatchDMXRange, AnArchivedNumberItsFieldCannotHoldIsAsIfAbsentAndSaidSo) {
    const platform::PlData data = VPatchDMXRange::ArchiveRanges(Ranges({{12, 2, 3, 4}}));
    ASSERT_TRUE(data);
    struct Case {
        const char* key;
        long long number;
        std::array<uint16_t, 4> read;
        bool said;
    } const cases[] = {
        {"channel", 65535, {65535, 2, 3, 4}, false}, {"channel", 65536, {0, 2, 3, 4}, true},
        {"universe", 65537, {12, 0, 3, 4}, true},    {"address", -1, {12, 2, 0, 4}, true},
        {"size", 2147483647, {12, 2, 3, 0}, true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.number));
        const platform::PlData damaged = archivetest::WithNumberFor(data, c.key, c.number);
        PlArray back;
        const auto lines = CapturedLogLines(
            [&] { back = VPatchDMXRange::UnarchiveRanges(damaged.bytes(), damaged.length()); });
        ASSERT_TRUE(back);
        ASSERT_EQ(back.count(), 1u);
        EXPECT_TRUE(back.isEqual(Ranges({c.read})));
        EXPECT_EQ(CountContaining(lines, "DMX range " + std::string(c.key) + " " + std::to_string(c.number) +
                                             " is out of range"),
                  c.said ? 1 : 0);
    }
}

TEST(VPatchEditContextInfo, SettersMarkTheSettingsGiven) {
    auto info = VPatchEditContextInfo::infoWithType(2);
    EXPECT_EQ(info->infoBits(), kEditInfoAlwaysSet | kEditInfoType);
    EXPECT_EQ(info->duplicationCount(), 1);
    EXPECT_TRUE(info->quickPatchEnabled());

    struct Case {
        char const* what;
        std::function<void(VPatchEditContextInfo&)> set;
        uint32_t bit;
        bool marked;
    } const cases[] = {
        {"duplication 3", [](auto& i) { i.setDuplicationCount(3); }, kEditInfoDuplicationCount, true},
        {"duplication 0", [](auto& i) { i.setDuplicationCount(0); }, kEditInfoDuplicationCount, false},
        {"address spacing", [](auto& i) { i.setDmxAddressSpacing(16); }, kEditInfoAddressSpacing, true},
        {"address spacing 0", [](auto& i) { i.setDmxAddressSpacing(0); }, kEditInfoAddressSpacing, false},
        {"dimmer spacing", [](auto& i) { i.setDmxDimmerSpacing(2); }, kEditInfoDimmerSpacing, true},
        {"spacing x", [](auto& i) { i.setSpacingX(18.0f); }, kEditInfoSpacingX, true},
        {"spacing x 0", [](auto& i) { i.setSpacingX(0.0f); }, kEditInfoSpacingX, false},
        {"filter", [](auto& i) { i.setFilterType(0); }, kEditInfoFilterType, true},
        {"manufacturer filter", [](auto& i) { i.setFilterByManufacturer(false); }, kEditInfoFilterByManufacturer,
         true},
        {"ranges", [](auto& i) { i.setIntensityDMXRanges(Ranges({{1, 1, 1, 1}})); }, kEditInfoIntensityRanges, true},
        {"no ranges", [](auto& i) { i.setControlDMXRanges(PlArray::array()); }, kEditInfoControlRanges, false},
        {"marked id", [](auto& i) { i.setdeviceID("A/B/C"); }, kEditInfoDeviceID, true},
        {"plain id", [](auto& i) { i.setDeviceID("A/B/C"); }, kEditInfoDeviceID, false},
        {"show quick patch off", [](auto& i) { i.setShowQuickPatch(false); }, kEditInfoQuickPatch, false},
        {"quick patch", [](auto& i) { i.setQuickPatchEnabled(false); }, kEditInfoQuickPatch, false},
    };
    for (auto const& c : cases) {
        VPatchEditContextInfo i;
        i.setDuplicationCount(5);
        i.setDmxAddressSpacing(1);
        i.setSpacingX(1.0f);
        i.setControlDMXRanges(Ranges({{1, 1, 1, 1}}));
        c.set(i);
        EXPECT_EQ((i.infoBits() & c.bit) != 0, c.marked) << c.what;
        EXPECT_TRUE(i.infoBits() & kEditInfoAlwaysSet) << c.what;
    }
}

TEST(VPatchEditContextInfo, CompareAndSelectiveCopy) {
    VPatchEditContextInfo a, b;
    b.setDeviceID("Maker/Fixture/Mode");
    EXPECT_EQ(a.compare(b), kEditInfoDeviceID);
    b.setNewFixture(true);
    EXPECT_EQ(a.compare(b), kEditInfoDeviceID) << "the new-fixture flag never counts";

    b.setDmxAddressSpacing(8);
    b.target().Set(4, true);
    // Only the flags asked for are taken, and taking the identifier marks nothing.
    a.setInfo(b, kEditInfoDeviceID);
    EXPECT_EQ(a.deviceID(), "Maker/Fixture/Mode");
    EXPECT_FALSE(a.infoBits() & kEditInfoDeviceID);
    EXPECT_EQ(a.dmxAddressSpacing(), 0);
    EXPECT_EQ(a.compare(b), kEditInfoAddressSpacing | kEditInfoTarget);
    a.setInfo(b, kEditInfoAll);
    EXPECT_EQ(a.compare(b), 0u);
    EXPECT_FALSE(a.newFixture());

    VPatchEditContextInfo n;
    n.setSpacingX(std::nanf(""));
    EXPECT_EQ(n.compare(n), kEditInfoSpacingX) << "a spacing that is not a number always differs";
}

TEST(VPatchEditContextInfo, CloneKeepsEverythingButNewFixture) {
    VPatchEditContextInfo a;
    a.setdeviceID("M/F/O");
    a.setIntensityDMXRanges(Ranges({{1, 1, 1, 2}, {2, 1, 3, 2}}));
    a.setNewFixture(true);
    auto c = a.clone();
    EXPECT_EQ(c->deviceID(), "M/F/O");
    EXPECT_TRUE(c->intensityDMXRanges().isEqual(a.intensityDMXRanges()));
    EXPECT_FALSE(c->newFixture());
    EXPECT_EQ(c->compare(a), 0u);
}

TEST(VPatchEditContextInfo, DescriptorFormWritesTheFlaggedFieldsInOrderAndReadsBack) {
    VPatchEditContextInfo a;
    a.setType(3);
    a.setdeviceID("Maker/Fixture/Mode");
    a.setFilterType(42);
    a.setFilterByManufacturer(true);
    a.setDmxAddressSpacing(16);
    a.setDmxDimmerSpacing(4);
    a.setDuplicationCount(7);
    a.setSpacingX(12.5f);
    a.setQuickPatchEnabled(false);
    a.setNewFixture(true);
    a.target().Set(9, 11, true);
    a.setIntensityDMXRanges(Ranges({{10, 2, 1, 1}}));
    a.setControlDMXRanges(Ranges({{10, 3, 5, 16}, {11, 3, 21, 16}}));

    VCDescStream none(256);
    a.addInfoToStream(none, 0);
    EXPECT_EQ(none.GetStream()->GetPosition(), 0u);

    VCDescStream all(1024);
    a.addInfoToStream(all, kEditInfoAll);
    EXPECT_EQ(Keys(all), (std::vector<uint16_t>{60, 62, 65, 66, 73, 74, 63, 75, 77, 78, 67, 71, 72}));

    VPatchEditContextInfo b;
    uint32_t found = b.getInfoUsingDesc(VCDesc::CreateVCDesc(all.GetStream()->GetBuffer(), all.GetStream()->GetPosition()));
    EXPECT_EQ(found, kEditInfoAll);
    EXPECT_EQ(b.compare(a), 0u);
    EXPECT_TRUE(b.newFixture());
}

TEST(VPatchEditContextInfo, RangeDataThatIsNoArchiveLeavesTheField) {
    VCDescStream s(256);
    uint8_t junk[] = {1, 2, 3, 4, 5};
    s.WriteDesc(71, kDescData, junk, sizeof junk);
    s.WriteUInt(63, 4);
    uint16_t end = 0;
    s.GetStream()->Write(&end, 2);
    VPatchEditContextInfo b;
    b.setIntensityDMXRanges(Ranges({{1, 1, 1, 1}}));
    uint32_t found = b.getInfoUsingDesc(VCDesc::CreateVCDesc(s.GetStream()->GetBuffer(), s.GetStream()->GetPosition()));
    EXPECT_EQ(found, kEditInfoDuplicationCount);
    EXPECT_EQ(b.intensityDMXRanges().count(), 1u);
    EXPECT_EQ(b.duplicationCount(), 4);
}
