#include "foundation/VEventMsg.h"
#include "foundation/VCDesc.h"
#include "foundation/VDescMsg.h"
#include "foundation/VEventUtil.h"
#include "foundation/VMsgGlue.h"
#include "foundation/VMsgSwap.h"

#include "CapturedLog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

extern "C" unsigned short SabrelCommon_event_sent_semaphore;
extern "C" unsigned short SabrelCommon_msg_semaphore;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes DataOf(VMsg& m) {
    const uint8_t* d = reinterpret_cast<const uint8_t*>(m.GetMsgPtr()) + 8;
    return Bytes(d, d + m.GetMsgDataLength());
}

// A received event: header fields in native order and the given data, in a
// full-size buffer.
struct Received {
    explicit Received(const Bytes& data) {
        ZKHeader* h = Header();
        h->msgID = 250;
        h->msgDest = 10007;
        h->msgDataLength = static_cast<uint16_t>(data.size());
        std::memcpy(buffer + 8, data.data(), data.size());
    }
    ZKHeader* Header() { return reinterpret_cast<ZKHeader*>(buffer); }
    Bytes Data() { return Bytes(buffer + 8, buffer + 8 + Header()->msgDataLength); }
    alignas(8) uint8_t buffer[1024] = {};
};

// Records what the runtime would have been handed.
struct RecordingGlue : VMsgGlue {
    void SendMsg(TRef<VMsg*> msg) override { sent.push_back(msg); }
    const char* GetCommDebugName() override { return "TestComm"; }
    std::vector<TRef<VMsg*>> sent;
};

struct WithGlue {
    WithGlue() { previous = InstallMsgGlue(&glue); }
    ~WithGlue() { InstallMsgGlue(previous); }
    RecordingGlue glue;
    VMsgGlue* previous;
};

TEST(VEventMsgTest, LayoutOfABuiltEvent) {
    gConsoleID = 9001;
    VEventMsg event(46, 122, 5);
    EXPECT_EQ(event.GetMsgID(), 250);
    EXPECT_EQ(event.GetMsgSubID(), 0);
    EXPECT_EQ(event.GetMsgSource(), 9001);
    EXPECT_EQ(event.GetMsgDest(), 10001);
    EXPECT_EQ(DataOf(event), (Bytes{0x2E, 0x00, 0x08, 0x01, 0xB0, 0x05, 0x7A, 0x00, 0x00, 0x00}));
    gConsoleID = 10007;

    VEventMsg empty(27);
    EXPECT_EQ(DataOf(empty), (Bytes{27, 0, 8, 0}));

    VEventMsg two(27, 1, 70000, 2, 3);
    EXPECT_EQ(two.GetDescCount(), 2);
    VEventMsg keyword(30, 122);
    EXPECT_EQ(DataOf(keyword), (Bytes{30, 0, 8, 1, 0x90, 0x00, 0x7A, 0x00, 0, 0}));
    VEventMsg valueAndKeyword(12, 123, 5, 248);
    EXPECT_EQ(valueAndKeyword.GetDescCount(), 2);
}

TEST(VEventMsgTest, ListsCountOnceAtTheTopLevel) {
    VEventMsg event(3);
    event.OpenList(220);
    event.WriteByte(1, 1);
    event.WriteByte(2, 2);
    event.CloseList();
    event.WriteUInt16(5, 700);
    EXPECT_EQ(event.GetDescCount(), 2);
    EXPECT_EQ(VEventUtil::SanityCheckEvent(event.GetMsgPtr(), false), 0u);
    VDescMsg view(event.GetMsgPtr());
    EXPECT_EQ(view.NthItem(1).ListItemCount(), 2u);
    EXPECT_EQ(view.NthItem(2).ToUInt16(), 700);
}

TEST(VEventMsgTest, ViewOfAReceivedEvent) {
    VEventMsg event(27);
    event.WriteUInt(122, 5);
    event.WriteCString(220, "Front");
    event.WriteUInt(8, 9);
    VDescMsg view(event.GetMsgPtr());
    EXPECT_EQ(view.GetEventID(), 27);
    EXPECT_EQ(view.GetCount(), 3);
    int16_t key = 0;
    EXPECT_EQ(view.NthItem(0, &key).ToUInt32(), 5u);
    EXPECT_EQ(key, 122);
    EXPECT_EQ(view.NthItem(1).ToUInt32(), 5u);
    EXPECT_STREQ(view.NthItem(2).ToVString().cstr(), "Front");
    EXPECT_EQ(view.NthItem(3, &key).ToUInt32(), 9u);
    EXPECT_EQ(key, 8);
    EXPECT_TRUE(view.NthItem(4).IsNull());
    EXPECT_EQ(view.KeyIndex(220), 2u);
    EXPECT_EQ(view.KeyIndex(221), 0u);
    EXPECT_EQ(view.KeyItem(8).ToUInt32(), 9u);
    EXPECT_TRUE(view.KeyItem(221).IsNull());
}

