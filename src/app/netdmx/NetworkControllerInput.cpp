// The network DMX controller's input: the Art-Net and sACN listeners, the
// receive path that feeds pass-through locations and the scene trigger, the
// registrations with a local server program's Art-Net hub, and staleness.

#include "app/netdmx/ArtNetTrigger.h"
#include "app/netdmx/NetMembership.h"
#include "app/netdmx/NetworkController.h"
#include "app/netdmx/NetworkControllerHost.h"
#include "app/netdmx/SACNsender.h"
#include "foundation/OvLog.h"
#include "foundation/VLog.h"
#include "platform/net/RunLoopSocket.h"
#include "platform/runloop/Clock.h"
#include "runtime/PexaEths.h"
#include "runtime/SbNetUtil.h"
#include "runtime/VPortListener.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <mutex>
#include <string>

#include <arpa/inet.h>
#include <sys/socket.h>

VPortListener* NetworkController::sArtnetListener = nullptr;
VPortListener* NetworkController::sACNListener = nullptr;
int NetworkController::sArtnetHubPort = 0;
int NetworkController::sLocalPexaPid = 0;
std::uint64_t NetworkController::sACNpexaEthsIncrement = 0;
std::atomic<bool> NetworkController::sArtNetTriggerEnabled{false};
std::atomic<bool> NetworkController::sACNTriggerEnabled{false};
std::atomic<int> NetworkController::sArtNetTriggerUniverse{0};
std::atomic<int> NetworkController::sArtNetTriggerChannel{0};
std::atomic<int> NetworkController::sArtNetTriggerNumFractionDigits{0};

namespace {

constexpr std::uint32_t kLoopback = 0x7F000001;
constexpr double kStaleAfter = 10.0;
constexpr int kMaxSACNUniverse = 63999;

std::mutex gLookupLock;
NetworkController::LocalServerLookup gLookup;

// The first process whose name is the server application's, 0 when none.
int FindServerProcess() {
    platform::PlString setting =
        platform::PlUserDefaults::standardUserDefaults()->stringForKey("PexaServerProcessName");
    const std::string name = setting.isNil() || setting.str().empty() ? "PexaServer" : setting.str();
    // The kernel keeps 15 bytes of a process name.
    const std::string comm = name.substr(0, 15);
    DIR* proc = opendir("/proc");
    if (!proc) return 0;
    int found = 0;
    while (dirent* entry = readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != 0) continue;
        std::ifstream file(std::string("/proc/") + entry->d_name + "/comm");
        std::string text;
        if (std::getline(file, text) && text == comm) {
            found = static_cast<int>(pid);
            break;
        }
    }
    closedir(proc);
    return found;
}

bool InSACNRange(int universe) {
    return universe >= 1 && universe <= kMaxSACNUniverse;
}

std::uint16_t BE16(const std::uint8_t* at) {
    return static_cast<std::uint16_t>(at[0] << 8 | at[1]);
}

} // namespace

void NetworkController::InstallLocalServerLookup(LocalServerLookup lookup) {
    std::lock_guard<std::mutex> hold(gLookupLock);
    gLookup = std::move(lookup);
}

void NetworkController::SetArtNetTrigger(bool artnetEnabled, bool sacnEnabled, int universe, int channel,
                                         int numFractionDigits) {
    bool differs = sArtNetTriggerEnabled.exchange(artnetEnabled) != artnetEnabled;
    differs |= sACNTriggerEnabled.exchange(sacnEnabled) != sacnEnabled;
    differs |= sArtNetTriggerUniverse.exchange(universe) != universe;
    differs |= sArtNetTriggerChannel.exchange(channel) != channel;
    differs |= sArtNetTriggerNumFractionDigits.exchange(numFractionDigits) != numFractionDigits;
    if (differs && sInstance) sInstance->reinitListeners = true;
}

bool NetworkController::UpdateLocalPexaRunning() {
    LocalServerLookup lookup;
    {
        std::lock_guard<std::mutex> hold(gLookupLock);
        lookup = gLookup;
    }
    const int pid = lookup ? lookup() : FindServerProcess();
    if (pid != 0) {
        const bool changed = pid != sLocalPexaPid;
        sLocalPexaPid = pid;
        return changed;
    }
    if (sLocalPexaPid != 0) {
        sLocalPexaPid = 0;
        return true;
    }
    return false;
}

void NetworkController::closeArtnetListener() {
    delete sArtnetListener;
    sArtnetListener = nullptr;
    sArtnetHubPort = 0;
}

void NetworkController::closeSACNListener() {
    delete sACNListener;
    sACNListener = nullptr;
}

