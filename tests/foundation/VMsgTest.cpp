#include "foundation/VMsg.h"
#include "foundation/VData.h"
#include "foundation/VMsgLM.h"
#include "foundation/VMsgLog.h"
#include "foundation/VMsgSwap.h"

#include "CapturedLog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

std::vector<uint8_t> DataOf(VMsg& m) {
    uint8_t* d = reinterpret_cast<uint8_t*>(m.GetMsgPtr()) + 8;
    return std::vector<uint8_t>(d, d + (m.GetMsgPtr()->msgDataLength & 0x7FFF));
}

// A full-size message built from wire bytes: header and data as they arrive.
TRef<VMsg*> FromWire(std::vector<uint8_t> bytes) {
    return TRef<VMsg*>(new VMsgMax(bytes.data(), static_cast<unsigned>(bytes.size())));
}

TEST(VMsgTest, HeaderIsEightPackedBytes) {
    VMsgMax m(250, 3, 10001);
    m.SetMsgSource(0x1234);
    uint16_t len = 0x0102;
    m.SetMsgDataLength(len);
    const uint8_t* raw = reinterpret_cast<const uint8_t*>(m.GetMsgPtr());
    const uint8_t expected[8] = {250, 3, 0x34, 0x12, 0x11, 0x27, 0x02, 0x01};
    EXPECT_EQ(std::memcmp(raw, expected, 8), 0);
    EXPECT_EQ(m.GetDataPtr(), raw + 8);
}

TEST(VMsgTest, ConcreteFormsHaveTheirBufferSizes) {
    gConsoleID = 9005;
    VMsgSimple simple(15, 1, 10001);
    VMsgSmall small(238, 0, 10001);
    VMsgMax max(2, 0, 10001);
    VMsgLog log(4, "hello");
    VMsgLM lm(1, 8000, 7, 9);
    struct Case {
        VMsg& msg;
        int buffer, maxData;
    } cases[] = {{simple, 8, 0}, {small, 72, 64}, {max, 1024, 1016}, {log, 1024, 1016}, {lm, 1024, 1016}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.msg.GetBufferSize(), c.buffer);
        EXPECT_EQ(c.msg.GetMaxDataLength(), c.maxData);
        EXPECT_EQ(c.msg.DetachMsgBuffer(), nullptr);
    }
    EXPECT_EQ(simple.GetMsgSource(), 9005);
    EXPECT_EQ(max.GetMsgSource(), 9005);
    EXPECT_EQ(log.GetMsgSource(), 10007) << "log messages come from and go to the model";
    EXPECT_EQ(log.GetMsgDest(), 10007);
    gConsoleID = 10007;
}

TEST(VMsgTest, SplitAddressWordsInEitherOrder) {
    struct Case {
        uint16_t dest, w0, w1, channel, device;
    } cases[] = {
        {0xFFFB, 7500, 12, 12, 7500}, {0xFFFB, 12, 7500, 12, 7500}, {0xFFFB, 2001, 7000, 0, 0},
        {0xFFFB, 1, 7999, 1, 7999},   {10001, 12, 7500, 0, 0},
    };
    for (const Case& c : cases) {
        VMsgMax m(12, 0, c.dest);
        m.AppendWord(c.w0)->AppendWord(c.w1);
        EXPECT_EQ(m.GetMsgSplitAddressChannel(), c.channel) << c.w0 << "," << c.w1;
        EXPECT_EQ(m.GetMsgSplitAddressDevice(), c.device) << c.w0 << "," << c.w1;
    }
    VMsgSimple tiny(12, 0, 0xFFFB);
    EXPECT_EQ(tiny.GetMsgSplitAddressChannel(), 0) << "a header-only message has no split words";
}

