// OSC through the program itself, started as an operator starts it
// (headless) on the demo show with OSC switched on: liblo's oscsend moves a
// layer's opacity and the Open Lighting Architecture daemon sees the DMX
// change; liblo's oscdump, the feedback client, sees the value, its "/dmx"
// and "/label" forms and a full resend for a new client. (The share of
// packets a frame may send is checked frame by frame in OscFeedbackTest.)
// Malformed and oversized packets leave the program listening, and with a
// client list only the listed clients are heard and served.
// Everything runs in the test's own network namespace.

#include "OscToolCheck.h"
#include "app/NetDmxTestSupport.h"
#include "app/OlaPeer.h"

#include "platform/foundation/PlPropertyList.h"
#include "platform/netservice/PlNetService.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <sstream>
#include <thread>
#include <algorithm>
#include <optional>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace netdmxtest;
namespace fs = std::filesystem;

namespace {

// The demo layer sits at address 46; its opacity is slot 48.
constexpr int kOpacitySlot = 48;

class Home {
public:
    Home() {
        root = fs::path(testing::TempDir()) /
               ("helmar-osc-" + std::to_string(getpid()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root);
    }
    ~Home() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    std::unique_ptr<ChildProcess> Run(const std::string& show) const {
        return std::make_unique<ChildProcess>(std::vector<std::string>{
            "/usr/bin/env", "HOME=" + root.string(), "XDG_DATA_HOME=" + (root / "data").string(),
            "XDG_CONFIG_HOME=" + (root / "config").string(), "XDG_STATE_HOME=" + (root / "state").string(),
            "XDG_CACHE_HOME=" + (root / "cache").string(), "QT_QPA_PLATFORM=offscreen", PX_HELMAR_BINARY, "-x", show});
    }
    // The demo show in scene mode with its server at `address` and OSC on
    // (for the clients listed, when any are).
    std::string OscShow(const std::string& address, const std::vector<std::string>& allowed = {},
                        std::int64_t inputPort = 9000) const {
        const char* build = std::getenv("PX_BUILD_DIR");
        std::ifstream in(std::string(build ? build : "") + "/resources/DemoShow.pexashow", std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), {});
        for (std::size_t at = 0; (at = text.find("127.0.0.1", at)) != std::string::npos; at += address.size())
            text.replace(at, 9, address);
        platform::PlDictionary top = platform::PlDictionary::cast(platform::PlPropertyList::propertyListWithBytes(
            text.data(), text.size(), platform::PlMutability::MutableContainersAndLeaves));
        EXPECT_FALSE(top.isNil());
        platform::PlDictionary data = top.dictionaryForKey("Data");
        data.setObject(platform::PlString("kPxShowSceneMode"), "kPxShowMode");
        data.setObject(platform::PlDictionary::mutableDictionaryWith(
                           {{"kOscEnabledKey", platform::PlNumber::numberWithBool(true)},
                            {"kOscInputPortKey", platform::PlNumber::numberWithInteger(inputPort)},
                            {"kOscOutputPortKey", platform::PlNumber::numberWithInt(8000)}}),
                       "kOscPrefsKey");
        if (!allowed.empty()) {
            platform::PlArray list = platform::PlArray::mutableArray();
            for (const std::string& a : allowed) list.addObject(platform::PlString(a));
            data.dictionaryForKey("kOscPrefsKey").setObject(list, "kOscAllowedClientsKey");
        }
        std::string error;
        const platform::PlData bytes =
            platform::PlPropertyList::dataWithPropertyList(top, platform::PlPropertyListFormat::Binary, &error);
        EXPECT_FALSE(bytes.isNil()) << error;
        const fs::path path = root / "Osc.pexashow";
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.bytes()), static_cast<std::streamsize>(bytes.length()));
        return path.string();
    }
    fs::path root;
};

int Oscsend(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"/usr/bin/oscsend", "127.0.0.1", "9000"};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunCommand(argv);
}

