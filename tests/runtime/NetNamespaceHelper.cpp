// Runs the runtime's endpoints inside a network namespace for the namespace
// tests (started with `ip netns exec <ns> runtime_net_helper <mode> ...`).
// Results go to standard output as lines beginning with "@ ".
//
//   listen <ifaddr> <count>  interface list, then listeners on UDP 4809 (both
//                            CITP groups, joined on ifaddr) and 6454; "ready";
//                            each datagram is reported and answered
//   send <ifaddr> <peer>     multicast to both groups from senders on ifaddr,
//                            unicast to peer:6454, then multicast once more;
//                            the answers to the senders
//   retry <absent> <far>     set-up steps that fail and are retried
//   watch                    "ready", then "changed" at the next address change
//   identity <peer>          machine identifier and the interface reaching peer

#include "platform/net/NetAddressWatcher.h"
#include "platform/net/NetSystem.h"
#include "platform/runloop/RunLoop.h"
#include "runtime/PexaEths.h"
#include "runtime/RuntimeLog.h"
#include "runtime/VConnection.h"
#include "runtime/VPortListener.h"
#include "runtime/VPortSenderUDP.h"

#include <QCoreApplication>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

void Say(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Say(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::printf("@ %s\n", text);
    std::fflush(stdout);
}

uint32_t Addr(const char* text) {
    uint32_t a = 0;
    platform::IPv4FromText(text, a);
    return a;
}

bool RunUntil(const std::function<bool()>& done, int seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        platform::RunLoop::Main().RunFor(std::chrono::milliseconds(5), true);
    }
    return true;
}

void ReportInterfaces() {
    PexaEths::scanForInterfaces();
    for (const auto& r : PexaEths::getEths()) {
        const PexaEthInterfaceEntry* e = r->entry();
        Say("eth %s ip %s mask %s active %d dhcp %d airport %d link %d gateway %s", e->bsdName,
            platform::IPv4ToText(e->mIPAddr).c_str(), platform::IPv4ToText(e->mSubnetMask).c_str(),
            e->mActive, e->mUsesDHCP, e->mIsAirport, e->mLinkLayer,
            platform::IPv4ToText(e->mHasGateway).c_str());
    }
}

int Listen(uint32_t ifaddr, int count) {
    ReportInterfaces();
    int received = 0;
    int reply = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(ifaddr);
    bind(reply, reinterpret_cast<sockaddr*>(&local), sizeof local);

    auto receiver = [&](const char* which) {
        return [&, which](platform::RunLoopSocket& s, platform::SocketCallBackType, const sockaddr_in*,
                          const void*, size_t) {
            static uint8_t buffer[VPortListener::kReceiveBufferSize];
            sockaddr_in from{};
            char ifName[VPortListener::kInterfaceNameSize];
            ssize_t n = VPortListener::RcvAndDiscover(s, buffer, &from, ifName);
            if (n <= 0) return;
            std::string payload(reinterpret_cast<char*>(buffer), static_cast<size_t>(n));
            Say("got %s %zd from %s on %s %s", which, n,
                platform::IPv4ToText(ntohl(from.sin_addr.s_addr)).c_str(), ifName, payload.c_str());
            std::string answer = "pong:" + payload;
            sendto(reply, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&from), sizeof from);
            ++received;
        };
    };
    VPortListener citp(4809);
    VPortListener citpNew(4809);
    citpNew.SetListenToCITP_MC_NewAddr();
    VPortListener artnet(6454);
    int r1 = citp.ConfigureListenSocket(receiver("citp"), IPPROTO_UDP, ifaddr, false);
    int r2 = citpNew.ConfigureListenSocket(receiver("citp-new"), IPPROTO_UDP, ifaddr, false);
    int r3 = artnet.ConfigureListenSocket(receiver("artnet"), IPPROTO_UDP, ifaddr, false);
    Say("configured %d %d %d", r1, r2, r3);
    for (VPortListener* l : {&citp, &citpNew, &artnet})
        Say("bound %s:%u rcvbuf %d", platform::IPv4ToText(l->GetBoundAddress()).c_str(), l->GetLocalPort(),
            l->IsValid() ? platform::GetSocketBufferSize(l->GetSocket()->Native(), SO_RCVBUF) : -1);
    Say("ready");
    bool all = RunUntil([&] { return received >= count; }, 15);
    close(reply);
    Say("done %d", all ? 1 : 0);
    return all ? 0 : 1;
}