TEST(VEventMsgTest, OlderEncodingsAreUpgradedOnReceipt) {
    // Version 6: a packed time under old code 15, then a string under old
    // code 4, both with 16-bit lengths but without the length bit.
    Bytes data = {46, 0, 6, 2, 0x53, 0x0F, 0x96, 0x40, 0x51, 0x04, 0x02, 0x00, 'o', 'k', 0, 0};
    Received r(data);
    VDescMsg view(r.Header());
    EXPECT_EQ(r.Data()[2], 8);
    EXPECT_EQ(view.NthItem(1).GetType(), kDescPackedTime);
    EXPECT_EQ(view.NthItem(1).ToPackedTime(), 0x4096);
    EXPECT_STREQ(view.NthItem(2).ToVString().cstr(), "ok");
    EXPECT_EQ(view.GetCheckResult(), 0u);

    // The same through the byte swapper of console events.
    SWAP_AddCoreSwappers();
    Received swapped(data);
    std::swap(swapped.buffer[8], swapped.buffer[9]); // the event ID travels big-endian
    VMsg::GetMsgSwapper(250)(swapped.Header(), 0);
    EXPECT_EQ(swapped.Header()->msgID, 250);
    EXPECT_EQ(swapped.Data()[0], 46);
    EXPECT_EQ(swapped.Data()[2], 8);
    EXPECT_EQ(swapped.Data()[5] & 0x7F, kDescPackedTime);
}

TEST(VEventMsgTest, OldTypesOutsideTheTableEmptyTheEvent) {
    Bytes data = {46, 0, 5, 1, 0x51, 0x07, 0x01, 0x02, 0, 0};
    Received r(data);
    Received s(data);
    EXPECT_FALSE(VCDesc::ConvertFromVDesc(r.Header()));
    EXPECT_EQ(r.Data()[3], 0) << "count";
    EXPECT_EQ(r.Data()[4], 0);
    EXPECT_EQ(r.Data()[5], 0);

    SWAP_AddCoreSwappers();
    std::swap(s.buffer[8], s.buffer[9]);
    VMsg::GetMsgSwapper(250)(s.Header(), 0);
    EXPECT_EQ(s.Header()->msgID, 255) << "marked invalid";
}

TEST(VEventMsgTest, EventCheck) {
    struct Case {
        const char* name;
        uint8_t countChange;
        uint32_t result;
    } cases[] = {{"exact count", 0, 0}, {"count one over", 1, 0}, {"count two over", 2, 0x200000}};
    for (const Case& c : cases) {
        VEventMsg event(27, 122, 5);
        event.WriteUInt(8, 9);
        reinterpret_cast<uint8_t*>(event.GetMsgPtr())[11] += c.countChange;
        uint32_t result = 0;
        std::vector<std::string> lines;
        lines = CapturedLogLines([&] { result = VEventUtil::SanityCheckEvent(event.GetMsgPtr(), false); });
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(CountContaining(lines, " Error: discarding bad event"), c.result ? 1 : 0) << c.name;
    }
    std::vector<std::string> lines =
        CapturedLogLines([] { EXPECT_EQ(VEventUtil::SanityCheckEvent(nullptr, false), 0x10000000u); });
    EXPECT_EQ(lines, (std::vector<std::string>{"Error: Null Event"}));
    VEventMsg event(27);
    event.SetMsgDataLength(1017);
    lines = CapturedLogLines(
        [&] { EXPECT_EQ(VEventUtil::SanityCheckEvent(event.GetMsgPtr(), false), 0x10000000u); });
    EXPECT_EQ(lines, (std::vector<std::string>{"Error: invalid event length 1017"}));
    VEventMsg none(27);
    EXPECT_EQ(VEventUtil::SanityCheckEvent(none.GetMsgPtr(), false), 0u);
}

