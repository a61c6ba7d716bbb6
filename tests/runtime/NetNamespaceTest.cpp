// The endpoints on real links: two network namespaces made for each test,
// joined by a veth pair whose addresses exist only inside them. The
// endpoints run in a helper started inside a namespace, so this process
// stays in its own; nothing is sent on the machine's interfaces.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// A child process whose standard output and error the test reads.
class Child {
public:
    explicit Child(const std::vector<std::string>& args) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        std::vector<std::string> copy = args;
        std::vector<char*> argv;
        for (auto& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawnp(&mPid, argv[0], &actions, nullptr, argv.data(), environ) != 0) mPid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        mOut = fds[0];
    }
    ~Child() {
        if (mPid > 0) {
            kill(mPid, SIGKILL);
            waitpid(mPid, nullptr, 0);
        }
        if (mOut >= 0) close(mOut);
    }
    bool Started() const { return mPid > 0; }

    // Reads until a line equal to `line` arrived; false on end or time-out.
    bool WaitForLine(const std::string& line, int seconds = 15) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (mOutput.find("\n" + line + "\n") == std::string::npos && mOutput.rfind(line + "\n", 0) != 0) {
            if (!ReadSome(deadline)) return false;
        }
        return true;
    }
    // Reads to the end and waits for the exit status (-1 after a time-out).
    int Finish(int seconds = 30) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (ReadSome(deadline)) {
        }
        if (mPid <= 0) return -1;
        if (std::chrono::steady_clock::now() > deadline) kill(mPid, SIGKILL);
        int status = 0;
        waitpid(mPid, &status, 0);
        mPid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    const std::string& Output() const { return mOutput; }
    bool Has(const std::string& line) const {
        return ("\n" + mOutput).find("\n" + line + "\n") != std::string::npos;
    }
    // The first line that begins with `prefix`, empty when none.
    std::string LineStarting(const std::string& prefix) const {
        std::istringstream in(mOutput);
        std::string l;
        while (std::getline(in, l))
            if (l.rfind(prefix, 0) == 0) return l;
        return {};
    }

private:
    bool ReadSome(std::chrono::steady_clock::time_point deadline) {
        if (mOut < 0) return false;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{mOut, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
        char buffer[4096];
        ssize_t n = read(mOut, buffer, sizeof buffer);
        if (n <= 0) return false;
        mOutput.append(buffer, static_cast<size_t>(n));
        return true;
    }

    pid_t mPid = -1;
    int mOut = -1;
    std::string mOutput;
};

int RunCommand(const std::vector<std::string>& args, std::string* output = nullptr) {
    Child c(args);
    if (!c.Started()) return -1;
    int rc = c.Finish();
    if (output) *output = c.Output();
    return rc;
}

// Two namespaces joined by a veth pair: pxa0 10.77.0.1/24 in the first, pxb0
// 10.77.0.2/24 in the second. Removed, with their links, at the end.
class NamespacePair {
public:
    NamespacePair() {
        static std::atomic<int> counter{0};
        std::string stem = "pxrt-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
        a = stem + "-a";
        b = stem + "-b";
    }
    ~NamespacePair() {
        if (mMadeA) RunCommand({"ip", "netns", "del", a});
        if (mMadeB) RunCommand({"ip", "netns", "del", b});
    }