// A split-address message shorter than its two address words: each
// conversion turns only the whole words within its data, and no byte past
// the data moves, whatever the buffer around it holds.
TEST(VMsgTest, SplitAddressWordsAreConvertedOnlyAsFarAsTheDataGo) {
    SWAP_AddCoreSwappers();
    const std::vector<uint8_t> data = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
    struct Case {
        uint16_t length;
        std::vector<uint8_t> converted;
    } cases[] = {
        {0, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66}}, {1, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66}},
        {2, {0x22, 0x11, 0x33, 0x44, 0x55, 0x66}}, {3, {0x22, 0x11, 0x33, 0x44, 0x55, 0x66}},
        {4, {0x22, 0x11, 0x44, 0x33, 0x55, 0x66}}, {5, {0x22, 0x11, 0x44, 0x33, 0x55, 0x66}},
        {6, {0x22, 0x11, 0x44, 0x33, 0x55, 0x66}},
    };
    enum Way { kFromNetwork, kToNetwork, kToSystem };
    for (const Case& c : cases) {
        for (Way way : {kFromNetwork, kToNetwork, kToSystem}) {
            SCOPED_TRACE(testing::Message() << "length " << c.length << ", way " << way);
            // Message 1 has a converter that leaves its data alone: only the
            // split words can move.
            std::vector<uint8_t> buffer(8 + data.size());
            ZKHeader* h = reinterpret_cast<ZKHeader*>(buffer.data());
            h->msgID = 1;
            h->msgSource = 9001;
            h->msgDest = 0xFFFB;
            h->msgDataLength = c.length;
            std::memcpy(buffer.data() + 8, data.data(), data.size());
            if (way == kFromNetwork) {
                h->msgSource = static_cast<uint16_t>(h->msgSource >> 8 | h->msgSource << 8);
                h->msgDest = 0xFBFF;
                h->msgDataLength = static_cast<uint16_t>(c.length << 8);
                VMsg::ToNativeEndianFromNetwork(h, 0, static_cast<int>(data.size()));
                EXPECT_EQ(h->msgDest, 0xFFFB);
                EXPECT_EQ(h->msgDataLength, c.length);
            } else if (way == kToNetwork) {
                VMsg::ToNetworkEndianFromNative(h, static_cast<int>(data.size()));
            } else {
                VMsg::ToSystemEndianFromNative(h, 0, static_cast<int>(data.size()));
            }
            EXPECT_EQ(h->msgID, 1);
            EXPECT_EQ(std::vector<uint8_t>(buffer.begin() + 8, buffer.end()), c.converted);
        }
    }
}

TEST(VMsgTest, WriteRefusesWhatTheBufferCannotHold) {
    VMsgMax max(2, 0, 10001);
    std::vector<uint8_t> bytes(1010, 0xAB);
    max.Write(bytes.data(), 1010);
    ASSERT_EQ(max.GetMsgDataLength(), 1010);
    max.Write(bytes.data(), 10);
    EXPECT_EQ(max.GetMsgDataLength(), 1010);
    EXPECT_FALSE(max.WillFit(7));
    EXPECT_TRUE(max.WillFit(6));
    EXPECT_EQ(max.GetDataSpaceLeft(), 6);

    // A small message promises no more than its own 64 bytes.
    VMsgSmall small(238, 0, 10001);
    small.Write(bytes.data(), 60);
    EXPECT_TRUE(small.WillFit(4));
    EXPECT_FALSE(small.WillFit(5));
    small.Write(bytes.data(), 5);
    EXPECT_EQ(small.GetMsgDataLength(), 60);
    EXPECT_EQ(small.GetSpaceLeft(), 4);
    EXPECT_FALSE(small.WillFit(-1));
}

TEST(VMsgTest, TypedAppendsFollowTheByteOrderAndMarkNativeWords) {
    VMsgMax native(45, 0, 10001);
    native.AppendByte(1)->AppendWord(0x1234)->AppendLong(0xA1B2C3D4)->AppendWord(0x0506);
    EXPECT_EQ(DataOf(native), (std::vector<uint8_t>{1, 0x34, 0x12, 0xD4, 0xC3, 0xB2, 0xA1, 0x06, 0x05}));
    EXPECT_EQ(native.GetNativeWordEnd(), 9);

    VMsgMax big(9, 0, 10001);
    big.SetBigEndianData(true);
    big.AppendWord(0x1234)->AppendLong(0xA1B2C3D4);
    EXPECT_EQ(DataOf(big), (std::vector<uint8_t>{0x12, 0x34, 0xA1, 0xB2, 0xC3, 0xD4}));
    EXPECT_EQ(big.GetNativeWordEnd(), 0);
}

