#include "PlTestSupport.h"

#include "platform/foundation/PlDistributedMessage.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fstream>
#include <mutex>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {
namespace {

using namespace std::chrono_literals;

// Stands in for the main thread: deliveries wait here until the test runs them.
class Deliveries {
public:
    std::function<void(std::function<void()>)> dispatcher() {
        return [this](std::function<void()> fn) {
            std::lock_guard lock(m_);
            waiting_.push_back(std::move(fn));
            cv_.notify_all();
        };
    }
    // Runs deliveries until `done` holds; false when none came for 10 s.
    bool runUntil(const std::function<bool()>& done) {
        while (!done()) {
            std::function<void()> fn;
            {
                std::unique_lock lock(m_);
                if (!cv_.wait_for(lock, 10s, [&] { return !waiting_.empty(); })) return false;
                fn = std::move(waiting_.front());
                waiting_.pop_front();
            }
            fn();
        }
        return true;
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> waiting_;
};

PlDistributedNotificationOptions Options(Deliveries& d, std::string folder = std::string()) {
    PlDistributedNotificationOptions o;
    o.folder = std::move(folder);
    o.dispatcher = d.dispatcher();
    return o;
}

bool SendRaw(const std::string& socketPath, const void* bytes, std::size_t length) {
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, socketPath.c_str(), sizeof addr.sun_path - 1);
    const bool ok = ::sendto(fd, bytes, length, 0, reinterpret_cast<sockaddr*>(&addr), sizeof addr) ==
                    static_cast<ssize_t>(length);
    ::close(fd);
    return ok;
}

TEST(PlDistributedNotificationCenter, AnotherProcessOfThisUserIsHeard) {
    Deliveries deliveries;
    PlDistributedNotificationCenter center(Options(deliveries));
    ASSERT_TRUE(center.isAvailable());
    EXPECT_EQ(center.folder(), std::string(std::getenv("XDG_RUNTIME_DIR")) + "/Helmar-notifications");
    std::vector<std::string> heard;
    std::int64_t posterPid = 0;
    center.addObserverForName("kPexaHelmarUserDefaultsChanged", PlString(), [&](const PlNotification& n) {
        heard.push_back(n.object().description().str());
        posterPid = n.userInfo().integerForKey("pid");
    });

    const std::string poster = PX_FOUNDATION_POSTER;
    const char* argv[] = {poster.c_str(), "kPexaHelmarUserDefaultsChanged", "com.pexa.Helmar", nullptr};
    pid_t pid;
    ASSERT_EQ(::posix_spawn(&pid, poster.c_str(), nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    ASSERT_TRUE(deliveries.runUntil([&] { return !heard.empty(); }));
    EXPECT_EQ(heard, std::vector<std::string>{"com.pexa.Helmar"});
    EXPECT_EQ(posterPid, pid);
    EXPECT_EQ(center.droppedMessageCount(), 0u);
}

TEST(PlDistributedNotificationCenter, DeliversToItsOwnProcessInOrderWithFilters) {
    Deliveries deliveries;
    PlDistributedNotificationCenter center(Options(deliveries));
    std::vector<std::string> calls;
    center.addObserverForName("RemoteContentID", PlString("server-1"), [&](const PlNotification& n) {
        calls.push_back("server-1:" + n.userInfo().stringForKey("id").str());
    });
    const PlObserverToken any = center.addObserverForName(
        "", PlString(), [&](const PlNotification& n) { calls.push_back("any:" + n.name().str()); });
    ASSERT_TRUE(center.postNotificationName("RemoteContentID", PlString("server-1"),
                                            PlDictionary::dictionaryWith({{"id", "42"}})));
    ASSERT_TRUE(center.postNotificationName("RemoteContentID", PlString("server-2")));
    ASSERT_TRUE(center.postNotificationName("Last"));
    ASSERT_TRUE(deliveries.runUntil([&] { return calls.size() >= 4; }));
    EXPECT_EQ(calls, (std::vector<std::string>{"server-1:42", "any:RemoteContentID", "any:RemoteContentID",
                                               "any:Last"}));
    center.removeObserver(any);
    ASSERT_TRUE(center.postNotificationName("RemoteContentID", PlString("server-1"),
                                            PlDictionary::dictionaryWith({{"id", "43"}})));
    ASSERT_TRUE(deliveries.runUntil([&] { return calls.size() >= 5; }));
    EXPECT_EQ(calls.back(), "server-1:43");
}

TEST(PlDistributedNotificationCenter, MalformedAndOversizedDatagramsAreDroppedAndCounted) {
    Deliveries deliveries;
    PlDistributedNotificationOptions options = Options(deliveries);
    options.maxMessageBytes = 1024;
    PlDistributedNotificationCenter center(options);
    test::LogCapture log;
    std::vector<std::string> calls;
    center.addObserverForName("", PlString(),
                              [&](const PlNotification& n) { calls.push_back(n.name().str()); });
    const std::string path = center.socketPath();
    ASSERT_FALSE(path.empty());

    const std::string junk = "not a notification";
    ASSERT_TRUE(SendRaw(path, junk.data(), junk.size()));
    // A header whose lengths claim more than the datagram holds.
    const unsigned char lying[] = {'P', 'X', 'D', 'N', 1, 0, 0, 5, 0, 0, 0, 0, 0xff, 0xff, 0xff, 0xff, 'a'};
    ASSERT_TRUE(SendRaw(path, lying, sizeof lying));
    // User information that is not a property list.
    const unsigned char badInfo[] = {'P', 'X', 'D', 'N', 1, 0, 0,   1,   0,   0,
                                     0,   0,   0,   0,   0, 3, 'n', 'b', 'p', 'l'};
    ASSERT_TRUE(SendRaw(path, badInfo, sizeof badInfo));
    const std::string big(4096, 'x');
    ASSERT_TRUE(SendRaw(path, big.data(), big.size()));

    std::string error;
    EXPECT_FALSE(center.postNotificationName("TooBig", PlString(big), PlDictionary(), &error));
    EXPECT_NE(error.find("larger than"), std::string::npos);
    ASSERT_TRUE(center.postNotificationName("Valid"));
    ASSERT_TRUE(deliveries.runUntil([&] { return !calls.empty(); }));
    EXPECT_EQ(calls, std::vector<std::string>{"Valid"});
    EXPECT_EQ(center.droppedMessageCount(), 4u);
    EXPECT_EQ(center.receivedMessageCount(), 1u);
    EXPECT_TRUE(log.contains("dropped"));
}

TEST(PlDistributedNotificationCenter, RefusesAFolderThatIsNotThisUsersOwn) {
    test::LogCapture log;
    const std::string base = test::TempFolder("notify");
    Deliveries deliveries;

    const std::string open = base + "/open";
    ASSERT_EQ(::mkdir(open.c_str(), 0755), 0);
    ::chmod(open.c_str(), 0755);
    PlDistributedNotificationCenter openCenter(Options(deliveries, open));
    std::string error;
    EXPECT_FALSE(openCenter.isAvailable(&error));
    EXPECT_NE(error.find("open to other users"), std::string::npos) << error;
    EXPECT_FALSE(openCenter.postNotificationName("n", PlString(), PlDictionary(), &error));

    const std::string target = base + "/private";
    ASSERT_EQ(::mkdir(target.c_str(), 0700), 0);
    const std::string link = base + "/link";
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    PlDistributedNotificationCenter linked(Options(deliveries, link));
    EXPECT_FALSE(linked.isAvailable(&error));
    EXPECT_NE(error.find("not a folder"), std::string::npos) << error;

    PlDistributedNotificationCenter good(Options(deliveries, target));
    EXPECT_TRUE(good.isAvailable());

    if (::geteuid() != 0) GTEST_SKIP() << "handing a folder to another user needs root";
    const std::string foreign = base + "/foreign";
    ASSERT_EQ(::mkdir(foreign.c_str(), 0700), 0);
    ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
    PlDistributedNotificationCenter theirs(Options(deliveries, foreign));
    EXPECT_FALSE(theirs.isAvailable(&error));
    EXPECT_NE(error.find("belongs to another user"), std::string::npos) << error;
}

TEST(PlDistributedNotificationCenter, DropsDatagramsFromAnotherUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "sending as another user needs root";
    Deliveries deliveries;
    PlDistributedNotificationCenter center(Options(deliveries));
    std::vector<std::string> calls;
    center.addObserverForName("", PlString(),
                              [&](const PlNotification& n) { calls.push_back(n.name().str()); });
    const std::string path = center.socketPath();
    // A well-formed notification.
    const unsigned char note[] = {'P', 'X', 'D', 'N', 1,   0,   0,   7,   0,   0,   0,  0,
                                  0,   0,   0,   0,   'F', 'o', 'r', 'e', 'i', 'g', 'n'};

    // The child connects while it still may, then sends as another user.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) ::_exit(3);
        if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) ::_exit(4);
        ::_exit(::send(fd, note, sizeof note, 0) == static_cast<ssize_t>(sizeof note) ? 0 : 5);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << WEXITSTATUS(status);

    ASSERT_TRUE(center.postNotificationName("Own"));
    ASSERT_TRUE(deliveries.runUntil([&] { return !calls.empty(); }));
    EXPECT_EQ(calls, std::vector<std::string>{"Own"});
    EXPECT_EQ(center.droppedMessageCount(), 1u);
}

TEST(PlDistributedNotificationCenter, StaleSocketsOfEndedProcessesAreCleanedUp) {
    Deliveries deliveries;
    PlDistributedNotificationCenter center(Options(deliveries));
    std::string stale;
    {
        PlDistributedNotificationCenter gone(Options(deliveries));
        gone.addObserverForName("x", PlString(), [](const PlNotification&) {});
        stale = gone.socketPath();
        // A process that dies keeps its socket file; the centre's own end removes it, so put one back.
        ASSERT_FALSE(stale.empty());
    }
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, stale.c_str(), sizeof addr.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd); // bound, then closed: the file stays, nobody listens
    struct stat st;
    ASSERT_EQ(::lstat(stale.c_str(), &st), 0);
    ASSERT_TRUE(center.postNotificationName("n"));
    EXPECT_NE(::lstat(stale.c_str(), &st), 0);
}

// At start-up the program clears the sockets nobody is bound to any more
// (left by a killed process, or by an earlier image of this very process id
// replaced in place); a socket that still listens stays.
TEST(PlDistributedNotificationCenter, StartUpRemovesOnlyTheSocketsNobodyListensOn) {
    Deliveries deliveries;
    const std::string folder = ::testing::TempDir() + "/stale-sockets-" + std::to_string(::getpid());
    ::mkdir(folder.c_str(), 0700);
    PlDistributedNotificationCenter live(Options(deliveries, folder));
    live.addObserverForName("x", PlString(), [](const PlNotification&) {});
    ASSERT_FALSE(live.socketPath().empty());
    auto leave = [&](const std::string& name) {
        const std::string path = folder + "/" + name;
        const int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
        EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        ::close(fd);
        return path;
    };
    const std::string ownPid = leave(std::to_string(::getpid()) + "-0badcafe.sock");
    const std::string gone = leave("999999-12345678.sock");
    const std::string notASocket = folder + "/1-00000000.sock";
    std::ofstream(notASocket) << "x";
    EXPECT_EQ(PlDistributedNotificationCenter::removeStaleSockets(folder), 2);
    struct stat st;
    EXPECT_NE(::lstat(ownPid.c_str(), &st), 0);
    EXPECT_NE(::lstat(gone.c_str(), &st), 0);
    EXPECT_EQ(::lstat(live.socketPath().c_str(), &st), 0) << "a process listens on it";
    EXPECT_EQ(::lstat(notASocket.c_str(), &st), 0) << "not a socket: not ours to remove";
    ::unlink(notASocket.c_str());
}

// A socket's path that fits an address is its address; a longer one goes
// through a descriptor of its folder; nothing else gives an address.
TEST(PlDistributedNotificationCenter, ASocketPathTooLongForAnAddressIsReachedThroughItsFolder) {
    const std::string deep = test::TempFolder("socket-address-" + std::string(120, 'd'));
    struct Row {
        std::string path;
        bool valid;
        bool throughFolder;
    };
    const Row rows[] = {
        {"/tmp/short/1-00000000.sock", true, false},
        {deep + "/1-00000000.sock", true, true},
        {deep + "/missing/1-00000000.sock", false, false},
        {deep + "/" + std::string(200, 'n') + ".sock", false, true},
        {std::string(200, 'n'), false, false},
    };
    for (const Row& r : rows) {
        const detail::UnixSocketAddress address(r.path);
        EXPECT_EQ(address.valid(), r.valid) << r.path;
        EXPECT_EQ(address.throughFolder(), r.throughFolder) << r.path;
        if (!r.valid) continue;
        EXPECT_LT(std::strlen(address.text()), sizeof(sockaddr_un::sun_path)) << r.path;
        if (!r.throughFolder) {
            EXPECT_EQ(std::string(address.text()), r.path);
        }
    }
}

// A runtime folder deep in a home (as in a test's or a sandbox's) holds
// sockets longer than an address: the centre still binds there, privately,
// another process still reaches it, and a stale socket there is still found.
TEST(PlDistributedNotificationCenter, ARuntimeFolderDeeperThanASocketAddressStillCarriesNotifications) {
    const std::string runtime = test::TempFolder("runtime-" + std::string(110, 'r'));
    const std::string folder = runtime + "/Helmar-notifications";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    ASSERT_GE(folder.size() + std::strlen("/4194304-00000000.sock"), sizeof(sockaddr_un::sun_path));

    Deliveries deliveries;
    PlDistributedNotificationCenter center(Options(deliveries, folder));
    test::LogCapture log;
    std::vector<std::string> heard;
    center.addObserverForName("kPexaHelmarUserDefaultsChanged", PlString(),
                              [&](const PlNotification& n) { heard.push_back(n.object().description().str()); });
    const std::string path = center.socketPath();
    ASSERT_EQ(path.rfind(folder + "/", 0), 0u) << path;
    EXPECT_FALSE(log.contains("distributed notifications")) << "the socket was bound where it belongs";
    struct stat st;
    ASSERT_EQ(::lstat(path.c_str(), &st), 0) << path;
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_uid, ::geteuid());

