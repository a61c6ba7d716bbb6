// Our Art-Net and sACN as independent receivers see them: Wireshark's
// dissectors decode a capture of what the controller sent, and the Open
// Lighting Architecture daemon, in a namespace of its own behind a veth
// pair, records the values it accepted and sends a universe that the
// controller passes through.

#include "PxToolCheck.h"
#include "app/NetDmxTestSupport.h"
#include "app/OlaPeer.h"

#include "app/netdmx/DmxLocation.h"
#include "app/netdmx/NetworkController.h"
#include "app/netdmx/SACNsender.h"
#include "platform/runloop/RunLoop.h"

#include <gtest/gtest.h>

#include <cctype>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <thread>

#include <arpa/inet.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace netdmxtest;

namespace {

// Blank lines are dropped, so the callers can take each element as a row without testing for empty
// text.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        if (!l.empty()) lines.push_back(l);
    return lines;
}

// Reads pairs of hex digits with or without colons between them. A lone digit at the end is
// ignored, and a pair that starts with a non-hex character other than ':' makes std::stoi throw.
std::vector<std::uint8_t> FromHex(const std::string& hex) {
    std::vector<std::uint8_t> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        // Stepping back one and letting the loop add two moves on by a single character. For
        // "0a:ff", i = 0 yields 0x0a, the colon at 2 sends i to 1 and then 3, and 3 yields 0xff. A
        // colon at index 0 also works, since the unsigned wrap is undone by the += 2.
        if (hex[i] == ':') {
            --i;
            continue;
        }
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

// tshark reading a capture: the fields of the packets that pass the filter,
// one line each, separated by '@' (the sACN data table holds '|').
std::vector<std::string> Tshark(const std::string& file, const std::vector<std::string>& options,
                                const std::string& filter, const std::vector<std::string>& fields) {
    std::vector<std::string> args = {"tshark", "-r", file};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {"-Y", filter, "-T", "fields", "-E", "separator=@"});
    // The order of the fields given here is the order of the columns, so the tests' f[0], f[1] and
    // so on must change together with their field lists.
    for (const std::string& f : fields) args.insert(args.end(), {"-e", f});
    return args;
}

// The slots the frames carry: frame k sets slot 1 to k + 1 and slot 512 to 0xA0 + k.
void WriteFrame(NetworkLocation& location, int k) {
    // Indexes count from 0 and slots from 1, so index 0 is slot 1 and index 511 is slot 512. The
    // first and last slots vary with k, which shows a shifted, shortened or stale frame, while
    // index 200 holds a fixed value in the middle.
    location.buffer()[0] = static_cast<std::uint8_t>(k + 1);
    location.buffer()[200] = 0x5A;
    location.buffer()[511] = static_cast<std::uint8_t>(0xA0 + k);
    // Raised after the bytes are in place. Nothing is sent here: the caller's next sendData does
    // that.
    ++location.outputIncrement;
}

} // namespace

