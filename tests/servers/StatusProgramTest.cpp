// The program itself watching a server: started as an operator starts it
// (headless, in a network namespace of the test's own) on the demo show,
// whose server is patched on this computer, with the media-server stand-in
// running there. The program finds the server, reads its preferences and
// its status into the status controller's model and logs them; when the
// server goes silent it logs it lost.

#include "CitpTestSupport.h"
#include "PexaStandIn.h"

#include "app/NetDmxTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

using namespace citptest;
namespace fs = std::filesystem;

namespace {

std::string DemoShow() {
    const char* build = std::getenv("PX_BUILD_DIR");
    return build ? std::string(build) + "/resources/DemoShow.pexashow" : std::string();
}

// A folder of the test's own for the program's files and the show, made
// afresh; the program's arguments to start headless on the show there.
fs::path FreshRoot(const std::string& tag) {
    const fs::path root = fs::path(testing::TempDir()) / ("helmar-" + tag + "-" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "run");
    fs::permissions(root / "run", fs::perms::owner_all);
    fs::copy_file(DemoShow(), root / "Demo.pexashow");
    return root;
}
std::vector<std::string> ProgramArgs(const fs::path& root) {
    return {"/usr/bin/env",
            "HOME=" + root.string(),
            "XDG_DATA_HOME=" + (root / "data").string(),
            "XDG_CONFIG_HOME=" + (root / "config").string(),
            "XDG_STATE_HOME=" + (root / "state").string(),
            "XDG_CACHE_HOME=" + (root / "cache").string(),
            "XDG_RUNTIME_DIR=" + (root / "run").string(),
            "QT_QPA_PLATFORM=offscreen",
            PX_HELMAR_BINARY,
            "-x",
            (root / "Demo.pexashow").string()};
}

// Runs the stand-in until the program's output holds the text; false after `seconds`.
bool ServeUntil(standin::PexaStandIn& server, netdmxtest::ChildProcess& program, const std::string& text,
                int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    auto nextPresence = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < deadline) {
        if (std::chrono::steady_clock::now() >= nextPresence) {
            server.Announce();
            nextPresence += std::chrono::milliseconds(500);
        }
        server.Pump();
        if (program.WaitForTextMs(text, 5)) return true;
    }
    return false;
}

} // namespace

TEST(StatusProgram, TheProgramLogsTheStatusOfTheServerItPatchesAndItsLoss) {
    const std::string why = EnterOwnNetwork();
    if (!why.empty()) GTEST_SKIP() << "needs a network namespace of its own: " << why;
    ASSERT_TRUE(fs::exists(DemoShow())) << DemoShow();
    const fs::path root = FreshRoot("status");

    standin::Settings settings;
    settings.name = "PexaStandIn";
    settings.layers = 4;
    settings.universe = 1;
    standin::PexaStandIn server(settings);
    ASSERT_TRUE(server.ok());

    netdmxtest::ChildProcess program(ProgramArgs(root));
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(program.WaitForText("start-up complete", 60)) << program.Output();

    ASSERT_TRUE(ServeUntil(server, program, "Pexa 'PexaStandIn' status: version 4.2, Pexa Quenta, profile 16, "
                                            "4 layers, 2 outputs, universe 1",
                           30))
        << program.Output();
    EXPECT_EQ(program.Count("-i Pexa 'PexaStandIn' found at 127.0.0.1 (Running)"), 1);
    EXPECT_EQ(program.Count("-i Local Pexa is 'PexaStandIn'"), 1);
    EXPECT_EQ(program.Count("-i Pexa 'PexaStandIn' preferences: 3 entries"), 1);
    EXPECT_GE(server.count(10), 1) << "status requests reached the server";

    // The server goes silent: five seconds later it is lost.
    server.setMode(standin::Mode::kSilent);
    EXPECT_TRUE(ServeUntil(server, program, "Pexa 'PexaStandIn' lost", 20)) << program.Output();
    EXPECT_EQ(program.Stop(SIGTERM, 30), 0) << program.Output();
    std::error_code ec;
    fs::remove_all(root, ec);
}

// The program itself meeting a server that changes address: its presence
// from the new address re-registers it there at once, as the log says.
TEST(StatusProgram, AServerAnnouncedFromANewAddressIsTakenThereAtOnce) {
    const std::string why = EnterOwnNetwork();
    if (!why.empty()) GTEST_SKIP() << "needs a network namespace of its own: " << why;
    ASSERT_TRUE(fs::exists(DemoShow())) << DemoShow();
    const fs::path root = FreshRoot("move");
    standin::PexaStandIn server;
    ASSERT_TRUE(server.ok());
    netdmxtest::ChildProcess program(ProgramArgs(root));
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(program.WaitForText("start-up complete", 60)) << program.Output();
    ASSERT_TRUE(ServeUntil(server, program, "Pexa 'PexaStandIn' found at 127.0.0.1", 30)) << program.Output();

    // The same name from 127.0.0.2.
    LoopbackSender elsewhere(0x7F000002);
    const Bytes presence = PLoc(0, "MediaServer", "PexaStandIn", "Running");
    bool moved = false;
    for (int i = 0; i < 40 && !moved; ++i) {
        elsewhere.Send(presence, 0xEFE000B4, 4809);
        moved = program.WaitForTextMs("Pexa 'PexaStandIn' now at 127.0.0.2, was 127.0.0.1", 250);
    }
    EXPECT_TRUE(moved) << program.Output();
    EXPECT_EQ(program.Count("while still at"), 0) << program.Output();
    EXPECT_EQ(program.Stop(SIGTERM, 30), 0) << program.Output();
    std::error_code ec;
    fs::remove_all(root, ec);
}

