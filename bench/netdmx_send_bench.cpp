// What the play thread pays to send the DMX: one output pass (sendData)
// over 256 universes, sends included. The worst case has every slot of
// every universe change in every frame, so every universe goes out every
// frame; at 60 frames a second that is 15,360 universe-frames a second,
// and each should cost at most 10 µs of CPU. An unchanged universe costs
// only its keep-alive, one datagram every 2 s.
//
// The sends go to receivers on loopback inside a network namespace of the
// benchmark's own when the system allows one (as root), else on this
// computer's loopback, always to ports of the benchmark's choosing.

#include "app/netdmx/DmxLocation.h"
#include "app/netdmx/NetworkController.h"
#include "app/netdmx/SACNsender.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <arpa/inet.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kUniverses = 256;
constexpr double kFrame = 1.0 / 60.0;

bool EnterPrivateNetwork() {
    if (unshare(CLONE_NEWNET) != 0) return false;
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = fd >= 0 && ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
    up = up && ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    if (fd >= 0) close(fd);
    return up;
}

// A UDP socket on 127.0.0.1 that takes the datagrams and never reads them
// (the kernel drops what overflows its queue, as for a busy server).
int Sink(std::uint16_t& port) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
    socklen_t size = sizeof local;
    getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size);
    port = ntohs(local.sin_port);
    return fd;
}

struct Rig {
    explicit Rig(const char* protocol) {
        sink = Sink(port);
        tx = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        controller = std::make_unique<NetworkController>(nullptr);
        controller->txSocket = tx;
        for (int u = 0; u < kUniverses; ++u) {
            platform::PlDictionary location = platform::PlDictionary::mutableDictionary();
            location.setObject(platform::PlString(protocol), "Protocol");
            location.setObject(platform::PlString("127.0.0.1"), "IP_addr");
            location.setObject(platform::PlNumber::numberWithInt(u + 1), "Universe");
            NetworkLocation* l = controller->getOrCreateNetLocation(location);
            l->info.port = port;
            locations.push_back(l);
        }
        // The first pass configures the sACN senders.
        controller->sendData(tx, now);
    }
    ~Rig() {
        controller.reset();
        close(tx);
        close(sink);
    }

    int sink = -1, tx = -1;
    std::uint16_t port = 0;
    std::unique_ptr<NetworkController> controller;
    std::vector<NetworkLocation*> locations;
    double now = 1000.0;
    std::uint8_t value = 0;
};

void ReportPerUniverseFrame(benchmark::State& state, std::int64_t sends) {
    state.counters["universe_frames"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kUniverses, benchmark::Counter::kIsRate);
    state.counters["cpu_us_per_universe_frame"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kUniverses * 1e-6,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["datagrams_per_frame"] =
        static_cast<double>(sends) / static_cast<double>(std::max<std::int64_t>(1, state.iterations()));
}

std::int64_t DatagramsSent(const Rig& rig) {
    // Every location's datagram carries a sequence number; the total sent is
    // easier to count from the send times, which change only when sent.
    std::int64_t n = 0;
    for (NetworkLocation* l : rig.locations) n += static_cast<DmxLocation*>(l)->lastSendTime == rig.now;
    return n;
}

// Every slot of every universe changes in every frame.
void BM_SendEverySlotChanged(benchmark::State& state, const char* protocol) {
    Rig rig(protocol);
    std::int64_t sends = 0;
    for (auto _ : state) {
        ++rig.value;
        for (NetworkLocation* l : rig.locations) {
            std::memset(l->buffer(), rig.value, kDmxUniverseSlots);
            ++l->outputIncrement;
        }
        rig.controller->sendData(rig.tx, rig.now += kFrame);
        sends += DatagramsSent(rig);
    }
    ReportPerUniverseFrame(state, sends);
}
BENCHMARK_CAPTURE(BM_SendEverySlotChanged, ArtNet, "ArtNet")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SendEverySlotChanged, sACN, "sACN")->Unit(benchmark::kMicrosecond);

// Nothing changes: 60 passes a second on the frame clock, each universe
// sent only as its keep-alive.
void BM_SendUnchanged(benchmark::State& state, const char* protocol) {
    Rig rig(protocol);
    // Past the first send and its three repeats.
    for (int i = 0; i < 4; ++i) rig.controller->sendData(rig.tx, rig.now += kFrame);
    std::int64_t sends = 0;
    for (auto _ : state) {
        rig.controller->sendData(rig.tx, rig.now += kFrame);
        sends += DatagramsSent(rig);
    }
    ReportPerUniverseFrame(state, sends);
}
BENCHMARK_CAPTURE(BM_SendUnchanged, ArtNet, "ArtNet")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SendUnchanged, sACN, "sACN")->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    std::printf("network: %s\n", EnterPrivateNetwork() ? "a namespace of the benchmark's own"
                                                       : "this computer's loopback (no namespace allowed)");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