// One OSC message from a socket bound to the address (another client).
bool SendFrom(const char* address, const std::vector<std::uint8_t>& packet) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in self = Address(IPv4(address), 0);
    const sockaddr_in to = Address(0x7F000001, 9000);
    const bool ok = fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&self), sizeof self) == 0 &&
                    ::sendto(fd, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) ==
                        static_cast<ssize_t>(packet.size());
    if (fd >= 0) ::close(fd);
    return ok;
}

struct DumpLine {
    double time = 0;
    std::string path;
    std::string rest;
};

std::vector<DumpLine> Parse(const std::string& output) {
    std::vector<DumpLine> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string stamp, path;
        if (!(words >> stamp >> path) || stamp.size() != 17 || stamp[8] != '.') continue;
        DumpLine d;
        d.time = static_cast<double>(std::stoul(stamp.substr(0, 8), nullptr, 16)) +
                 static_cast<double>(std::stoul(stamp.substr(9), nullptr, 16)) / 4294967296.0;
        d.path = path;
        std::getline(words, d.rest);
        lines.push_back(d);
    }
    return lines;
}

// The lines of one path, with their times, for a failure message.
std::string Lines(const std::vector<DumpLine>& lines, const std::string& path) {
    std::string out;
    for (const DumpLine& l : lines)
        if (l.path == path) out += std::to_string(l.time) + " " + l.path + l.rest + "\n";
    return out;
}

int Count(const std::vector<DumpLine>& lines, const std::string& path) {
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const DumpLine& l) { return l.path == path; }));
}

TEST(OscProgram, OscsendMovesDmxAndOscdumpSeesTheFeedback) {
    PX_NEED_PRIVATE_NETWORK();
    PX_OSC_NEED_TOOLS("olad", "ola_patch", "oscsend", "oscdump");
    for (const char* tool : {"nsenter", "setpriv", "unshare", "curl", "ip"})
        if (!HaveProgram(tool)) GTEST_SKIP() << "needs " << tool;
    if (!getpwnam("olad")) GTEST_SKIP() << "needs the user olad that the ola package makes";
    OlaPeer ola({"pxq", "10.77.8", false});
    std::string why;
    ASSERT_TRUE(ola.Start(&why)) << why;
    ChildProcess dump({"/usr/bin/oscdump", "-L", "8000"});
    ASSERT_TRUE(dump.Started());

    Home home;
    auto program = home.Run(home.OscShow("10.77.8.2"));
    ASSERT_TRUE(program->WaitForText("OSC listening on 127.0.0.1:9000", 60)) << program->Output();
    ASSERT_TRUE(program->WaitForText("start-up complete", 60)) << program->Output();

    ASSERT_EQ(Oscsend({"/wy/server1/layer1/opacity", "f", "0.5"}), 0);
    std::vector<int> held;
    for (int i = 0; i < 200; ++i) {
        held = ola.Dmx(1);
        if (held.size() == 512 && held[kOpacitySlot - 1] == 128) break;
        program->WaitForTextMs("\x01", 50);
    }
    ASSERT_EQ(held.size(), 512u) << ola.OladOutput();
    EXPECT_EQ(held[kOpacitySlot - 1], 128);

    // The sender became a feedback client and got everything of the layer.
    ASSERT_TRUE(dump.WaitForText("/wy/server1/layer1/opacity f 0.501961", 10)) << dump.Output();
    EXPECT_TRUE(dump.WaitForText("/wy/server1/layer1/opacity/dmx f 128.000000", 30)) << dump.Output();
    EXPECT_TRUE(dump.WaitForText("/label s \"", 30)) << dump.Output();
    // The burst spans several frames (at most 100 packets a frame); on a busy
    // machine those frames come late, so it is over once the count holds still.
    int firstBurst = static_cast<int>(Parse(dump.Output()).size());
    for (int i = 0, still = 0; i < 80 && still < 4; ++i) {
        dump.WaitForTextMs("\x01", 250);
        const int now = static_cast<int>(Parse(dump.Output()).size());
        still = now == firstBurst ? still + 1 : 0;
        firstBurst = now;
    }
    ASSERT_GT(firstBurst, 100) << "a layer has more than a frame's share of feedback";
    // Unchanged values are not sent again; a new client (another address)
    // gets every value again.
    dump.WaitForTextMs("\x01", 300);
    EXPECT_EQ(static_cast<int>(Parse(dump.Output()).size()), firstBurst) << "nothing changed";
    const std::vector<std::uint8_t> resend = {'/', 'w', 'y', '/', 's', 'e', 'r', 'v', 'e', 'r', '1', '/',
                                              'l', 'a', 'y', 'e', 'r', '1', '/', 'o', 'p', 'a', 'c', 'i',
                                              't', 'y', 0,   0,   ',', 'f', 0,   0,   0x3f, 0,  0,   0};
    // The first client may have had the opacity twice already: once in its
    // first full send, before the value it sent was applied, and once as
    // the change.
    const int before = Count(Parse(dump.Output()), "/wy/server1/layer1/opacity");
    ASSERT_TRUE(SendFrom("127.0.0.2", resend));
    for (int i = 0; i < 100 && Count(Parse(dump.Output()), "/wy/server1/layer1/opacity") < before + 2; ++i)
        dump.WaitForTextMs("\x01", 50);
    dump.WaitForTextMs("\x01", 300);
    EXPECT_EQ(Count(Parse(dump.Output()), "/wy/server1/layer1/opacity"), before + 2) << "once more to each of two clients\n"
                                                                              << Lines(Parse(dump.Output()),
                                                                                       "/wy/server1/layer1/opacity");

    EXPECT_EQ(program->Stop(SIGTERM, 30), 0) << program->Output();
}

