// Connections to serial devices with socat as the device: TCP commands
// arrive in order, a refused connection is retried every two seconds, the
// disconnect mode lets the connection go two idle seconds after the last
// command and the next command opens it again; UDP datagrams arrive and the
// device's own replies are shown while other senders' are not; the command
// queue keeps the last hundred. The connections live on a thread of their
// own, as on the play thread; the clock that counts the two seconds is the
// test's.

#include "SerialTestSupport.h"

#include "control/serial/SerialDevice.h"
#include "control/serial/SerialDevicePlaythreadMgr.h"
#include "platform/runloop/Clock.h"

#include <gtest/gtest.h>

#include <regex>

#include <arpa/inet.h>

using namespace serialtest;
using netdmxtest::ChildProcess;

namespace {

NetLocInfo Record(int protocol, int port, bool disconnect = false) {
    NetLocInfo info;
    info.protocol = protocol;
    info.ip_address = 0x7F000001;
    info.port = port;
    info.serialDeviceDisconnect = disconnect;
    return info;
}

// What socat wrote of the device's input: its own log lines (stderr, which
// shares the pipe and may land between two writes) taken out.
std::string DeviceBytes(const std::string& output) {
    static const std::regex kLogLine(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d socat\[\d+\] [A-Z] [^\n]*\n)");
    return std::regex_replace(output, kLogLine, "");
}

SerialCommand Bytes(const std::string& s) {
    return SerialCommand(s.begin(), s.end());
}

class SerialDeviceTest : public ::testing::Test {
protected:
    SerialDeviceTest() : scoped(clock) {}
    ~SerialDeviceTest() override {
        thread.Call([] { SerialDevicePlaythreadMgr::instance().resetForTests(); });
    }
    // A socat TCP device on the port writing what it receives to its output.
    std::unique_ptr<ChildProcess> TcpDevice(int port) {
        auto p = std::make_unique<ChildProcess>(std::vector<std::string>{
            "/usr/bin/socat", "-d", "-d", "-u", "TCP-LISTEN:" + std::to_string(port) + ",reuseaddr,fork", "STDOUT"});
        EXPECT_TRUE(p->WaitForText("listening on", 10)) << p->Output();
        return p;
    }
    platform::ManualClock clock;
    platform::ScopedClock scoped;
    DeviceThread thread;
    Reports reports;
    std::shared_ptr<SerialDevice> device;
};

TEST_F(SerialDeviceTest, TcpCommandsReachTheDeviceInOrderQueuedOrConnected) {
    PX_OSC_NEED_TOOLS("socat");
    auto socat = TcpDevice(7101);
    thread.Call([&] {
        device = SerialDevicePlaythreadMgr::instance().createDeviceWithInfo(
            Record(kHelmarProtocolSerialOverEthernetTCP, 7101));
        // Sent while the connection is still being made: written once it is up.
        device->sendCommand(Bytes("\x02PWR ON\x03"));
        device->sendCommand(Bytes("INPUT 1\r"));
    });
    ASSERT_TRUE(thread.Until([&] { return device->connected(); }));
    thread.Call([&] { device->sendCommand(Bytes("MUTE\r")); });
    EXPECT_TRUE(socat->WaitForText("MUTE\r", 10)) << socat->Output();
    EXPECT_NE(DeviceBytes(socat->Output()).find("\x02PWR ON\x03INPUT 1\rMUTE\r"), std::string::npos)
        << socat->Output();
    EXPECT_TRUE(reports.Has("127.0.0.1:7101 status trying to\nconnect\n(local)"));
    EXPECT_TRUE(reports.Has("127.0.0.1:7101 status connected"));
    EXPECT_TRUE(reports.Has("127.0.0.1:7101 feedback MUTE\r")) << "what was sent is shown";
}

TEST_F(SerialDeviceTest, DisconnectModeLetsGoTwoIdleSecondsAfterTheLastCommand) {
    PX_OSC_NEED_TOOLS("socat");
    auto socat = TcpDevice(7102);
    thread.Call([&] {
        device = SerialDevicePlaythreadMgr::instance().createDeviceWithInfo(
            Record(kHelmarProtocolSerialOverEthernetTCP, 7102, true));
        device->sendCommand(Bytes("ON\r"));
    });
    ASSERT_TRUE(socat->WaitForText("ON\r", 10)) << socat->Output();
    // The device may see the bytes before the connection's thread has noted
    // the time of that write (a loaded machine can stop it in between): an
    // empty call on that thread waits for the write's callback to end, so
    // the idle seconds are counted from the write and not from the advance.
    thread.Call([] {});
    clock.Advance(std::chrono::milliseconds(1900));
    thread.Call([&] { device->updateConnection(); });
    EXPECT_TRUE(device->connected()) << "not yet idle for two seconds";
    clock.Advance(std::chrono::milliseconds(200));
    thread.Call([&] { device->updateConnection(); });
    EXPECT_FALSE(device->connected());
    EXPECT_TRUE(reports.Has("127.0.0.1:7102 status success,\ndisconnected\n(local)"));
    EXPECT_TRUE(socat->WaitForText("is at EOF", 10)) << socat->Output();
    // Idle, it stays away; the next command opens it again.
    clock.Advance(std::chrono::seconds(5));
    thread.Call([&] { device->updateConnection(); });
    EXPECT_FALSE(device->connected() || device->connecting());
    thread.Call([&] { device->sendCommand(Bytes("OFF\r")); });
    EXPECT_TRUE(socat->WaitForText("OFF\r", 10)) << socat->Output();
}

TEST_F(SerialDeviceTest, ARefusedConnectionIsRetriedEveryTwoSeconds) {
    // Nothing listens on the port: the attempt fails at once or soon after.
    auto failed = [&] {
        return reports.Has("127.0.0.1:7103 status disconnected\n(local)") ||
               reports.Has("127.0.0.1:7103 status cannot\nconnect\n(local)");
    };
    thread.Call([&] {
        device = SerialDevicePlaythreadMgr::instance().createDeviceWithInfo(
            Record(kHelmarProtocolSerialOverEthernetTCP, 7103));
    });
    ASSERT_TRUE(thread.Until(failed));
    EXPECT_FALSE(device->connected() || device->connecting());
    reports.Clear();
    clock.Advance(std::chrono::milliseconds(1500));
    thread.Call([&] { device->updateConnection(); });
    EXPECT_TRUE(reports.Lines().empty()) << "not before two seconds";
    clock.Advance(std::chrono::milliseconds(600));
    thread.Call([&] { device->updateConnection(); });
    EXPECT_TRUE(thread.Until([&] { return !reports.Lines().empty(); })) << "tried again";
    EXPECT_TRUE(reports.Has("127.0.0.1:7103 status trying to\nconnect\n(local)") || failed());
}

TEST_F(SerialDeviceTest, APortNoPortCanBeIsNeverConnectedToAsThePortItWrapsTo) {
    PX_OSC_NEED_TOOLS("socat");
    // A device listens on the port that 65536 more wraps to in 16 bits.
    const auto listening = TcpDevice(7106);
    const struct Case {
        int protocol;
        int port;
    } cases[] = {{kHelmarProtocolSerialOverEthernetTCP, 7106 + 65536},
                 {kHelmarProtocolSerialOverEthernet, 7106 + 65536},
                 {kHelmarProtocolSerialOverEthernetTCP, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.protocol) + " " + std::to_string(c.port));
        reports.Clear();
        const std::string refused = "127.0.0.1:" + std::to_string(c.port) + " status cannot\nconnect\n(local)";
        thread.Call([&] {
            device = SerialDevicePlaythreadMgr::instance().createDeviceWithInfo(Record(c.protocol, c.port));
            device->sendCommand(Bytes("PWR ON"));
        });
        ASSERT_TRUE(thread.Until([&] { return reports.Has(refused); }));
        thread.Call([&] {
            EXPECT_FALSE(device->connected() || device->connecting());
            SerialDevicePlaythreadMgr::instance().resetForTests();
            device.reset();
        });
        // Nothing but the refusal: no try, no send.
        for (const std::string& line : reports.Lines()) EXPECT_EQ(line, refused);
    }
    EXPECT_EQ(DeviceBytes(listening->Output()).find("PWR ON"), std::string::npos) << listening->Output();
}