TEST(VMsgTest, DataLengthBeyondTheBufferReadsAsZero) {
    VMsgMax m(42, 0, 10001);
    m.SetMsgDataLength(1017);
    std::vector<std::string> lines = CapturedLogLines([&] { EXPECT_EQ(m.GetMsgDataLength(), 0); });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "Invalid message data length  1017 , message ID  42");
    m.SetMsgDataLength(0x8000 | 10);
    EXPECT_EQ(m.GetMsgDataLength(), 10) << "the native-order bit is not part of the length";
}

TEST(VMsgTest, Checksum) {
    struct Case {
        std::vector<uint8_t> data;
        uint16_t sum;
    } cases[] = {
        {{1, 2, 3, 4, 5}, 0x0406},
        {{}, 0},
        {{0xFF, 0xFF, 0x00, 0x02}, 0x0001},
    };
    for (const Case& c : cases) {
        VMsgMax m(26, 0, 10001);
        if (!c.data.empty()) m.Write(c.data.data(), static_cast<short>(c.data.size()));
        EXPECT_EQ(VMsg::ComputeDataChecksum(m.GetMsgPtr()), c.sum);
        m.SetSourceAsChecksum();
        EXPECT_EQ(m.GetMsgSource(), c.sum);
    }
}

TEST(VMsgTest, ChecksumNeverReadsPastTheDataBuffer) {
    struct Case {
        uint16_t lengthWord;
        int capacity;
        uint16_t sum;
    } cases[] = {
        {2034, 1016, 0xDEAD}, {2033, 1016, 0xDEAD}, {1017, 1016, 0xDEAD},
        {1016, 1016, 0},      {66, 64, 0xDEAD},     {64, 64, 0},
    };
    for (const Case& c : cases) {
        // The header sits at the end of an allocation of exactly its buffer,
        // so a read past it would be caught.
        std::vector<uint8_t> buffer(8 + static_cast<size_t>(c.capacity), 0);
        ZKHeader* h = reinterpret_cast<ZKHeader*>(buffer.data());
        h->msgID = 26;
        h->msgDataLength = c.lengthWord;
        std::vector<std::string> lines;
        uint16_t sum = 0;
        lines = CapturedLogLines([&] { sum = VMsg::ComputeDataChecksum(h, c.capacity); });
        EXPECT_EQ(sum, c.sum) << c.lengthWord;
        EXPECT_EQ(lines.size(), c.sum == 0xDEAD ? 1u : 0u) << c.lengthWord;
    }
}

TEST(VMsgTest, ReceivedMessagesComeToNativeOrder) {
    SWAP_AddCoreSwappers();
    struct Case {
        const char* name;
        std::vector<uint8_t> wire;
        uint8_t id;
        uint16_t source, dest, length;
        std::vector<uint8_t> data;
        int logs;
    } cases[] = {
        {"native-order data are taken as they are",
         {45, 0, 0x23, 0x29, 0x27, 0x17, 0x80, 0x02, 0x34, 0x12},
         45,
         9001,
         10007,
         2,
         {0x34, 0x12},
         0},
        {"network-order data are converted",
         {45, 0, 0x23, 0x29, 0x27, 0x17, 0x00, 0x02, 0x12, 0x34},
         45,
         9001,
         10007,
         2,
         {0x34, 0x12},
         0},
        {"a length the buffer cannot hold marks the message",
         {45, 0, 0x23, 0x29, 0x27, 0x17, 0x03, 0xFA},
         255,
         9001,
         10007,
         1018,
         {},
         1},
        {"an ID without converter marks the message",
         {3, 0, 0x23, 0x29, 0x27, 0x17, 0x00, 0x00},
         255,
         9001,
         10007,
         0,
         {},
         1},
        {"split address words travel with the header",
         {12, 3, 0x23, 0x29, 0xFF, 0xFB, 0x00, 0x0A, 0x00, 0x0C, 0x1D, 0x4C, 0x00, 0x01, 0x00, 0x02, 0x00,
          0x03},
         12,
         9001,
         0xFFFB,
         10,
         {0x0C, 0x00, 0x4C, 0x1D, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00},
         0},
    };
    for (const Case& c : cases) {
        TRef<VMsg*> m = FromWire(c.wire);
        std::vector<std::string> lines = CapturedLogLines([&] { m->ToNativeEndian(); });
        ZKHeader* h = m->GetMsgPtr();
        EXPECT_EQ(h->msgID, c.id) << c.name;
        EXPECT_EQ(h->msgSource, c.source) << c.name;
        EXPECT_EQ(h->msgDest, c.dest) << c.name;
        EXPECT_EQ(h->msgDataLength, c.length) << c.name;
        if (c.length <= 1016) {
            EXPECT_EQ(DataOf(*m), c.data) << c.name;
        }
        EXPECT_EQ(static_cast<int>(lines.size()), c.logs) << c.name;
    }
    // Message 12 sub 3 to the split address converts three words from offset 4.
    TRef<VMsg*> split = FromWire(cases[4].wire);
    split->ToNativeEndian();
    EXPECT_EQ(split->GetMsgSplitAddressChannel(), 12);
    EXPECT_EQ(split->GetMsgSplitAddressDevice(), 7500);
}

