#include "foundation/VCDescStream.h"
#include "foundation/VChannelBits.h"
#include "foundation/VDMXBits.h"
#include "foundation/VFuncFilter.h"
#include "foundation/VOBufferStream.h"
#include "foundation/VStr255.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Of(const platform::PlData& d) {
    return Bytes(d.bytes(), d.bytes() + d.length());
}

Bytes Contents(const VCDescStream& s) {
    VOBufferStream* o = s.GetStream();
    return Bytes(o->GetBuffer(), o->GetBuffer() + o->GetPosition());
}

Bytes Write(const std::function<void(VCDescStream&)>& write, bool counted = false) {
    VCDescStream s(16, counted);
    write(s);
    return Contents(s);
}

// The written bytes as a stream the reader takes: a terminator behind them.
Bytes Terminated(Bytes b) {
    b.push_back(0);
    b.push_back(0);
    return b;
}

VCDesc Read(const Bytes& b) {
    return VCDesc::CreateVCDesc(b.data(), static_cast<uint32_t>(b.size()));
}

TEST(VCDescStreamTest, ByteFixtures) {
    struct Case {
        const char* name;
        std::function<void(VCDescStream&)> write;
        bool counted;
        Bytes bytes;
    } cases[] = {
        {"signed 16-bit", [](VCDescStream& s) { s.WriteSInt16(3, 0x1234); }, false, {0x53, 0x85, 0x34, 0x12}},
        {"signed 16-bit, counted lists",
         [](VCDescStream& s) { s.WriteSInt16(3, 0x1234); },
         true,
         {0xD0, 0x05, 0x03, 0x00, 0x34, 0x12}},
        {"byte with long key", [](VCDescStream& s) { s.WriteByte(20, 7); }, false, {0xB0, 0x07, 0x14, 0x00}},
        {"byte with inline key", [](VCDescStream& s) { s.WriteByte(2, 7); }, false, {0x32, 0x07}},
        {"byte, counted lists",
         [](VCDescStream& s) { s.WriteByte(2, 7); },
         true,
         {0xD0, 0x12, 0x02, 0x00, 0x07, 0x00}},
        {"keyword", [](VCDescStream& s) { s.WriteKeyword(122); }, false, {0x90, 0x00, 0x7A, 0x00}},
        {"no keyword 0", [](VCDescStream& s) { s.WriteKeyword(0); }, false, {}},
        {"unsigned 64-bit",
         [](VCDescStream& s) { s.WriteUInt(1, 0x100000000ULL); },
         false,
         {0x51, 0x9F, 0, 0, 0, 0, 1, 0, 0, 0}},
        {"unsigned 255", [](VCDescStream& s) { s.WriteUInt(1, 255); }, false, {0x31, 0xFF}},
        {"unsigned 256", [](VCDescStream& s) { s.WriteUInt(1, 256); }, false, {0x51, 0x92, 0x00, 0x01}},
        {"unsigned zero skipped", [](VCDescStream& s) { s.WriteUInt(1, 0, true); }, false, {}},
        {"signed -1", [](VCDescStream& s) { s.WriteSInt(1, -1); }, false, {0x51, 0x85, 0xFF, 0xFF}},
        {"signed 200", [](VCDescStream& s) { s.WriteSInt(1, 200); }, false, {0x51, 0x85, 0xC8, 0x00}},
        {"signed 100", [](VCDescStream& s) { s.WriteSInt(1, 100); }, false, {0x31, 0x64}},
        {"signed -40000",
         [](VCDescStream& s) { s.WriteSInt(1, -40000); },
         false,
         {0x51, 0x86, 0xC0, 0x63, 0xFF, 0xFF}},
        {"float 2.0", [](VCDescStream& s) { s.WriteFloat(1, 2.0); }, false, {0x31, 0x02}},
        {"float 0.5",
         [](VCDescStream& s) { s.WriteFloat(1, 0.5); },
         false,
         {0x51, 0x87, 0x00, 0x00, 0x00, 0x3F}},
        {"float 0.1",
         [](VCDescStream& s) { s.WriteFloat(1, 0.1); },
         false,
         {0x51, 0x88, 0x9A, 0x99, 0x99, 0x99, 0x99, 0x99, 0xB9, 0x3F}},
        {"float zero skipped", [](VCDescStream& s) { s.WriteFloat32(1, 0.0f, true); }, false, {}},
        {"cue number",
         [](VCDescStream& s) { s.WriteCueNumber(4, 2, 1.5f); },
         false,
         {0x54, 0x9C, 0x96, 0x00, 0x20, 0x00}},
        {"board cue is two-decimal fixed",
         [](VCDescStream& s) { s.WriteCueSpec(149, 5); },
         false,
         {0xD0, 0x8A, 0x95, 0x00, 0x05, 0x00, 0x00, 0x00}},
        {"string with pad",
         [](VCDescStream& s) { s.WriteCString(1, "abc"); },
         false,
         {0x51, 0x84, 0x03, 0x00, 'a', 'b', 'c', 0x00}},
        {"empty string is a keyword", [](VCDescStream& s) { s.WriteCString(5, ""); }, false, {0x15, 0x00}},
        {"empty string skipped", [](VCDescStream& s) { s.WriteCString(5, nullptr, true); }, false, {}},
        {"empty keyless string", [](VCDescStream& s) { s.WriteCString(0, ""); }, false, {0x10, 0x04}},
        {"Pascal string",
         [](VCDescStream& s) { s.WritePString(1, reinterpret_cast<const unsigned char*>("\2hi")); },
         false,
         {0x51, 0x84, 0x02, 0x00, 'h', 'i'}},
        {"string, counted lists",
         [](VCDescStream& s) { s.WriteCString(1, "ab"); },
         true,
         {0xD0, 0x04, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00, 'a', 'b'}},
        {"boolean false skipped", [](VCDescStream& s) { s.WriteBoolean(1, false, true); }, false, {}},
        {"boolean", [](VCDescStream& s) { s.WriteBoolean(1, true); }, false, {0x31, 0x01}},
        {"empty list",
         [](VCDescStream& s) {
             s.OpenList(0);
             s.CloseList();
         },
         false,
         {0x50, 0x81, 0x02, 0x00, 0x00, 0x00}},
        {"empty list removed",
         [](VCDescStream& s) {
             s.WriteByte(1, 1);
             s.OpenList(0);
             s.CloseList(true);
         },
         false,
         {0x31, 0x01}},
        {"emptied outer list stays",
         [](VCDescStream& s) {
             s.OpenList(2);
             s.OpenList(3);
             s.CloseList(true);
             s.CloseList(true);
         },
         false,
         {0x52, 0x81, 0x02, 0x00, 0x00, 0x00}},
        {"counted list",
         [](VCDescStream& s) {
             s.OpenList(2);
             s.WriteByte(0, 9);
             s.WriteByte(0, 8);
             s.CloseList(true);
         },
         true,
         {0xD0, 0x09, 0x02, 0x00, 0x0E, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00,
          0x00, 0x50, 0x92, 0x09, 0x00, 0x50, 0x92, 0x08, 0x00, 0x00, 0x00}},
        {"list with long key",
         [](VCDescStream& s) {
             s.OpenList(300);
             s.WriteByte(1, 5);
             s.CloseList();
         },
         false,
         {0xD0, 0x81, 0x2C, 0x01, 0x04, 0x00, 0x31, 0x05, 0x00, 0x00}},
        {"channel ranges",
         [](VCDescStream& s) {
             VChannelBits c;
             for (int i : {0, 1, 2, 6, 9, 10}) c.Set(i, true);
             s.WriteChannelBits(9, c);
         },
         false,
         {0x59, 0x81, 0x0C, 0x00, 0x31, 0x01, 0x32, 0x03, 0x31, 0x07, 0x31, 0x0A, 0x32, 0x02, 0x00, 0x00}},
        {"no channels, list removed",
         [](VCDescStream& s) { s.WriteChannelBits(9, VChannelBits(), true); },
         false,
         {}},
        {"compression that does not pay",
         [](VCDescStream& s) { s.WriteCompressedData(1, "12345678", 8); },
         false,
         {0x51, 0x8C, 0x08, 0x00, '1', '2', '3', '4', '5', '6', '7', '8'}},
        {"no compressed data", [](VCDescStream& s) { s.WriteCompressedData(1, "x", 0); }, false, {}},
        {"platform string",
         [](VCDescStream& s) { s.WriteCFString(1, platform::PlString("ok")); },
         false,
         {0x51, 0x84, 0x02, 0x00, 'o', 'k'}},
        {"platform string not ASCII",
         [](VCDescStream& s) { s.WriteCFString(1, platform::PlString("caf\xc3\xa9")); },
         false,
         {}},
        {"absent platform string",
         [](VCDescStream& s) { s.WriteCFString(6, platform::PlString()); },
         false,
         {0x16, 0x00}},
    };
    for (const Case& c : cases) EXPECT_EQ(Write(c.write, c.counted), c.bytes) << c.name;
}

