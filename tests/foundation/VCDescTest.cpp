#include "foundation/VCDesc.h"
#include "foundation/VCDescStream.h"
#include "foundation/VChannelBits.h"
#include "foundation/VDMXBits.h"
#include "foundation/VFuncFilter.h"
#include "foundation/VOBufferStream.h"
#include "foundation/VStr255.h"

#include "CapturedLog.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The bytes followed by a terminator, in an allocation of exactly that size.
Bytes Stream(Bytes b) {
    b.push_back(0);
    b.push_back(0);
    return b;
}

Bytes Cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes Of(const platform::PlData& d) {
    return Bytes(d.bytes(), d.bytes() + d.length());
}

VCDesc At(const Bytes& b) {
    return VCDesc::CreateVCDesc(b.data(), static_cast<uint32_t>(b.size()));
}

TEST(VCDescTest, HeaderFixtures) {
    struct Case {
        const char* name;
        Bytes bytes;
        uint16_t key, type;
        uint32_t header, data, desc;
    } cases[] = {
        {"signed 16-bit, inline key", {0x53, 0x85, 0x34, 0x12}, 3, 5, 2, 2, 4},
        {"the same without the data flag", {0x13, 0x85}, 3, 5, 2, 0, 2},
        {"tiny byte with long key", {0xB0, 0x07, 0x2C, 0x01}, 300, 17, 4, 1, 4},
        {"tiny byte", {0x32, 0x07}, 2, 17, 2, 1, 2},
        {"string with 16-bit length", {0x51, 0x84, 0x03, 0x00, 'a', 'b', 'c', 0}, 1, 4, 4, 3, 8},
        {"string with 32-bit length", {0x51, 0x04, 0x03, 0x00, 0x00, 0x00, 'a', 'b', 'c', 0}, 1, 4, 6, 3, 10},
        {"keyword", {0x17, 0x00}, 7, 0, 2, 0, 2},
        {"long-key keyword", {0x90, 0x00, 0xDC, 0x00}, 220, 0, 4, 0, 4},
        {"function filter", Cat({0x51, 0x97}, Bytes(16, 0xFF)), 1, 23, 2, 16, 18},
        {"empty keyless string", {0x10, 0x04}, 0, 4, 2, 0, 2},
    };
    for (const Case& c : cases) {
        Bytes b = Stream(c.bytes);
        VCDesc d = At(b);
        EXPECT_EQ(d.GetKey(), c.key) << c.name;
        EXPECT_EQ(d.GetType(), c.type) << c.name;
        EXPECT_EQ(d.GetHeaderSize(), c.header) << c.name;
        EXPECT_EQ(d.GetDataLength(), c.data) << c.name;
        EXPECT_EQ(d.GetDescLength(), c.desc) << c.name;
        EXPECT_TRUE(d.NextDesc().IsTerminator()) << c.name;
    }
}

TEST(VCDescTest, ValuesFollowTheByteOrderFlag) {
    Bytes little = Stream({0x51, 0x86, 0x00, 0x00, 0x01, 0x02});
    Bytes big = Stream({0x41, 0x86, 0x00, 0x00, 0x01, 0x02});
    EXPECT_EQ(At(little).ToSInt32(), 0x02010000);
    EXPECT_EQ(At(big).ToSInt32(), 0x00000102);
    EXPECT_TRUE(At(big).IsOtherEndian());
    EXPECT_FALSE(At(little).IsOtherEndian());
    // A big-endian long key.
    Bytes bigKey = Stream({0xC0, 0x85, 0x01, 0x2C, 0xFF, 0xFE});
    EXPECT_EQ(At(bigKey).GetKey(), 300);
    EXPECT_EQ(At(bigKey).ToSInt16(), -2);
    EXPECT_EQ(At(bigKey).Int16ToNative(0x0102), 0x0201);
}

Bytes Written(const std::function<void(VCDescStream&)>& write, bool counted = false) {
    VCDescStream s(64, counted);
    write(s);
    uint8_t terminator[2] = {0, 0};
    s.GetStream()->Write(terminator, 2);
    return Bytes(s.GetStream()->GetBuffer(), s.GetStream()->GetBuffer() + s.GetStream()->GetPosition());
}

