// The OSC device: what liblo's oscsend sends reaches the decoder, what the
// device queues reaches liblo's oscdump, the per-frame limit and the queue
// cap, the feedback clients (registration, expiry, the cap), the echo of our
// own feedback, the client list and the listening address.

#include "OscToolCheck.h"
#include "app/NetDmxTestSupport.h"

#include "control/osc/OscCodec.h"
#include "control/osc/OscDevice.h"
#include "foundation/CapturedLog.h"
#include "platform/foundation/PlUserDefaults.h"
#include "platform/runloop/Clock.h"
#include "platform/runloop/RunLoop.h"

#include <gtest/gtest.h>

#include <thread>

#include <arpa/inet.h>

using namespace netdmxtest;
using platform::PlArray;
using platform::PlData;
using platform::PlDictionary;
using platform::PlNumber;
using platform::PlString;

namespace {

class Owner : public OscDeviceOwner {
public:
    bool parseOscPacket(std::span<const std::uint8_t> packet, const PlString& client) override {
        return OscDecodePacket(packet, client, [&](const PlDictionary& m) {
            std::string line = m.stringForKey("path").str();
            const PlArray v = m.arrayForKey("values");
            for (std::size_t i = 0; i < v.count(); ++i) line += " " + v.objectAtIndex(i).stringValue().str();
            line += " from " + client.str();
            std::lock_guard guard(lock);
            lines.push_back(line);
        });
    }
    std::vector<std::string> Lines() {
        std::lock_guard guard(lock);
        return lines;
    }
    std::mutex lock;
    std::vector<std::string> lines;
};

PlDictionary Config(bool enabled, int input, int output, std::initializer_list<const char*> allowed = {}) {
    PlDictionary d = PlDictionary::mutableDictionary();
    d.setObject(PlNumber::numberWithBool(enabled), kOscEnabledKey);
    d.setObject(PlNumber::numberWithInt(input), kOscInputPortKey);
    d.setObject(PlNumber::numberWithInt(output), kOscOutputPortKey);
    d.setObject(PlString("Local"), kOscInterfaceKey);
    if (allowed.size()) {
        PlArray list = PlArray::mutableArray();
        for (const char* a : allowed) list.addObject(PlString(a));
        d.setObject(list, kOscAllowedClientsKey);
    }
    return d;
}

PlData Packet(const char* path, float value) {
    return OscMessageForPath(path, value);
}

sockaddr_in From(const char* address, int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = inet_addr(address);
    return a;
}

const std::vector<std::uint8_t> kResend = {'/', 'w', 'y', 0, ',', 0, 0, 0};

TEST(OscDevice, WhatOscsendSendsIsDecodedOnTheDevicesThread) {
    PX_OSC_NEED_TOOLS("oscsend");
    Owner owner;
    std::atomic<bool> stop{false};
    std::atomic<bool> ready{false};
    std::thread loopThread([&] {
        OscDevice device(&owner);
        device.connect(Config(true, 9000, 8000));
        ASSERT_TRUE(device.isListening());
        EXPECT_EQ(device.listenAddress(), 0x7F000001u);
        ready = true;
        // Served by this thread's run loop, as the play thread serves it.
        platform::RunLoop loop = platform::RunLoop::Current();
        for (int i = 0; i < 400 && !stop && owner.Lines().size() < 2; ++i) loop.RunFor(std::chrono::milliseconds(10));
        EXPECT_EQ(device.packetsReceived(), 2u);
    });
    while (!ready) std::this_thread::yield();
    EXPECT_EQ(RunCommand({"/usr/bin/oscsend", "127.0.0.1", "9000", "/wy/selected/opacity", "f", "0.5"}), 0);
    EXPECT_EQ(RunCommand({"/usr/bin/oscsend", "127.0.0.1", "9000", "/wy/scene", "i", "12"}), 0);
    loopThread.join();
    EXPECT_EQ(owner.Lines(), (std::vector<std::string>{"/wy/selected/opacity 0.5 from 127.0.0.1",
                                                        "/wy/scene 12 from 127.0.0.1"}));
}

TEST(OscDevice, OscdumpSeesEveryQueuedPacketAtTheOutputPort) {
    PX_OSC_NEED_TOOLS("oscdump");
    ChildProcess dump({"/usr/bin/oscdump", "-L", "8000"});
    ASSERT_TRUE(dump.Started());
    Owner owner;
    OscDevice device(&owner);
    device.connect(Config(true, 9000, 8000));
    ASSERT_TRUE(device.addFeedbackClient(PlString("127.0.0.1")));
    EXPECT_TRUE(device.isOutputtingFeedback());
    // oscdump may not be listening yet: send until it shows the first one.
    bool seen = false;
    for (int i = 0; i < 100 && !seen; ++i) {
        device.resetPacketsSentThisCycle();
        device.sendCommand(Packet("/wy/server1/layer1/opacity", 0.25f));
        seen = dump.WaitForTextMs("/wy/server1/layer1/opacity f 0.250000", 50);
    }
    ASSERT_TRUE(seen) << dump.Output();
    device.sendCommand(Packet("/wy/server1/layer1/opacity/dmx", 64));
    EXPECT_TRUE(dump.WaitForText("/wy/server1/layer1/opacity/dmx f 64.000000", 30)) << dump.Output();
    EXPECT_NE(device.myLoopbackSendingPort(), 0);
}

TEST(OscDevice, EveryPacketGoesToEveryClientWithinTheFramesLimit) {
    UdpReceiver one(0x7F000001, 8000), two(0x7F000002, 8000);
    ASSERT_TRUE(one.ok() && two.ok());
    Owner owner;
    OscDevice device(&owner);
    device.connect(Config(true, 9000, 8000));
    device.addFeedbackClient(PlString("127.0.0.1"));
    device.addFeedbackClient(PlString("127.0.0.2"));
    const std::uint64_t before = gTotalOscPacketsSent.load();
    device.sendCommand(Packet("/wy/a", 1));
    EXPECT_EQ(gTotalOscPacketsSent.load() - before, 2u);
    ASSERT_TRUE(one.Receive().has_value());
    ASSERT_TRUE(two.Receive().has_value());
    one.Drain();
    two.Drain();

    // 250 packets in one frame leave 100, 100 and 50 a frame, each twice.
    device.resetPacketsSentThisCycle();
    const std::uint64_t start = gTotalOscPacketsSent.load();
    for (int i = 0; i < 250; ++i) device.sendCommand(Packet("/wy/b", static_cast<float>(i)));
    std::vector<std::size_t> left = {device.queuedPackets()};
    for (int frame = 0; frame < 2; ++frame) {
        device.resetPacketsSentThisCycle();
        device.writeCommands();
        left.push_back(device.queuedPackets());
    }
    EXPECT_EQ(left, (std::vector<std::size_t>{150, 50, 0}));
    EXPECT_EQ(gTotalOscPacketsSent.load() - start, 500u);
}

TEST(OscDevice, TheQueueIsCappedAndOutputPortZeroSendsNothing) {
    Owner owner;
    OscDevice device(&owner);
    device.connect(Config(true, 9000, 8000));
    device.addFeedbackClient(PlString("127.0.0.1"));
    for (std::uint64_t i = 0; i < OscDevice::kPacketsPerFrame; ++i) device.sendCommand(Packet("/wy/x", 0));
    ASSERT_EQ(device.queuedPackets(), 0u);
    std::vector<std::string> log = CapturedLogLines([&] {
        for (int i = 0; i < 10001; ++i) device.sendCommand(Packet("/wy/x", 0));
    });
    EXPECT_EQ(device.queuedPackets(), 9001u);
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& l) {
                                return l.find("Warning: OSC feedback limited to 10000 messages") != std::string::npos;
                            }),
              1);

    device.setConfigDict(Config(true, 9000, 0));
    device.sendCommand(Packet("/wy/x", 0));
    EXPECT_EQ(device.queuedPackets(), 0u);
    EXPECT_FALSE(device.isOutputtingFeedback());
}

