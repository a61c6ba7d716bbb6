#include "LogCapture.h"
#include "StatusTestSupport.h"

#include "foundation/VIBufferStream.h"
#include "foundation/VOBufferStream.h"
#include "showdata/StreamBytes.h"
#include "showdata/VStatusEntry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes CueBytes(const StatusEntry& e) {
    VOBufferStream out(64);
    VStatusEntry::BuildCueStream(&e, &out);
    VStatusEntry::BuildCuePaletteStream(&e, &out);
    return Bytes(out.GetBuffer(), out.GetBuffer() + out.GetPosition());
}

// Decodes into a fresh entry of the layout.
StatusEntry Decode(const StatusEntryProfileInfo& info, const Bytes& bytes, uint32_t* result = nullptr) {
    StatusEntry e = MakeEntry(info);
    VIBufferStream in(bytes.data(), static_cast<unsigned>(bytes.size()));
    const uint32_t r =
        VStatusEntry::CueStreamToStatusEntry(in, &e, static_cast<uint8_t>(bytes.size()), kFullFilter);
    if (result) *result = r;
    return e;
}

void Param(StatusEntry& e, unsigned i, uint16_t value, uint16_t delay = 0, uint16_t time = 0) {
    e.params[i].value = value;
    e.params[i].delay = delay;
    e.params[i].time = time;
    e.params[i].flags = kStatusValueFlag | (i == 0 ? 0 : kStatusDelayFlag | kStatusTimeFlag);
}

struct StreamCase {
    const char* what;
    StatusEntryProfileInfo info;
    std::function<void(StatusEntry&)> fill;
    Bytes bytes;
};

// Each entry encodes to exactly these bytes (cue stream, then the palette
// stream, whose header stands even when no parameter names a palette), and
// the bytes decode back to it.
TEST(VStatusEntry, CueStreamsAreBitExact) {
    const StreamCase cases[] = {
        {"stopped intensity ends the stream",
         MakeInfo(1, {0, 4, 5}),
         [](StatusEntry& e) {
             Param(e, 0, 254);
             Param(e, 4, 9, 0x4005);
             e.params[5].reference = 1500;
         },
         {0x00, 0x3C, 0xFE}},
        {"delays 5, 7, 5: the third is given again",
         MakeInfo(1, {4, 5, 6}),
         [](StatusEntry& e) {
             Param(e, 4, 1, 5);
             Param(e, 5, 2, 7);
             Param(e, 6, 3, 5);
         },
         {0x00, 0x20, 0x01, 0x00, 0x05, 0x20, 0x02, 0x00, 0x07, 0x20, 0x03, 0x00, 0x05, 0x00}},
        {"delays 5, 5, 5 repeat",
         MakeInfo(1, {4, 5, 6}),
         [](StatusEntry& e) {
             Param(e, 4, 1, 5);
             Param(e, 5, 2, 5);
             Param(e, 6, 3, 5);
         },
         {0x00, 0x20, 0x01, 0x00, 0x05, 0x24, 0x02, 0x24, 0x03, 0x00}},
        {"a zero delay resets the last one",
         MakeInfo(1, {4, 5, 6}),
         [](StatusEntry& e) {
             Param(e, 4, 1, 9);
             Param(e, 5, 2, 0);
             Param(e, 6, 3, 9);
         },
         {0x00, 0x20, 0x01, 0x00, 0x09, 0x28, 0x02, 0x20, 0x03, 0x00, 0x09, 0x00}},
        {"a one-byte 700 keeps bits 8-9 in the flag",
         MakeInfo(1, {4}),
         [](StatusEntry& e) { Param(e, 4, 700); },
         {0x00, 0x2A, 0xBC, 0x00}},
        {"two-byte value with its times",
         MakeInfo(1, {4}, {4}),
         [](StatusEntry& e) { Param(e, 4, 0x1234, 0x4005, 0x8002); },
         {0x00, 0x00, 0x12, 0x34, 0x40, 0x05, 0x80, 0x02, 0x00}},
        {"intensity's down times and the times it leaves",
         MakeInfo(1, {0, 4}),
         [](StatusEntry& e) {
             Param(e, 0, 200, 0x4010, 0x4020);
             e.downDelay = 0x4010;
             e.downTime = 0x4030;
             Param(e, 4, 1, 0x4010, 0x4020);
         },
         {0x00, 0x04, 0xC8, 0x40, 0x10, 0x40, 0x20, 0x40, 0x30, 0x14, 0x01, 0x00}},
        {"3D position at parameter 3",
         MakeInfo(1, {0, 1, 2, 3}),
         [](StatusEntry& e) {
             Param(e, 0, 10);
             Param(e, 1, 5);
             Param(e, 2, 6);
             e.has3D = true;
             e.pos3D[0] = 1;
             e.pos3D[1] = 2;
             e.pos3D[2] = 0x0300;
         },
         {0x80, 0x3C, 0x0A, 0x28, 0x05, 0x28, 0x06, 0x00, 0x01, 0x00, 0x02, 0x03, 0x00, 0x00}},
        {"preset 1000 replaces the value",
         MakeInfo(1, {4, 5}),
         [](StatusEntry& e) {
             e.params[4].reference = 1000;
             e.params[4].flags = kStatusDelayFlag | kStatusTimeFlag;
             Param(e, 5, 3);
         },
         {0x00, 0x6B, 0xE8, 0x28, 0x03, 0x00}},
        {"dynamics follow",
         MakeInfo(1, {4}),
         [](StatusEntry& e) {
             Param(e, 4, 7);
             e.params[4].flags |= kStatusDynamicsFlag;
             e.params[4].dynType = 2;
             e.params[4].dynRate = -1;
             e.params[4].dynSize = 300;
             e.params[4].dynOrientation = 5;
         },
         {0x00, 0xA8, 0x07, 0x02, 0xFF, 0xFF, 0x01, 0x2C, 0x00, 0x05, 0x00}},
        {"framing block",
         MakeInfo(1, {18}),
         [](StatusEntry& e) {
             e.hasParam18 = true;
             for (int i = 0; i < 9; ++i) e.param18Data[i] = static_cast<uint8_t>(i + 1);
             e.params[18].flags = kStatusDelayFlag | kStatusTimeFlag;
         },
         {0x00, 0x28, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0x00}},
        {"palette stream: two-byte 1005, one-byte 2100",
         MakeInfo(1, {4, 5, 6}, {}, {4}),
         [](StatusEntry& e) {
             Param(e, 4, 1);
             e.params[4].reference = 1005;
             Param(e, 5, 2);
             e.params[5].reference = 2100;
             Param(e, 6, 3);
         },
         {0x00, 0x28, 0x01, 0x28, 0x02, 0x28, 0x03, 0x03, 0x00, 0x05, 0x64}},
        {"palette stream: two-byte 2100 stays whole",
         MakeInfo(1, {4, 5}, {}, {4, 5}),
         [](StatusEntry& e) {
             Param(e, 4, 1);
             e.params[4].reference = 1005;
             Param(e, 5, 2);
             e.params[5].reference = 2100;
         },
         {0x00, 0x28, 0x01, 0x28, 0x02, 0x03, 0x00, 0x05, 0x08, 0x34}},
    };
    for (const StreamCase& c : cases) {
        StatusEntry e = MakeEntry(c.info);
        c.fill(e);
        EXPECT_EQ(CueBytes(e), c.bytes) << c.what;

        uint32_t result = 1;
        StatusEntry back = Decode(c.info, c.bytes, &result);
        EXPECT_EQ(result, 0u) << c.what;
        EXPECT_EQ(CueBytes(back), c.bytes) << c.what;
    }
}

