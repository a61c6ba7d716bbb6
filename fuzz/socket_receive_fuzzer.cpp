// Datagrams as they arrive through the sockets: the bytes go out of one
// loopback socket and in through the receive path the Art-Net and sACN
// listeners use (one datagram into the receive buffer, its sender and the
// interface it came in on), then to the network controller exactly as its
// read callback hands them. The first byte chooses the listener; the rest
// is the datagram (at most what one UDP datagram holds).
#include "app/netdmx/ArtNetTrigger.h"
#include "app/netdmx/NetworkController.h"
#include "app/netdmx/NetworkControllerHost.h"
#include "foundation/VSystemLog.h"
#include "runtime/VPortListener.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

class Host : public NetworkControllerHost {
public:
    std::uint32_t isFinishedLaunching() override { return 0x3F; }
    bool isSafeToDraw() override { return true; }
    std::vector<std::uint32_t> sACNinterfaceListForUniverse(int) override { return {}; }
};

class Scenes : public ArtNetTriggerScenes {
public:
    std::string sceneStrForCueHigh(int high, int, int) override { return std::to_string(high); }
    std::optional<std::string> recallSceneByNumber(const std::string& number, int) override { return number; }
};

platform::PlDictionary Location(const char* protocol, int universe, bool artnetIn, bool sacnIn) {
    platform::PlDictionary d = platform::PlDictionary::mutableDictionary();
    d.setObject(platform::PlString(protocol), "Protocol");
    d.setObject(platform::PlString("10.0.0.1"), "IP_addr");
    d.setObject(platform::PlNumber::numberWithInt(universe), "Universe");
    d.setObject(platform::PlNumber::numberWithBool(artnetIn), "enablePassthroughArtnet");
    d.setObject(platform::PlNumber::numberWithBool(sacnIn), "enablePassthroughSACN");
    d.setObject(platform::PlNumber::numberWithInt(universe), "passthroughArtnetUniv");
    // The output pass merges but sends nothing.
    d.setObject(platform::PlNumber::numberWithBool(true), "DisableArtnet");
    return d;
}

int Socket(bool receiver) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) std::abort();
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) std::abort();
    if (receiver) {
        int one = 1;
        // As the listeners ask for it: the interface of each datagram.
        ::setsockopt(fd, IPPROTO_IP, IP_PKTINFO, &one, sizeof one);
        int room = 1 << 20;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
    }
    return fd;
}

struct World {
    World() {
        NetworkControllerHost::Install(&host);
        ArtNetTrigger::InstallScenes(&scenes);
        controller = std::make_unique<NetworkController>(nullptr);
        for (int u = 0; u < 4; ++u) {
            NetworkLocation* l = controller->getOrCreateNetLocation(Location("ArtNet", u, true, false));
            l->makeDmxPort()->passthroughChannel(static_cast<std::uint16_t>(u * 100), 1);
            controller->getOrCreateNetLocation(Location("sACN", u + 1, false, true));
        }
        NetworkController::SetArtNetTrigger(true, true, 2, 508, 2);
        receiver = Socket(true);
        sender = Socket(false);
        socklen_t size = sizeof to;
        ::getsockname(receiver, reinterpret_cast<sockaddr*>(&to), &size);
    }
    Host host;
    Scenes scenes;
    std::unique_ptr<NetworkController> controller;
    int receiver = -1;
    int sender = -1;
    sockaddr_in to{};
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    VSystemLogInstallSink([](const std::string&) {});
    if (!std::freopen("/dev/null", "w", stdout)) return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static World world;
    if (size < 1 || size - 1 > 65507) return 0;
    if (::sendto(world.sender, data + 1, size - 1, 0, reinterpret_cast<const sockaddr*>(&world.to),
                 sizeof world.to) != static_cast<ssize_t>(size - 1))
        return 0;
    static std::uint8_t datagram[VPortListener::kReceiveBufferSize];
    static char interfaceName[128];
    sockaddr_in from{};
    // The datagram is on the loopback queue already; the receive must not block.
    const ssize_t length = VPortListener::RcvAndDiscover(world.receiver, datagram, &from, interfaceName,
                                                         sizeof interfaceName);
    if (length < 0) return 0;
    if (static_cast<std::size_t>(length) != size - 1) __builtin_trap();
    if (std::strcmp(interfaceName, "lo") != 0) __builtin_trap();
    world.controller->HandleDatagram(datagram, static_cast<std::size_t>(length), from, data[0] & 1, 1.0);
    world.controller->sendData(-1, 2.0);
    return 0;
}