// How often a text occurs in the output so far.
int Occurrences(const std::string& output, const std::string& text) {
    int n = 0;
    for (std::size_t at = output.find(text); at != std::string::npos; at = output.find(text, at + text.size())) ++n;
    return n;
}

TEST(OscProgram, ValuesPastAnyIntegerAreHeldAtTheParametersLimit) {
    PX_NEED_PRIVATE_NETWORK();
    PX_OSC_NEED_TOOLS("oscsend", "oscdump");
    ChildProcess dump({"/usr/bin/oscdump", "-L", "8000"});
    ASSERT_TRUE(dump.Started());
    Home home;
    auto program = home.Run(home.OscShow("127.0.0.1"));
    ASSERT_TRUE(program->WaitForText("OSC listening on 127.0.0.1:9000", 60)) << program->Output();
    ASSERT_TRUE(program->WaitForText("start-up complete", 60)) << program->Output();

    const std::string full = "/wy/server1/layer1/opacity/dmx f 255.000000";
    const std::string half = "/wy/server1/layer1/opacity/dmx f 128.000000";
    auto waitFor = [&](const std::string& text, int count) {
        for (int i = 0; i < 200 && Occurrences(dump.Output(), text) < count; ++i) dump.WaitForTextMs("\x01", 50);
        return Occurrences(dump.Output(), text) >= count;
    };
    ASSERT_EQ(Oscsend({"/wy/server1/layer1/opacity", "f", "0.5"}), 0);
    ASSERT_TRUE(waitFor(half, 1)) << dump.Output() << program->Output();
    int fulls = Occurrences(dump.Output(), full);
    // The 36-byte datagram of a float far past any integer.
    ASSERT_EQ(Oscsend({"/wy/server1/layer1/opacity", "f", "1e30"}), 0);
    ASSERT_TRUE(waitFor(full, fulls + 1)) << dump.Output() << program->Output();
    ASSERT_EQ(Oscsend({"/wy/server1/layer1/opacity", "f", "0.5"}), 0);
    ASSERT_TRUE(waitFor(half, 2)) << dump.Output() << program->Output();
    // The value in the address.
    fulls = Occurrences(dump.Output(), full);
    std::string path = "/wy/server1/layer1/opacity/1e300";
    std::vector<std::uint8_t> packet(path.begin(), path.end());
    packet.resize((packet.size() / 4 + 1) * 4, 0);
    packet.insert(packet.end(), {',', 0, 0, 0});
    ASSERT_TRUE(SendFrom("127.0.0.1", packet));
    ASSERT_TRUE(waitFor(full, fulls + 1)) << dump.Output() << program->Output();
    EXPECT_EQ(program->Stop(SIGTERM, 30), 0) << program->Output();
}