TEST(OscDevice, OnlyAChangedOutputPortForcesOutput) {
    Owner owner;
    OscDevice device(&owner);
    device.connect(Config(true, 9000, 8000));
    const std::int32_t before = sOutputConfigIncrement.load();
    device.setConfigDict(Config(true, 9000, 8000));
    EXPECT_EQ(sOutputConfigIncrement.load(), before);
    device.setConfigDict(Config(true, 9000, 8001));
    EXPECT_EQ(sOutputConfigIncrement.load(), before + 1);
    EXPECT_TRUE(device.isListening());
    device.connect(Config(false, 9000, 8001));
    EXPECT_FALSE(device.isListening());
    EXPECT_EQ(device.netService(), nullptr);
}

TEST(OscDevice, OwnEchoesAndUnlistedSendersAreDroppedOthersDecoded) {
    Owner owner;
    OscDevice device(&owner);
    device.connect(Config(true, 9000, 8000));
    UdpReceiver client(0x7F000001, 8000);
    device.addFeedbackClient(PlString("127.0.0.1"));
    device.sendCommand(Packet("/wy/x", 0));
    const int own = device.myLoopbackSendingPort();
    ASSERT_NE(own, 0);
    device.receivedDatagram(kResend, From("127.0.0.1", own));
    EXPECT_TRUE(owner.Lines().empty());
    device.receivedDatagram(kResend, From("127.0.0.1", own + 1));
    EXPECT_EQ(owner.Lines(), std::vector<std::string>{"/wy from 127.0.0.1"});

    OscDevice guarded(&owner);
    guarded.connect(Config(true, 9001, 8000, {"10.0.0.5"}));
    std::vector<std::string> log = CapturedLogLines([&] {
        guarded.receivedDatagram(kResend, From("10.0.0.6", 5000));
    });
    EXPECT_EQ(guarded.packetsRefused(), 1u);
    EXPECT_EQ(owner.Lines().size(), 1u);
    EXPECT_NE(log.empty() ? std::string::npos : log.front().find("refused"), std::string::npos);
    guarded.receivedDatagram(kResend, From("10.0.0.5", 5000));
    EXPECT_EQ(owner.Lines().back(), "/wy from 10.0.0.5");
}