TEST(VCDescTest, NumericConversions) {
    struct Case {
        const char* name;
        std::function<void(VCDescStream&)> write;
        int32_t s32;
        int16_t s16;
        int64_t s64;
        uint32_t u32;
        uint64_t u64;
        uint16_t u16;
        uint8_t byte;
        double dbl;
        bool boolean;
    } cases[] = {
        {"byte", [](VCDescStream& s) { s.WriteByte(1, 200); }, 200, 200, 200, 200, 200, 200, 200, 200, true},
        {"signed 8-bit",
         [](VCDescStream& s) {
             int8_t v = -3;
             s.WriteDesc(1, kDescSInt8, &v, 1);
         },
         -3, -3, -3, 253, 253, 0, 0, -3, true},
        {"signed 16-bit", [](VCDescStream& s) { s.WriteSInt16(1, -2); }, -2, -2, -2, 0xFFFE, 0xFFFE, 0xFFFE,
         0xFE, -2, true},
        {"unsigned 16-bit", [](VCDescStream& s) { s.WriteUInt16(1, 0xFFFE); }, 0xFFFE, -2, 0xFFFE, 0xFFFE,
         0xFFFE, 0xFFFE, 0xFE, 0xFFFE, true},
        {"signed 32-bit", [](VCDescStream& s) { s.WriteSInt32(1, -70000); }, -70000,
         static_cast<int16_t>(-70000), -70000, static_cast<uint32_t>(-70000), 0xFFFEEE90,
         static_cast<uint16_t>(-70000), 0x90, -70000, true},
        {"unsigned 32-bit", [](VCDescStream& s) { s.WriteUInt32(1, 0xFFFFFFF0); }, -16, -16, 0xFFFFFFF0,
         0xFFFFFFF0, 0xFFFFFFF0, 0xFFF0, 0xF0, 4294967280.0, true},
        {"two-decimal fixed", [](VCDescStream& s) { s.Write2DecFixed(1, 150); }, 150, 0, 150, 150, 150, 0, 0,
         1.5, false},
        {"three-decimal fixed", [](VCDescStream& s) { s.Write3DecFixed(1, 1500); }, 1500, 0, 1500, 1500, 1500,
         0, 0, 1.5, false},
        {"cue spec", [](VCDescStream& s) { s.WriteCueSpec(1, 0x200096); }, 0x200096, 0, 0x200096, 0x200096,
         0x200096, 0, 0, 0, false},
        {"float", [](VCDescStream& s) { s.WriteFloat32(1, -2.75f); }, -2, -2, -2, 0xFFFFFFFE,
         0xFFFFFFFFFFFFFFFE, 0xFFFE, 0xFE, -2.75, true},
        {"huge double", [](VCDescStream& s) { s.WriteFloat64(1, 1e30); }, INT32_MAX, -1, INT32_MAX,
         0xFFFFFFFF, 0x7FFFFFFFFFFFFFFF, 0xFFFF, 0xFF, 1e30, true},
        {"not a number", [](VCDescStream& s) { s.WriteFloat64(1, std::nan("")); }, 0, 0, 0, 0, 0, 0, 0,
         std::nan(""), true},
        {"unsigned 64-bit", [](VCDescStream& s) { s.WriteUInt64(1, 0x123456789ULL); }, 0x23456789, 0x6789,
         0x123456789LL, 0x23456789, 0x123456789ULL, 0x6789, 0x89, 4886718345.0, true},
        {"signed 64-bit", [](VCDescStream& s) { s.WriteSInt64(1, -5); }, -5, -5, -5, 0xFFFFFFFB,
         0xFFFFFFFFFFFFFFFB, 0xFFFB, 0xFB, -5, true},
        {"string", [](VCDescStream& s) { s.WriteCString(1, "12"); }, 0, 0, 0, 0, 0, 0, 0, 0, false},
        {"constant", [](VCDescStream& s) { s.WriteConstant(1, 50); }, 0, 0, 0, 0, 0, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        Bytes b = Written(c.write);
        VCDesc d = At(b);
        EXPECT_EQ(d.ToSInt32(), c.s32) << c.name;
        EXPECT_EQ(d.ToSInt16(), c.s16) << c.name;
        EXPECT_EQ(d.ToSInt64(), c.s64) << c.name;
        EXPECT_EQ(d.ToUInt32(), c.u32) << c.name;
        EXPECT_EQ(d.ToUInt64(), c.u64) << c.name;
        EXPECT_EQ(d.ToUInt16(), c.u16) << c.name;
        EXPECT_EQ(d.ToByte(), c.byte) << c.name;
        if (std::isnan(c.dbl)) {
            EXPECT_TRUE(std::isnan(d.ToDouble())) << c.name;
        } else {
            EXPECT_DOUBLE_EQ(d.ToDouble(), c.dbl) << c.name;
        }
        EXPECT_EQ(d.ToBoolean(), c.boolean) << c.name;
    }
}

TEST(VCDescTest, TimeAndFixedConversions) {
    struct Case {
        const char* name;
        std::function<void(VCDescStream&)> write;
        uint32_t hundredths;
        bool flagged;
        uint16_t packed, speed;
        int32_t twoDec;
        uint32_t cueSpec;
    } cases[] = {
        {"byte", [](VCDescStream& s) { s.WriteByte(1, 150); }, 150, false, 0x4096, 150, 150, 150},
        {"packed time", [](VCDescStream& s) { s.WritePackedTime(1, 0x8002); }, 200, false, 0x8002, 0xC002, 0,
         0},
        {"flagged packed time", [](VCDescStream& s) { s.WritePackedTime(1, 0xA123); }, 0, true, 0xA123,
         0xE123, 0, 0},
        {"unsigned 16-bit", [](VCDescStream& s) { s.WriteUInt16(1, 1000); }, 1000, false, 0x800A, 0xC3E8,
         1000, 1000},
        {"signed 32-bit", [](VCDescStream& s) { s.WriteSInt32(1, 0x12345); }, 0x12345, false, 0x82E9, 0xE345,
         0x12345, 0x12345},
        {"float of 1.5 s", [](VCDescStream& s) { s.WriteFloat32(1, 1.5f); }, 100, false, 0x8001, 0xC001, 100,
         100},
        {"two-decimal fixed", [](VCDescStream& s) { s.Write2DecFixed(1, 250); }, 0, false, 0, 0, 250, 250},
        {"three-decimal fixed", [](VCDescStream& s) { s.Write3DecFixed(1, 250); }, 250, false, 0x40FA, 0xC0FA,
         0, 0},
        {"cue spec", [](VCDescStream& s) { s.WriteCueSpec(1, 7); }, 0, false, 0, 0, 0, 7},
    };
    for (const Case& c : cases) {
        Bytes b = Written(c.write);
        VCDesc d = At(b);
        bool flagged = !c.flagged;
        EXPECT_EQ(d.ToHundredthsTime(&flagged), c.hundredths) << c.name;
        EXPECT_EQ(flagged, c.flagged) << c.name;
        EXPECT_EQ(d.ToPackedTime(), c.packed) << c.name;
        EXPECT_EQ(d.ToPackedSpeed(), c.speed) << c.name;
        EXPECT_EQ(d.To2DecFixed(), c.twoDec) << c.name;
        EXPECT_EQ(d.ToCueSpec(), c.cueSpec) << c.name;
    }
}

TEST(VCDescTest, OtherConversions) {
    Bytes date = Written([](VCDescStream& s) { s.WriteUTCDateTime(1, UTCDateTime{1, 0x12345678, 0x9ABC}); });
    EXPECT_EQ(At(date).ToUTCDateTime(), 0x9ABC123456780001ULL);
    EXPECT_EQ(At(date).ToUInt32(), 0x12345678u) << "the low seconds";
    EXPECT_EQ(At(date).ToSInt32(), 0);

    VFuncFilter filter = kParamColorGroup;
    Bytes mask = Written([&](VCDescStream& s) { s.WriteFuncFilter(1, filter); });
    EXPECT_EQ(At(mask).ToFuncFilter(), kParamColorGroup);
    EXPECT_TRUE(At(date).ToFuncFilter().IsEmpty());

    Bytes constant = Written([](VCDescStream& s) { s.WriteConstant(4, 50); });
    EXPECT_EQ(At(constant).ToConstant(), 50);
    // Older big-endian constants are reversed only when they carry the 16-bit
    // length bit.
    Bytes oldShort = Stream({0x44, 0x9D, 0x00, 0x32});
    Bytes oldPlain = Stream({0x44, 0x1D, 0x00, 0x32});
    EXPECT_EQ(At(oldShort).ToConstant(), 50);
    EXPECT_EQ(At(oldPlain).ToConstant(), 0x3200);

    Bytes text = Written([](VCDescStream& s) { s.WriteCString(2, "Act One"); });
    char c[5];
    EXPECT_STREQ(At(text).ToCString(c, sizeof(c)), "Act ");
    unsigned char p[10];
    At(text).ToPString(p, 3);
    EXPECT_EQ(p[0], 3);
    EXPECT_EQ(std::memcmp(p + 1, "Act", 3), 0);
    EXPECT_STREQ(At(text).ToVString().cstr(), "Act One");
    EXPECT_EQ(At(text).ToCFString().str(), "Act One");
    Bytes roman = Written([](VCDescStream& s) { s.WriteCString(2, "caf\x8e"); });
    EXPECT_TRUE(At(roman).ToCFString().isNil()) << "not ASCII";
    EXPECT_EQ(At(constant).ToCFString().str(), "");
    EXPECT_STREQ(At(constant).ToCString(c, sizeof(c)), "") << "not a string";

    uint8_t quad[4];
    Bytes four = Stream({0x41, 0x98, 'A', 'B', 'C', 'D'});
    At(four).ToByteQuad(quad);
    EXPECT_EQ(std::memcmp(quad, "ABCD", 4), 0);
    Bytes tiny = Stream({0x31, 0x09});
    At(tiny).ToByteQuad(quad);
    EXPECT_EQ(quad[0], 9);
    EXPECT_EQ(quad[1], 0) << "no byte beyond the data is read";
}

TEST(VCDescTest, Vectors) {
    int16_t values[3] = {-1, 2, 300};
    Bytes v = Written([&](VCDescStream& s) { s.WriteDesc(1, kDescSInt16Vector, values, 6); });
    VCDesc d = At(v);
    EXPECT_EQ(d.VectorSize(), 3u);
    EXPECT_TRUE(d.IsNumericVector());
    EXPECT_FLOAT_EQ(d.ToFloat(0), -1.0f);
    EXPECT_FLOAT_EQ(d.ToFloat(2), 300.0f);
    EXPECT_FLOAT_EQ(d.ToFloat(3), 0.0f);
    Bytes scalar = Written([](VCDescStream& s) { s.WriteSInt16(1, 7); });
    EXPECT_FLOAT_EQ(At(scalar).ToFloat(0), 7.0f);
    EXPECT_FLOAT_EQ(At(scalar).ToFloat(1), 0.0f);
    struct Kind {
        Bytes bytes;
        bool numericVector, floating, integral;
    } kinds[] = {
        {Stream({0x31, 0x01}), false, false, true},
        {Written([](VCDescStream& s) { s.WriteFloat64(1, 0.1); }), false, true, false},
        {Written([](VCDescStream& s) { s.WriteCString(1, "x"); }), false, false, false},
        {v, true, false, true},
    };
    for (const Kind& k : kinds) {
        EXPECT_EQ(At(k.bytes).IsNumericVector(), k.numericVector);
        EXPECT_EQ(At(k.bytes).IsFloatingPoint(), k.floating);
        EXPECT_EQ(At(k.bytes).IsIntegral(), k.integral);
    }
}

TEST(VCDescTest, ListsAndKeyedWalks) {
    Bytes b = Written([](VCDescStream& s) {
        s.WriteByte(5, 1);
        s.OpenList(9);
        s.WriteByte(1, 10);
        s.WriteByte(2, 20);
        s.WriteByte(3, 30);
        s.CloseList();
        s.WriteByte(6, 2);
    });
    VCDesc first = At(b);
    EXPECT_EQ(first.NextCount(), 3u);
    EXPECT_EQ(first.NextDesc(5), first) << "a matching key finds the descriptor itself";
    VCDesc list = first.NextDesc(9);
    ASSERT_TRUE(list.IsList());
    EXPECT_EQ(list.ListItemCount(), 3u);
    uint16_t key = 0;
    EXPECT_EQ(list.NthItem(2, &key).ToUInt32(), 20u);
    EXPECT_EQ(key, 2);
    EXPECT_TRUE(list.NthItem(0).IsNull());
    EXPECT_TRUE(list.NthItem(4).IsNull());
    EXPECT_EQ(list.KeyIndex(3), 3u);
    EXPECT_EQ(list.KeyIndex(4), 0u);
    EXPECT_EQ(list.KeyItem(1).ToUInt32(), 10u);
    EXPECT_TRUE(list.KeyItem(4).IsNull());
    EXPECT_EQ(first.NextDesc(6).ToUInt32(), 2u);
    EXPECT_TRUE(first.NextDesc(7).IsTerminator()) << "a missing key gives the terminator";
    EXPECT_TRUE(first.NextDesc(7).NextDesc().IsNull()) << "behind the terminator is the null descriptor";

    // A scalar is its own single item.
    EXPECT_EQ(first.NthItem(5, &key), first);
    EXPECT_EQ(key, 5);
    EXPECT_EQ(first.FirstItem(), first);
    EXPECT_EQ(first.ListItemCount(), 1u);
    EXPECT_EQ(first.KeyIndex(5), 0u);
}

TEST(VCDescTest, EmptyAndCountedLists) {
    Bytes empty = Stream({0x50, 0x81, 0x02, 0x00, 0x00, 0x00});
    EXPECT_EQ(At(empty).ListItemCount(), 0u);
    EXPECT_TRUE(At(empty).FirstItem().IsTerminator());
    // A counted list reports its stored count, right or wrong; a leading
    // magic in front of the items is skipped.
    Bytes counted = Stream({0x50, 0x09, 0x0C, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 'Z', 'K', 'D', 'S',
                            0x31, 0x05, 0x00, 0x00});
    VCDesc c = At(counted);
    EXPECT_EQ(c.GetDataLength(), 12u);
    EXPECT_EQ(c.ListItemCount(), 7u);
    EXPECT_EQ(c.FirstItem().ToUInt32(), 5u);
    EXPECT_EQ(c.FirstItem().GetKey(), 1);
}

TEST(VCDescTest, StreamMagicIsSkipped) {
    Bytes b = {'Z', 'K', 'D', 'S', 0x31, 0x05, 0, 0};
    EXPECT_EQ(VCDesc::CreateVCDesc(b.data()).ToByte(), 5);
    EXPECT_EQ(At(b).ToByte(), 5);
    EXPECT_EQ(VCDesc::SanityCheck(b.data(), static_cast<uint32_t>(b.size()), 0xFFFF, false), 0u);
}

TEST(VCDescTest, RangesIntoBitSets) {
    Bytes b = Written([](VCDescStream& s) {
        s.OpenList(1);
        s.WriteUInt(1, 10);
        s.WriteUInt(2, 3);
        s.WriteUInt(1, 1);
        s.WriteUInt(1, 30);
        s.WriteSInt(2, -1);
        s.WriteUInt(7, 99); // not a range
        s.WriteUInt(1, 1999);
        s.WriteUInt(2, 10);
        s.CloseList();
    });
    VChannelBits channels;
    channels.Set(500, true);
    EXPECT_EQ(At(b).ToChannelBits(channels), 3 + 1 + 10);
    EXPECT_TRUE(channels.Get(9));
    EXPECT_TRUE(channels.Get(11));
    EXPECT_FALSE(channels.Get(12));
    EXPECT_TRUE(channels.Get(0));
    EXPECT_FALSE(channels.Get(29)) << "a falling range sets nothing";
    EXPECT_FALSE(channels.Get(500)) << "the set is cleared first";
    EXPECT_TRUE(channels.Get(1999)) << "the part of a range inside the console is kept";
    EXPECT_EQ(channels.CountBits(), 3 + 1 + 2);

    VDMXBits slots;
    EXPECT_EQ(At(b).ToDMXBits(slots), 14);
    EXPECT_EQ(slots.CountBits(), 4);
    Bytes scalar = Written([](VCDescStream& s) { s.WriteByte(1, 3); });
    EXPECT_EQ(At(scalar).ToChannelBits(channels), 0);
    EXPECT_TRUE(channels.IsClear());
}

TEST(VCDescTest, CompressedData) {
    Bytes original(3000);
    for (size_t i = 0; i < original.size(); ++i) original[i] = static_cast<uint8_t>(i % 7);
    Bytes b = Written([&](VCDescStream& s) { s.WriteCompressedData(3, original.data(), 3000); });
    VCDesc d = At(b);
    ASSERT_EQ(d.GetType(), kDescCompressedData);
    EXPECT_EQ(d.GetUncompressedLength(), 3000u);
    EXPECT_LT(d.GetDataLength(), 3000u);
    EXPECT_EQ(Of(d.ToData()), original);
    EXPECT_EQ(d.ToHandle(), original);
    void* inflated = d.GetUncompressedData();
    ASSERT_NE(inflated, nullptr);
    EXPECT_EQ(std::memcmp(inflated, original.data(), 3000), 0);
    free(inflated);
    Bytes part(100);
    EXPECT_EQ(d.GetUncompressedData(part.data(), 100), 100u);
    EXPECT_EQ(Bytes(original.begin(), original.begin() + 100), part);

    // Raw data come back as they are.
    Bytes raw = Written([&](VCDescStream& s) { s.WriteDesc(3, kDescData, original.data(), 10); });
    EXPECT_EQ(At(raw).GetUncompressedLength(), 10u);
    EXPECT_EQ(Of(At(raw).ToData()), Bytes(original.begin(), original.begin() + 10));
}

TEST(VCDescTest, CompressedDataThatLiesAboutItsLength) {
    Bytes original(64, 'a');
    uLongf size = compressBound(64);
    Bytes z(size);
    ASSERT_EQ(compress(z.data(), &size, original.data(), 64), Z_OK);
    z.resize(size);
    struct Case {
        const char* name;
        uint32_t declared;
        bool plausible;
    } cases[] = {
        {"longer than zlib could ever produce from these bytes", 0xFFFFFFF0, false},
        {"longer than the stream holds", 100, true},
        {"shorter than the stream holds", 10, true},
    };
    for (const Case& c : cases) {
        Bytes payload(4);
        std::memcpy(payload.data(), &c.declared, 4);
        payload.insert(payload.end(), z.begin(), z.end());
        Bytes b = Written([&](VCDescStream& s) {
            s.WriteDesc(1, kDescCompressedData, payload.data(), static_cast<uint32_t>(payload.size()));
        });
        void* out = reinterpret_cast<void*>(1);
        std::vector<std::string> lines = CapturedLogLines([&] { out = At(b).GetUncompressedData(); });
        EXPECT_EQ(out, nullptr) << c.name;
        EXPECT_EQ(lines.size(), c.plausible ? 0u : 1u) << c.name;
        EXPECT_EQ(At(b).ToData().length(), 0u) << c.name;
    }
    // A corrupt stream inflates to nothing.
    Bytes bad = {64, 0, 0, 0, 1, 2, 3, 4, 5, 6};
    Bytes b = Written([&](VCDescStream& s) { s.WriteDesc(1, kDescCompressedData, bad.data(), 10); });
    Bytes out(64);
    EXPECT_EQ(At(b).GetUncompressedData(out.data(), 64), 0u);
    EXPECT_EQ(At(b).GetUncompressedData(), nullptr);
}

// ---------------------------------------------------------------------------
// Bounded walks

TEST(VCDescTest, SafeNextDescRefusesWalksOutOfTheData) {
    struct Case {
        const char* name;
        Bytes bytes;
        bool ok;
    } cases[] = {
        {"well formed", Stream({0x31, 1, 0x32, 2}), true},
        {"length field past the end", {0x51, 0x84, 0xFF, 0x00, 'a', 'b', 0, 0}, false},
        {"32-bit length near the top", {0x51, 0x04, 0xFE, 0xFF, 0xFF, 0xFF, 0, 0}, false},
        {"no terminator", {0x31, 1, 0x32, 2}, false},
    };
    for (const Case& c : cases) {
        // The bounds of the cursor are left off: the walk's own end bounds it.
        VCDesc d(c.bytes.data());
        const uint8_t* end = c.bytes.data() + c.bytes.size();
        std::vector<std::string> lines = CapturedLogLines([&] {
            VCDesc next = d.SafeNextDesc(0, end);
            if (c.ok) {
                EXPECT_EQ(next.ToByte(), 2) << c.name;
                EXPECT_TRUE(next.SafeNextDesc(0, end).IsTerminator()) << c.name;
            } else {
                for (int i = 0; i < 3 && !next.IsNull(); ++i) next = next.SafeNextDesc(0, end);
                EXPECT_TRUE(next.IsNull()) << c.name;
            }
        });
        EXPECT_EQ(CountContaining(lines, "Ignoring data with invalid descriptor stream length."),
                  c.ok ? 0 : 1)
            << c.name;
    }
    std::vector<std::string> lines =
        CapturedLogLines([] { EXPECT_TRUE(VCDesc::sNullDescriptor.SafeNextDesc(0, nullptr).IsNull()); });
    EXPECT_TRUE(lines.empty()) << "the null descriptor gives itself without a log";
}

TEST(VCDescTest, BoundedCursorsNeverLeaveTheirBytes) {
    // A list whose items claim more than the list holds, inside a stream
    // that claims more than the buffer holds.
    Bytes b = {0x51, 0x81, 0x10, 0x00, 0x51, 0x84, 0x40, 0x00, 'a', 'b', 0, 0};
    VCDesc d = At(b);
    EXPECT_TRUE(d.IsNull()) << "the list's own data run past the bytes";
    Bytes inner = {0x51, 0x81, 0x06, 0x00, 0x51, 0x84, 0x40, 0x00, 0, 0, 0, 0};
    VCDesc list = At(inner);
    ASSERT_TRUE(list.IsList());
    EXPECT_TRUE(list.FirstItem().IsNull()) << "the item runs past the list";
    EXPECT_EQ(list.ListItemCount(), 0u);
    EXPECT_TRUE(At(Bytes{0x31}).IsNull()) << "one byte holds no descriptor";
    EXPECT_TRUE(VCDesc::CreateVCDesc(nullptr, 10).IsNull());
}

// ---------------------------------------------------------------------------
// Checks

TEST(VCDescTest, StreamCheckResults) {
    struct Case {
        const char* name;
        Bytes bytes;
        uint32_t maxKey;
        uint32_t result;
    } cases[] = {
        {"one descriptor", Stream({0x31, 1}), 0xFFFF, 0},
        {"four bytes behind the terminator", Bytes{0x31, 1, 0, 0, 9, 9, 9, 9}, 0xFFFF, 0},
        {"five bytes behind the terminator", Bytes{0x31, 1, 0, 0, 9, 9, 9, 9, 9}, 0xFFFF, 4},
        {"empty stream", Stream({}), 0xFFFF, 1},
        {"key above the maximum", Stream({0x35, 1}), 4, 2},
        {"bad type", Stream({0x51, 0xA1, 0x00, 0x00}), 0xFFFF, 0x10000},
        {"signed 8-bit", Stream({0x51, 0x02, 0x01, 0x00}), 0xFFFF, 0x10000},
        {"vector of seven bytes of 16-bit elements", Stream({0x51, 0x8D, 0x07, 0x00, 1, 2, 3, 4, 5, 6, 7, 0}),
         0xFFFF, 0x40000},
        {"descriptor past the data", {0x51, 0x84, 0x10, 0x00, 'a', 'b', 0, 0}, 0xFFFF, 0x100000},
        {"header past the data", {0x51, 0x04, 0, 0}, 0xFFFF, 0x20000},
        {"no room for the terminator", {0x31, 1}, 0xFFFF, 0x20000},
        {"list item past the end", {0x51, 0x81, 0x02, 0x00, 0x31, 0x01, 0, 0}, 0xFFFF, 0x200000},
        {"too short for anything", {0x31}, 0xFFFF, 0x20000},
    };
    for (const Case& c : cases) {
        uint32_t result = 0;
        CapturedStdout([&] {
            result =
                VCDesc::SanityCheck(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), c.maxKey, false);
        });
        EXPECT_EQ(result, c.result) << c.name;
    }
    EXPECT_EQ(VCDesc::SanityCheck(nullptr, 4, 0xFFFF, false), 0x10000000u);
    std::string out = CapturedStdout([] { EXPECT_EQ(VCDesc().SanityCheck(10, 0xFFFF, false, 0), 0x80000u); });
    EXPECT_EQ(out, "+++++ Fatal Error. Empty VCDesc\n");
}