TEST(VStatusEntry, DecodedFieldsFollowTheFlags) {
    const StatusEntryProfileInfo info = MakeInfo(1, {0, 4, 5}, {}, {5});
    StatusEntry e = Decode(
        info, {0x00, 0x04, 0xC8, 0x40, 0x10, 0x40, 0x20, 0x40, 0x30, 0x14, 0x01, 0x67, 0xE8, 0x01, 0x07});
    EXPECT_EQ(e.params[0].value, 200);
    EXPECT_EQ(e.params[0].flags, kStatusValueFlag) << "intensity's times carry no flags";
    EXPECT_EQ(e.downDelay, 0x4010);
    EXPECT_EQ(e.downTime, 0x4030);
    EXPECT_EQ(e.params[4].delay, 0x4010) << "the repeat takes intensity's delay";
    EXPECT_EQ(e.params[4].time, 0x4020);
    EXPECT_EQ(e.params[4].flags, kStatusValueFlag | kStatusDelayFlag | kStatusTimeFlag);
    EXPECT_EQ(e.params[5].reference, 1000);
    EXPECT_EQ(e.params[5].flags, kStatusDelayFlag | kStatusTimeFlag) << "a reference sets no value flag";
    EXPECT_EQ(e.params[5].delay, 0x4010);
    EXPECT_EQ(e.params[5].time, 0) << "time zero resets";
    EXPECT_EQ(e.params[4].reference, 0);
    // Palette header 0x01 names ordinal 0 (intensity, one byte): 0x07 + 2000.
    EXPECT_EQ(e.params[0].reference, 2007);
}