// A show whose input port no UDP port can be: the program says so and
// listens on the default port, not on the port the number wraps to (74659
// would be 9123), and what oscsend sends there moves the layer.
TEST(OscProgram, AShowsInputPortThatIsNoPortIsSaidAndTheDefaultIsListenedOn) {
    PX_NEED_PRIVATE_NETWORK();
    PX_OSC_NEED_TOOLS("oscsend", "oscdump");
    ChildProcess dump({"/usr/bin/oscdump", "-L", "8000"});
    ASSERT_TRUE(dump.Started());
    Home home;
    auto program = home.Run(home.OscShow("127.0.0.1", {}, 65536 + 9123));
    ASSERT_TRUE(program->WaitForText("OSC listening on 127.0.0.1:9000", 60)) << program->Output();
    ASSERT_TRUE(program->WaitForText("start-up complete", 60)) << program->Output();
    EXPECT_EQ(Occurrences(program->Output(), "-w Warning: the show's OSC input port 74659 is no port; 9000 is used"), 1)
        << program->Output();
    EXPECT_EQ(Occurrences(program->Output(), ":9123"), 0) << program->Output();
    const std::string half = "/wy/server1/layer1/opacity/dmx f 128.000000";
    ASSERT_EQ(Oscsend({"/wy/server1/layer1/opacity", "f", "0.5"}), 0);
    for (int i = 0; i < 200 && Occurrences(dump.Output(), half) < 1; ++i) dump.WaitForTextMs("\x01", 50);
    EXPECT_GE(Occurrences(dump.Output(), half), 1) << dump.Output() << program->Output();
    EXPECT_EQ(program->Stop(SIGTERM, 30), 0) << program->Output();
}

// A layer number past 32 bits cut to an int would be layer 1: the program
// refuses the message with a log line, OLA never sees its value, and the
// next message to layer 1 itself still arrives.
TEST(OscProgram, ALayerNumberThatDoesNotFitReachesNoLayer) {
    PX_NEED_PRIVATE_NETWORK();
    PX_OSC_NEED_TOOLS("olad", "ola_patch", "ola_recorder", "oscsend");
    for (const char* tool : {"nsenter", "setpriv", "unshare", "curl", "ip"})
        if (!HaveProgram(tool)) GTEST_SKIP() << "needs " << tool;
    if (!getpwnam("olad")) GTEST_SKIP() << "needs the user olad that the ola package makes";
    OlaPeer ola({"pxw", "10.77.37", false});
    std::string why;
    ASSERT_TRUE(ola.Start(&why)) << why;

    Home home;
    auto program = home.Run(home.OscShow("10.77.37.2"));
    ASSERT_TRUE(program->WaitForText("OSC listening on 127.0.0.1:9000", 60)) << program->Output();
    ASSERT_TRUE(program->WaitForText("start-up complete", 60)) << program->Output();
    ASSERT_TRUE(ola.StartRecording()) << ola.OladOutput();

    ASSERT_EQ(Oscsend({"/wy/server1/layer4294967297/opacity", "i", "77"}), 0);
    EXPECT_TRUE(program->WaitForText(
        "OSC: layer number in '/wy/server1/layer4294967297/opacity' is out of range; message ignored", 20))
        << program->Output();
    ASSERT_EQ(Oscsend({"/wy/server1/layer1/opacity", "i", "33"}), 0);
    EXPECT_TRUE(WaitForSlot(ola, *program, 1, kOpacitySlot, 33, 20)) << program->Output() << ola.OladOutput();
    const auto frames = ola.StopRecording();
    ASSERT_FALSE(frames.empty()) << ola.OladOutput();
    int wrapped = 0;
    for (const auto& [universe, slots] : frames)
        wrapped += universe == 1 && slots.size() >= kOpacitySlot && slots[kOpacitySlot - 1] == 77;
    EXPECT_EQ(wrapped, 0) << "frames in which layer 1 took the refused message's value";
    EXPECT_EQ(program->Stop(SIGTERM, 30), 0) << program->Output();
}