int Send(uint32_t ifaddr, uint32_t peer) {
    int replies = 0;
    auto onReply = [&](const char* which) {
        return [&, which](platform::RunLoopSocket& s, platform::SocketCallBackType, const sockaddr_in*,
                          const void*, size_t) {
            static uint8_t buffer[VPortListener::kReceiveBufferSize];
            sockaddr_in from{};
            char ifName[VPortListener::kInterfaceNameSize];
            ssize_t n = VPortListener::RcvAndDiscover(s, buffer, &from, ifName);
            if (n <= 0) return;
            Say("reply %s %s on %s", which,
                std::string(reinterpret_cast<char*>(buffer), static_cast<size_t>(n)).c_str(), ifName);
            ++replies;
        };
    };
    VPortSenderUDP oldGroup(4809), newGroup(4809), unicast(6454);
    int c1 = oldGroup.ConfigureSocket();
    int m1 = oldGroup.SetMulticastInterface(ifaddr, VPortListener::kCITPGroup);
    int c2 = newGroup.ConfigureSocket();
    int m2 = newGroup.SetMulticastInterface(ifaddr, VPortListener::kNewCITPGroup);
    int c3 = unicast.ConfigureSocket();
    Say("configured %d %d %d %d %d", c1, m1, c2, m2, c3);
    Say("multicast interface %s", platform::IPv4ToText(oldGroup.GetMulticastInterface()).c_str());
    unsigned char loop = 9;
    socklen_t loopLength = sizeof loop;
    getsockopt(oldGroup.GetSocket(), IPPROTO_IP, IP_MULTICAST_LOOP, &loop, &loopLength);
    Say("multicast loop %d", loop);
    ssize_t s1 = oldGroup.Send("hello-old", 9);
    ssize_t s2 = newGroup.Send("hello-new", 9);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(6454);
    to.sin_addr.s_addr = htonl(peer);
    ssize_t s3 = sendto(unicast.GetSocket(), "hello-uni", 9, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    Say("sent %zd %zd %zd", s1, s2, s3);
    // Answers come back to the senders' own ports.
    int h1 = oldGroup.ConfigureCallbackHack(onReply("old"));
    int h2 = newGroup.ConfigureCallbackHack(onReply("new"));
    int h3 = unicast.ConfigureCallbackHack(onReply("uni")); // not a multicast sender: nothing to do
    Say("wrapped %d %d %d %d", h1, h2, h3, unicast.GetCFSocket() ? 1 : 0);
    Say("sender rcvbuf %d", platform::GetSocketBufferSize(oldGroup.GetSocket(), SO_RCVBUF));
    // An answer that arrived before the wrapping may come without the
    // receiving interface; the next ones name it.
    RunUntil([&] { return replies >= 2; }, 15);
    ssize_t a1 = oldGroup.Send("again-old", 9);
    ssize_t a2 = newGroup.Send("again-new", 9);
    Say("sent again %zd %zd", a1, a2);
    bool both = RunUntil([&] { return replies >= 4; }, 15);
    Say("done %d", both ? 1 : 0);
    return both ? 0 : 1;
}

int Retry(uint32_t absent, uint32_t far) {
    std::atomic<int> retries{0}, connectFailed{0};
    RtLogInstallObserver([&](uint8_t, const std::string& text) {
        if (text.find("Retrying failed") != std::string::npos) {
            ++retries;
            Say("log %s", text.c_str());
        }
        if (text.find("connect failed.") != std::string::npos) ++connectFailed;
    });
    VPortListener listener(6454);
    listener.BindToAddress(absent);
    int result = listener.ConfigureListenSocket(nullptr, IPPROTO_UDP, 0, false);
    Say("listen result %d retries %d valid %d", result, retries.load(), listener.IsValid() ? 1 : 0);
    retries = 0;
    auto connection = VConnection::initForService(6, 0, "Helper", "Nowhere");
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(80);
    to.sin_addr.s_addr = htonl(far);
    bool started = connection->connectDirect(to, 6, 0, true);
    Say("connect started %d retries %d failed %d state %d", started ? 1 : 0, retries.load(),
        connectFailed.load(), connection->state());
    RtLogInstallObserver(nullptr);
    return 0;
}

int Watch() {
    bool changed = false;
    auto watcher = platform::NetAddressWatcher::Start(platform::RunLoop::Main(), [&] { changed = true; });
    if (!watcher) {
        Say("no watcher %s", std::strerror(errno));
        return 1;
    }
    Say("ready");
    bool seen = RunUntil([&] { return changed; }, 15);
    Say(seen ? "changed" : "unchanged");
    return seen ? 0 : 1;
}

int Identity(uint32_t peer) {
    uint8_t mac[6];
    bool primary = platform::LinuxNetSystem::Instance().PrimaryHardwareAddress(mac);
    Say("primary %d %02x:%02x:%02x:%02x:%02x:%02x", primary ? 1 : 0, mac[0], mac[1], mac[2], mac[3], mac[4],
        mac[5]);
    Say("mid %u fold %u", GetMID(), FoldMachineID(mac));
    ReportInterfaces();
    PexaEthRef found;
    std::thread([&] { found = PexaEths::findEthWithReachableAddrBlocking(peer); }).join();
    Say("reach %s", found ? found->entry()->bsdName : "none");
    std::thread([&] { found = PexaEths::findEthWithReachableAddrBlocking(peer + 50); }).join();
    Say("reach-absent %s", found ? found->entry()->bsdName : "none");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "listen" && argc == 4) return Listen(Addr(argv[2]), std::atoi(argv[3]));
    if (mode == "send" && argc == 4) return Send(Addr(argv[2]), Addr(argv[3]));
    if (mode == "retry" && argc == 4) return Retry(Addr(argv[2]), Addr(argv[3]));
    if (mode == "watch") return Watch();
    if (mode == "identity" && argc == 3) return Identity(Addr(argv[2]));
    std::fprintf(stderr, "usage: runtime_net_helper listen|send|retry|watch|identity ...\n");
    return 2;
}