    // Empty when made; else why not.
    std::string Make() {
        if (geteuid() != 0) return "network namespaces need root here";
        std::string out;
        if (RunCommand({"ip", "netns", "add", a}, &out) != 0) return "ip netns add failed: " + out;
        mMadeA = true;
        if (RunCommand({"ip", "netns", "add", b}, &out) != 0) return "ip netns add failed: " + out;
        mMadeB = true;
        const std::vector<std::vector<std::string>> steps = {
            {"ip", "link", "add", "name", "pxa0", "netns", a, "type", "veth", "peer", "name", "pxb0", "netns",
             b},
            {"ip", "-n", a, "link", "set", "pxa0", "address", "02:00:00:77:00:01"},
            {"ip", "-n", b, "link", "set", "pxb0", "address", "02:00:00:77:00:02"},
            {"ip", "-n", a, "addr", "add", "10.77.0.1/24", "dev", "pxa0"},
            {"ip", "-n", b, "addr", "add", "10.77.0.2/24", "dev", "pxb0"},
            {"ip", "-n", a, "link", "set", "lo", "up"},
            {"ip", "-n", b, "link", "set", "lo", "up"},
            {"ip", "-n", a, "link", "set", "pxa0", "up"},
            {"ip", "-n", b, "link", "set", "pxb0", "up"},
        };
        for (const auto& s : steps)
            if (RunCommand(s, &out) != 0)
                return "namespace set-up failed at '" + s[3] + " " + s[4] + "': " + out;
        // Both ends report a carrier once the pair is up.
        for (int i = 0; i < 200; ++i) {
            std::string la, lb;
            RunCommand({"ip", "-n", a, "-o", "link", "show", "pxa0"}, &la);
            RunCommand({"ip", "-n", b, "-o", "link", "show", "pxb0"}, &lb);
            if (la.find("LOWER_UP") != std::string::npos && lb.find("LOWER_UP") != std::string::npos)
                return {};
            usleep(10000);
        }
        return "the veth pair never came up";
    }

    std::vector<std::string> Helper(const std::string& ns, std::vector<std::string> args) const {
        std::vector<std::string> v = {"ip", "netns", "exec", ns, PX_RUNTIME_NET_HELPER};
        v.insert(v.end(), args.begin(), args.end());
        return v;
    }

    std::string a, b;

private:
    bool mMadeA = false;
    bool mMadeB = false;
};

class NetNamespaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why = mNs.Make();
        if (!why.empty()) GTEST_SKIP() << why;
    }
    NamespacePair mNs;
};

int NumberAfter(const std::string& line, const std::string& word) {
    auto at = line.find(word + " ");
    return at == std::string::npos ? -1 : std::atoi(line.c_str() + at + word.size() + 1);
}

TEST_F(NetNamespaceTest, UnicastAndBothMulticastGroupsCrossWithTheReceivingInterfaceNamed) {
    Child listener(mNs.Helper(mNs.b, {"listen", "10.77.0.2", "5"}));
    ASSERT_TRUE(listener.Started());
    ASSERT_TRUE(listener.WaitForLine("@ ready")) << listener.Output();
    Child sender(mNs.Helper(mNs.a, {"send", "10.77.0.1", "10.77.0.2"}));
    ASSERT_TRUE(sender.Started());
    EXPECT_EQ(sender.Finish(), 0) << sender.Output();
    EXPECT_EQ(listener.Finish(), 0) << listener.Output();
    const std::string& in = listener.Output();

    // The interface list of the namespace: the veth end, manual, up, wired.
    EXPECT_TRUE(
        listener.Has("@ eth pxb0 ip 10.77.0.2 mask 255.255.255.0 active 1 dhcp 0 airport 0 link 1 gateway "
                     "0.0.0.0"))
        << in;
    EXPECT_TRUE(listener.Has("@ configured 0 0 0")) << in;
    // Port 4809 binds to its group, the newer listener to the newer group,
    // Art-Net's port to any address; every receive buffer raised.
    for (const char* bound :
         {"@ bound 224.0.0.180:4809", "@ bound 239.224.0.180:4809", "@ bound 0.0.0.0:6454"}) {
        std::string line = listener.LineStarting(bound);
        ASSERT_FALSE(line.empty()) << bound << "\n" << in;
        EXPECT_GE(NumberAfter(line, "rcvbuf"), 1000000) << line;
    }
    EXPECT_TRUE(listener.Has("@ got citp 9 from 10.77.0.1 on pxb0 hello-old")) << in;
    EXPECT_TRUE(listener.Has("@ got citp-new 9 from 10.77.0.1 on pxb0 hello-new")) << in;
    EXPECT_TRUE(listener.Has("@ got artnet 9 from 10.77.0.1 on pxb0 hello-uni")) << in;
    // Each group reached only its own listener.
    EXPECT_EQ(listener.LineStarting("@ got citp 9 from 10.77.0.1 on pxb0 hello-new"), "");
    EXPECT_EQ(listener.LineStarting("@ got citp-new 9 from 10.77.0.1 on pxb0 hello-old"), "");

    const std::string& out = sender.Output();
    EXPECT_TRUE(sender.Has("@ configured 0 0 0 0 0")) << out;
    EXPECT_TRUE(sender.Has("@ multicast interface 10.77.0.1")) << out;
    // Our own multicast does not come back to us on a real interface.
    EXPECT_TRUE(sender.Has("@ multicast loop 0")) << out;
    EXPECT_TRUE(sender.Has("@ sent 9 9 9")) << out;
    // The unicast sender has no multicast interface: it is left unwrapped.
    EXPECT_TRUE(sender.Has("@ wrapped 0 0 0 0")) << out;
    EXPECT_GE(NumberAfter(sender.LineStarting("@ sender rcvbuf"), "rcvbuf"), 1000000) << out;
    EXPECT_FALSE(sender.LineStarting("@ reply old pong:hello-old on").empty()) << out;
    EXPECT_FALSE(sender.LineStarting("@ reply new pong:hello-new on").empty()) << out;
    EXPECT_TRUE(sender.Has("@ reply old pong:again-old on pxa0")) << out;
    EXPECT_TRUE(sender.Has("@ reply new pong:again-new on pxa0")) << out;
}