// Sends three frames each for two Art-Net universes and one sACN universe over loopback while
// tshark captures, then has tshark decode the file once per protocol and compares header fields
// and slots with what WriteFrame stored.
TEST(NetDmxToolsTest, WiresharkDecodesOurArtNetAndSACN) {
    PX_NEED_PRIVATE_NETWORK();
    if (!HaveProgram("dumpcap") || !HaveProgram("tshark")) PX_MISSING_INSTALL("needs tshark and dumpcap");
    const std::string dir = MakeTempDir();
    ASSERT_FALSE(dir.empty());
    const std::string capture = dir + "/dmx.pcapng";

    // tshark captures (through dumpcap) and names every packet as it comes,
    // so the test knows when the capture runs and when it holds everything.
    ChildProcess dumpcap({"tshark", "-i", "lo", "-n", "-l", "-P", "-f",
                          "udp port 6454 or udp port 5568 or udp port 9", "-w", capture});
    ASSERT_TRUE(dumpcap.Started());
    ASSERT_TRUE(dumpcap.WaitForText("Capturing on")) << dumpcap.Output();
    {
        // The "Capturing on" message alone does not show that packets are being seen yet.
        // Five-byte datagrams to port 9 are repeated until one is printed as "Len=5". Port 9 is in
        // the capture filter for this purpose only, and the probes match neither display filter
        // used later.
        UdpSender probe;
        bool running = false;
        for (int i = 0; i < 200 && !running; ++i) {
            probe.Send({'p', 'r', 'o', 'b', 'e'}, Address(0x7F000001, 9));
            running = dumpcap.WaitForTextMs("Len=5", 50);
        }
        ASSERT_TRUE(running) << dumpcap.Output();
    }

    FakeHost host;
    // The identity is forgotten and the UUID stored before the controller exists, because the sACN
    // check below expects exactly this UUID as the CID.
    NetworkController::ForgetSACNIdentity();
    platform::PlUserDefaults::standardUserDefaults()->setObject(
        platform::PlString("5A4B3C2D-1E0F-4A3B-9C8D-7E6F5A4B3C2D"), "process_uuid");
    const int tx = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    {
        // The inner scope ends the controller's life before tx is closed.
        NetworkController controller(nullptr);
        controller.txSocket = tx;
        NetworkLocation* artnet = controller.getOrCreateNetLocation(
            Location({{"Protocol", Text("ArtNet")}, {"IP_addr", Text("127.0.0.1")}, {"Universe", Int(5)}}));
        // Past 255: Net 1, Sub-Net 2, Universe 12.
        NetworkLocation* high = controller.getOrCreateNetLocation(
            Location({{"Protocol", Text("ArtNet")}, {"IP_addr", Text("127.0.0.1")}, {"Universe", Int(300)}}));
        NetworkLocation* sacn =
            controller.getOrCreateNetLocation(Location({{"Protocol", Text("sACN")}, {"Universe", Int(300)}}));
        for (int k = 0; k < 3; ++k) {
            WriteFrame(*artnet, k);
            WriteFrame(*high, k);
            WriteFrame(*sacn, k);
            // One call per round serves all three locations, with the time moving on by a second:
            // 10, 11, 12.
            controller.sendData(tx, 10.0 + k);
        }
    }
    close(tx);
    // Six ArtDMX packets are two universes times three frames. An sACN packet with all 512 slots
    // is 638 bytes long, 126 of them headers. The text "\x01" is not expected in the output, so
    // that wait acts as a pause of 50 ms. If the loop runs out, the test goes on and the packet
    // counts below fail instead.
    for (int i = 0; i < 100 && (dumpcap.Count("ArtDMX") < 6 || dumpcap.Count("Len=638") < 3); ++i)
        dumpcap.WaitForTextMs("\x01", 50);
    // SIGINT lets tshark end its capture in order, so the file is complete before it is read back.
    // An exit status other than 0 fails the test.
    ASSERT_EQ(dumpcap.Stop(SIGINT), 0) << dumpcap.Output();

    std::string out;
    ASSERT_EQ(RunCommand(Tshark(capture, {}, "artnet.output",
                                {"artnet.header.opcode", "artnet.header.protver", "artnet.output.sequence",
                                 "artnet.output.physical", "artnet.output.universe", "artnet.output.length",
                                 "dmx_chan.data_filter"}),
                         &out),
              0)
        << out;
    // Frames of the two universes alternate in the capture. Grouping them by universe keeps the
    // sending order within each group, so position k in a group is frame k.
    std::map<int, std::vector<std::vector<std::string>>> byUniverse;
    for (const std::string& row : Lines(out)) {
        // A row begins with the opcode, printed as "0x...". Anything else in the output is not a
        // packet row.
        if (row.rfind("0x", 0) != 0) continue;
        const auto f = Split(row, '@');
        ASSERT_EQ(f.size(), 7u) << row;
        byUniverse[std::stoi(f[4])].push_back(f);
    }
    ASSERT_EQ(byUniverse.size(), 2u) << out << dumpcap.Output();
    for (const auto& [universe, frames] : byUniverse) ASSERT_EQ(frames.size(), 3u) << universe << "\n" << out;
    // k from 0 to 2 walks universe 5 and k from 3 to 5 walks universe 300, so k = 4 is frame 1 of
    // universe 300, with sequence 2 and first slot 2.
    for (int k = 0; k < 6; ++k) {
        const int universe = k < 3 ? 5 : 300;
        SCOPED_TRACE("Art-Net frame " + std::to_string(k % 3) + " of universe " + std::to_string(universe));
        // Checked before the lookup, since operator[] on a missing key would insert an empty
        // vector and the index after it would be out of range.
        ASSERT_EQ(byUniverse.count(universe), 1u) << out;
        const std::vector<std::string>& f = byUniverse[universe][static_cast<size_t>(k % 3)];
        // 0x5000 is the Art-Net opcode for DMX output. Base 0 makes std::stoi honour the "0x"
        // prefix.
        EXPECT_EQ(std::stoi(f[0], nullptr, 0), 0x5000);
        EXPECT_EQ(std::stoi(f[1]), 14);
        // Each universe counts for itself and starts at 1; in Art-Net a sequence of 0 means that
        // sequencing is off.
        EXPECT_EQ(std::stoi(f[2]), k % 3 + 1) << "sequence";
        EXPECT_EQ(std::stoi(f[3]), 1);
        EXPECT_EQ(std::stoi(f[5]), 512);
        const auto slots = FromHex(f[6]);
        ASSERT_EQ(slots.size(), 512u);
        EXPECT_EQ(slots[0], k % 3 + 1);
        EXPECT_EQ(slots[200], 0x5A);
        EXPECT_EQ(slots[511], 0xA0 + k % 3);
    }

    // Wireshark finds ACN by a heuristic that has to be enabled, and DMX decoding is a preference
    // of its own. The two zero options make slots of value 0 print as numbers; without them most
    // of the table would be blank and the count of 512 below would fail.
    ASSERT_EQ(
        RunCommand(Tshark(capture,
                          {"--enable-heuristic", "acn", "-o", "acn.dmx_enable:TRUE", "-o",
                           "acn.dmx_display_zeros:TRUE", "-o", "acn.dmx_display_leading_zeros:TRUE"},
                          "acn.dmx.universe",
                          {"ip.dst", "acn.cid", "acn.dmx.source_name", "acn.dmx.priority",
                           "acn.dmx.seq_number", "acn.dmx.universe", "acn.dmx.first_property_address",
                           "acn.dmx.increment", "acn.dmx.count", "acn.dmx.start_code2", "acn.dmx.data"}),
                   &out),
        0)
        << out;
    std::vector<std::string> packets;
    // The multicast group of an sACN universe ends in its high and low byte: 300 = 1 * 256 + 44
    // gives 239.255.1.44. Matching at position 0 also drops lines that are not packet rows.
    for (const std::string& row : Lines(out))
        if (row.find("239.255.1.44@") == 0) packets.push_back(row);
    ASSERT_EQ(packets.size(), 3u) << out;
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE("sACN frame " + std::to_string(k));
        const auto f = Split(packets[static_cast<size_t>(k)], '@');
        ASSERT_GE(f.size(), 11u) << packets[static_cast<size_t>(k)];
        // tshark prints the CID in lower case, though it was stored in upper case.
        EXPECT_EQ(f[1], "5a4b3c2d-1e0f-4a3b-9c8d-7e6f5a4b3c2d");
        EXPECT_EQ(f[2], NetworkController::sComputerName());
        EXPECT_EQ(std::stoi(f[3]), 100) << "priority";
        // Unlike the Art-Net sequence above, this one starts at 0.
        EXPECT_EQ(std::stoi(f[4]), k) << "sequence";
        EXPECT_EQ(std::stoi(f[5]), 300) << "universe";
        EXPECT_EQ(std::stoi(f[6]), 0);
        EXPECT_EQ(std::stoi(f[7]), 1);
        // The property count covers the start code as well as the 512 slots.
        EXPECT_EQ(std::stoi(f[8]), 513);
        EXPECT_EQ(std::stoi(f[9], nullptr, 0), 0) << "start code";
        // The data table: a header row of slot numbers, then rows of 20
        // values in hexadecimal, each after its label "001-020:".
        const std::vector<std::string> tableRows = Split(f[10], ',');
        ASSERT_GE(tableRows.size(), 2u) << f[10];
        std::vector<int> numbers;
        // Starts at 1 to pass over the header row, whose slot numbers would otherwise be read as
        // values.
        for (size_t r = 1; r < tableRows.size(); ++r) {
            const size_t label = tableRows[r].find(':');
            ASSERT_NE(label, std::string::npos) << tableRows[r];
            std::istringstream values(tableRows[r].substr(label + 1));
            // The '|' marks between columns are skipped, and the rest is parsed as hexadecimal, so
            // "5A" becomes 90.
            for (std::string word; values >> word;)
                if (word != "|") numbers.push_back(std::stoi(word, nullptr, 16));
        }
        ASSERT_EQ(numbers.size(), 512u) << f[10];
        const std::vector<int>& slots = numbers;
        EXPECT_EQ(slots[0], k + 1);
        EXPECT_EQ(slots[200], 0x5A);
        EXPECT_EQ(slots[511], 0xA0 + k);
    }
    std::filesystem::remove_all(dir);
}