TEST(VCDescStreamTest, ListLengthsShrinkUnlessLarge) {
    Bytes big(70000, 0x11);
    VCDescStream s(64);
    s.OpenList(1);
    s.WriteDesc(0, kDescData, big.data(), 70000);
    s.CloseList();
    Bytes b = Contents(s);
    ASSERT_GE(b.size(), 6u);
    EXPECT_EQ(b[1], 0x01) << "a 32-bit length field";
    uint32_t length;
    std::memcpy(&length, b.data() + 2, 4);
    EXPECT_EQ(length, b.size() - 6);
    Bytes terminated = Terminated(b);
    EXPECT_EQ(Read(terminated).FirstItem().GetDataLength(), 70000u);

    Bytes small = Write([](VCDescStream& w) {
        w.OpenList(1);
        w.WriteCString(0, "0123456");
        w.CloseList();
    });
    EXPECT_EQ(small, (Bytes{0x51, 0x81, 0x0E, 0x00, 0x50, 0x84, 0x07, 0x00, '0', '1', '2', '3', '4', '5', '6',
                            0, 0x00, 0x00}));
}

TEST(VCDescStreamTest, NestingStopsAt32Lists) {
    VCDescStream s(64);
    for (int i = 0; i < 32; ++i) ASSERT_TRUE(s.OpenList(1));
    size_t before = Contents(s).size();
    EXPECT_FALSE(s.OpenList(1));
    EXPECT_EQ(Contents(s).size(), before);
    EXPECT_EQ(s.GetLevel(), 32u);
    for (int i = 0; i < 32; ++i) s.CloseList();
    EXPECT_EQ(s.GetLevel(), 0u);
    Bytes b = Terminated(Contents(s));
    EXPECT_EQ(VCDesc::SanityCheck(b.data(), static_cast<uint32_t>(b.size()), 0xFFFF, false), 0u);
}