TEST(OscDevice, ClientsAreKeptByAddressExpireWhenQuietAndAreCapped) {
    platform::ManualClock clock;
    platform::ScopedClock scoped(clock);
    Owner owner;
    OscDevice device(&owner);
    device.connect(Config(true, 9000, 8000));
    EXPECT_FALSE(device.addFeedbackClient(PlString()));
    EXPECT_TRUE(device.addFeedbackClient(PlString("127.0.0.1")));
    EXPECT_FALSE(device.addFeedbackClient(PlString("127.0.0.1")));
    clock.Advance(std::chrono::minutes(20));
    EXPECT_TRUE(device.addFeedbackClient(PlString("127.0.0.2")));
    clock.Advance(std::chrono::minutes(15));
    device.writeCommands();
    EXPECT_EQ(device.clientAddresses(), std::vector<std::string>{"127.0.0.2"});

    for (int i = 0; i < 70; ++i) {
        clock.Advance(std::chrono::milliseconds(1));
        device.addFeedbackClient(PlString("10.1.0." + std::to_string(i)));
    }
    const std::vector<std::string> kept = device.clientAddresses();
    EXPECT_EQ(kept.size(), OscDevice::kMaxClients);
    EXPECT_EQ(std::count(kept.begin(), kept.end(), "127.0.0.2"), 0) << "the longest quiet one gave way";
    EXPECT_EQ(std::count(kept.begin(), kept.end(), "10.1.0.69"), 1);
}

TEST(OscDevice, TheListeningAddressFollowsTheChosenInterface) {
    FakeNetSystem net;
    net.AddInterface("eth1", "Show Net", "10.20.0.4", "255.255.0.0", true);
    EXPECT_EQ(OscDevice::listenAddressForInterface("Show Net"), 0x0A140004u);
    EXPECT_EQ(OscDevice::listenAddressForInterface("Local"), 0x7F000001u);
    EXPECT_EQ(OscDevice::listenAddressForInterface("No Such Port"), 0x7F000001u);
    platform::PlUserDefaults::standardUserDefaults()->setObject(PlString("Show Net"), "CITP_Port");
    EXPECT_EQ(OscDevice::listenAddressForInterface(""), 0x0A140004u);
    platform::PlUserDefaults::standardUserDefaults()->setObject(PlString("Automatically Detect"), "CITP_Port");
    EXPECT_EQ(OscDevice::listenAddressForInterface(""), 0x7F000001u);
    platform::PlUserDefaults::standardUserDefaults()->removeObjectForKey("CITP_Port");
}

TEST(OscDevice, ABindFailureLeavesADeafDeviceThatStillSends) {
    UdpReceiver taken(0x7F000001, 9000);
    ASSERT_TRUE(taken.ok());
    Owner owner;
    OscDevice device(&owner);
    std::vector<std::string> log = CapturedLogLines([&] { device.connect(Config(true, 9000, 8000)); });
    EXPECT_FALSE(device.isListening());
    ASSERT_FALSE(log.empty());
    EXPECT_NE(log.front().find("Cannot listen to OSC port: "), std::string::npos) << log.front();
    UdpReceiver client(0x7F000001, 8000);
    device.addFeedbackClient(PlString("127.0.0.1"));
    device.sendCommand(Packet("/wy/x", 0));
    EXPECT_EQ(device.queuedPackets(), 0u);
    EXPECT_TRUE(client.Receive().has_value()) << "a deaf device still sends";
}

} // namespace