// Two data frames are followed by sendStreamTerminated, and the capture must hold five packets
// with one unbroken sequence, the last three flagged as terminated.
TEST(NetDmxToolsTest, OnQuitAnSACNSourceSendsThreeStreamTerminatedPackets) {
    PX_NEED_PRIVATE_NETWORK();
    if (!HaveProgram("dumpcap") || !HaveProgram("tshark")) PX_MISSING_INSTALL("needs tshark and dumpcap");
    const std::string dir = MakeTempDir();
    ASSERT_FALSE(dir.empty());
    const std::string capture = dir + "/end.pcapng";
    ChildProcess dumpcap({"tshark", "-i", "lo", "-n", "-l", "-P", "-f", "udp port 5568 or udp port 9", "-w", capture});
    ASSERT_TRUE(dumpcap.WaitForText("Capturing on")) << dumpcap.Output();
    {
        UdpSender probe;
        bool running = false;
        for (int i = 0; i < 200 && !running; ++i) {
            probe.Send({'p', 'r', 'o', 'b', 'e'}, Address(0x7F000001, 9));
            running = dumpcap.WaitForTextMs("Len=5", 50);
        }
        ASSERT_TRUE(running) << dumpcap.Output();
    }
    FakeHost host;
    const int tx = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    {
        NetworkController controller(nullptr);
        controller.txSocket = tx;
        NetworkLocation* sacn =
            controller.getOrCreateNetLocation(Location({{"Protocol", Text("sACN")}, {"Universe", Int(7)}}));
        for (int k = 0; k < 2; ++k) {
            WriteFrame(*sacn, k);
            controller.sendData(tx, 10.0 + k);
        }
        // Called while the controller and its socket are both still alive, because the packets go
        // out through tx.
        controller.sendStreamTerminated();
    }
    close(tx);
    // Five is two data packets plus three terminated ones. The terminated ones are expected at the
    // full length of 638 too.
    for (int i = 0; i < 100 && dumpcap.Count("Len=638") < 5; ++i) dumpcap.WaitForTextMs("\x01", 50);
    ASSERT_EQ(dumpcap.Stop(SIGINT), 0) << dumpcap.Output();
    std::string out;
    // The slot data is not read here, so the options that print zeros are not needed.
    ASSERT_EQ(RunCommand(Tshark(capture, {"--enable-heuristic", "acn", "-o", "acn.dmx_enable:TRUE"},
                                "acn.dmx.universe == 7", {"acn.dmx.seq_number", "acn.dmx.option_s"}),
                         &out),
              0)
        << out;
    std::vector<std::string> rows;
    // A packet row starts with the sequence number, so a leading digit tells it from other output.
    for (const std::string& row : Lines(out))
        if (!row.empty() && std::isdigit(static_cast<unsigned char>(row[0]))) rows.push_back(row);
    ASSERT_EQ(rows.size(), 5u) << out;
    for (int k = 0; k < 5; ++k) {
        const auto f = Split(rows[static_cast<size_t>(k)], '@');
        ASSERT_EQ(f.size(), 2u) << rows[static_cast<size_t>(k)];
        EXPECT_EQ(std::stoi(f[0]), k) << "the sequence runs on";
        // Depending on its version, tshark prints a boolean field as a number or as a word; both
        // forms are accepted.
        const bool terminated = f[1] == "1" || f[1] == "True";
        // Packets 0 and 1 are data and must not carry the flag; packets 2, 3 and 4 must.
        EXPECT_EQ(terminated, k >= 2) << "packet " << k << ": " << f[1];
    }
    std::filesystem::remove_all(dir);
}