TEST(VEventMsgTest, ABadReceivedEventIsLoggedAndStillReadable) {
    WithGlue glue;
    Bytes data = {27, 0, 8, 3, 0x31, 0x05, 0, 0};
    Received r(data);
    std::vector<std::string> lines;
    lines = CapturedLogLines([&] {
        VDescMsg view(r.Header());
        EXPECT_EQ(view.NthItem(1).ToByte(), 5);
        EXPECT_TRUE(view.NthItem(2).IsNull());
        EXPECT_TRUE(view.NthItem(3).IsNull());
    });
    EXPECT_EQ(CountContaining(lines, "TestComm Error: Received bad event."), 1);
}

TEST(VEventMsgTest, SendPostsGoodEventsAndRefusesBadOnes) {
    WithGlue glue;
    TRef<VEventMsg*> good(new VEventMsg(27, 122, 5));
    good->Send();
    ASSERT_EQ(glue.glue.sent.size(), 1u);
    EXPECT_EQ(glue.glue.sent[0].Get(), good.Get());
    EXPECT_EQ(good->GetRefCount(), 2) << "the caller keeps its own reference";

    // A descriptor dropped by the full area would go out missing.
    TRef<VEventMsg*> full(new VEventMsg(27));
    std::string text(200, 'x');
    for (int i = 0; i < 5; ++i) full->WriteCString(220, text.c_str());
    std::vector<std::string> lines;
    lines = CapturedLogLines([&] { full->Send(); });
    EXPECT_EQ(glue.glue.sent.size(), 1u);
    EXPECT_EQ(CountContaining(lines, "Error: Discarding bad event with ID 27, count 5"), 1);

    TRef<VEventMsg*> broken(new VEventMsg(27, 122, 5));
    reinterpret_cast<uint8_t*>(broken->GetMsgPtr())[11] = 9;
    lines = CapturedLogLines([&] { broken->Send(); });
    EXPECT_EQ(glue.glue.sent.size(), 1u);
    EXPECT_EQ(CountContaining(lines, "Error: Discarding bad event with ID 27, count 9 (0x5b0 0x7a)."), 1);
}

TEST(VEventMsgTest, SendFeedsTheProbesWhenATracerListens) {
    WithGlue glue;
    SabrelCommon_event_sent_semaphore = 1;
    SabrelCommon_msg_semaphore = 1;
    TRef<VEventMsg*> event(new VEventMsg(27, 122, 5));
    event->Send();
    SabrelCommon_event_sent_semaphore = 0;
    SabrelCommon_msg_semaphore = 0;
    EXPECT_EQ(glue.glue.sent.size(), 1u);
}

TEST(VEventMsgTest, WithoutRuntimeTheEventIsDropped) {
    TRef<VEventMsg*> event(new VEventMsg(27, 122, 5));
    event->Send();
    EXPECT_EQ(event->GetRefCount(), 1);
}

TEST(VEventMsgTest, RoutingKeyword) {
    struct Case {
        const char* name;
        std::vector<uint16_t> keys;
        bool plain;
        uint16_t routed;
    } cases[] = {
        {"a label edit", {122, 220}, false, 220},
        {"a bank label", {122, 227, 220}, false, 220},
        {"a page label", {122, 228, 220}, false, 220},
        {"a label followed by more", {122, 220, 150}, false, 122},
        {"plain", {122, 220}, true, 122},
        {"one descriptor", {133}, false, 133},
    };
    for (const Case& c : cases) {
        VEventMsg event(5);
        for (uint16_t k : c.keys) event.WriteUInt(k, 1);
        EXPECT_EQ(VCDesc::RoutingKeyword(event.GetMsgPtr(), c.plain), c.routed) << c.name;
    }
    VMsgMax other(2, 0, 1);
    EXPECT_EQ(VCDesc::RoutingKeyword(other.GetMsgPtr(), false), 0);
}

TEST(VEventMsgTest, OpenWindowEvents) {
    std::unique_ptr<VEventMsg> patch(VEventMsg::NewOpenWindowEvent(24000));
    ASSERT_TRUE(patch);
    EXPECT_EQ(patch->GetEventID(), 53);
    VDescMsg view(patch->GetMsgPtr());
    EXPECT_EQ(view.NthItem(1).GetKey(), 176);
    EXPECT_STREQ(view.NthItem(1).ToVString().cstr(), "Patch");
    EXPECT_EQ(VEventMsg::NewOpenWindowEvent(1), nullptr);
    EXPECT_STREQ(VEventMsg::GetWindowName(4950), "Ethernet & Front Panel");
}

} // namespace