TEST(OscProgram, BadPacketsAndUnlistedClientsAreDroppedAndAListedClientIsServed) {
    PX_NEED_PRIVATE_NETWORK();
    Home home;
    UdpReceiver listed(IPv4("127.0.0.2"), 8000), unlisted(IPv4("127.0.0.3"), 8000);
    ASSERT_TRUE(listed.ok() && unlisted.ok());
    auto program = home.Run(home.OscShow("127.0.0.1", {"127.0.0.2"}));
    ASSERT_TRUE(program->WaitForText("OSC listening on 127.0.0.1:9000", 60)) << program->Output();
    ASSERT_TRUE(program->WaitForText("start-up complete", 60)) << program->Output();

    auto padded = [](std::string text) {
        text.push_back('\0');
        while (text.size() % 4) text.push_back('\0');
        return std::vector<std::uint8_t>(text.begin(), text.end());
    };
    auto join = [](std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const std::vector<std::uint8_t> root = join(padded("/wy"), padded(","));
    const std::vector<std::vector<std::uint8_t>> bad = {
        std::vector<std::uint8_t>(65000, 'x'),                              // one address, no end
        join(padded("/wy/server1/layer1/opacity"), padded(",f")),           // its float missing
        join(padded("/wy/server1/layer1/opacity"), {',', 'f', 'f', 'f'}),   // tags without an end
        join(padded("/wy/server1/layer1/opacity"), padded(",s")),           // a string argument
        join(join(padded("#bundle"), std::vector<std::uint8_t>(8, 0)), {0, 0, 0, 16}), // an empty element
        {0xFF, 0xFE, 0xFD},
    };
    for (const auto& packet : bad) ASSERT_TRUE(SendFrom("127.0.0.2", packet));
    ASSERT_TRUE(SendFrom("127.0.0.3", root));
    ASSERT_TRUE(program->WaitForText("OSC input: packet refused (not in the OSC client list) from 127.0.0.3 dropped", 20))
        << program->Output();
    // The listed client asks for everything and gets it.
    ASSERT_TRUE(SendFrom("127.0.0.2", root));
    std::optional<std::vector<std::uint8_t>> first;
    for (int i = 0; i < 20 && !first; ++i) first = listed.Receive(1000);
    ASSERT_TRUE(first.has_value()) << program->Output();
    EXPECT_EQ(first->front(), '/') << "an OSC message of the program's";
    EXPECT_FALSE(unlisted.Receive(500).has_value()) << "no feedback for a client refused";
    EXPECT_EQ(program->Stop(SIGTERM, 30), 0) << program->Output();
}

TEST(OscProgram, TheOscServiceIsPublished) {
    PX_NEED_PRIVATE_NETWORK();
    std::string why;
    if (!platform::NetServiceResponderAvailable(&why)) GTEST_SKIP() << "no mDNS responder runs here: " << why;
    Home home;
    auto program = home.Run(home.OscShow("127.0.0.1"));
    ASSERT_TRUE(program->WaitForText("OSC listening on 127.0.0.1:9000", 60)) << program->Output();
    struct Finder : platform::PlNetServiceBrowser::Delegate {
        void netServiceFound(const platform::PlNetServiceRecord& s) override {
            if (s.name.find(":9000 (PexaHelmar)") != std::string::npos) found = true;
        }
        void netServiceRemoved(const platform::PlNetServiceRecord&) override {}
        void netServiceResolved(const platform::PlNetServiceRecord&) override {}
        bool found = false;
    };
    bool found = false;
    std::thread([&] {
        Finder finder;
        platform::PlNetServiceBrowser browser(&finder);
        ASSERT_TRUE(browser.searchForServicesOfType("_osc._udp.", ""));
        platform::RunLoop loop = platform::RunLoop::Current();
        auto keep = loop.AddSource([] {});
        for (int i = 0; i < 200 && !finder.found; ++i) loop.RunFor(std::chrono::milliseconds(50));
        found = finder.found;
    }).join();
    EXPECT_TRUE(found);
    EXPECT_EQ(program->Stop(SIGTERM, 30), 0) << program->Output();
}

} // namespace