void NetworkController::InitArtnetOrSACNListener() {
    bool needArtnet = false;
    bool needSACN = false;
    {
        std::lock_guard<std::mutex> gate(mGate);
        for (NetworkLocation* location = firstLocation(); location; location = location->next) {
            if (location->info.enablePassthroughArtnet)
                needArtnet = true;
            else if (location->info.enablePassthroughSACN &&
                     InSACNRange(location->info.passthroughArtnetUniv))
                needSACN = true;
        }
    }
    auto callback = [this](platform::RunLoopSocket& socket, platform::SocketCallBackType type,
                           const sockaddr_in*, const void*, std::size_t) { ReceiveCallBack(socket, type); };

    if (needArtnet || sArtNetTriggerEnabled) {
        if (sArtnetListener) return;
        sArtnetHubPort = 0;
        UpdateLocalPexaRunning();
        const bool hub = sLocalPexaPid != 0;
        sArtnetListener = new VPortListener(hub ? 0 : kArtNetPort, "Artnet Listen Port");
        bool ok = sArtnetListener->ConfigureListenSocket(callback, IPPROTO_UDP, 0, false) >= 0;
        if (ok && hub) {
            sArtnetHubPort = sArtnetListener->GetLocalPort();
            ok = sArtnetHubPort != 0;
            if (ok) VLog::LogFmt(8, "Using ArtnetHub, port %d.", sArtnetHubPort);
        }
        if (ok) {
            VLog::Log(8, "Success listening to Artnet.");
            if (sArtnetHubPort != 0) {
                std::vector<int> universes;
                {
                    std::lock_guard<std::mutex> gate(mGate);
                    for (NetworkLocation* location = firstLocation(); location; location = location->next)
                        if (location->info.enablePassthroughArtnet)
                            universes.push_back(location->info.passthroughArtnetUniv);
                }
                for (int universe : universes) {
                    VLog::LogFmt(4, "Register ArtnetHub universe %d.", universe);
                    RegisterArtnetHubUniverse(universe);
                }
            }
        } else {
            VLog::LogFmt(2, "LETHCommunication failure trying to listen to Artnet. %s", SbErrnoText());
            closeArtnetListener();
        }
        if (sArtNetTriggerEnabled) RegisterArtnetHubUniverse(sArtNetTriggerUniverse);
    } else {
        closeArtnetListener();
    }

    if (needSACN || sACNTriggerEnabled) {
        const std::uint64_t increment = PexaEths::changeIncrement();
        if (sACNListener && increment == sACNpexaEthsIncrement) return;
        sACNpexaEthsIncrement = increment;
        if (!sACNListener) sACNListener = new VPortListener(kSACNPort, "sACN Listen Port");
        const bool ok = sACNListener->ConfigureListenSocket(callback, IPPROTO_UDP, 0, false) >= 0;
        if (ok) {
            std::vector<int> universes;
            {
                std::lock_guard<std::mutex> gate(mGate);
                for (NetworkLocation* location = firstLocation(); location; location = location->next)
                    if (location->info.enablePassthroughSACN)
                        universes.push_back(location->info.passthroughArtnetUniv);
            }
            if (sACNTriggerEnabled) universes.push_back(sArtNetTriggerUniverse);
            for (const auto& [name, addresses] : ThreadSafeGetInterfaceAddresses(true)) {
                for (const std::string& text : addresses) {
                    in_addr address{};
                    if (inet_pton(AF_INET, text.c_str(), &address) != 1) continue;
                    for (int universe : universes) ListenToSACNUniverse(universe, ntohl(address.s_addr));
                }
            }
            VLog::Log(8, "Success listening to sACN.");
        } else {
            VLog::LogFmt(2, "LETHCommunication failure trying to listen to sACN. %s", SbErrnoText());
            closeSACNListener();
        }
    } else {
        closeSACNListener();
    }
}

void NetworkController::ListenToSACNUniverse(int universe, std::uint32_t interfaceAddr) {
    if (!InSACNRange(universe) || !sACNListener || !sACNListener->IsValid()) return;
    if (netdmx::JoinGroup(sACNListener->GetSocket()->Native(), netdmx::SACNMulticastGroup(universe),
                          interfaceAddr) != 0)
        VLog::LogFmt(2, "setsockopt %s error. %s", "IP_ADD_MEMBERSHIP", netdmx::JoinErrorText(errno));
}