TEST(VMsgTest, SystemOrderConvertsHeaderAndData) {
    SWAP_AddCoreSwappers();
    gConsoleID = 9001;
    VMsgMax m(46, 2, 10007);
    m.AppendWord(1)->AppendWord(2)->AppendWord(3)->AppendWord(4);
    VMsg::ToSystemEndianFromNative(m.GetMsgPtr(), m.GetNativeWordEnd());
    const uint8_t* raw = reinterpret_cast<const uint8_t*>(m.GetMsgPtr());
    const uint8_t expected[16] = {46, 2, 0x23, 0x29, 0x27, 0x17, 0x00, 0x08, 0, 1, 0, 2, 0, 3, 0, 4};
    EXPECT_EQ(std::memcmp(raw, expected, 16), 0);

    // The wire form comes back unchanged.
    VMsg::ToNativeEndianFromNetwork(m.GetMsgPtr(), 0);
    EXPECT_EQ(m.GetMsgSource(), 9001);
    EXPECT_EQ(m.GetMsgDest(), 10007);
    EXPECT_EQ(DataOf(m), (std::vector<uint8_t>{1, 0, 2, 0, 3, 0, 4, 0}));
    gConsoleID = 10007;
}

TEST(VMsgTest, SystemOrderPutsTheChecksumInTheSourceOfDownloads) {
    SWAP_AddCoreSwappers();
    VMsgMax m(31, 0, 10007);
    m.AppendWord(0x0102);
    VMsg::ToSystemEndianFromNative(m.GetMsgPtr(), m.GetNativeWordEnd());
    const uint8_t* raw = reinterpret_cast<const uint8_t*>(m.GetMsgPtr());
    // The data word went big-endian (01 02); the checksum of it is 0x0102.
    EXPECT_EQ(raw[2], 0x01);
    EXPECT_EQ(raw[3], 0x02);
    EXPECT_EQ(raw[8], 0x01);
    EXPECT_EQ(raw[9], 0x02);
}

TEST(VMsgTest, WithoutConverterOnlyTheLuminaireServiceGetsTheHeaderConverted) {
    SWAP_AddCoreSwappers();
    VMsgMax luminaire(3, 0, 8000);
    luminaire.AppendWord(0x1234);
    std::vector<std::string> lines = CapturedLogLines([&] { luminaire.ToNetworkEndian(); });
    EXPECT_TRUE(lines.empty());
    VMsgMax lum2(3, 0, 8000);
    lum2.AppendWord(0x1234);
    VMsg::ToSystemEndianFromNative(lum2.GetMsgPtr(), lum2.GetNativeWordEnd());
    const uint8_t* raw = reinterpret_cast<const uint8_t*>(lum2.GetMsgPtr());
    EXPECT_EQ(raw[6], 0x80) << "bit 15 marks the data as native";
    EXPECT_EQ(raw[7], 0x02);
    EXPECT_EQ(raw[8], 0x34) << "the data stay as they are";

    VMsgMax other(3, 0, 10001);
    other.AppendWord(0x1234);
    lines = CapturedLogLines([&] { VMsg::ToSystemEndianFromNative(other.GetMsgPtr(), 0); });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Missing System Msg Swap Routine 3"), std::string::npos);
    EXPECT_EQ(other.GetMsgDest(), 10001) << "left unconverted";
}

