// Datagrams that arrive on the Art-Net and sACN listeners: whatever a
// datagram holds or declares, the receive path reads only its own bytes,
// feeds pass-through input and the scene trigger within the universe, and
// leaves a location's frames where they belong. The first byte chooses the
// listener; the rest is the datagram.
#include "app/netdmx/ArtNetTrigger.h"
#include "app/netdmx/NetworkController.h"
#include "app/netdmx/NetworkControllerHost.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <arpa/inet.h>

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

platform::PlDictionary Location(const char* protocol, int universe, bool artnetIn, bool sacnIn, int input) {
    platform::PlDictionary d = platform::PlDictionary::mutableDictionary();
    d.setObject(platform::PlString(protocol), "Protocol");
    d.setObject(platform::PlString("10.0.0.1"), "IP_addr");
    d.setObject(platform::PlNumber::numberWithInt(universe), "Universe");
    d.setObject(platform::PlNumber::numberWithBool(artnetIn), "enablePassthroughArtnet");
    d.setObject(platform::PlNumber::numberWithBool(sacnIn), "enablePassthroughSACN");
    d.setObject(platform::PlNumber::numberWithInt(input), "passthroughArtnetUniv");
    // The output pass merges but sends nothing.
    d.setObject(platform::PlNumber::numberWithBool(true), "DisableArtnet");
    return d;
}

struct World {
    World() {
        NetworkControllerHost::Install(&host);
        ArtNetTrigger::InstallScenes(&scenes);
        controller = std::make_unique<NetworkController>(nullptr);
        for (int u = 0; u < 4; ++u) {
            NetworkLocation* l = controller->getOrCreateNetLocation(Location("ArtNet", u, true, false, u));
            l->makeDmxPort()->passthroughChannel(static_cast<std::uint16_t>(u * 100), 1);
            controller->getOrCreateNetLocation(Location("sACN", u + 1, false, true, u + 1));
        }
        NetworkController::SetArtNetTrigger(true, true, 2, 508, 2);
    }
    Host host;
    Scenes scenes;
    std::unique_ptr<NetworkController> controller;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static World world;
    if (size < 1) return 0;
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_addr.s_addr = htonl(0x0A000063);
    from.sin_port = htons(6454);
    // An exact-size copy, so that a read past the datagram is caught.
    std::vector<std::uint8_t> datagram(data + 1, data + size);
    world.controller->HandleDatagram(datagram.data(), datagram.size(), from, data[0] & 1, 1.0);
    world.controller->sendData(-1, 2.0);
    return 0;
}