void NetworkController::PeriodicUpdate() {
    if (sArtnetListener || reinitListeners) {
        const bool serverChanged = UpdateLocalPexaRunning();
        if (serverChanged || reinitListeners) {
            closeArtnetListener();
            InitArtnetOrSACNListener();
        }
        reinitListeners = false;
    }
    if (sACNListener && PexaEths::changeIncrement() != sACNpexaEthsIncrement) InitArtnetOrSACNListener();

    const double now = platform::CurrentAbsoluteTime();
    std::vector<int> register_;
    {
        std::lock_guard<std::mutex> gate(mGate);
        for (NetworkLocation* location = firstLocation(); location; location = location->next) {
            PassthroughArtnet& passthrough = *location->passthrough;
            if (passthrough.lastReceiveTime() != 0 && now - passthrough.lastReceiveTime() > kStaleAfter &&
                !passthrough.stale()) {
                passthrough.setStale(true);
                passthrough.setStaleLog(true);
                passthrough.incrementStatus();
            }
            if (sArtnetHubPort != 0 && location->info.enablePassthroughArtnet && passthrough.stale()) {
                if (passthrough.staleLog()) {
                    VLog::LogFmt(8, "Will continue retrying to register ArtnetHub universe %d.",
                                 location->info.passthroughArtnetUniv);
                    passthrough.setStaleLog(false);
                }
                register_.push_back(location->info.passthroughArtnetUniv);
            }
        }
    }
    for (int universe : register_) RegisterArtnetHubUniverse(universe);
    if (sArtNetTriggerEnabled) RegisterArtnetHubUniverse(sArtNetTriggerUniverse);
}

void NetworkController::RegisterArtnetHubUniverse(int universe) {
    if (!sArtnetListener || !sArtnetListener->IsValid()) {
        reinitListeners = true;
        return;
    }
    std::uint8_t message[netdmx::kHubMessageLength];
    netdmx::WriteHubMessage(message, false, 1, static_cast<std::uint8_t>(universe));
    sockaddr_in hub{};
    hub.sin_family = AF_INET;
    hub.sin_port = htons(kArtNetPort);
    hub.sin_addr.s_addr = htonl(kLoopback);
    (void)sendto(sArtnetListener->GetSocket()->Native(), message, sizeof message, MSG_DONTWAIT,
                 reinterpret_cast<const sockaddr*>(&hub), sizeof hub);
}

void NetworkController::RegisterPreferredArtnetHubSource(const sockaddr_in& destination,
                                                         std::uint8_t universe, bool enable) {
    if (!sArtnetListener || !sArtnetListener->IsValid()) {
        reinitListeners = true;
        return;
    }
    std::uint8_t message[netdmx::kHubMessageLength];
    netdmx::WriteHubMessage(message, true, enable ? 1 : 0, universe);
    (void)sendto(sArtnetListener->GetSocket()->Native(), message, sizeof message, MSG_DONTWAIT,
                 reinterpret_cast<const sockaddr*>(&destination), sizeof destination);
}

void NetworkController::ReceiveCallBack(platform::RunLoopSocket& socket, unsigned callBackType) {
    if (callBackType != platform::kSocketReadCallBack) return;
    static std::uint8_t sDatagram[VPortListener::kReceiveBufferSize];
    static char sInterfaceName[128];
    const bool isACN = sACNListener && sACNListener->GetSocket().get() == &socket;
    sockaddr_in from{};
    const ssize_t length =
        VPortListener::RcvAndDiscover(socket, sDatagram, &from, sInterfaceName, sizeof sInterfaceName);
    if (length < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK) return;
        VLog::LogFmt(2, "error %d in %s receive: %s", static_cast<int>(length), isACN ? "sACN" : "ArtNet",
                     SbErrnoText());
        return;
    }
    HandleDatagram(sDatagram, static_cast<std::size_t>(length), from, isACN, platform::CurrentAbsoluteTime());
}

bool NetworkController::isOwnDatagram(const sockaddr_in& from, bool isACN) {
    if (!ThreadSafeIsLocalIP(ntohl(from.sin_addr.s_addr))) return false;
    const std::uint16_t port = ntohs(from.sin_port);
    if (isACN) {
        for (NetworkLocation* location = firstLocation(); location; location = location->next) {
            if (location->info.protocol != kHelmarProtocolSACN) continue;
            const SACNsender* sender = static_cast<DmxLocation*>(location)->sender.get();
            if (sender && sender->isValid() && sender->localPort() == port) return true;
        }
        return false;
    }
    sockaddr_in local{};
    socklen_t size = sizeof local;
    if (txSocket <= 0 || getsockname(txSocket, reinterpret_cast<sockaddr*>(&local), &size) != 0) return false;
    return ntohs(local.sin_port) == port;
}