TEST(VMsgTest, CloneCopiesDataAndCarriedWords) {
    gConsoleID = 9002;
    VMsgSmall original(238, 4, 10001);
    original.AppendWord(7)->AppendByte(9);
    original.SetReserved(0x55);
    original.SetMsgSource(1234);
    TRef<VMsg*> same(original.Clone(0));
    TRef<VMsg*> moved(original.Clone(9005));
    for (VMsg* c : {same.Get(), moved.Get()}) {
        EXPECT_EQ(c->GetBufferSize(), 1024);
        EXPECT_EQ(c->GetMsgID(), 238);
        EXPECT_EQ(c->GetMsgSubID(), 4);
        EXPECT_EQ(c->GetMsgSource(), 9002);
        EXPECT_EQ(DataOf(*c), (std::vector<uint8_t>{7, 0, 9}));
        EXPECT_EQ(c->GetReserved(), 0x55);
        EXPECT_EQ(c->GetNativeWordEnd(), 2);
    }
    EXPECT_EQ(same->GetMsgDest(), 10001);
    EXPECT_EQ(moved->GetMsgDest(), 9005);

    original.SetMsgDataLength(0x8000 | 3);
    std::vector<std::string> lines;
    TRef<VMsg*> tagged;
    lines = CapturedLogLines([&] { tagged = original.Clone(0); });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "cloning a message with little endian tag in length!");
    EXPECT_EQ(tagged->GetMsgPtr()->msgDataLength, 3);
    gConsoleID = 10007;
}

TEST(VMsgTest, Dump) {
    VMsgMax event(250, 0, 10001);
    event.SetMsgSource(0x2329);
    const uint8_t data[6] = {0x2E, 0x00, 0x08, 0x01, 0xAB, 0xCD};
    event.Write(data, 6);
    char text[200];
    EXPECT_STREQ(event.Dump(text, sizeof(text)), " kConsoleHIEvent FA 00 2329 2711 0006 2E000801 ABCD");
    EXPECT_STREQ(VMsg::Dump(event.GetMsgPtr(), text, sizeof(text), "Comm"),
                 "Comm kConsoleHIEvent FA 00 2329 2711 0006 2E000801 ABCD");

    VMsgMax registration(11, 5, 10001);
    EXPECT_STREQ(registration.Dump(text, 60), " kMsgConsoleRegistration 0B 05 2717 2711 0000")
        << "no state detail below 100 characters";
    EXPECT_STREQ(registration.Dump(text, 100), " kMsgConsoleRegistration/PRIMARY 0B 05 2717 2711 0000");
    EXPECT_STREQ(registration.Dump(text, 20), "");
    EXPECT_STREQ(VMsg::Dump(nullptr, text, 60), "NULL msg ptr!");
    EXPECT_STREQ(VMsg::Dump(event.GetMsgPtr(), text, 58, "Comm"), "") << "the prefix raises the minimum";

    // The data stop before the buffer would overflow.
    VMsgMax big(2, 0, 1);
    std::vector<uint8_t> bytes(400, 0x11);
    big.Write(bytes.data(), 400);
    big.Dump(text, 80);
    EXPECT_LT(std::strlen(text), 80u);
    EXPECT_GE(std::strlen(text), 75u);
}

TEST(VMsgTest, DumpOfShowFileData) {
    VMsgMax m(254, 0, 10001);
    uint8_t data[30] = {};
    uint16_t queue = 3, cls = 123, subclass = 7, version = 2;
    uint32_t index = 42, length = 500;
    std::memcpy(data, &queue, 2);
    std::memcpy(data + 8, &cls, 2);
    std::memcpy(data + 10, &subclass, 2);
    std::memcpy(data + 18, &version, 2);
    std::memcpy(data + 22, &index, 4);
    std::memcpy(data + 26, &length, 4);
    m.Write(data, 30);
    char detail[255];
    EXPECT_STREQ(VMsg::GetShowFileDataDetail(m.GetMsgPtr(), detail), "Cue SUB7 ID42 V2 L500");
    subclass = 220;
    std::memcpy(m.GetDataPtr() + 10, &subclass, 2);
    EXPECT_STREQ(VMsg::GetShowFileDataDetail(m.GetMsgPtr(), detail), "Cue !LABEL! ID42 V2 L500");
    uint32_t offset = 1000;
    std::memcpy(m.GetDataPtr() + 2, &offset, 4);
    EXPECT_STREQ(VMsg::GetShowFileDataDetail(m.GetMsgPtr(), detail), "offset 0x3e8 Q0x3");
    m.SetMsgDataLength(5);
    EXPECT_STREQ(VMsg::GetShowFileDataDetail(m.GetMsgPtr(), detail),
                 "!!!ERROR invalid kCmdShowFileData message!!!");
}