namespace {

// A flood of malformed datagrams at the running program: each reader counts
// its drops and says so at most once a second per source and kind, no line
// of the log passes its limit (a 64,900-character address among them), and
// the program still serves a client afterwards.
TEST(OscProgram, AFloodOfMalformedDatagramsCannotFloodTheLog) {
    PX_NEED_PRIVATE_NETWORK();
    Home home;
    UdpReceiver client(IPv4("127.0.0.2"), 8000);
    ASSERT_TRUE(client.ok());
    auto program = home.Run(home.OscShow("127.0.0.1"));
    ASSERT_TRUE(program->WaitForText("OSC listening on 127.0.0.1:9000", 60)) << program->Output();
    ASSERT_TRUE(program->WaitForText("start-up complete", 60)) << program->Output();
    const std::size_t before = program->Output().size();
    const auto started = std::chrono::steady_clock::now();

    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in self = Address(IPv4("127.0.0.2"), 0);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&self), sizeof self), 0);
    auto send = [&](std::uint16_t port, const std::vector<std::uint8_t>& bytes) {
        const sockaddr_in to = Address(0x7F000001, port);
        ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    };
    std::string name = "/wy/" + std::string(64896, 'N');
    std::vector<std::uint8_t> longName(name.begin(), name.end());
    for (int pad = 0; pad < 4; ++pad) longName.push_back(0);
    for (char c : std::string(",\0\0\0", 4)) longName.push_back(static_cast<std::uint8_t>(c));
    const std::vector<std::vector<std::uint8_t>> junk = {
        {0xFF, 0xFE, 0xFD},
        {'/', 'w', 'y', '/', 'x', 0, 0, 0, ',', 'f', 'f', 'f'},
        std::vector<std::uint8_t>(1200, 'x'),
    };
    constexpr int kRounds = 20000;
    for (int i = 0; i < kRounds; ++i) {
        const auto& j = junk[static_cast<std::size_t>(i) % junk.size()];
        send(9000, j);
        send(4810, j);   // the status protocol
        send(6454, j);   // Art-Net, where it listens
        if (i % 2000 == 0) send(9000, longName);
    }
    ::close(fd);
    // The client asks for everything: its answer comes after what the flood left queued.
    const std::vector<std::uint8_t> root = {'/', 'w', 'y', 0, ',', 0, 0, 0};
    ASSERT_TRUE(SendFrom("127.0.0.2", root));
    std::optional<std::vector<std::uint8_t>> answer;
    for (int i = 0; i < 30 && !answer; ++i) answer = client.Receive(1000);
    ASSERT_TRUE(answer.has_value()) << "the program no longer serves a client\n" << program->Output().substr(before, 20000);
    EXPECT_TRUE(program->WaitForText("OSC input: malformed packet from 127.0.0.2 dropped", 10))
        << program->Output().substr(before, 20000);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    const std::string added = program->Output().substr(before);
    std::istringstream in(added);
    int lines = 0;
    std::size_t longest = 0;
    for (std::string line; std::getline(in, line);) {
        ++lines;
        longest = std::max(longest, line.size() + 1);
    }
    EXPECT_LE(longest, 1024u) << "no line over 1 KB";
    // A few kinds of drop, each at most once a second, and a few lines of the answer.
    EXPECT_LE(lines, static_cast<int>(8 * (seconds + 2)) + 40)
        << lines << " lines in " << seconds << " s for " << 3 * kRounds << " datagrams\n"
        << added.substr(0, 20000);
    EXPECT_EQ(program->Stop(SIGTERM, 30), 0) << program->Output().substr(before, 20000);
}

} // namespace