void NetworkController::HandleDatagram(const std::uint8_t* data, std::size_t length, const sockaddr_in& from,
                                       bool isACN, double now) {
    NetworkControllerHost* host = NetworkControllerHost::Installed();
    if (!host || host->isFinishedLaunching() == 0 || !host->isSafeToDraw() || length < 4) return;

    int universe = -1;
    std::size_t slots = 0;
    const std::uint8_t* values = nullptr;
    {
        std::unique_lock<std::mutex> gate(mGate);
        if (isOwnDatagram(from, isACN)) return;

        // Every byte used must be in the datagram, and the datagram must hold
        // what it declares: slots it does not carry read as 0, never as what
        // an earlier datagram left in the receive buffer.
        if (isACN) {
            static const std::uint8_t kHead[16] = {0x00, 0x10, 0x00, 0x00, 'A', 'S', 'C', '-',
                                                   'E',  '1',  '.',  '1',  '7', 0,   0,   0};
            if (length < netdmx::kE131DataOffset || std::memcmp(data, kHead, sizeof kHead) != 0 ||
                BE16(data + 18) != 0 || BE16(data + 20) != 4 || BE16(data + 40) != 0 ||
                BE16(data + 42) != 2 || data[117] != 0x02 || data[118] != 0xA1 || BE16(data + 119) != 0 ||
                BE16(data + 121) != 1 || data[125] != 0) {
                ++droppedDatagrams;
                return;
            }
            const std::size_t rootLength = BE16(data + 16) & 0x0FFF;
            const std::size_t count = BE16(data + 123);
            if (count < 1 || count > kDmxUniverseSlots + 1u || length < netdmx::kE131DataOffset - 1 + count ||
                length < 16 + rootLength) {
                ++droppedDatagrams;
                return;
            }
            universe = BE16(data + netdmx::kE131UniverseOffset);
            slots = count - 1;
            values = data + netdmx::kE131DataOffset;
        } else {
            if (length < netdmx::kArtDmxDataOffset ||
                std::memcmp(data, netdmx::kArtNetIdentifier, sizeof netdmx::kArtNetIdentifier) != 0 ||
                (data[8] | data[9] << 8) != netdmx::kArtOpDmx) {
                ++droppedDatagrams;
                return;
            }
            const std::size_t declared = BE16(data + 16);
            if (declared < 1 || declared > kDmxUniverseSlots ||
                length < netdmx::kArtDmxDataOffset + declared) {
                ++droppedDatagrams;
                return;
            }
            // The whole Port-Address: Universe 1 of Net 1 is universe 257,
            // not 1 (the Net byte's top bit is not part of it).
            universe = data[netdmx::kArtDmxSubUniOffset] | (data[netdmx::kArtDmxNetOffset] & 0x7F) << 8;
            slots = declared;
            values = data + netdmx::kArtDmxDataOffset;
        }
        std::memcpy(mSlots, values, slots);
        std::memset(mSlots + slots, 0, kDmxUniverseSlots - slots);

        for (NetworkLocation* location = firstLocation(); location; location = location->next) {
            if (!location->isDmx()) continue;
            if (!location->info.enablePassthroughArtnet && !location->info.enablePassthroughSACN) continue;
            if (location->info.passthroughArtnetUniv != universe) continue;
            passthroughReceived(*location, mSlots, now);
        }
    }

    // Outside the gate: the scene engine takes the play-thread lock.
    if (universe == sArtNetTriggerUniverse &&
        ((!isACN && sArtNetTriggerEnabled) || (isACN && sACNTriggerEnabled)))
        ArtNetTrigger::packetReceived(mSlots, isACN, universe, sArtNetTriggerChannel,
                                      sArtNetTriggerNumFractionDigits, &from);
}

void NetworkController::passthroughReceived(NetworkLocation& location, const std::uint8_t* slots,
                                            double now) {
    PassthroughArtnet& passthrough = *location.passthrough;
    if (!passthrough.univBuffer()) {
        VLog::LogFmt(4, "received first passthrough universe %d", location.info.passthroughArtnetUniv);
        location.passthroughInputBlock.reset(new std::uint8_t[kDmxUniverseSlots]());
        passthrough.setUnivBuffer(location.passthroughInputBlock.get());
        std::uint8_t* const packetData = location.packetData();
        passthrough.setMergedBuffer(packetData);
        location.privateOutputBlock.reset(new std::uint8_t[kDmxUniverseSlots]);
        std::memcpy(location.privateOutputBlock.get(), packetData, kDmxUniverseSlots);
        location.mBuffer = location.privateOutputBlock.get();
        // The fixtures write through the port: from now on into the private
        // block, so that nothing they write lands in the packet before the
        // play thread re-points them and is then lost to the merge.
        if (location.mDmxPort)
            location.mDmxPort->setPorts(location.mBuffer, passthrough.univBuffer(), packetData);
        ++mForceOutputIncrement;
        passthrough.incrementStatus();
        location.changed = 1;
    }
    passthrough.setLastReceiveTime(now);
    if (passthrough.stale()) {
        passthrough.setStale(false);
        passthrough.incrementStatus();
    }
    std::memcpy(passthrough.univBuffer(), slots, kDmxUniverseSlots);
}