TEST(VCDescTest, DeeplyNestedListsAreRefusedNotFollowed) {
    // Lists inside lists far beyond what the writer makes: each a 6-byte
    // header whose length covers the rest.
    const int depth = 2000;
    Bytes b;
    for (int i = 0; i < depth; ++i) {
        uint32_t length = static_cast<uint32_t>((depth - i - 1) * 8 + 2);
        Bytes header = {0x50, 0x01, 0, 0, 0, 0};
        std::memcpy(header.data() + 2, &length, 4);
        b.insert(b.end(), header.begin(), header.end());
    }
    b.push_back(0);
    b.push_back(0);
    for (int i = 0; i < depth; ++i) b.push_back(0), b.push_back(0);
    uint32_t result = 0;
    CapturedStdout(
        [&] { result = VCDesc::SanityCheck(b.data(), static_cast<uint32_t>(b.size()), 0xFFFF, false); });
    EXPECT_GT(result, 0xFFFFu);
}

TEST(VCDescTest, ListItemsStayWithinTheirList) {
    // Lists whose data claim less than the lists behind them: each item is
    // checked within its own list, once, not again for every enclosing list.
    for (Bytes header : {Bytes{0x01, 0x01}, Bytes{0x50, 0x81, 0x02, 0x00}}) {
        Bytes b;
        for (int i = 0; i < 60; ++i) b.insert(b.end(), header.begin(), header.end());
        b.resize(b.size() + 122, 0);
        uint32_t result = 0;
        CapturedStdout(
            [&] { result = VCDesc::SanityCheck(b.data(), static_cast<uint32_t>(b.size()), 0xFFFF, true); });
        EXPECT_GT(result, 0xFFFFu);
    }
}

