/*
 * Runs programs as children and captures what they print, opens real UDP sockets, stands in for
 * the system's network description and builds DMX datagrams byte by byte. A private namespace
 * comes first when a test needs one: the child programs and sockets made after it by the same
 * thread live inside it, and the veth interfaces are then added through the ip program. Addresses
 * travel as host-order integers and turn to network order only where a socket structure is filled.
 * The fake network keeps two lists, configured services and live addresses, and hands out copies
 * of them while it is installed.
 */
#include "NetDmxTestSupport.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace netdmxtest {

bool EnterPrivateNetwork(std::string* reason) {
    if (unshare(CLONE_NEWNET) != 0) {
        if (reason) *reason = std::string("unshare(CLONE_NEWNET): ") + std::strerror(errno);
        return false;
    }
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    // A new namespace starts with lo down. The flags are read first because SIOCSIFFLAGS replaces
    // the whole set, so IFF_UP has to be added to what is there.
    bool up = fd >= 0 && ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
    up = up && ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    if (fd >= 0) close(fd);
    if (!up && reason) *reason = std::string("bringing lo up: ") + std::strerror(errno);
    return up;
}

std::string MakeTempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/netdmx-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so it needs a writable, zero-terminated buffer.
    std::vector<char> text(pattern.begin(), pattern.end());
    text.push_back(0);
    return mkdtemp(text.data()) ? std::string(text.data()) : std::string();
}

std::vector<std::string> Split(const std::string& line, char separator) {
    std::vector<std::string> parts;
    std::string part;
    // Empty parts in the middle are kept, but nothing follows a final separator: with ',' the line
    // "a,,b" gives "a", "", "b", while "a," gives only "a" and an empty line gives no parts.
    std::istringstream in(line);
    while (std::getline(in, part, separator)) parts.push_back(part);
    return parts;
}

