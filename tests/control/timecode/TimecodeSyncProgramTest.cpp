// The timecode sync datagrams of the program itself, sent through the
// network interface the settings name, as tshark sees them on that
// interface: every one from the interface's address to the sync group, its
// time fields and its 512 ns clock telling the same time, running on while
// the transport plays, and a pause ending the stream with the frozen time
// three times over, marked paused.

#include "PxToolCheck.h"
#include "app/ProgramTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

using namespace netdmxtest;
using namespace programtest;
using platform::PlDictionary;
using platform::PlString;

namespace {

struct Sync {
    std::string from, to;
    std::vector<std::uint8_t> bytes;
    double fieldsSeconds() const {
        return bytes[6] * 3600.0 + bytes[7] * 60.0 + bytes[8] + bytes[9] / 30.0 + bytes[11] / 2400.0;
    }
    double clockSeconds() const {
        std::int64_t units = 0;
        for (int i = 16; i < 24; ++i) units = units << 8 | bytes[static_cast<std::size_t>(i)];
        return static_cast<double>(units) / 1953125.0;
    }
    bool paused() const { return (bytes[36] & 0x40) != 0; }
};

std::vector<std::uint8_t> Hex(const std::string& text) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    return bytes;
}

// The sync datagrams in the capture file so far. While tshark runs the file
// may end in a packet half written: a row that does not read is passed over.
std::vector<Sync> SyncsIn(const Capture& capture) {
    std::vector<Sync> sent;
    for (const std::string& row :
         capture.Fields("udp.dstport == 6438", {"ip.src", "ip.dst", "udp.payload"})) {
        const std::vector<std::string> f = Split(row, '@');
        if (f.size() == 3 && f[2].size() == 80) sent.push_back({f[0], f[1], Hex(f[2])});
    }
    return sent;
}

// How many datagrams at the end are marked paused.
std::size_t PausedAtTheEnd(const std::vector<Sync>& sent) {
    std::size_t n = 0;
    while (n < sent.size() && sent[sent.size() - 1 - n].paused()) ++n;
    return n;
}

// The clock time the last run of datagrams not marked paused spans.
double RunningSpan(const std::vector<Sync>& sent) {
    std::size_t end = sent.size();
    while (end > 0 && sent[end - 1].paused()) --end;
    if (end == 0) return 0;
    std::size_t run = end - 1;
    while (run > 0 && !sent[run - 1].paused()) --run;
    return sent[end - 1].clockSeconds() - sent[run].clockSeconds();
}

// Waits until the capture has seen `count` datagrams more than now.
bool CaptureGrows(Capture& capture, int count, int seconds = 20) {
    const int wanted = capture.Count("Len=40") + count;
    capture.WaitFor("Len=40", wanted, seconds);
    return capture.Count("Len=40") >= wanted;
}

TEST(TimecodeSyncProgram, TheSyncStreamLeavesThroughTheChosenInterfaceAndAPauseEndsItMarked) {
    PX_NEED_PRIVATE_NETWORK();
    PX_NEED_TOOLS("tshark", "dumpcap", "ip");
    ASSERT_TRUE(AddLocalInterface("pxs0", "10.77.21.1/24"));
    // The capture's probes go to a neighbour known without asking.
    ASSERT_EQ(RunCommand({"ip", "neigh", "add", "10.77.21.2", "lladdr", "02:00:00:00:00:02", "dev", "pxs0", "nud",
                          "permanent"}),
              0);
    Capture capture("pxs0", "udp port 6438", IPv4("10.77.21.2"));
    ASSERT_TRUE(capture.Running()) << capture.Output();

    Home home;
    WriteSettings(home, PlDictionary::mutableDictionaryWith({{"tc_interface", PlString("pxs0")}}));
    auto program = home.Run({DemoShowCopy(home, "127.0.0.1")});
    ASSERT_TRUE(program->WaitForText("start-up complete", 60)) << program->Output();

    ASSERT_EQ(kill(program->pid(), SIGUSR2), 0);
    ASSERT_TRUE(CaptureGrows(capture, 90)) << capture.Output() << program->Output();
    // The datagrams before the play began are marked paused: the pause comes
    // once the capture holds a second and a half of the time running, however
    // late the load lets the play begin.
    for (int i = 0; i < 60 && RunningSpan(SyncsIn(capture)) <= 1.5; ++i) CaptureGrows(capture, 15, 2);
    ASSERT_GT(RunningSpan(SyncsIn(capture)), 1.5) << capture.Output() << program->Output();
    ASSERT_EQ(kill(program->pid(), SIGUSR2), 0);
    ASSERT_TRUE(program->WaitForText("play/pause requested", 10));
    for (int i = 0; i < 400 && program->Count("play/pause requested") < 2; ++i) program->WaitForTextMs("\x01", 50);
    ASSERT_EQ(program->Count("play/pause requested"), 2) << program->Output();
    // The pause's datagrams reach the capture file, whatever the machine's
    // load makes the program and tshark take.
    for (int i = 0; i < 120 && PausedAtTheEnd(SyncsIn(capture)) < 3; ++i) CaptureGrows(capture, 1, 1);
    ASSERT_GE(PausedAtTheEnd(SyncsIn(capture)), 3u) << capture.Output() << program->Output();
    // The stream ends: anything the program sent for a second more would be
    // in the capture once it stops, as the capture only stops after a probe
    // sent then has come through.
    CaptureGrows(capture, 1, 1);
    EXPECT_EQ(program->Stop(SIGTERM, 30), 0) << program->Output();
    ASSERT_TRUE(capture.Stop()) << capture.Output();

    const std::vector<Sync> sent = SyncsIn(capture);
    ASSERT_EQ(sent.size(), static_cast<std::size_t>(capture.Count("Len=40"))) << "every datagram reads";
    ASSERT_GT(sent.size(), 90u);
    for (const Sync& s : sent) {
        SCOPED_TRACE(testing::PrintToString(s.bytes));
        EXPECT_EQ(s.from, "10.77.21.1");
        EXPECT_EQ(s.to, "239.192.84.67");
        ASSERT_EQ(s.bytes.size(), 40u);
        EXPECT_EQ(std::string(s.bytes.begin(), s.bytes.begin() + 4), "TCRD");
        EXPECT_EQ(s.bytes[10], 30) << "the generator's rate";
        EXPECT_LT(s.bytes[11], 80);
        EXPECT_LT(std::fabs(s.clockSeconds() - s.fieldsSeconds()), 1.0 / 2400 + 1e-6);
    }
    // The paused tail: the frozen time three times, and nothing after it.
    ASSERT_EQ(PausedAtTheEnd(sent), 3u) << "the datagrams go on after the pause";
    const std::size_t tail = sent.size() - 3;
    for (std::size_t i = tail; i < sent.size(); ++i) EXPECT_EQ(sent[i].bytes, sent[tail].bytes);
    ASSERT_GT(tail, 90u);
    std::size_t run = tail - 1;
    while (run > 0 && !sent[run - 1].paused()) --run;
    for (std::size_t i = run + 1; i < tail; ++i)
        EXPECT_GE(sent[i].clockSeconds(), sent[i - 1].clockSeconds()) << "the time runs on while playing";
    EXPECT_GT(sent[tail - 1].clockSeconds() - sent[run].clockSeconds(), 1.0);
    EXPECT_GE(sent[tail].clockSeconds(), sent[tail - 1].clockSeconds());
}

} // namespace
