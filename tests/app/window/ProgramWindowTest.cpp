// The program on a desktop: under a virtual X display it opens its main
// window on the demo show and sends the show's first DMX frame.

#include "../NetDmxTestSupport.h"
#include "../ProgramTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace programtest;

namespace {

// The one child of `parent` whose command name is `name`, or -1.
int ChildNamed(int parent, const std::string& name) {
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        const auto open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 2));
        char state;
        int ppid = 0;
        rest >> state >> ppid;
        if (ppid == parent && line.substr(open + 1, close - open - 1) == name) return std::stoi(pid);
    }
    return -1;
}

int FindDescendant(int root, const std::string& name) {
    // xvfb-run runs the command from its shell, possibly through env.
    for (int level = 0, pid = root; level < 3 && pid > 0; ++level) {
        if (int found = ChildNamed(pid, name); found > 0) return found;
        int next = ChildNamed(pid, "env");
        pid = next;
    }
    return -1;
}

TEST(ProgramWindow, OnADisplayTheMainWindowOpensOnTheDemoShowAndTheFirstDmxFrameLeaves) {
    PX_NEED_PRIVATE_NETWORK();
    if (!netdmxtest::HaveProgram("xvfb-run") || !netdmxtest::HaveProgram("Xvfb") || !netdmxtest::HaveProgram("xauth")) {
        if (std::getenv("CI")) FAIL() << "xvfb-run, Xvfb and xauth are installed by scripts/setup.sh";
        GTEST_SKIP() << "needs xvfb-run (packages xvfb and xauth)";
    }
    // The show's server sits on this machine: its Art-Net arrives here.
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
    sockaddr_in local = netdmxtest::Address(0x7F000001, 6454);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local), 0) << std::strerror(errno);

    Home home;
    const std::string show = DemoShowCopy(home, "127.0.0.1");
    netdmxtest::ChildProcess program({"xvfb-run", "-a", "-s", "-screen 0 1600x1000x24", "/usr/bin/env",
                                      "HOME=" + home.root.string(),
                                      "XDG_DATA_HOME=" + (home.root / "data").string(),
                                      "XDG_CONFIG_HOME=" + (home.root / "config").string(),
                                      "XDG_STATE_HOME=" + (home.root / "state").string(),
                                      "XDG_CACHE_HOME=" + (home.root / "cache").string(), "QT_QPA_PLATFORM=xcb",
                                      // The X keyboard library hands strndup a
                                      // buffer without a terminator; strict
                                      // string checks would stop the program
                                      // on the system library's read.
                                      "ASAN_OPTIONS=abort_on_error=1:detect_leaks=1:strict_string_checks=0",
                                      PX_HELMAR_BINARY, "-x", "-noprompt", show});
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(program.WaitForText("splash shown", 90)) << program.Output();
    ASSERT_TRUE(program.WaitForText("main window shown", 90)) << program.Output();
    ASSERT_TRUE(program.WaitForText("start-up complete", 60)) << program.Output();
    // The splash goes once start-up is complete.
    EXPECT_TRUE(program.WaitForText("splash closed", 30)) << program.Output();
    EXPECT_TRUE(program.WaitForText("window title: Demo", 30)) << program.Output();

    bool dmx = false;
    for (int i = 0; i < 100 && !dmx; ++i) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        unsigned char buffer[1024];
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        // An ArtDmx packet: the id, then OpDmx (0x5000, low byte first).
        dmx = n > 18 && std::memcmp(buffer, "Art-Net\0", 8) == 0 && buffer[8] == 0x00 && buffer[9] == 0x50;
    }
    close(fd);
    EXPECT_TRUE(dmx) << "no ArtDmx frame reached 127.0.0.1:6454\n" << program.Output();

    const int helmar = FindDescendant(program.pid(), "helmar");
    ASSERT_GT(helmar, 0) << "the program's process under xvfb-run";
    ASSERT_EQ(kill(helmar, SIGTERM), 0);
    EXPECT_EQ(program.Stop(0, 30), 0) << program.Output();
}

} // namespace