TEST(VStatusEntry, AHeaderWithout3DLeavesThePositionAlone) {
    const StatusEntryProfileInfo info = MakeInfo(1, {3, 4});
    StatusEntry e = MakeEntry(info);
    e.has3D = true;
    e.pos3D[0] = 42;
    const Bytes bytes = {0x00, 0x28, 0x05};
    VIBufferStream in(bytes.data(), 3);
    EXPECT_EQ(VStatusEntry::CueStreamToStatusEntry(in, &e, 3, kFullFilter), 0u);
    EXPECT_TRUE(e.has3D);
    EXPECT_EQ(e.pos3D[0], 42);
    EXPECT_EQ(e.params[4].value, 5);
}

TEST(VStatusEntry, AShortStreamStopsWhereItsBytesRunOut) {
    const StatusEntryProfileInfo info = MakeInfo(1, {4, 5, 6});
    StatusEntry e = MakeEntry(info);
    e.params[6].value = 77;
    const Bytes bytes = {0xAA, 0x00, 0x20, 0x01, 0x00, 0x05, 0x24, 0x02, 0x24, 0x03};
    VIBufferStream in(bytes.data(), static_cast<unsigned>(bytes.size()));
    in.SetPosition(1);
    // Six bytes of budget hold the header and two records.
    EXPECT_EQ(VStatusEntry::CueStreamToStatusEntry(in, &e, 7, kFullFilter), 8u);
    EXPECT_EQ(e.params[5].value, 2);
    EXPECT_EQ(e.params[6].value, 77) << "the parameters after the end keep their contents";
    EXPECT_FALSE(in.IsBigEndian()) << "the stream's byte order is given back";

    // Past the buffer's end the reads give zeros and never leave it.
    StatusEntry f = MakeEntry(MakeInfo(1, {4}, {4}));
    const Bytes cut = {0x00, 0x00, 0x12};
    VIBufferStream short_(cut.data(), 3);
    EXPECT_EQ(VStatusEntry::CueStreamToStatusEntry(short_, &f, 200, kFullFilter), 0u);
    EXPECT_EQ(f.params[4].value, 0x1200);
    EXPECT_EQ(f.params[4].delay, 0);
}

TEST(VStatusEntry, BothZeroAndRepeatBitsLeaveTheFieldAsItWas) {
    StatusEntry e = MakeEntry(MakeInfo(1, {4}));
    e.params[4].delay = 0x4321;
    const Bytes bytes = {0x00, 0x0C | 0x20, 0x01};
    VIBufferStream in(bytes.data(), 3);
    VStatusEntry::CueStreamToStatusEntry(in, &e, 3, kFullFilter);
    EXPECT_EQ(e.params[4].delay, 0x4321);
    EXPECT_EQ(e.params[4].flags, kStatusValueFlag | kStatusTimeFlag);
}

TEST(VStatusEntry, PresetStreams) {
    const StatusEntryProfileInfo info = MakeInfo(7, {0, 4, 5});
    StatusEntry e = MakeEntry(info);
    Param(e, 0, 255);
    Param(e, 4, 3);
    e.params[4].flags |= kStatusDynamicsFlag;
    e.params[4].dynType = 6;
    e.params[4].dynRate = 2;
    auto build = [&](VFuncFilter filter) {
        VOBufferStream out(16);
        EXPECT_TRUE(VStatusEntry::BuildPresetStream(&e, &out, filter));
        return Bytes(out.GetBuffer(), out.GetBuffer() + out.GetPosition());
    };
    EXPECT_EQ(build(VFuncFilter()), (Bytes{7, 1, 0x00})) << "an empty filter: type, length, empty header";
    EXPECT_EQ(build(IndexSet({0, 4, 5})), (Bytes{7, 5, 0x03, 0x00, 0xFF, 0x00, 0x03}))
        << "dynamics of type 6 need their filter bit";
    EXPECT_EQ(build(IndexSet({4, 125, 126})), (Bytes{7, 10, 0x02, 0xC0, 0x03, 6, 0, 2, 0, 0, 0, 0}));

    StatusEntryProfileInfo wide{};
    wide.deviceType = 9;
    wide.slotCount = 59;
    wide.usedParams = VFuncFilter().SetParams(1, 59);
    wide.twoByteValuesPreset = wide.usedParams;
    wide.presetHeaderLength = (59 + 10) / 8;
    StatusEntry big = MakeEntry(wide);
    for (unsigned i = 0; i < 59; ++i) {
        Param(big, i, 1000);
        big.params[i].flags |= kStatusDynamicsFlag;
        big.params[i].dynType = 1;
    }
    VOBufferStream out(16);
    StreamWrite8(out, 0x55);
    LogCapture log;
    EXPECT_FALSE(VStatusEntry::BuildPresetStream(&big, &out, kFullFilter));
    EXPECT_TRUE(log.Contains("length overflow storing Preset"));
    EXPECT_EQ(out.GetPosition(), 1u) << "nothing of the stream remains";
}

