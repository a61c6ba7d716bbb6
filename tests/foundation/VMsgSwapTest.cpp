#include "foundation/VMsgSwap.h"

#include "CapturedLog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

// The device profiles' records, as far as the converters see them.
struct ParamInfo {
    uint8_t bytes[28];
};
struct ParamInfo_Vers3 {
    uint8_t bytes[24];
};

namespace {

// A message in an allocation of exactly its header and data, so that a
// converter reading or writing past the data is caught.
struct ExactMsg {
    ExactMsg(uint8_t id, uint8_t sub, uint16_t dest, std::vector<uint8_t> data) : bytes(8 + data.size()) {
        ZKHeader* h = Header();
        h->msgID = id;
        h->msgSubID = sub;
        h->msgSource = 9001;
        h->msgDest = dest;
        h->msgDataLength = static_cast<uint16_t>(data.size());
        if (!data.empty()) std::memcpy(bytes.data() + 8, data.data(), data.size());
    }
    ZKHeader* Header() { return reinterpret_cast<ZKHeader*>(bytes.data()); }
    std::vector<uint8_t> Data() const { return std::vector<uint8_t>(bytes.begin() + 8, bytes.end()); }
    std::vector<uint8_t> bytes;
};

std::vector<uint8_t> Sequence(size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i + 1);
    return v;
}

// The offsets of the 16-bit (2) and 32-bit (4) fields that came out reversed.
std::vector<std::pair<int, int>> Reversed(const std::vector<uint8_t>& before,
                                          const std::vector<uint8_t>& after) {
    std::vector<std::pair<int, int>> fields;
    for (size_t i = 0; i < before.size();) {
        if (before[i] == after[i]) {
            ++i;
            continue;
        }
        if (i + 3 < before.size() && after[i] == before[i + 3] && after[i + 3] == before[i] &&
            after[i + 1] == before[i + 2] && after[i + 2] == before[i + 1]) {
            fields.push_back({static_cast<int>(i), 4});
            i += 4;
        } else if (i + 1 < before.size() && after[i] == before[i + 1] && after[i + 1] == before[i]) {
            fields.push_back({static_cast<int>(i), 2});
            i += 2;
        } else {
            fields.push_back({static_cast<int>(i), -1});
            ++i;
        }
    }
    return fields;
}

using Fields = std::vector<std::pair<int, int>>;

TEST(VMsgSwapTest, FieldsOfTheCoreMessages) {
    SWAP_AddCoreSwappers();
    struct Case {
        const char* name;
        uint8_t id, sub;
        size_t length;
        Fields fields;
        int boundsLogs;
    } cases[] = {
        {"console state in 30 bytes", 200, 0, 30, {{18, 2}, {20, 2}, {22, 2}, {24, 2}, {26, 4}}, 4},
        {"console state in full",
         200,
         0,
         92,
         {{18, 2}, {20, 2}, {22, 2}, {24, 2}, {26, 4}, {46, 2}, {48, 2}, {50, 2}, {88, 4}},
         0},
        {"error", 16, 0, 6, {{0, 2}, {2, 2}}, 0},
        {"system settings", 66, 0, 4, {{0, 4}}, 0},
        {"palette data", 31, 0, 4, {{0, 2}}, 0},
        {"submaster state", 47, 0, 12, {{0, 4}, {4, 4}, {8, 4}}, 0},
        {"max cue time", 54, 0, 6, {{0, 4}, {4, 2}}, 0},
        {"cue sub 1", 40, 1, 26, {{0, 2}, {18, 2}, {20, 2}, {22, 2}, {24, 2}}, 0},
        {"cue sub 4", 40, 4, 4, {{0, 2}, {2, 2}}, 0},
        {"cue sub 9 has no fields", 40, 9, 4, {}, 0},
        {"preset sub 9", 24, 9, 22, {{0, 2}, {18, 2}, {20, 2}}, 0},
        {"patch sub 7", 12, 7, 4, {{0, 2}, {2, 2}}, 0},
        {"configuration records", 2, 1, 12, {{0, 2}, {2, 2}, {4, 2}, {6, 2}}, 0},
        {"registration of 40 bytes",
         11,
         3,
         40,
         {{2, 2}, {4, 4}, {8, 2}, {10, 4}, {14, 2}, {34, 2}, {36, 2}, {38, 2}},
         0},
        {"show-file stamp", 249, 0, 14, {{0, 2}, {2, 2}, {4, 4}, {8, 2}, {10, 2}, {12, 2}}, 0},
        {"connection handshake", 238, 0, 8, {{0, 4}, {4, 4}}, 0},
        {"parameter defaults with 3 bytes", 35, 0, 3, {}, 0},
        {"parameter defaults", 35, 0, 10, {{4, 2}, {6, 2}, {8, 2}}, 0},
        {"rate updates capped at 30 pairs", 50, 0, 4 * 31, {}, 0},
        {"front panel LEDs sub 5", 233, 5, 4, {}, 0},
        {"fan", 71, 0, 7, {{0, 2}, {2, 2}, {4, 2}}, 0},
        {"copy channel sub 0", 51, 0, 36, {}, 0},
        {"log text", 17, 0, 8, {}, 0},
    };
    for (const Case& c : cases) {
        ExactMsg m(c.id, c.sub, 10007, Sequence(c.length));
        std::vector<uint8_t> before = m.Data();
        std::vector<std::string> lines = CapturedLogLines([&] { VMsg::GetMsgSwapper(c.id)(m.Header(), 0); });
        Fields fields = Reversed(before, m.Data());
        if (c.id == 50) {
            EXPECT_EQ(fields.size(), 60u) << c.name;
            EXPECT_EQ(fields.back().first, 118) << c.name;
        } else {
            EXPECT_EQ(fields, c.fields) << c.name;
        }
        EXPECT_EQ(CountContaining(lines, "Bounds errors swapping show data or message data"), c.boundsLogs)
            << c.name;
        EXPECT_EQ(m.Header()->msgID, c.id) << c.name;
    }
}