    // The poster finds the folder through the runtime folder as the program does.
    const std::string poster = PX_FOUNDATION_POSTER;
    const std::string runtimeSetting = "XDG_RUNTIME_DIR=" + runtime;
    std::vector<const char*> envp;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "XDG_RUNTIME_DIR=", 16) != 0) envp.push_back(*e);
    envp.push_back(runtimeSetting.c_str());
    envp.push_back(nullptr);
    const char* argv[] = {poster.c_str(), "kPexaHelmarUserDefaultsChanged", "com.pexa.Helmar", nullptr};
    pid_t pid;
    ASSERT_EQ(::posix_spawn(&pid, poster.c_str(), nullptr, nullptr, const_cast<char**>(argv),
                            const_cast<char**>(envp.data())),
              0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(deliveries.runUntil([&] { return !heard.empty(); }));
    EXPECT_EQ(heard, std::vector<std::string>{"com.pexa.Helmar"});

    // A socket left bound but unheard in the deep folder goes; the live one stays.
    const std::string stale = folder + "/999999-12345678.sock";
    {
        const detail::UnixSocketAddress address(stale);
        ASSERT_TRUE(address.valid());
        const int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
        ASSERT_EQ(::bind(fd, address.address(), address.size()), 0);
        ::close(fd);
    }
    ASSERT_EQ(::lstat(stale.c_str(), &st), 0);
    EXPECT_EQ(PlDistributedNotificationCenter::removeStaleSockets(folder), 1);
    EXPECT_NE(::lstat(stale.c_str(), &st), 0);
    EXPECT_EQ(::lstat(path.c_str(), &st), 0);
}

} // namespace
} // namespace platform
