// The sync datagrams as an independent receiver sees them: tshark captures
// what goes to UDP port 6438 and prints destination, port and payload.

#include "control/PrivateNetwork.h"
#include "TimecodeTestSupport.h"

#include <cstdio>

using namespace tctest;
using platform::PlString;

namespace {

// 01:00:00 and half a second on the generator, playing.
const TimecodeSyncPacket::Bytes kWorkedExample = {
    'T',  'C',  'R',  'D',  0x00, 0x00, 0x01, 0x00, 0x00, 0x0F, 0x1E, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0xA3, 0x27, 0x43, 0x02, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
};

std::string Hex(const TimecodeSyncPacket::Bytes& bytes) {
    std::string out;
    char two[3];
    for (std::uint8_t b : bytes) {
        std::snprintf(two, sizeof two, "%02x", b);
        out += two;
    }
    return out;
}

class TimecodeSyncCaptureTest : public TimecodeFixture {
protected:
    // The generator standing at the worked example's time while playing, so
    // that every pass sends the same datagram to the destination chosen.
    void PlayWorkedExample(const std::function<void()>& chooseDestination) {
        input->setTimeCodeSource(kTimeCodeSourceGenerator, true);
        input->start();
        chooseDestination();
        input->goToTime(At(1, 0, 0, 0.5), false, kPlayThreadGoToTime);
        input->play(true);
    }

    // Sends until tshark shows the expected line (it may begin reading a
    // moment after it says it captures). In a namespace of its own every
    // line must be ours; on the shared loopback other tests' datagrams are
    // passed over.
    void SendUntilCaptured(SyncCapture& capture, const std::string& expected, bool everyLineOurs) {
        bool seen = false;
        for (int round = 0; round < 50 && !seen; ++round) {
            input->generatorPass();
            while (capture.WaitForLine(200)) {
                const std::string& line = capture.Lines().back();
                if (line == expected) seen = true;
                if (everyLineOurs) {
                    EXPECT_EQ(line, expected);
                }
            }
        }
        EXPECT_TRUE(seen) << "tshark never showed " << expected;
        for (const auto& b : TakeSent()) EXPECT_EQ(b, kWorkedExample);
    }
};

} // namespace

TEST_F(TimecodeSyncCaptureTest, TsharkSeesTheWorkedExampleSentToThisComputer) {
    const std::string expected = "127.0.0.1\t6438\t" + Hex(kWorkedExample);
    std::string skip;
    auto run = [&](bool ownNamespace) {
        SyncCapture capture;
        skip = capture.Start("lo");
        if (!skip.empty()) return;
        PlayWorkedExample([&] { input->updateTimeCodeOutputInterface(PlString("Local")); });
        SendUntilCaptured(capture, expected, ownNamespace);
    };
    const std::string why = RunInPrivateNetwork([&] { run(true); });
    // Without a namespace of its own the test uses the shared loopback.
    if (!why.empty()) run(false);
    if (!skip.empty()) GTEST_SKIP() << skip;
}

TEST_F(TimecodeSyncCaptureTest, TsharkSeesTheGroupDatagramLeaveThroughTheChosenInterface) {
    const std::string expected = "239.192.84.67\t6438\t" + Hex(kWorkedExample);
    std::string skip;
    const std::string why = RunInPrivateNetwork([&] {
        const std::vector<std::vector<std::string>> setUp = {
            {"/usr/sbin/ip", "link", "add", "pxtc0", "type", "veth", "peer", "name", "pxtc1"},
            {"/usr/sbin/ip", "addr", "add", "10.78.0.1/24", "dev", "pxtc0"},
            {"/usr/sbin/ip", "link", "set", "pxtc0", "up"},
            {"/usr/sbin/ip", "link", "set", "pxtc1", "up"},
        };
        for (const auto& step : setUp)
            if (RunTool(step) != 0) {
                skip = "cannot make a veth pair here";
                return;
            }
        // What arrives at the far end of the link the address belongs to.
        SyncCapture capture;
        skip = capture.Start("pxtc1");
        if (!skip.empty()) return;
        PlayWorkedExample([&] {
            input->sendOnInterface(0x0A4E0001); // 10.78.0.1
            input->setTransmit(true);
        });
        SendUntilCaptured(capture, expected, true);
    });
    if (!why.empty()) GTEST_SKIP() << why;
    if (!skip.empty()) GTEST_SKIP() << skip;
}