TEST_F(SerialDeviceTest, UdpDatagramsArriveAndOnlyTheDevicesRepliesAreShown) {
    PX_OSC_NEED_TOOLS("socat");
    // The device answers every datagram with "OK".
    ChildProcess socat({"/usr/bin/socat", "-d", "-d", "UDP-RECVFROM:7104,fork", "SYSTEM:echo OK; cat >&2"});
    ASSERT_TRUE(socat.WaitForText("receiving on", 10)) << socat.Output();
    thread.Call([&] {
        device = SerialDevicePlaythreadMgr::instance().createDeviceWithInfo(Record(kHelmarProtocolSerialOverEthernet, 7104));
        device->sendCommand(Bytes("PWR ON"));
    });
    EXPECT_TRUE(socat.WaitForText("PWR ON", 10)) << socat.Output();
    EXPECT_TRUE(thread.Until([&] { return reports.Has("127.0.0.1:7104 feedback OK\n"); })) << "the device's reply";
    EXPECT_TRUE(reports.Has("127.0.0.1:7104 status sending\n(local)"));
    EXPECT_TRUE(reports.Has("127.0.0.1:7104 status connected,\nsent 1 msgs\n(local)"));

    auto* udp = static_cast<SerialDeviceUDP*>(device.get());
    sockaddr_in other{};
    other.sin_family = AF_INET;
    other.sin_addr.s_addr = htonl(0x7F000001);
    other.sin_port = htons(7105);
    const std::uint8_t reply[] = {'N', 'O'};
    thread.Call([&] { EXPECT_FALSE(udp->receivedDatagram(reply, sizeof reply, other)); });
    other.sin_port = htons(7104);
    other.sin_addr.s_addr = htonl(0x7F000002);
    thread.Call([&] { EXPECT_FALSE(udp->receivedDatagram(reply, sizeof reply, other)); });
    EXPECT_FALSE(reports.Has("127.0.0.1:7104 feedback NO"));
}