TEST(VMsgSwapTest, RecordListsStopAtTheFirstRecordThatDoesNotFit) {
    SWAP_AddCoreSwappers();
    // Three 12-byte records announced, 24 bytes there.
    ExactMsg m(2, 3, 10007, Sequence(24));
    std::vector<uint8_t> before = m.Data();
    std::vector<std::string> lines = CapturedLogLines([&] { VMsg::GetMsgSwapper(2)(m.Header(), 0); });
    EXPECT_EQ(Reversed(before, m.Data()),
              (Fields{{0, 2}, {2, 2}, {4, 2}, {6, 2}, {12, 2}, {14, 2}, {16, 2}, {18, 2}}));
    EXPECT_EQ(m.Header()->msgID, 255);
    EXPECT_EQ(CountContaining(lines, "Invalid message data length  24 , message ID  2"), 1);

    // Records with a byte string: two words, a length byte and the bytes.
    std::vector<uint8_t> upload = {1, 2, 3, 4, 2, 'a', 'b', 5, 6, 7, 8, 9};
    ExactMsg u(25, 2, 10007, upload);
    CapturedLogLines([&] { VMsg::GetMsgSwapper(25)(u.Header(), 0); });
    EXPECT_EQ(Reversed(upload, u.Data()), (Fields{{0, 2}, {2, 2}}));
    EXPECT_EQ(u.Header()->msgID, 255) << "the second record's string runs past the data";
}