namespace {

// Builds the whole universe with zeros in every slot but 1, 2 and 512, so comparing with it also
// proves that nothing else was set.
std::vector<int> Expected(int first, int second, int last) {
    std::vector<int> slots(512, 0);
    slots[0] = first;
    slots[1] = second;
    slots[511] = last;
    return slots;
}

} // namespace

// Sends two different frames over both protocols, waits for olad to hold each, and then looks for
// them in the recording.
TEST(NetDmxToolsTest, OlaRecordsTheValuesWeSend) {
    PX_NEED_PRIVATE_NETWORK();
    for (const char* tool : {"olad", "ola_patch", "ola_recorder", "nsenter", "setpriv", "unshare", "curl"})
        if (!HaveProgram(tool)) PX_MISSING_INSTALL("needs " << tool);
    if (!getpwnam("olad")) PX_MISSING_INSTALL("needs the user olad that the ola package makes");
    OlaPeer ola;
    std::string why;
    ASSERT_TRUE(ola.Start(&why)) << why;
    // Recording starts before the first frame is sent, so neither frame can be missed by starting
    // late.
    ASSERT_TRUE(ola.StartRecording()) << ola.OladOutput();

    FakeHost host;
    host.sacnInterfaces = {IPv4("10.77.5.1")};
    const int tx = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    NetworkController controller(nullptr);
    controller.txSocket = tx;
    NetworkLocation* artnet = controller.getOrCreateNetLocation(
        Location({{"Protocol", Text("ArtNet")}, {"IP_addr", Text("10.77.5.2")}, {"Universe", Int(1)}}));
    NetworkLocation* sacn =
        controller.getOrCreateNetLocation(Location({{"Protocol", Text("sACN")}, {"Universe", Int(7)}}));
    // Captured by reference and never reset, so time keeps rising across both calls of the lambda.
    // The first pass sends at 102.5, the next at 105.
    double now = 100.0;
    // Sends a frame and waits until olad holds it in both universes.
    auto sendUntilHeld = [&](int a, int b, int c) {
        for (NetworkLocation* l : {artnet, sacn}) {
            l->buffer()[0] = static_cast<std::uint8_t>(a);
            l->buffer()[1] = static_cast<std::uint8_t>(b);
            l->buffer()[511] = static_cast<std::uint8_t>(c);
            // Raised once per frame; the passes below repeat the same buffer without touching it.
            ++l->outputIncrement;
        }
        for (int i = 0; i < 100; ++i) {
            // Every pass more than 2 s after the last: each one sends.
            controller.sendData(tx, now += 2.5);
            // Both universes must match in all 512 slots in the same pass. A datagram that is lost
            // or not yet processed only costs another pass, up to 100 of them.
            if (ola.Dmx(1) == Expected(a, b, c) && ola.Dmx(7) == Expected(a, b, c)) return true;
        }
        return false;
    };
    // The second frame is written only after olad holds the first in both universes, so the first
    // cannot be overwritten before it arrives.
    ASSERT_TRUE(sendUntilHeld(11, 22, 33)) << ola.OladOutput();
    ASSERT_TRUE(sendUntilHeld(44, 55, 66)) << ola.OladOutput();
    close(tx);

    const auto frames = ola.StopRecording();
    ASSERT_FALSE(frames.empty());
    // Looks for an exact pair of universe and slots anywhere in the recording. Order and repeats
    // do not matter, which suits a sender that may repeat a frame many times.
    auto recorded = [&](int universe, const std::vector<int>& slots) {
        return std::find(frames.begin(), frames.end(), std::make_pair(universe, slots)) != frames.end();
    };
    for (int universe : {1, 7}) {
        SCOPED_TRACE(universe);
        EXPECT_TRUE(recorded(universe, Expected(11, 22, 33)));
        EXPECT_TRUE(recorded(universe, Expected(44, 55, 66)));
    }
    // Covers the frames not searched for above, such as repeats: each must belong to one of the
    // two universes and hold all 512 slots.
    for (const auto& [universe, slots] : frames) {
        EXPECT_TRUE(universe == 1 || universe == 7) << universe;
        EXPECT_EQ(slots.size(), 512u);
    }
}