TEST_F(SerialDeviceTest, TheQueueKeepsTheLastHundredCommandsAndItsIndexInStep) {
    thread.Call([&] {
        device = SerialDevicePlaythreadMgr::instance().createDeviceWithInfo(
            Record(kHelmarProtocolSerialOverEthernetTCP, 7106));
        for (int i = 0; i < 101; ++i) device->sendCommand(Bytes("C" + std::to_string(i)));
    });
    ASSERT_EQ(device->commandQueue().size(), SerialDevice::kMaxQueuedCommands);
    EXPECT_EQ(device->commandQueue().front(), Bytes("C1")) << "the first was dropped";
    EXPECT_EQ(device->commandQueueIndex(), 0u) << "nothing was written";
}

TEST_F(SerialDeviceTest, TheManagerFindsConnectionsByProtocolAddressAndPort) {
    SerialDevicePlaythreadMgr& manager = SerialDevicePlaythreadMgr::instance();
    thread.Call([&] {
        device = manager.createDeviceWithInfo(Record(kHelmarProtocolSerialOverEthernet, 7107));
        EXPECT_EQ(manager.deviceForInfo(Record(kHelmarProtocolSerialOverEthernet, 7107)), device);
        EXPECT_EQ(manager.deviceForInfo(Record(kHelmarProtocolSerialOverEthernet, 7108)), nullptr);
        EXPECT_EQ(manager.deviceForInfo(Record(kHelmarProtocolSerialOverEthernetTCP, 7107)), nullptr);
        EXPECT_TRUE(manager.deviceForInfo(Record(kHelmarProtocolSerialOverEthernet, 7107, true))->locInfo()
                        .serialDeviceDisconnect)
            << "the lookup takes the fixture's whole record";
        EXPECT_EQ(manager.createDeviceWithInfo(Record(kHelmarProtocolArtNet, 7107)), nullptr);
        EXPECT_EQ(manager.deviceCount(), 1u);
        manager.deleteDevice(device);
        EXPECT_EQ(manager.deviceCount(), 0u);
    });
}

} // namespace
