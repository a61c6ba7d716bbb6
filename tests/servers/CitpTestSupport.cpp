#include "CitpTestSupport.h"

#include "app/NetDmxTestSupport.h"
#include "platform/appkit/PlApplication.h"
#include "platform/runloop/RunLoop.h"

#include <chrono>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace citptest {

namespace {

void PutLE16(Bytes& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

void PutLE32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutCookie(Bytes& b, const char (&c)[5]) {
    b.insert(b.end(), c, c + 4);
}

void PutUcs1(Bytes& b, const std::string& s) {
    b.insert(b.end(), s.begin(), s.end());
    b.push_back(0);
}

} // namespace

Bytes CitpMessage(const char (&contentType)[5], const Bytes& content, std::optional<uint32_t> declaredSize) {
    Bytes b;
    PutCookie(b, "CITP");
    b.push_back(1); // version 1.0
    b.push_back(0);
    PutLE16(b, 0); // request index (reserved in 1.0)
    PutLE32(b, declaredSize.value_or(static_cast<uint32_t>(20 + content.size())));
    PutLE16(b, 1); // one part
    PutLE16(b, 0); // the first
    PutCookie(b, contentType);
    b.insert(b.end(), content.begin(), content.end());
    return b;
}

Bytes PLoc(uint16_t tcpPort, const std::string& type, const std::string& name, const std::string& state,
           std::optional<uint32_t> declaredSize) {
    Bytes content;
    PutCookie(content, "PLoc");
    PutLE16(content, tcpPort);
    PutUcs1(content, type);
    PutUcs1(content, name);
    PutUcs1(content, state);
    return CitpMessage("PINF", content, declaredSize);
}

Bytes StFr(uint16_t source, const char (&format)[5], uint16_t width, uint16_t height, const Bytes& buffer,
           std::optional<uint16_t> declaredBuffer) {
    Bytes content;
    content.push_back(1); // MSEX 1.0
    content.push_back(0);
    PutCookie(content, "StFr");
    PutLE16(content, source);
    PutCookie(content, format);
    PutLE16(content, width);
    PutLE16(content, height);
    PutLE16(content, declaredBuffer.value_or(static_cast<uint16_t>(buffer.size())));
    content.insert(content.end(), buffer.begin(), buffer.end());
    return CitpMessage("MSEX", content);
}

Bytes SInf(const std::u16string& productName, uint8_t major, uint8_t minor, uint8_t layers) {
    Bytes content;
    content.push_back(1);
    content.push_back(0);
    PutCookie(content, "SInf");
    for (char16_t c : productName) PutLE16(content, static_cast<uint16_t>(c));
    PutLE16(content, 0);
    content.push_back(major);
    content.push_back(minor);
    content.push_back(layers);
    content.push_back(0); // no DMX sources listed
    return CitpMessage("MSEX", content);
}

Bytes Fwd(uint32_t originator, const Bytes& packet) {
    Bytes b = {'F', 'W', 'D', ' '};
    for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<uint8_t>(originator >> shift));
    b.insert(b.end(), packet.begin(), packet.end());
    return b;
}

sockaddr_in Peer(uint32_t address, uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(address);
    return a;
}

std::string EnterOwnNetwork() {
    static int argc = 1;
    static char name[] = "servers_tests";
    static char* argv[] = {name, nullptr};
    platform::PlApplication::create(argc, argv);
    std::string why;
    if (!netdmxtest::EnterPrivateNetwork(&why)) return why;
    if (netdmxtest::RunCommand({"ip", "route", "add", "224.0.0.0/4", "dev", "lo"}) != 0)
        return "no multicast route through lo";
    return {};
}

bool AddWiredInterface(const std::string& name, const std::string& cidr) {
    if (!netdmxtest::AddLocalInterface(name, cidr)) return false;
    // The pair reports its carrier a moment after both ends are up.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (std::string out; std::chrono::steady_clock::now() < deadline;) {
        netdmxtest::RunCommand({"ip", "-o", "link", "show", name}, &out);
        if (out.find("LOWER_UP") != std::string::npos) return true;
        platform::RunLoop::Main().RunFor(std::chrono::milliseconds(10), false);
    }
    return false;
}

bool AddNeighbour(const std::string& name, const std::string& address) {
    return netdmxtest::RunCommand({"ip", "neigh", "replace", address, "lladdr", "02:00:00:00:00:09", "dev", name,
                                   "nud", "permanent"}) == 0;
}

bool RunMainLoopUntil(const std::function<bool()>& done, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        platform::RunLoop::Main().RunFor(std::chrono::milliseconds(5), true);
    }
    return true;
}

int QuietListener(uint16_t& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof at;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || ::listen(fd, 4096) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&at), &length) != 0) {
        ::close(fd);
        return -1;
    }
    port = ntohs(at.sin_port);
    return fd;
}

LoopbackSender::LoopbackSender(uint32_t from) {
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return;
    sockaddr_in local = Peer(from, 0);
    in_addr iface{};
    iface.s_addr = htonl(0x7F000001);
    socklen_t len = sizeof local;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::setsockopt(fd_, IPPROTO_IP, IP_MULTICAST_IF, &iface, sizeof iface) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &len) != 0) {
        ::close(fd_);
        fd_ = -1;
        return;
    }
    port_ = ntohs(local.sin_port);
}

LoopbackSender::~LoopbackSender() {
    if (fd_ >= 0) ::close(fd_);
}

bool LoopbackSender::Send(const Bytes& bytes, uint32_t address, uint16_t port) {
    const sockaddr_in to = Peer(address, port);
    return fd_ >= 0 && ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to),
                                sizeof to) == static_cast<ssize_t>(bytes.size());
}

} // namespace citptest
