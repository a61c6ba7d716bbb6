// Datagrams of the servers' status and control protocol, whatever they hold
// or declare, as the status controller receives them from a server it knows:
// status replies with their items and pictures, preference lists and
// values, content items, the daemon's status and presence messages; and
// the readers of the daemon's file-transfer replies and of the product
// name. Every reader keeps within the bytes that arrived.
//
// The first byte picks the sender (the known server, this computer or a
// stranger); the rest is the datagram. The known server then has its mixes
// read and its live pictures scheduled, so that what a datagram declared
// (a mix number, a preference list) reaches the server model's tables.
#include "servers/status/PxO_Control_Status.h"
#include "servers/status/PxOStatWire.h"

#include "platform/appkit/PlApplication.h"
#include "platform/runloop/Clock.h"

#include <cstdlib>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

class Host final : public PxOStatusHost {
public:
    void sendTo(const pxostat::Bytes&, const sockaddr_in&, bool) override {}
    platform::PlDictionary quarantineItems() override { return quarantine; }
    bool modalWindowOpen() override { return false; }
    pid_t daemonPID() override { return -1; }
    void forceAllowInterface(PexaEthInterface*, uint32_t) override {}
    platform::PlString citpPortChoice() override { return nullptr; }
    bool isPatchedAddress(uint32_t) override { return true; }
    platform::PlDictionary quarantine = platform::PlDictionary::mutableDictionary();
};

// A Pexa server's presence, so that the controller knows the sender.
std::vector<uint8_t> Presence(const std::string& name) {
    std::vector<uint8_t> content = {'P', 'L', 'o', 'c', 0x70, 0x17};
    for (const std::string& t : {std::string("MediaServer"), name, std::string("Running")}) {
        content.insert(content.end(), t.begin(), t.end());
        content.push_back(0);
    }
    const uint32_t size = static_cast<uint32_t>(20 + content.size());
    std::vector<uint8_t> b = {'C', 'I', 'T', 'P', 1, 0, 0, 0, static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8),
                              0, 0, 1, 0, 0, 0, 'P', 'I', 'N', 'F'};
    b.insert(b.end(), content.begin(), content.end());
    return b;
}

struct World {
    platform::ManualClock clock;
    Host host;
    PxO_Control_Status* status = nullptr;
};

World* TheWorld() {
    static World* world = [] {
        auto* w = new World;
        // Pictures decode as in the program, with its application object.
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static int argc = 1;
        static char name[] = "status_protocol_fuzzer";
        static char* argv[] = {name, nullptr};
        platform::PlApplication::create(argc, argv);
        platform::InstallClock(&w->clock);
        w->status = new PxO_Control_Status(w->host, false);
        return w;
    }();
    return world;
}

constexpr uint32_t kServer = 0x0A000005;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    World* w = TheWorld();
    PxO_Control_Status& status = *w->status;
    const std::vector<uint8_t> presence = Presence("PexaFuzz");
    status.handleMessage(presence.data(), false, kServer, "eth0", presence.size());
    if (PexaObject* p = status.pexaObjectForName("PexaFuzz")) {
        p->setIsRunning(true);
        p->layerImageAtIndex(0);
        if (p->getGeneralStatusPtr().vMajor() < 4) {
            // A current server with two outputs, unless a datagram said otherwise.
            pxostat::GeneralStatus current;
            current.bytes[28] = 4;
            current.bytes[25] = 2;
            current.bytes[4] = 16;
            current.bytes[37] = 2;
            p->setGeneralStatus(current);
        }
    }
    static const uint32_t kSenders[] = {kServer, 0x7F000001, 0xC0A80101};
    const uint32_t sender = kSenders[data[0] % 3];
    const bool local = (data[0] & 0x80) != 0;
    const uint8_t* bytes = data + 1;
    const size_t length = size - 1;

    status.handleMessage(bytes, local, sender, (data[0] & 0x40) ? "eth1" : "eth0", length);
    pxostat::ReadFileTransferReplyHeader(bytes, length);
    pxostat::ReadProductName(bytes, length);
    pxostat::ReadDaemonStatus(bytes, length);
    pxostat::StatusItemReader reader(bytes, length);
    pxostat::StatusItem item;
    while (reader.Next(&item)) pxostat::ReadImageItem(item);

    // Some passes of the controller over what the datagram left behind.
    w->clock.Advance(std::chrono::milliseconds(34));
    status.timerProc();
    if (PexaObject* p = status.pexaObjectForName("PexaFuzz")) {
        PexaLayerProgress progress;
        p->layerProgressInfo(&progress, data[0] % 30);
        p->cachedSortedMixes();
        if (PexaImage* image = p->layerImageAtIndex(0)) image->cg_image();
        const int mix = length > 1 ? (bytes[0] | bytes[1] << 8) : 1;
        if (PexaImage* image = p->mixImageAtIndex(mix)) image->cg_image();
        for (const PexaMix& m : p->sortedMixes())
            if (PexaImage* image = p->holderForRequest(PxReqV4{0x2000, static_cast<uint16_t>(m.mixIndex), 0}))
                image->cg_image();
        for (int i = 0; i < 8; ++i) p->request();
    }
    return 0;
}