TEST(VCDescStreamTest, DescDoneReportsEachDescriptorOnceAtItsLevel) {
    struct Counting : VCDescStream {
        Counting() : VCDescStream(16u) {}
        void DescDone(uint32_t level) override { levels.push_back(level); }
        std::vector<uint32_t> levels;
    } s;
    s.WriteByte(1, 1);
    s.OpenList(2);
    s.WriteByte(1, 1);
    s.OpenList(3);
    s.CloseList(true);
    s.WriteCompressedData(4, "12345678", 8);
    s.CloseList();
    s.WriteKeyword(7);
    EXPECT_EQ(s.levels, (std::vector<uint32_t>{0, 1, 1, 0, 0}));
    EXPECT_EQ(s.GetItemCount(0), 3u);
}

TEST(VCDescStreamTest, LengthsStayLittleEndianInABigEndianStream) {
    VOBufferStream out(64);
    out.SetBigEndian(true);
    {
        VCDescStream s(&out);
        s.OpenList(1);
        s.WriteByte(1, 5);
        s.CloseList();
    }
    Bytes b(out.GetBuffer(), out.GetBuffer() + out.GetPosition());
    EXPECT_EQ(b, (Bytes{0x51, 0x81, 0x04, 0x00, 0x31, 0x05, 0x00, 0x00}));
}

TEST(VCDescStreamTest, CopiesOfDescriptors) {
    Bytes source = Terminated(Write([](VCDescStream& s) {
        s.OpenList(4);
        s.WriteSInt32(1, 12345);
        s.CloseList();
    }));
    VCDesc list = Read(source);
    Bytes copy = Write([&](VCDescStream& s) {
        s.WriteDesc(list);
        s.WriteDesc(VCDesc::sNullDescriptor);
    });
    EXPECT_EQ(copy, Bytes(source.begin(), source.end() - 2));
}