TEST_F(NetNamespaceTest, FailingSetUpStepsAreRetriedWithALogLineEach) {
    Child helper(mNs.Helper(mNs.a, {"retry", "10.77.0.99", "10.99.0.1"}));
    ASSERT_TRUE(helper.Started());
    EXPECT_EQ(helper.Finish(), 0) << helper.Output();
    // Three bind attempts for a listener, two connect attempts for a connection.
    EXPECT_TRUE(helper.Has("@ listen result -1 retries 3 valid 0")) << helper.Output();
    EXPECT_TRUE(helper.Has("@ connect started 0 retries 2 failed 1 state 4")) << helper.Output();
    EXPECT_FALSE(helper.LineStarting("@ log Retrying failed ethernet bind for Unknown Port.").empty())
        << helper.Output();
}

TEST_F(NetNamespaceTest, AddressChangesAreNoticed) {
    Child watcher(mNs.Helper(mNs.a, {"watch"}));
    ASSERT_TRUE(watcher.Started());
    ASSERT_TRUE(watcher.WaitForLine("@ ready")) << watcher.Output();
    ASSERT_EQ(RunCommand({"ip", "-n", mNs.a, "addr", "add", "10.77.1.1/24", "dev", "pxa0"}), 0);
    EXPECT_EQ(watcher.Finish(), 0) << watcher.Output();
    EXPECT_TRUE(watcher.Has("@ changed")) << watcher.Output();
}

TEST_F(NetNamespaceTest, MachineIdentifierGatewayAndReachabilityComeFromTheDefaultRoute) {
    ASSERT_EQ(RunCommand({"ip", "-n", mNs.a, "route", "add", "default", "via", "10.77.0.2"}), 0);
    Child helper(mNs.Helper(mNs.a, {"identity", "10.77.0.2"}));
    ASSERT_TRUE(helper.Started());
    EXPECT_EQ(helper.Finish(), 0) << helper.Output();
    const std::string& out = helper.Output();
    EXPECT_TRUE(helper.Has("@ primary 1 02:00:00:77:00:01")) << out;
    std::string mid = helper.LineStarting("@ mid ");
    ASSERT_FALSE(mid.empty()) << out;
    EXPECT_EQ(NumberAfter(mid, "mid"), NumberAfter(mid, "fold")) << mid;
    EXPECT_TRUE(
        helper.Has("@ eth pxa0 ip 10.77.0.1 mask 255.255.255.0 active 1 dhcp 0 airport 0 link 1 gateway "
                   "10.77.0.2"))
        << out;
    if (helper.Has("@ reach none")) GTEST_SKIP() << "ping cannot send inside the namespace here";
    EXPECT_TRUE(helper.Has("@ reach pxa0")) << out;
    EXPECT_TRUE(helper.Has("@ reach-absent none")) << out;
}

} // namespace