int RunCommand(const std::vector<std::string>& args, std::string* output) {
    int fds[2];
    // Close-on-exec keeps the original pipe ends out of the child; the copies dup2 makes on its
    // standard output and error lack that flag and stay open.
    if (pipe2(fds, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its own write end, or the read below would never see the end of the
    // pipe.
    close(fds[1]);
    std::string text;
    if (spawned == 0) {
        char buffer[4096];
        // Reading comes before waitpid: a child that fills the pipe blocks until someone empties
        // it and would otherwise never exit.
        for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<size_t>(n));
    }
    close(fds[0]);
    if (output) *output = text;
    if (spawned != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool AddLocalInterface(const std::string& name, const std::string& cidr) {
    const std::string peer = name + "p";
    return RunCommand({"ip", "link", "add", name, "type", "veth", "peer", "name", peer}) == 0 &&
           RunCommand({"ip", "addr", "add", cidr, "brd", "+", "dev", name}) == 0 &&
           RunCommand({"ip", "link", "set", peer, "up"}) == 0 &&
           RunCommand({"ip", "link", "set", name, "up"}) == 0;
}

bool HaveProgram(const std::string& name) {
    // "command -v" is built into the shell, hence sh. The name becomes part of the shell text, so
    // it must be a plain program name.
    return RunCommand({"sh", "-c", "command -v " + name}) == 0;
}

ChildProcess::ChildProcess(const std::vector<std::string>& args) {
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
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) mPid = pid;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    // Unlike RunCommand, this returns while the child runs; its output waits in the pipe until
    // WaitForTextMs or Stop reads it.
    mOut = fds[0];
}

ChildProcess::~ChildProcess() {
    // Stop sets mPid to -1 once the child is reaped, so a process number the system may have
    // reused is not signalled here.
    if (mPid > 0) {
        kill(mPid, SIGKILL);
        waitpid(mPid, nullptr, 0);
    }
    if (mOut >= 0) close(mOut);
}

bool ChildProcess::ReadSome(int milliseconds) {
    if (mOut < 0) return false;
    pollfd p{mOut, POLLIN, 0};
    // False has two meanings: nothing came in time, with mOut still open, or the pipe ended, with
    // mOut at -1. WaitForTextMs checks mOut to tell them apart.
    if (poll(&p, 1, milliseconds) <= 0) return false;
    char buffer[4096];
    const ssize_t n = read(mOut, buffer, sizeof buffer);
    if (n <= 0) {
        close(mOut);
        mOut = -1;
        return false;
    }
    mOutput.append(buffer, static_cast<size_t>(n));
    return true;
}

bool ChildProcess::WaitForText(const std::string& text, int seconds) {
    return WaitForTextMs(text, seconds * 1000);
}

int ChildProcess::Count(const std::string& text) const {
    int n = 0;
    // Matches do not overlap, as the search resumes after the whole text: "aa" in "aaaa" counts 2.
    // The text must not be empty, since its length is what moves the search on. Only output
    // already read is counted.
    for (size_t at = mOutput.find(text); at != std::string::npos; at = mOutput.find(text, at + text.size()))
        ++n;
    return n;
}

bool ChildProcess::WaitForTextMs(const std::string& text, int milliseconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    // The search covers everything read since the start, so text from before this call succeeds at
    // once, even with a time of 0.
    while (mOutput.find(text) == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || (!ReadSome(static_cast<int>(left.count())) && mOut < 0)) return false;
    }
    return true;
}

int ChildProcess::Stop(int signal, int seconds) {
    if (mPid <= 0) return -1;
    kill(mPid, signal);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    while (waitpid(mPid, &status, WNOHANG) == 0) {
        // Reading while waiting lets a child blocked on a full pipe finish, and also paces the
        // loop.
        ReadSome(10);
        if (std::chrono::steady_clock::now() > deadline) {
            kill(mPid, SIGKILL);
            waitpid(mPid, &status, 0);
            mPid = -1;
            return -1;
        }
    }
    mPid = -1;
    // Collects what the child wrote just before it ended; stops at the end of the pipe or after 10
    // ms of silence.
    while (ReadSome(10)) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

sockaddr_in Address(std::uint32_t host, std::uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(host);
    a.sin_port = htons(port);
    return a;
}

std::uint32_t IPv4(const char* dotted) {
    in_addr a{};
    inet_pton(AF_INET, dotted, &a);
    return ntohl(a.s_addr);
}

UdpReceiver::UdpReceiver(std::uint32_t address, std::uint16_t port, std::uint32_t group) {
    mFd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (mFd < 0) return;
    const int on = 1;
    // Has to be set before bind, so that several receivers can share one group and port.
    setsockopt(mFd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const int size = 4 << 20;
    setsockopt(mFd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    // Bound to the group itself: a socket bound to all addresses would also
    // get the datagrams of every group another socket joined.
    sockaddr_in local = Address(group ? group : address, port);
    if (bind(mFd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        close(mFd);
        mFd = -1;
        return;
    }
    if (group) {
        // With a group, the address names the interface to join on, not the address bound.
        ip_mreq request{};
        request.imr_multiaddr.s_addr = htonl(group);
        request.imr_interface.s_addr = htonl(address);
        setsockopt(mFd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &request, sizeof request);
    }
    // With port 0 the system picks one during bind; reading it back lets port() tell senders where
    // to aim.
    socklen_t length = sizeof local;
    getsockname(mFd, reinterpret_cast<sockaddr*>(&local), &length);
    mPort = ntohs(local.sin_port);
}

UdpReceiver::~UdpReceiver() {
    if (mFd >= 0) close(mFd);
}

std::vector<std::vector<std::uint8_t>> UdpReceiver::Drain() {
    std::vector<std::vector<std::uint8_t>> all;
    std::uint8_t buffer[65536];
    // A length of 0 is a valid empty datagram and is kept as an empty vector; the loop ends at -1,
    // when nothing is waiting. The buffer exceeds the largest UDP payload over IPv4, so nothing is
    // cut.
    for (ssize_t n; (n = recv(mFd, buffer, sizeof buffer, MSG_DONTWAIT)) >= 0;)
        all.emplace_back(buffer, buffer + n);
    return all;
}

std::optional<std::vector<std::uint8_t>> UdpReceiver::Receive(int timeoutMs, sockaddr_in* from) {
    pollfd p{mFd, POLLIN, 0};
    // nullopt means no datagram, while an empty vector means an empty one. `from` is written only
    // on success.
    if (poll(&p, 1, timeoutMs) <= 0) return std::nullopt;
    std::uint8_t buffer[65536];
    sockaddr_in sender{};
    socklen_t length = sizeof sender;
    const ssize_t n =
        recvfrom(mFd, buffer, sizeof buffer, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&sender), &length);
    if (n < 0) return std::nullopt;
    if (from) *from = sender;
    return std::vector<std::uint8_t>(buffer, buffer + n);
}

UdpSender::UdpSender() {
    mFd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in local = Address(0x7F000001, 0);
    if (mFd >= 0) bind(mFd, reinterpret_cast<sockaddr*>(&local), sizeof local);
}

UdpSender::~UdpSender() {
    if (mFd >= 0) close(mFd);
}

bool UdpSender::Send(const std::vector<std::uint8_t>& bytes, const sockaddr_in& to) {
    // True means the system accepted the whole datagram, not that a receiver got it.
    return sendto(mFd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) ==
           static_cast<ssize_t>(bytes.size());
}

// mPrevious is the last member, so both lists exist before this object is installed. Fakes that
// overlap must be destroyed in reverse order, as each puts back the one it replaced.
FakeNetSystem::FakeNetSystem() : mPrevious(platform::InstallNetSystem(this)) {
    AddLiveAddress("lo", "127.0.0.1", "255.0.0.0",
                   platform::kNetIfUp | platform::kNetIfLoopback | platform::kNetIfRunning);
}

FakeNetSystem::~FakeNetSystem() {
    platform::InstallNetSystem(mPrevious);
}

void FakeNetSystem::AddInterface(const std::string& name, const std::string& shownName, const char* address,
                                 const char* mask, bool live) {
    platform::NetServiceConfig s;
    s.serviceID = "if-" + name;
    s.deviceName = name;
    s.kind = platform::NetInterfaceKind::kEthernet;
    s.serviceName = shownName;
    s.interfaceName = shownName;
    s.addresses.push_back(address);
    s.subnetMasks.push_back(mask);
    s.configMethod = "Manual";
    // Without `live` the interface appears only among the services: configured, but with no
    // address in use.
    services.push_back(s);
    if (live)
        AddLiveAddress(name, address, mask,
                       platform::kNetIfUp | platform::kNetIfRunning | platform::kNetIfBroadcast |
                           platform::kNetIfMulticast);
}

void FakeNetSystem::AddLiveAddress(const std::string& name, const char* address, const char* mask,
                                   unsigned flags) {
    platform::NetInterfaceAddress a;
    a.name = name;
    a.flags = flags;
    a.family = platform::NetInterfaceAddress::kInet;
    a.address = IPv4(address);
    a.netmask = IPv4(mask);
    addresses.push_back(a);
}

int FakeNetSystem::ReadServices(std::vector<platform::NetServiceConfig>& out, std::vector<std::string>& set) {
    out = services;
    set.clear();
    // The set lists every service in the same order, so none counts as configured outside it.
    for (const auto& s : services) set.push_back(s.serviceID);
    return 0;
}

bool FakeNetSystem::ReadInterfaceAddresses(std::vector<platform::NetInterfaceAddress>& out) {
    out = addresses;
    return true;
}

platform::NetRouteResult FakeNetSystem::ReadGatewayRoutes(std::vector<platform::NetRoute>& out) {
    // An empty list with kOK reports a successful read that found no gateways.
    out.clear();
    return platform::NetRouteResult::kOK;
}

bool FakeNetSystem::PrimaryHardwareAddress(std::uint8_t mac[6]) {
    std::memset(mac, 0, 6);
    return false;
}

platform::PlDictionary Location(std::initializer_list<std::pair<const char*, platform::PlObject>> entries) {
    platform::PlDictionary d = platform::PlDictionary::mutableDictionary();
    for (const auto& [key, value] : entries) d.setObject(value, key);
    return d;
}

std::vector<std::uint8_t> ArtDmx(std::uint8_t universe, const std::vector<std::uint8_t>& slots,
                                 int declared) {
    // The length field and the real size can differ: declared 600 writes 2 and 0x58 but carries
    // 512 slots, 530 bytes in all. Declared 3 gives 21 bytes, and slots after the third are
    // dropped.
    const int length = declared < 0 ? 512 : declared;
    std::vector<std::uint8_t> d(18 + static_cast<std::size_t>(std::min(length, 512)), 0);
    // Eight bytes take in the terminating zero, which belongs to the Art-Net identifier.
    std::memcpy(d.data(), "Art-Net", 8);
    // The opcode 0x5000 goes low byte first, whereas the version and the length go high byte
    // first.
    d[9] = 0x50;
    d[11] = 14;
    d[14] = universe;
    d[16] = static_cast<std::uint8_t>(length >> 8);
    d[17] = static_cast<std::uint8_t>(length);
    for (std::size_t i = 0; i < slots.size() && 18 + i < d.size(); ++i) d[18 + i] = slots[i];
    return d;
}

std::vector<std::uint8_t> E131(std::uint16_t universe, const std::vector<std::uint8_t>& slots) {
    static const std::uint8_t kHead[126] = {
        0x00, 0x10, 0x00, 0x00, 'A',  'S',  'C',  '-',  'E',  '1',  '.',  '1',  '7',  0x00, 0x00, 0x00, 0x72,
        0x6E, 0x00, 0x00, 0x00, 0x04, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC,
        0xDD, 0xEE, 0xFF, 0x00, 0x72, 0x58, 0x00, 0x00, 0x00, 0x02, 'o',  't',  'h',  'e',  'r'};
    std::vector<std::uint8_t> d(kHead, kHead + 126);
    // 126 bytes of header and start code plus 512 slots. The size stays the same however few slots
    // are given, which lets the length fields be constants.
    d.resize(638, 0);
    d[108] = 100;
    // High byte first: universe 300 is stored as 0x01, 0x2C.
    d[113] = static_cast<std::uint8_t>(universe >> 8);
    d[114] = static_cast<std::uint8_t>(universe);
    // The top four bits are flags; the other twelve, 0x20B = 523, count the bytes from here to the
    // end, 638 - 115.
    d[115] = 0x72;
    d[116] = 0x0B;
    d[117] = 0x02;
    d[118] = 0xA1;
    d[122] = 0x01;
    // 0x0201 = 513 values: the start code, left 0 at offset 125, and the 512 slots after it.
    d[123] = 0x02;
    d[124] = 0x01;
    for (std::size_t i = 0; i < slots.size() && i < 512; ++i) d[126 + i] = slots[i];
    return d;
}

} // namespace netdmxtest