TEST(VCDescStreamTest, RangeRuns) {
    Bytes b = Terminated(Write([](VCDescStream& s) {
        s.OpenRangeList(1);
        for (int v : {5, 6, 7, 20, 19, 18, 40}) s.AddRangeValue(v);
        s.CloseRangeList();
    }));
    VCDesc d = Read(b).FirstItem();
    std::vector<std::pair<int32_t, int32_t>> ranges;
    while (!d.IsTerminator()) {
        int32_t start = 0, end = 0;
        d = d.ToSInt32Range(start, end);
        ranges.push_back({start, end});
    }
    // A falling run carries a count of zero or less, which reads back as a
    // range ending below its start.
    EXPECT_EQ(ranges, (std::vector<std::pair<int32_t, int32_t>>{{5, 7}, {20, 18}, {40, 40}}));

    VDMXBits slots;
    slots.Set(0, 3, true);
    slots.Set(511, true);
    Bytes dmx = Terminated(Write([&](VCDescStream& s) { s.WriteDMXBits(2, slots); }));
    VDMXBits back;
    EXPECT_EQ(Read(dmx).ToDMXBits(back), 5);
    EXPECT_TRUE(back == slots);
}

// Every type the writer makes reads back as what was written.
TEST(VCDescStreamTest, RoundTripsThroughTheReader) {
    const VFuncFilter filter = kParamFocusGroup;
    const UTCDateTime date{7, 0xA0B0C0D0, 0x8000};
    Bytes payload(5000);
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i / 10);
    struct Case {
        const char* name;
        std::function<void(VCDescStream&)> write;
        std::function<void(VCDesc)> check;
    } cases[] = {
        {"keyword", [](VCDescStream& s) { s.WriteKeyword(500); },
         [](VCDesc d) {
             EXPECT_EQ(d.GetKey(), 500);
             EXPECT_EQ(d.GetType(), kDescNull);
         }},
        {"byte", [](VCDescStream& s) { s.WriteByte(9, 250); }, [](VCDesc d) { EXPECT_EQ(d.ToByte(), 250); }},
        {"unsigned 16-bit", [](VCDescStream& s) { s.WriteUInt16(9, 60000); },
         [](VCDesc d) { EXPECT_EQ(d.ToUInt16(), 60000); }},
        {"unsigned 32-bit", [](VCDescStream& s) { s.WriteUInt32(9, 4000000000u); },
         [](VCDesc d) { EXPECT_EQ(d.ToUInt32(), 4000000000u); }},
        {"unsigned 64-bit", [](VCDescStream& s) { s.WriteUInt64(9, 0xFEDCBA9876543210ULL); },
         [](VCDesc d) { EXPECT_EQ(d.ToUInt64(), 0xFEDCBA9876543210ULL); }},
        {"signed 16-bit", [](VCDescStream& s) { s.WriteSInt16(9, -32768); },
         [](VCDesc d) { EXPECT_EQ(d.ToSInt16(), -32768); }},
        {"signed 32-bit", [](VCDescStream& s) { s.WriteSInt32(9, INT32_MIN); },
         [](VCDesc d) { EXPECT_EQ(d.ToSInt32(), INT32_MIN); }},
        {"signed 64-bit", [](VCDescStream& s) { s.WriteSInt64(9, INT64_MIN); },
         [](VCDesc d) { EXPECT_EQ(d.ToSInt64(), INT64_MIN); }},
        {"float", [](VCDescStream& s) { s.WriteFloat32(9, -1.25e-3f); },
         [](VCDesc d) { EXPECT_EQ(d.ToFloat(), -1.25e-3f); }},
        {"double", [](VCDescStream& s) { s.WriteFloat64(9, M_PI); },
         [](VCDesc d) { EXPECT_EQ(d.ToDouble(), M_PI); }},
        {"infinity", [](VCDescStream& s) { s.WriteFloat(9, INFINITY); },
         [](VCDesc d) {
             EXPECT_EQ(d.GetType(), kDescFloat32);
             EXPECT_TRUE(std::isinf(d.ToDouble()));
         }},
        {"two decimals", [](VCDescStream& s) { s.Write2DecFixed(9, 1234); },
         [](VCDesc d) {
             EXPECT_EQ(d.To2DecFixed(), 1234);
             EXPECT_DOUBLE_EQ(d.ToDouble(), 12.34);
         }},
        {"three decimals", [](VCDescStream& s) { s.Write3DecFixed(9, 1234); },
         [](VCDesc d) { EXPECT_DOUBLE_EQ(d.ToDouble(), 1.234); }},
        {"packed time", [](VCDescStream& s) { s.WritePackedTime(9, 0x4096); },
         [](VCDesc d) {
             EXPECT_EQ(d.ToPackedTime(), 0x4096);
             EXPECT_EQ(d.ToHundredthsTime(), 150u);
         }},
        {"constant", [](VCDescStream& s) { s.WriteConstant(9, 63); },
         [](VCDesc d) { EXPECT_EQ(d.ToConstant(), 63); }},
        {"date", [&](VCDescStream& s) { s.WriteUTCDateTime(9, date); },
         [](VCDesc d) { EXPECT_EQ(d.ToUTCDateTime(), 0x8000A0B0C0D00007ULL); }},
        {"function filter", [&](VCDescStream& s) { s.WriteFuncFilter(9, filter); },
         [&](VCDesc d) { EXPECT_EQ(d.ToFuncFilter(), filter); }},
        {"cue spec", [](VCDescStream& s) { s.WriteCueSpec(9, 0x300FFFF); },
         [](VCDesc d) { EXPECT_EQ(d.ToCueSpec(), 0x300FFFFu); }},
        {"cue number", [](VCDescStream& s) { s.WriteCueNumber(9, 12.34f); },
         [](VCDesc d) { EXPECT_EQ(d.ToCueSpec(), 1234u); }},
        {"string", [](VCDescStream& s) { s.WriteCString(9, "Stage left"); },
         [](VCDesc d) { EXPECT_STREQ(d.ToVString().cstr(), "Stage left"); }},
        {"long string", [](VCDescStream& s) { s.WriteCString(9, std::string(300, 's').c_str()); },
         [](VCDesc d) {
             EXPECT_EQ(d.GetDataLength(), 300u);
             EXPECT_EQ(d.ToVString().Length(), 255);
         }},
        {"raw data", [&](VCDescStream& s) { s.WriteDesc(9, kDescData, payload.data(), 77); },
         [&](VCDesc d) { EXPECT_EQ(Of(d.ToData()), Bytes(payload.begin(), payload.begin() + 77)); }},
        {"compressed data", [&](VCDescStream& s) { s.WriteCompressedData(9, payload.data(), 5000); },
         [&](VCDesc d) {
             EXPECT_EQ(d.GetType(), kDescCompressedData);
             EXPECT_EQ(Of(d.ToData()), payload);
         }},
        {"platform data",
         [&](VCDescStream& s) {
             s.WriteCFData(9, platform::PlData::dataWithBytes(payload.data(), payload.size()));
         },
         [&](VCDesc d) { EXPECT_EQ(Of(d.ToData()), payload); }},
        {"unsigned vector",
         [](VCDescStream& s) {
             uint32_t v[2] = {7, 9};
             s.WriteDesc(9, kDescUInt32Vector, v, 8);
         },
         [](VCDesc d) {
             EXPECT_EQ(d.VectorSize(), 2u);
             EXPECT_FLOAT_EQ(d.ToFloat(1), 9.0f);
         }},
        {"channel set",
         [](VCDescStream& s) {
             VChannelBits c;
             c.Set(1999, true);
             c.Set(0, 2, true);
             s.WriteChannelBits(9, c);
         },
         [](VCDesc d) {
             VChannelBits c;
             EXPECT_EQ(d.ToChannelBits(c), 4);
             EXPECT_TRUE(c.Get(1999));
             EXPECT_EQ(c.CountBits(), 4);
         }},
        {"nested lists",
         [](VCDescStream& s) {
             s.OpenList(9);
             s.OpenList(1);
             s.WriteByte(2, 3);
             s.CloseList();
             s.WriteByte(4, 5);
             s.CloseList();
         },
         [](VCDesc d) {
             EXPECT_EQ(d.ListItemCount(), 2u);
             EXPECT_EQ(d.FirstItem().FirstItem().ToByte(), 3);
             EXPECT_EQ(d.KeyItem(4).ToByte(), 5);
         }},
    };
    for (bool counted : {false, true}) {
        for (const Case& c : cases) {
            Bytes b = Terminated(Write(c.write, counted));
            ASSERT_EQ(VCDesc::SanityCheck(b.data(), static_cast<uint32_t>(b.size()), 0xFFFF, false), 0u)
                << c.name << (counted ? " (counted)" : "");
            VCDesc d = Read(b);
            ASSERT_FALSE(d.IsNull()) << c.name;
            EXPECT_EQ(d.GetKey(), c.name == std::string("keyword") ? 500 : 9) << c.name;
            SCOPED_TRACE(std::string(c.name) + (counted ? " (counted)" : ""));
            c.check(d);
            EXPECT_TRUE(d.NextDesc().IsTerminator()) << c.name;
        }
    }
}

} // namespace
