// One TCP connection, over loopback: console frames byte for byte, the
// handshake, queued writes that continue where they stopped, connects that
// fail, and the machine identifier.

#include "NetTestSupport.h"

#include "foundation/VMsg.h"
#include "runtime/VConnection.h"
#include "runtime/RuntimeLog.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr uint32_t kOwnDevice = 0x00123456;

uint16_t RefusingPort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = LoopbackAddress(0);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

std::vector<uint8_t> Concat2(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    std::vector<uint8_t> out = a;
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

class VConnectionTest : public NetFixture {
protected:
    void SetUp() override {
        NetFixture::SetUp();
        MakeComm(&mCitp);
    }

    // A console connection (own service 2, peer service 2) that connected as
    // initiator and sent its opening handshake, which the server has read.
    void ConnectConsole() {
        mConnection = VConnection::initForService(2, kOwnDevice, "Helmar", "VApp");
        // The service row owns the connection, as when the service was resolved.
        mComm->GetServiceRow(2).sendConnection = mConnection;
        ASSERT_TRUE(mConnection->connectDirect(LoopbackAddress(mServer.port()), 2, 0, true));
        EXPECT_EQ(mConnection->state(), kConnConnecting);
        ASSERT_GE(mServer.Accept(), 0);
        mOpening = mServer.Read(22);
    }

    std::vector<uint8_t> Handshake(uint8_t seq, uint8_t phase) const {
        return {seq, 0,     'm',  's',  0x27, 0x17,           // prefix, console 10007
                238, phase, 0x27, 0x17, 0,    0,    0x80, 8,  // header, native data of 8 bytes
                2,   0,     0,    0,    0x56, 0x34, 0x12, 0}; // service 2, device, native order
    }

    TRef<VMsg*> Received(uint8_t phase) {
        TRef<VMsg*> msg = new VMsgSmall(238, phase, 0);
        uint32_t words[2] = {2, 0x999};
        msg->Write(words, sizeof words);
        return msg;
    }

    FakeCitpClient mCitp;
    LoopbackServer mServer;
    platform::PlRef<VConnection> mConnection;
    std::vector<uint8_t> mOpening;
};

TEST_F(VConnectionTest, OpeningHandshakeLeavesAsOneFrameAfterTheConnect) {
    ConnectConsole();
    EXPECT_EQ(mOpening, Handshake(1, 0));
    EXPECT_EQ(mConnection->state(), kConnIdle);
    EXPECT_EQ(mCitp.registered, 0); // a console connection is not a media server's
}

TEST_F(VConnectionTest, ConsoleFramesCarryPrefixHeaderDataAndPadByteForByte) {
    ConnectConsole();
    mConnection->setState(kConnConnected);
    struct Case {
        std::vector<uint8_t> data;
        std::vector<uint8_t> frame;
    } cases[] = {
        {{1, 2, 3, 4, 5},
         {2, 0, 'm', 's', 0x27, 0x17, 40, 7, 0x27, 0x17, 0x23, 0x2A, 0x80, 5, 1, 2, 3, 4, 5, 0}},
        {{1, 2, 3, 4}, {3, 0, 'm', 's', 0x27, 0x17, 40, 7, 0x27, 0x17, 0x23, 0x2A, 0x80, 4, 1, 2, 3, 4}},
        {{}, {4, 0, 'm', 's', 0x27, 0x17, 40, 7, 0x27, 0x17, 0x23, 0x2A, 0x80, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mConnection->sendMsg(MakeMsg(40, 7, 9002, c.data, 10007)), 0);
        EXPECT_EQ(mServer.Read(c.frame.size()), c.frame);
    }
}

TEST_F(VConnectionTest, SequenceNumberStartsAtOneAfterTheConnectAndWraps) {
    ConnectConsole();
    ASSERT_EQ(mOpening.size(), 22u);
    EXPECT_EQ(mOpening[0], 1);
    mConnection->setState(kConnConnected);
    // Frames 2 to 256: the 256th carries 0.
    for (int i = 2; i <= 256; ++i) ASSERT_EQ(mConnection->sendMsg(MakeMsg(40, 0, 9002, {1, 2})), 0);
    auto got = mServer.Read(255 * 16);
    ASSERT_EQ(got.size(), 255u * 16);
    EXPECT_EQ(got[0], 2);
    EXPECT_EQ(got[253 * 16], 255);
    EXPECT_EQ(got[254 * 16], 0);
}

TEST_F(VConnectionTest, MessagesBeforeTheHandshakeFinishedAreDroppedAndSaySo) {
    ConnectConsole();
    LogCapture log;
    EXPECT_EQ(mConnection->sendMsg(MakeMsg(40, 0, 9002, {1})), 0);
    EXPECT_EQ(mConnection->sendMsg(MakeMsg(kMsgLog, 0, 9002, {1})), 0);
    EXPECT_EQ(log.Count("--- Helmar to VApp not connected.  message dropped."), 1);
    mConnection->setState(kConnFailed);
    EXPECT_EQ(mConnection->sendMsg(MakeMsg(40, 0, 9002, {1})), -1);
    EXPECT_EQ(mConnection->queuedCount(), 0u);
}

TEST_F(VConnectionTest, HandshakePhasesMoveTheStateAndAreAnsweredOnce) {
    ConnectConsole();
    // The peer opens: half open, answered with phase 1.
    EXPECT_TRUE(mConnection->connectionMsg(Received(0)));
    EXPECT_EQ(mConnection->state(), kConnHalfOpen);
    EXPECT_EQ(mServer.Read(22), Handshake(2, 1));
    // The peer's phase 2: connected, no answer.
    EXPECT_TRUE(mConnection->connectionMsg(Received(2)));
    EXPECT_EQ(mConnection->state(), kConnConnected);
    // Phase 1 twice within 100 ms while connected: only the first is answered.
    AdvanceMs(1000);
    EXPECT_TRUE(mConnection->connectionMsg(Received(1)));
    AdvanceMs(50);
    EXPECT_TRUE(mConnection->connectionMsg(Received(1)));
    AdvanceMs(60);
    EXPECT_TRUE(mConnection->connectionMsg(Received(1)));
    EXPECT_EQ(mServer.Read(44), Concat2(Handshake(3, 2), Handshake(4, 2)));
    mConnection->setState(kConnFailed);
    EXPECT_FALSE(mConnection->connectionMsg(Received(0)));
}

TEST_F(VConnectionTest, RefusedConnectFailsTheConnectionAndIsNotRegistered) {
    LogCapture log;
    auto c = mCitp.Connect(LoopbackAddress(RefusingPort()));
    ASSERT_TRUE(RunMainLoopUntil([&] { return c->state() == kConnFailed; }));
    EXPECT_EQ(mCitp.registered, 0);
    EXPECT_EQ(log.Count("connect failed.  Connection refused"), 1);
    auto packet = CitpPacket({1});
    EXPECT_EQ(c->sendCITPMsg(packet.data(), packet.size()), -1);
}

TEST_F(VConnectionTest, CitpPacketsQueuedWhileConnectingLeaveOnceConnected) {
    auto c = mCitp.Connect(LoopbackAddress(mServer.port()));
    auto a = CitpPacket({1, 2, 3});
    auto b = CitpPacket(std::vector<uint8_t>(500, 7));
    ASSERT_EQ(c->state(), kConnConnecting);
    EXPECT_EQ(c->sendCITPMsg(a.data(), a.size()), 0);
    EXPECT_EQ(c->sendCITPMsg(b.data(), b.size()), 0);
    EXPECT_EQ(c->queuedCount(), 2u);
    ASSERT_GE(mServer.Accept(), 0);
    auto got = mServer.Read(a.size() + b.size());
    EXPECT_EQ(got, Concat2(a, b));
    EXPECT_EQ(c->state(), kConnConnected);
    EXPECT_EQ(c->queuedCount(), 0u);
}

TEST_F(VConnectionTest, CitpPacketWhoseHeaderDoesNotFitIsNotSent) {
    auto c = mCitp.Connect(LoopbackAddress(mServer.port()));
    LogCapture log;
    auto p = CitpPacket({1, 2, 3});
    EXPECT_EQ(c->sendCITPMsg(p.data(), p.size() - 1), 0); // declares a byte more than there is
    EXPECT_EQ(c->sendCITPMsg(p.data(), 19), 0);
    auto huge = CitpPacket({}, 65537);
    EXPECT_EQ(c->sendCITPMsg(huge.data(), huge.size()), 0);
    EXPECT_EQ(c->queuedCount(), 0u);
    EXPECT_EQ(log.Count("not sent"), 3);
}

TEST_F(VConnectionTest, PartialWritesContinueWhereTheyStoppedAndNothingIsSentTwice) {
    auto c = mCitp.Connect(LoopbackAddress(mServer.port()));
    ASSERT_GE(mServer.Accept(), 0);
    ASSERT_TRUE(RunMainLoopUntil([&] { return c->state() == kConnConnected; }));
    // Far more than the socket buffers of both sides hold while the server
    // does not read: writes stop midway through packets.
    std::vector<uint8_t> expected;
    for (int i = 0; i < 120; ++i) {
        std::vector<uint8_t> body(65536 - 20);
        for (size_t k = 0; k < body.size(); k += 97) body[k] = static_cast<uint8_t>(i);
        body[0] = static_cast<uint8_t>(i);
        auto p = CitpPacket(body);
        ASSERT_EQ(c->sendCITPMsg(p.data(), p.size()), 0) << i;
        expected.insert(expected.end(), p.begin(), p.end());
    }
    EXPECT_GT(c->queuedCount(), 0u);
    auto got = mServer.Read(expected.size(), 30);
    ASSERT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected);
    RunMainLoopBriefly();
    EXPECT_EQ(c->queuedCount(), 0u);
    EXPECT_EQ(c->state(), kConnConnected);
}

TEST_F(VConnectionTest, ALaggingPeerLosesTheOldestThousandButNeverHalfAPacket) {
    auto c = mCitp.Connect(LoopbackAddress(mServer.port()));
    ASSERT_GE(mServer.Accept(), 0);
    ASSERT_TRUE(RunMainLoopUntil([&] { return c->state() == kConnConnected; }));
    // The server reads nothing until the queue has overflowed once.
    uint32_t sent = 0;
    size_t before = 0, after = 0;
    while (sent < 200000) {
        std::vector<uint8_t> body(980);
        std::memcpy(body.data(), &sent, 4);
        auto p = CitpPacket(body);
        before = c->queuedCount();
        ASSERT_EQ(c->sendCITPMsg(p.data(), p.size()), 0);
        ++sent;
        after = c->queuedCount();
        // The kernel keeps taking some as it grows its buffers; the
        // overflow shows as a thousand gone at once.
        if (before + 1 >= after + 1000) break;
    }
    ASSERT_GE(before + 1, VConnection::kMaxQueued + 1);
    ASSERT_LT(after, VConnection::kMaxQueued + 1 - 999);

    // What arrives is whole packets in order, with one gap of 1000.
    auto got = mServer.Read((sent - 1000) * 1000, 60);
    ASSERT_EQ(got.size(), (sent - 1000) * 1000);
    uint32_t expected = 0;
    int gaps = 0;
    for (size_t at = 0; at < got.size(); at += 1000) {
        ASSERT_EQ(std::memcmp(&got[at], "CITP", 4), 0) << at;
        uint32_t n = 0;
        std::memcpy(&n, &got[at + 20], 4);
        if (n != expected) {
            EXPECT_EQ(n, expected + 1000);
            ++gaps;
        }
        expected = n + 1;
    }
    EXPECT_EQ(gaps, 1);
    EXPECT_EQ(expected, sent);
}

TEST_F(VConnectionTest, WritingToAClosedPeerFailsTheConnectionWithoutASignal) {
    auto c = mCitp.Connect(LoopbackAddress(mServer.port()));
    ASSERT_GE(mServer.Accept(), 0);
    ASSERT_TRUE(RunMainLoopUntil([&] { return c->state() == kConnConnected; }));
    mServer.Reset();
    LogCapture log;
    auto p = CitpPacket({1});
    int result = 0;
    ASSERT_TRUE(RunMainLoopUntil([&] {
        result = c->sendCITPMsg(p.data(), p.size());
        return result == -1;
    }));
    EXPECT_EQ(c->state(), kConnFailed);
    EXPECT_GE(log.Count("sendMsg retry failed."), 1);
}

TEST(MachineID, FoldsTheHardwareAddressIntoTwentyTwoBits) {
    struct Case {
        uint8_t mac[6];
        uint32_t id;
    } cases[] = {
        {{0, 0, 0, 0, 0, 0}, 0x3FFFBF},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0x3FEAAA},
        {{0x02, 0x11, 0x22, 0x33, 0x44, 0x55}, 0},
    };
    // The third: worked out step by step from the rule.
    uint32_t v = 0xFFFE;
    for (uint8_t b : cases[2].mac) v = ((v << 1) | ((v >> 15) & 1)) ^ b;
    cases[2].id = v;
    for (const auto& c : cases) {
        EXPECT_EQ(FoldMachineID(c.mac), c.id);
        EXPECT_LT(FoldMachineID(c.mac), 1u << 22);
    }
}

TEST_F(VConnectionTest, MachineIDComesFromThePrimaryInterfaceOrFromZeros) {
    mNet.havePrimary = true;
    const uint8_t mac[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
    std::memcpy(mNet.primaryMac, mac, 6);
    EXPECT_EQ(GetMID(), FoldMachineID(mac));
    mNet.havePrimary = false;
    // Without one it is no error to shout about: a debug line, nothing on
    // the terminal.
    std::vector<std::string> lines;
    RtLogInstallObserver([&lines](uint8_t level, const std::string& text) {
        if (level == 8) lines.push_back(text);
    });
    StdoutCapture out;
    EXPECT_EQ(GetMID(), 0x3FFFBFu);
    EXPECT_EQ(out.Take().find("GetMACAddress"), std::string::npos) << "nothing that reads as an error";
    RtLogInstallObserver(nullptr);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines.front().find("no Ethernet hardware address"), std::string::npos);
}

} // namespace