TEST(VMsgTest, Names) {
    struct Case {
        uint8_t id;
        const char* name;
    } ids[] = {{0, "kMsgInternal"},
               {17, "kMsgLog"},
               {66, "kCmdSystemSettings"},
               {67, ""},
               {121, "kCmdFraming"},
               {238, "kBonjourConnectionMsg"},
               {250, "kConsoleHIEvent"},
               {255, "kMsgInvalid"},
               {222, ""}};
    for (const Case& c : ids) EXPECT_STREQ(VMsg::GetMsgIDStr(c.id), c.name) << int(c.id);
    int named = 0;
    for (int id = 0; id < 256; ++id) named += VMsg::GetMsgIDStr(static_cast<uint8_t>(id))[0] != 0;
    EXPECT_EQ(named, 142);

    struct State {
        uint8_t state;
        const char* name;
    } states[] = {{0, "invalid"},  {5, "PRIMARY"},  {13, "invalid"},       {16, "pri show file sel"},
                  {24, "OFFLINE"}, {25, "invalid"}, {254, "Mac lost ZUB"}, {255, "Closing Show File"}};
    for (const State& s : states) EXPECT_STREQ(VMsg::GetStateString(s.state), s.name) << int(s.state);
}

TEST(VMsgTest, InvalidateBadMsg) {
    VMsgMax good(2, 0, 1);
    good.SetMsgDataLength(1016);
    EXPECT_TRUE(VMsg::InvalidateBadMsg(good.GetMsgPtr()));
    VMsgMax bad(2, 0, 1);
    bad.SetMsgDataLength(0x8000 | 4);
    CapturedOutput out = Capture([&] { EXPECT_FALSE(VMsg::InvalidateBadMsg(bad.GetMsgPtr())); });
    EXPECT_EQ(out.all.rfind("\nBad msg length: 8004 ()\n", 0), 0u) << out.all;
    EXPECT_EQ(out.log, (std::vector<std::string>{"Bad msg length: 8004 ()"}));
    EXPECT_EQ(bad.GetMsgID(), 255);
    EXPECT_EQ(bad.GetMsgPtr()->msgDataLength, 0);
}

TEST(VMsgTest, LogMessageCarriesAtMost256Bytes) {
    VMsgLog small(0x82, "disk full");
    EXPECT_EQ(small.GetMsgID(), 17);
    EXPECT_EQ(small.GetMsgSubID(), 0x82);
    EXPECT_EQ(small.GetMsgDataLength(), 9);
    EXPECT_EQ(std::memcmp(small.GetDataPtr(), "disk full", 9), 0);
    std::string longText(300, 'x');
    VMsgLog big(4, longText.c_str());
    EXPECT_EQ(big.GetMsgDataLength(), 256);
    VMsgLog none(4, nullptr);
    EXPECT_EQ(none.GetMsgDataLength(), 0);
}

// ---------------------------------------------------------------------------
// Counted references

struct Counted {
    explicit Counted(int* deleted) : deleted(deleted) {}
    void IncRefCount() { ++refs; }
    void DecRefCount() {
        if (--refs == 0) {
            ++*deleted;
            delete this;
        }
    }
    int refs = 0;
    int* deleted;
};

TEST(TRefTest, CopyingTakesAndDestructionReleases) {
    int deleted = 0;
    Counted* c = new Counted(&deleted);
    {
        TRef<Counted*> a(c);
        EXPECT_EQ(c->refs, 1);
        {
            TRef<Counted*> b = a;
            EXPECT_EQ(c->refs, 2);
            TRef<Counted*> moved = std::move(b);
            EXPECT_EQ(c->refs, 2);
            EXPECT_FALSE(b);
        }
        EXPECT_EQ(c->refs, 1);
        TRef<Counted*>& alias = a;
        a = alias; // taking the new reference first keeps self-assignment safe
        EXPECT_EQ(c->refs, 1);
        EXPECT_EQ(deleted, 0);
    }
    EXPECT_EQ(deleted, 1);
}