TEST(VMsgSwapTest, LayoutsChosenByTheData) {
    SWAP_AddCoreSwappers();
    // A notification piece with a nonzero offset carries only its offset.
    std::vector<uint8_t> later = {0, 0, 3, 0xE8, 1, 2, 3, 4, 5, 6, 7, 8};
    ExactMsg piece(212, 1, 10007, later);
    VMsg::GetMsgSwapper(212)(piece.Header(), 0);
    EXPECT_EQ(Reversed(later, piece.Data()), (Fields{{0, 4}}));

    std::vector<uint8_t> first = {0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    ExactMsg head(212, 1, 10007, first);
    VMsg::GetMsgSwapper(212)(head.Header(), 0);
    EXPECT_EQ(Reversed(first, head.Data()), (Fields{{4, 2}, {6, 2}, {8, 4}, {12, 4}}));

    // Effect sequence records: byte 1 of a record picks its fields.
    std::vector<uint8_t> seq(2 + 26 * 2);
    for (size_t i = 0; i < seq.size(); ++i) seq[i] = static_cast<uint8_t>(i + 1);
    seq[2 + 1] = 0x81;
    ExactMsg s(59, 0, 10007, seq);
    VMsg::GetMsgSwapper(59)(s.Header(), 0);
    EXPECT_EQ(Reversed(seq, s.Data()), (Fields{{0, 2},
                                               {4, 2},
                                               {22, 2},
                                               {24, 2},
                                               {26, 2},
                                               {32, 2},
                                               {34, 2},
                                               {36, 2},
                                               {48, 2},
                                               {50, 2},
                                               {52, 2}}));

    // A patch message to the split address starts its fields behind the
    // two address words.
    ExactMsg patch(12, 3, 0xFFFB, Sequence(10));
    std::vector<uint8_t> p0 = patch.Data();
    VMsg::GetMsgSwapper(12)(patch.Header(), 0);
    EXPECT_EQ(Reversed(p0, patch.Data()), (Fields{{4, 2}, {6, 2}, {8, 2}}));
}

TEST(VMsgSwapTest, ManualCommandLayouts) {
    SWAP_AddCoreSwappers();
    auto data = [](uint16_t firstWord, size_t n) {
        std::vector<uint8_t> v = Sequence(n);
        std::memcpy(v.data(), &firstWord, 2);
        return v;
    };
    struct Case {
        uint16_t firstWord;
        uint8_t sub;
        size_t length;
        Fields fields;
    } cases[] = {
        {1, 54, 8, {{0, 2}, {2, 2}, {4, 2}, {6, 2}}},
        {1, 50, 8, {{0, 2}, {2, 2}}},
        {13, 51, 8, {{0, 2}, {2, 2}}},
        {19, 60, 8, {{0, 2}, {2, 2}, {4, 2}, {6, 2}}},
        {7, 1, 24, {{0, 2}, {2, 2}, {4, 2}}},
        {0x0100, 1, 24, {{0, 2}, {2, 2}, {4, 2}}},
        {5, 9, 24, {{0, 2}, {2, 2}, {20, 2}, {22, 2}}},
        {7, 43, 10, {{0, 2}, {2, 2}, {4, 2}, {6, 2}, {8, 2}}},
        {7, 44, 10, {{0, 2}}},
        {7, 40, 20, {{0, 2}, {2, 2}, {4, 2}, {6, 2}, {8, 2}, {10, 2}, {12, 2}, {14, 4}, {18, 2}}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> before = data(c.firstWord, c.length);
        ExactMsg m(100, c.sub, 10007, before);
        CapturedLogLines([&] { VMsg::GetMsgSwapper(100)(m.Header(), 0); });
        EXPECT_EQ(Reversed(before, m.Data()), c.fields) << c.firstWord << "/" << int(c.sub);
    }
    // With a first word of 0 the second field moves to offset 20.
    std::vector<uint8_t> zero = data(0, 24);
    zero[0] = zero[1] = 0;
    ExactMsg z(100, 1, 10007, zero);
    VMsg::GetMsgSwapper(100)(z.Header(), 0);
    EXPECT_EQ(Reversed(zero, z.Data()), (Fields{{2, 2}, {20, 2}}));
}

TEST(VMsgSwapTest, NativeWordsBeyondTheConvertedFieldsAreReported) {
    SWAP_AddCoreSwappers();
    struct Case {
        uint16_t nativeWordEnd;
        uint16_t dest;
        int logs;
    } cases[] = {{2, 10007, 0}, {4, 10007, 1}, {4, 0xFFFB, 0}, {6, 0xFFFB, 1}};
    for (const Case& c : cases) {
        ExactMsg m(45, 0, c.dest, Sequence(6));
        std::vector<std::string> lines =
            CapturedLogLines([&] { VMsg::GetMsgSwapper(45)(m.Header(), c.nativeWordEnd); });
        EXPECT_EQ(static_cast<int>(lines.size()), c.logs) << c.nativeWordEnd;
    }
    ExactMsg m(45, 0, 10007, Sequence(6));
    std::vector<std::string> lines = CapturedLogLines([&] { VMsg::GetMsgSwapper(45)(m.Header(), 4); });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "Possible unswapped offset 2, expected at least 4, message ID 45");
}

// Reversing is its own inverse: every converter applied twice restores the
// data, whatever the sub-ID and length. The two converters that choose their
// layout from the data, or upgrade old events, are checked through the wire.
TEST(VMsgSwapTest, ConvertingTwiceRestoresEveryPayload) {
    SWAP_AddCoreSwappers();
    std::mt19937 random(7);
    const size_t lengths[] = {0, 1, 2, 3, 5, 8, 13, 18, 30, 36, 40, 64, 92, 100, 896, 1016};
    for (int id = 0; id < 256; ++id) {
        MsgSwapRoutine routine = VMsg::GetMsgSwapper(static_cast<uint8_t>(id));
        if (!routine || id == kCmdManualCommand || id == kConsoleHIEvent) continue;
        for (size_t length : lengths) {
            for (int sub : {0, 1, 2, 3, 4, 7, 9, 11, 54, 200}) {
                std::vector<uint8_t> data(length);
                for (uint8_t& b : data) b = static_cast<uint8_t>(random());
                ExactMsg m(static_cast<uint8_t>(id), static_cast<uint8_t>(sub), 10007, data);
                CapturedLogLines([&] {
                    routine(m.Header(), 0);
                    routine(m.Header(), 0);
                });
                ASSERT_EQ(m.Data(), data) << "message " << id << " sub " << sub << " length " << length;
            }
        }
    }
}

TEST(VMsgSwapTest, TheWireFormComesBackToNative) {
    SWAP_AddCoreSwappers();
    std::mt19937 random(11);
    for (int id = 0; id < 256; ++id) {
        if (!VMsg::GetMsgSwapper(static_cast<uint8_t>(id))) continue;
        for (size_t length : {0, 2, 8, 24, 40, 100}) {
            for (int sub : {0, 1, 8, 40, 54}) {
                VMsgMax m(static_cast<uint8_t>(id), static_cast<uint8_t>(sub), 10007);
                std::vector<uint8_t> data(length);
                for (uint8_t& b : data) b = static_cast<uint8_t>(random());
                if (id == kConsoleHIEvent && length > 2) data[2] = 8; // a current encoding
                if (id == kCmdManualCommand && length >= 2) data[0] = 1, data[1] = 0;
                if (length) m.Write(data.data(), static_cast<short>(length));
                CapturedLogLines([&] {
                    VMsg::ToSystemEndianFromNative(m.GetMsgPtr(), 0);
                    if (m.GetMsgID() != 255) VMsg::ToNativeEndianFromNetwork(m.GetMsgPtr(), 0);
                });
                if (m.GetMsgID() == 255) continue; // refused on the way out
                std::vector<uint8_t> back(m.GetDataPtr(), m.GetDataPtr() + m.GetMsgDataLength());
                ASSERT_EQ(back, data) << "message " << id << " sub " << sub << " length " << length;
                EXPECT_EQ(m.GetMsgDest(), 10007);
            }
        }
    }
}

TEST(VMsgSwapTest, ParameterInfoRecords) {
    ParamInfo info;
    for (int i = 0; i < 28; ++i) info.bytes[i] = static_cast<uint8_t>(i);
    ParamInfo original = info;
    SWAP_ParamInfo(info);
    std::vector<uint8_t> a(original.bytes, original.bytes + 28), b(info.bytes, info.bytes + 28);
    EXPECT_EQ(Reversed(a, b), (Fields{{2, 2}, {4, 2}, {6, 2}, {8, 2}, {10, 2}, {20, 2}, {22, 2}, {24, 2}}));
    SWAP_ParamInfo_FROM_BIG_ENDIAN_TO_NATIVE(info);
    EXPECT_EQ(std::memcmp(&info, &original, 28), 0);

    ParamInfo_Vers3 v3;
    for (int i = 0; i < 24; ++i) v3.bytes[i] = static_cast<uint8_t>(i);
    std::vector<uint8_t> c(v3.bytes, v3.bytes + 24);
    SWAP_ParamInfo_Vers3_FROM_BIG_ENDIAN_TO_NATIVE(v3);
    std::vector<uint8_t> d(v3.bytes, v3.bytes + 24);
    EXPECT_EQ(Reversed(c, d), (Fields{{2, 2}, {4, 2}, {6, 2}, {16, 2}, {18, 2}, {20, 2}}));
}

} // namespace