TEST(VCDescTest, CheckDumpText) {
    Bytes b = Written([](VCDescStream& s) {
        s.WriteSInt16(3, -4);
        s.OpenList(0);
        s.WriteCString(0, "hi");
        s.CloseList();
    });
    std::string out = CapturedStdout(
        [&] { EXPECT_EQ(VCDesc::SanityCheck(b.data(), static_cast<uint32_t>(b.size()), 0xFFFF, true), 0u); });
    EXPECT_EQ(out, "-----------------------------------\n"
                   "         VCDesc Dump Start         \n"
                   "Total Desc Length: 18  Max Key Size: 65535\n"
                   "SInt16:        -4  Key: 3\n"
                   "List\n"
                   "   String:        hi\n"
                   "End List\n"
                   "         VCDesc Dump End         \n"
                   "-----------------------------------\n");
}

// ---------------------------------------------------------------------------
// The older layout

TEST(VCDescTest, VersionSixLayout) {
    // Flags 0x51: data, and the 5-bit key 17 (bit 4 is a key bit here).
    Bytes b = Stream({0x51, 0x85, 0x12, 0x34, 0x43, 0x84, 0x00, 0x02, 'o', 'k'});
    VCDesc d(b.data());
    EXPECT_EQ(d.V6GetKey(), 17);
    EXPECT_EQ(d.GetKey(), 1) << "read in the current layout the key is 1";
    EXPECT_EQ(d.V6GetDataLength(), 2u);
    EXPECT_EQ(d.V6GetDescLength(), 4u);
    VCDescInfo info;
    VCDesc cursor = d;
    cursor.V6GetInfo(info);
    EXPECT_EQ(info.key, 17);
    EXPECT_EQ(info.type, 5);
    EXPECT_EQ(info.dataLength, 2u);
    EXPECT_EQ(info.dataPtr, b.data() + 2);
    cursor.V6GetInfo(info);
    EXPECT_EQ(info.key, 3);
    EXPECT_EQ(info.type, 4);
    EXPECT_EQ(info.dataLength, 2u);
    EXPECT_TRUE(cursor.IsNull()) << "the walk ends at the terminator";

    VCDesc next = d.V6SafeNextDesc(b.data() + b.size());
    EXPECT_EQ(next.V6GetKey(), 3);
    EXPECT_EQ(next.GetDataLength(), 2u) << "a cursor from the older walk reads in the older layout";
    uint32_t result = 0;
    std::string out = CapturedStdout(
        [&] { result = VCDesc::V6SanityCheck(b.data(), static_cast<uint32_t>(b.size()), 10, true); });
    EXPECT_EQ(result, 2u) << "key 17 is above the maximum";
    EXPECT_NE(out.find("       V6  VCDesc Dump Start         "), std::string::npos);
    EXPECT_NE(out.find("++++ Fatal Error - VCDesc Keyword 17 larger than the specified Max  keyword 10"),
              std::string::npos);
}

} // namespace