TEST(TRefTest, AssignmentTakesTheNewBeforeReleasingTheOld) {
    // The old target holds the only other reference to the new one: releasing
    // it first would delete the new target before it was taken.
    struct Node {
        void IncRefCount() { ++refs; }
        void DecRefCount() {
            if (--refs == 0) delete this;
        }
        int refs = 0;
        TRef<Node*> next;
    };
    Node* first = new Node;
    first->next = new Node;
    Node* second = first->next.Get();
    TRef<Node*> holder(first);
    holder = first->next;
    EXPECT_EQ(holder.Get(), second);
    EXPECT_EQ(second->refs, 1);
}

TEST(TRefTest, MessagesAreDeletedWithTheirLastHolder) {
    int liveBefore = VMsgTotalCount.load();
    int refsBefore = VMsg::sTotalRefs.load();
    {
        TRef<VMsg*> a(new VMsgMax(2, 0, 1));
        TRef<VMsg*> b(a);
        EXPECT_EQ(VMsgTotalCount.load(), liveBefore + 1);
        EXPECT_EQ(VMsg::sTotalRefs.load(), refsBefore + 2);
        EXPECT_EQ(a->GetRefCount(), 2);
    }
    EXPECT_EQ(VMsgTotalCount.load(), liveBefore);
    EXPECT_EQ(VMsg::sTotalRefs.load(), refsBefore);
}

// ---------------------------------------------------------------------------
// Data buffers and load-module messages

TEST(VDataTest, HoldsLengthPrefixedBytes) {
    const char bytes[] = "abc";
    VData* d = new VData(bytes, 3);
    ASSERT_NE(d->GetBuffer(), nullptr);
    EXPECT_EQ(d->GetBuffer()[0], 3u);
    EXPECT_EQ(std::memcmp(d->GetBytes(), "abc", 3), 0);
    TRef<VData*> first(d);
    {
        TRef<VData*> second(first);
        first = nullptr;
        EXPECT_EQ(second->GetLength(), 3u) << "the buffer survives the first release";
    }

    VData empty(nullptr, 0);
    ASSERT_NE(empty.GetBuffer(), nullptr);
    EXPECT_EQ(empty.GetBuffer()[0], 0u);
}

TEST(VDataTest, DetachHandsTheBufferOver) {
    unsigned int* buffer;
    {
        VData d("wxyz", 4);
        buffer = d.Detach();
        EXPECT_EQ(d.GetBuffer(), nullptr);
    }
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer[0], 4u);
    free(buffer);

    unsigned int* adopted = static_cast<unsigned int*>(malloc(8));
    adopted[0] = 4;
    std::memcpy(adopted + 1, "1234", 4);
    VData d(adopted);
    EXPECT_EQ(d.GetLength(), 4u);
}

TEST(VMsgLMTest, LoadModuleHeaderAndChecksum) {
    gConsoleID = 9003;
    VMsgLM lm(2, 7001, 0x0101, 0x0202);
    EXPECT_EQ(lm.GetMsgID(), 8);
    EXPECT_EQ(lm.GetMsgSource(), 9003);
    EXPECT_EQ(lm.GetMsgDataLength(), 4);
    EXPECT_EQ(lm.GetDataMax(), 1012);
    EXPECT_EQ(lm.GetDataPtr(), reinterpret_cast<uint8_t*>(lm.GetMsgPtr()) + 12);
    const uint16_t words[3] = {1, 2, 3};
    std::memcpy(lm.GetDataPtr(), words, 6);
    lm.SetDataSize(6);
    EXPECT_EQ(lm.GetMsgDataLength(), 10);
    lm.ComputeCheckSum();
    EXPECT_EQ(lm.GetMsgSource(), 0x0101 + 0x0202 + 1 + 2 + 3)
        << "five words, the load-module header included";
    lm.SetDataSize(5000);
    EXPECT_EQ(lm.GetMsgDataLength(), 1016) << "no size beyond the buffer";
    gConsoleID = 10007;
}

} // namespace