// The program itself under a stream of stray datagrams to the discovery
// group (another program's traffic, or junk, and CITP packets cut short):
// it counts them and says so a few times a second at most, however many
// arrive, and goes on as before.
TEST(StatusProgram, AStreamOfStrayDatagramsIsSaidAFewTimesInsteadOfOnceEach) {
    const std::string why = EnterOwnNetwork();
    if (!why.empty()) GTEST_SKIP() << "needs a network namespace of its own: " << why;
    ASSERT_TRUE(fs::exists(DemoShow())) << DemoShow();
    const fs::path root = FreshRoot("stray");
    standin::PexaStandIn server;
    ASSERT_TRUE(server.ok());
    netdmxtest::ChildProcess program(ProgramArgs(root));
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(program.WaitForText("start-up complete", 60)) << program.Output();

    // Datagrams that are neither CITP nor the status protocol, until the
    // drop log has said a second's worth of them.
    LoopbackSender stray;
    const Bytes junk(64, 'j');
    // And CITP packets too short for their header.
    const Bytes shortCitp = {'C', 'I', 'T', 'P', 1, 0, 0, 0, 12, 0, 0, 0};
    const std::string summary = "status protocol: unrecognised datagram from 127.0.0.1 dropped: ";
    const auto start = std::chrono::steady_clock::now();
    int sent = 0;
    bool summed = false;
    while (!summed && std::chrono::steady_clock::now() - start < std::chrono::seconds(30)) {
        for (int i = 0; i < 200; ++i) {
            sent += stray.Send(junk, 0xEFE000B4, 4809) ? 1 : 0;
            stray.Send(shortCitp, 0xEFE000B4, 4809);
        }
        summed = program.WaitForTextMs(summary, 20);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_TRUE(summed) << program.Output();
    EXPECT_GE(sent, 1000);
    const int said = program.Count("incomingMessage of 64 bytes");
    EXPECT_GE(said, 1);
    EXPECT_LE(said, 3 + static_cast<int>(seconds)) << sent << " sent";
    const int shortSaid = program.Count("--- Ethernet comm - Header Length 12 error");
    EXPECT_GE(shortSaid, 1);
    EXPECT_LE(shortSaid, 3 + static_cast<int>(seconds)) << sent << " sent";

    // And the program still hears a server.
    EXPECT_TRUE(ServeUntil(server, program, "Pexa 'PexaStandIn' found at 127.0.0.1", 30)) << program.Output();
    EXPECT_EQ(program.Stop(SIGTERM, 30), 0) << program.Output();
    std::error_code ec;
    fs::remove_all(root, ec);
}

// The program itself hearing a server whose presence names another port
// with every message, at a server that takes the connection and never
// answers: it asks one at a time, so that its threads and sockets stay what
// they were however many presences arrive.
TEST(StatusProgram, APresenceChangingItsPortWithEveryMessageStartsNoThreadForEach) {
    const std::string why = EnterOwnNetwork();
    if (!why.empty()) GTEST_SKIP() << "needs a network namespace of its own: " << why;
    ASSERT_TRUE(fs::exists(DemoShow())) << DemoShow();
    const fs::path root = FreshRoot("ports");
    // Two servers that take connections and never write.
    uint16_t ports[2] = {0, 0};
    const int listeners[2] = {QuietListener(ports[0]), QuietListener(ports[1])};
    ASSERT_GE(listeners[0], 0);
    ASSERT_GE(listeners[1], 0);
    netdmxtest::ChildProcess program(ProgramArgs(root));
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(program.WaitForText("start-up complete", 60)) << program.Output();
    auto threads = [&] {
        std::error_code ec;
        int n = 0;
        for (auto it = fs::directory_iterator("/proc/" + std::to_string(program.pid()) + "/task", ec);
             !ec && it != fs::directory_iterator(); it.increment(ec))
            ++n;
        return n;
    };

    LoopbackSender sender;
    const Bytes presences[2] = {PLoc(ports[0], "MediaServer", "PexaPorts", "Running"),
                                PLoc(ports[1], "MediaServer", "PexaPorts", "Running")};
    ASSERT_TRUE(sender.Send(presences[0], 0xEFE000B4, 4809));
    ASSERT_TRUE(program.WaitForText("Pexa 'PexaPorts' found at 127.0.0.1", 30)) << program.Output();
    const int before = threads();
    int most = before;
    for (int i = 1; i <= 2000; ++i) {
        sender.Send(presences[i % 2], 0xEFE000B4, 4809);
        if (i % 100 == 0) {
            // The program has read what came before the marker once it logs
            // the marker's own server.
            const std::string marker = "PexaMark" + std::to_string(i);
            sender.Send(PLoc(0, "MediaServer", marker, "Running"), 0xEFE000B4, 4809);
            ASSERT_TRUE(program.WaitForText("Pexa '" + marker + "' found", 30)) << program.Output();
            most = std::max(most, threads());
        }
    }
    EXPECT_LE(most, before + 2) << "threads before " << before;
    EXPECT_EQ(program.Stop(SIGTERM, 30), 0) << program.Output();
    for (int fd : listeners) ::close(fd);
    std::error_code ec;
    fs::remove_all(root, ec);
}