TEST(VStatusEntry, PaletteErrorsNeedTheMarkAndTheErrorBit) {
    StatusEntry e = MakeEntry(MakeInfo(1, {4, 5}));
    e.params[4].reference = 0x8000 | 1001;
    EXPECT_FALSE(VStatusEntry::HasPaletteError(&e));
    e.params[4].flags = kStatusPaletteRefFlag;
    EXPECT_TRUE(VStatusEntry::HasPaletteError(&e));
    e.params[6] = e.params[4];
    e.params[4].flags = 0;
    EXPECT_FALSE(VStatusEntry::HasPaletteError(&e)) << "a slot the device lacks does not count";
}

// Random entries of what a cue stream can carry survive a trip through it.
TEST(VStatusEntry, RandomEntriesRoundTrip) {
    std::mt19937 rng(20240611);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto time = [&]() -> uint16_t {
        switch (pick(0, 3)) {
        case 0:
            return 0;
        case 1:
            return static_cast<uint16_t>(0x4000 + pick(1, 0x3FFF));
        case 2:
            return static_cast<uint16_t>(0x8000 + pick(1, 0x3FFF));
        default:
            return static_cast<uint16_t>(0xC000 + pick(0, 0x3FFF));
        }
    };
    for (int round = 0; round < 2000; ++round) {
        StatusEntryProfileInfo info{};
        info.deviceType = static_cast<uint8_t>(pick(1, 255));
        unsigned n = 0, highest = 0;
        for (unsigned i = 0; i < 59 && n < 12; ++i) {
            if (pick(0, 4) != 0) continue;
            info.usedParams.SetParam(i + 1);
            highest = i + 1;
            ++n;
            if (pick(0, 1)) info.twoByteValues.SetParam(i + 1);
            if (pick(0, 1)) info.twoBytePalettes.SetParam(i + 1);
        }
        info.slotCount = static_cast<uint8_t>(highest);
        info.cueHeaderLength = 1;
        info.presetHeaderLength = (n + 10) / 8;

        StatusEntry e = MakeEntry(info);
        for (unsigned i = 0; i < highest; ++i) {
            if (!StatusParamUsed(e, i)) continue;
            StatusParam& p = e.params[i];
            if (i == 3) {
                e.has3D = pick(0, 1);
                if (e.has3D)
                    for (uint16_t& w : e.pos3D) w = static_cast<uint16_t>(pick(0, 0xFFFF));
                continue;
            }
            p.delay = time();
            p.time = time();
            p.flags = i == 0 ? 0 : kStatusDelayFlag | kStatusTimeFlag;
            if (pick(0, 5) == 0) {
                p.reference = static_cast<uint16_t>(pick(1, 1000));
            } else {
                if (i == 18) {
                    e.hasParam18 = true;
                    for (uint8_t& b : e.param18Data) b = static_cast<uint8_t>(pick(0, 255));
                } else {
                    p.flags |= kStatusValueFlag;
                    p.value = static_cast<uint16_t>(info.twoByteValues.HasParam(i + 1) ? pick(0, 0xFFFF)
                                                                                       : pick(0, 1023));
                    if (i == 0 && p.value == kCueStopIntensity) p.value = 253;
                }
                if (pick(0, 2) == 0) {
                    const bool wide = info.twoBytePalettes.HasParam(i + 1);
                    p.reference = static_cast<uint16_t>(wide ? pick(1001, 4095) : pick(2000, 2255));
                }
            }
            if (pick(0, 2) == 0) {
                p.flags |= kStatusDynamicsFlag;
                p.dynType = static_cast<uint8_t>(pick(1, 255));
                p.dynRate = static_cast<int16_t>(pick(-32768, 32767));
                p.dynSize = static_cast<int16_t>(pick(-32768, 32767));
                p.dynOrientation = static_cast<int16_t>(pick(-32768, 32767));
            }
            if (i == 0) {
                e.downDelay = pick(0, 1) ? p.delay : time();
                e.downTime = pick(0, 1) ? p.time : time();
            }
        }
        const Bytes bytes = CueBytes(e);
        ASSERT_LE(bytes.size(), 255u);
        uint32_t result = 1;
        const StatusEntry back = Decode(info, bytes, &result);
        ASSERT_EQ(result, 0u) << "round " << round;
        ASSERT_EQ(std::memcmp(&back, &e, sizeof e), 0) << "round " << round;
    }
}

} // namespace
