#include "app/netdmx/NetworkController.h"

#include "app/netdmx/NetworkControllerHost.h"
#include "app/netdmx/SACNsender.h"
#include "foundation/OvLog.h"
#include "foundation/SaturatedInt.h"
#include "foundation/VLog.h"
#include "foundation/VNSStringUtilCategory.h"
#include "runtime/PexaEths.h"
#include "runtime/SbNetUtil.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fstream>
#include <string>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>
#include <uuid/uuid.h>

std::uint8_t gProcessUUID[16] = {};

NetworkController* NetworkController::sInstance = nullptr;
platform::TaskQueue* NetworkController::sPlaythreadQueue = nullptr;
std::atomic<std::int8_t> NetworkController::sBlindMode{0};

namespace {

constexpr std::uint32_t kLoopback = 0x7F000001;
constexpr double kRepeatSpacing = 0.015;
constexpr double kKeepAlive = 2.0;
constexpr int kMaxRepeats = 3;

std::atomic<NetworkControllerHost*> gHost{nullptr};

std::mutex gIdentityLock;
bool gIdentityTaken = false;
std::string gComputerName;

// The computer's name as people see it: the pretty host name when the system
// keeps one, else the host name.
std::string ComputerName() {
    std::ifstream machineInfo("/etc/machine-info");
    for (std::string line; std::getline(machineInfo, line);) {
        if (line.rfind("PRETTY_HOSTNAME=", 0) != 0) continue;
        std::string value = line.substr(16);
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        if (!value.empty()) return value;
    }
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) == 0 && host[0] != 0) return host;
    return {};
}

const char* DottedText(std::uint32_t address, char buffer[16]) {
    return SbIPText(address, buffer);
}

} // namespace

void NetworkControllerHost::Install(NetworkControllerHost* host) {
    gHost.store(host, std::memory_order_release);
}

NetworkControllerHost* NetworkControllerHost::Installed() {
    return gHost.load(std::memory_order_acquire);
}

// --- The sACN identity ---

void NetworkController::TakeSACNIdentity() {
    std::lock_guard<std::mutex> hold(gIdentityLock);
    if (gIdentityTaken) return;
    gIdentityTaken = true;

    auto defaults = platform::PlUserDefaults::standardUserDefaults();
    platform::PlString stored = defaults->stringForKey("process_uuid");
    uuid_t id;
    if (stored.isNil() || stored.str().size() != 36 || uuid_parse(stored.str().c_str(), id) != 0) {
        uuid_generate(id);
        char text[37];
        uuid_unparse_upper(id, text);
        defaults->setObject(platform::PlString(text), "process_uuid");
        defaults->synchronize();
    }
    std::memcpy(gProcessUUID, id, sizeof gProcessUUID);

    gComputerName = ComputerName();
    if (gComputerName.empty()) gComputerName = "Pexa Helmar";
}

const std::string& NetworkController::sComputerName() {
    std::lock_guard<std::mutex> hold(gIdentityLock);
    return gComputerName;
}

void NetworkController::ForgetSACNIdentity() {
    std::lock_guard<std::mutex> hold(gIdentityLock);
    gIdentityTaken = false;
    std::memset(gProcessUUID, 0, sizeof gProcessUUID);
    gComputerName.clear();
}

// --- Construction and the location list ---

NetworkController::NetworkController(platform::TaskQueue* playthreadQueue) {
    sPlaythreadQueue = playthreadQueue;
    sArtnetListener = nullptr;
    sInstance = this;
}

NetworkController::~NetworkController() {
    closeArtnetListener();
    closeSACNListener();
    NetworkLocation* location = locationList.exchange(nullptr);
    while (location) {
        NetworkLocation* next = location->next;
        delete location;
        location = next;
    }
    if (sInstance == this) sInstance = nullptr;
}

NetLocInfo NetworkController::NetLocInfoWithDict(const platform::PlDictionary& location) {
    NetLocInfo info;
    info.ip_address = VNSStringUtilCategory::ipAddress(location.stringForKey("IP_addr"));
    if (info.ip_address == 0) info.ip_address = kLoopback;
    info.disableArtnet = location.boolForKey("DisableArtnet");
    info.enablePassthroughArtnet = location.boolForKey("enablePassthroughArtnet");
    info.enablePassthroughSACN = location.boolForKey("enablePassthroughSACN");
    const std::int64_t offset = location.integerForKey("UniverseOffsetV4");
    info.passthroughArtnetUniv = SumClamped(location.integerForKey("passthroughArtnetUniv"), offset);

    const platform::PlString protocol = location.stringForKey("Protocol");
    const std::string& name = protocol.str();
    if (name == "ArtNet") {
        info.protocol = kHelmarProtocolArtNet;
        info.port = kArtNetPort;
    } else if (name == "sACN") {
        info.protocol = kHelmarProtocolSACN;
        info.port = kSACNPort;
    } else if (name == "ShowControl") {
        info.protocol = kHelmarProtocolShowControl;
    } else if (name == "SerialOverEthernet TCP") {
        info.protocol = kHelmarProtocolSerialOverEthernetTCP;
        info.port = location.intForKey("IP_port");
    } else if (name.rfind("SerialOverEthernet", 0) == 0) {
        info.protocol = kHelmarProtocolSerialOverEthernet;
        info.port = location.intForKey("IP_port");
    }
    info.serialDeviceDisconnect = location.boolForKey("ProtocolDisconnect");

    if (info.protocol != kHelmarProtocolInvalid)
        info.universe = SumClamped(location.integerForKey("Universe"), offset);
    else
        VLog::LogFmt(2, "Error - Protocol '%s' not valid", protocol.isNil() ? "(null)" : name.c_str());
    return info;
}

void NetworkController::pushLocation(NetworkLocation* location) {
    location->next = locationList.load(std::memory_order_relaxed);
    locationList.store(location, std::memory_order_release);
    mLocationsGeneration.fetch_add(1, std::memory_order_acq_rel);
}

NetworkLocation* NetworkController::getOrCreateNetLocation(const platform::PlDictionary& dictionary) {
    const NetLocInfo info = NetLocInfoWithDict(dictionary);
    if (info.protocol == kHelmarProtocolInvalid) return nullptr;

    std::lock_guard<std::mutex> gate(mGate);
    NetworkLocation* location = lookupAndUpdateUniverseLocked(info);
    if (!location) {
        switch (info.protocol) {
        case kHelmarProtocolArtNet:
        case kHelmarProtocolSACN:
            location = new DmxLocation(info);
            // Sent with a cut Port-Address it would reach another universe.
            if (!static_cast<DmxLocation*>(location)->addressable()) {
                char address[16];
                VLog::LogFmt(2, "Art-Net universe %d is outside 0 to %d: nothing is sent to %s", info.universe,
                             netdmx::kMaxArtNetUniverse, DottedText(info.ip_address, address));
            }
            break;
        case kHelmarProtocolShowControl:
            location = new ShowControlLocation(info);
            break;
        case kHelmarProtocolSerialOverEthernet:
        case kHelmarProtocolSerialOverEthernetTCP:
            location = new SerialOverEthernetLocation(info, dictionary);
            break;
        default:
            return nullptr;
        }
        location->passthrough->setEnableArtNet(info.enablePassthroughArtnet);
        location->passthrough->setEnableSACN(info.enablePassthroughSACN);
        location->passthrough->setUniv(info.passthroughArtnetUniv);
        location->txSocket = txSocket;
        location->markedForDeletion = false;
        pushLocation(location);
    }
    location->updateLocation(dictionary);
    return location;
}

NetworkLocation* NetworkController::lookupAndUpdateUniverse(NetLocInfo info) {
    std::lock_guard<std::mutex> gate(mGate);
    return lookupAndUpdateUniverseLocked(info);
}

NetworkLocation* NetworkController::lookupAndUpdateUniverseLocked(const NetLocInfo& info) {
    NetworkLocation* location = firstLocation();
    while (location && !location->info.SameKey(info)) location = location->next;
    if (!location) return nullptr;

    const NetLocInfo& old = location->info;
    if (old.enablePassthroughArtnet != info.enablePassthroughArtnet ||
        old.enablePassthroughSACN != info.enablePassthroughSACN ||
        old.passthroughArtnetUniv != info.passthroughArtnetUniv) {
        if (info.enablePassthroughArtnet || info.enablePassthroughSACN) {
            reinitListeners = true;
        } else if (location->passthroughInputBlock) {
            endPassthrough(*location);
        }
    }
    location->info = info;
    location->passthrough->setEnableArtNet(info.enablePassthroughArtnet);
    location->passthrough->setEnableSACN(info.enablePassthroughSACN);
    location->passthrough->setUniv(info.passthroughArtnetUniv);
    return location;
}

void NetworkController::endPassthrough(NetworkLocation& location) {
    std::uint8_t* const packetData = location.packetData();
    PassthroughArtnet& passthrough = *location.passthrough;
    if (packetData && location.mBuffer) std::memcpy(packetData, location.mBuffer, kDmxUniverseSlots);
    // The blocks stay alive until the next output pass is over.
    freeList.push_back(std::move(location.passthroughInputBlock));
    freeList.push_back(std::move(location.privateOutputBlock));
    passthrough.setUnivBuffer(nullptr);
    passthrough.setMergedBuffer(nullptr);
    location.mBuffer = packetData;
    // The port writes the packet again from now on, so nothing writes into
    // the blocks once they are freed; every fixture re-points its output in
    // the next frame, and the fixtures' output goes out at once.
    if (location.mDmxPort) location.mDmxPort->setPorts(location.mBuffer, nullptr, nullptr);
    ++mForceOutputIncrement;
    location.changed = 1;
}

void NetworkController::MarkForDeletion() {
    std::lock_guard<std::mutex> gate(mGate);
    for (NetworkLocation* location = firstLocation(); location; location = location->next)
        location->markedForDeletion = true;
}

void NetworkController::ClearDeletionMark(NetworkLocation* location) {
    if (!location) return;
    std::lock_guard<std::mutex> gate(mGate);
    location->markedForDeletion = false;
}

void NetworkController::useSendSocket(int transmitSocket) {
    std::lock_guard<std::mutex> gate(mGate);
    txSocket = transmitSocket;
    for (NetworkLocation* location = firstLocation(); location; location = location->next)
        location->txSocket = transmitSocket;
}

void NetworkController::DeleteMarked() {
    std::lock_guard<std::mutex> gate(mGate);
    NetworkLocation* previous = nullptr;
    NetworkLocation* location = firstLocation();
    while (location) {
        NetworkLocation* next = location->next;
        if (!location->markedForDeletion) {
            previous = location;
            location = next;
            continue;
        }
        if (previous)
            previous->next = next;
        else
            locationList.store(next, std::memory_order_release);
        mLocationsGeneration.fetch_add(1, std::memory_order_acq_rel);
        char address[16];
        if (location->info.protocol == kHelmarProtocolArtNet)
            VLog::LogFmt(4, "Stopping Artnet output to IP address %s univ %d",
                         DottedText(location->info.ip_address, address), location->info.universe);
        else if (location->info.protocol == kHelmarProtocolSACN)
            VLog::LogFmt(4, "Stopping sACN output to multicast address %s univ %d",
                         DottedText(netdmx::SACNMulticastGroup(location->info.universe), address),
                         location->info.universe);
        delete location;
        location = next;
    }
}

void NetworkController::releaseFreeList() {
    freeList.clear();
}

// --- Output ---

void NetworkController::sendData(int transmitSocket, double now) {
    std::unique_lock<std::mutex> gate(mGate);
    sendLocations(firstLocation(), SIZE_MAX, transmitSocket, now, gate);
    endPass();
}

void NetworkController::beginSendPass(double now) {
    std::lock_guard<std::mutex> gate(mGate);
    mPassNext = firstLocation();
    mPassAt = 0;
    mPassNow = now;
}

void NetworkController::sendPassUpTo(int transmitSocket, std::size_t upTo) {
    std::unique_lock<std::mutex> gate(mGate);
    if (mPassAt >= upTo || !mPassNext) return;
    mPassNext = sendLocations(mPassNext, upTo - mPassAt, transmitSocket, mPassNow, gate);
    mPassAt = upTo;
    // What this part queued leaves now, not with the rest of the pass.
    flushBatch();
}

void NetworkController::finishSendPass(int transmitSocket) {
    std::unique_lock<std::mutex> gate(mGate);
    mPassNext = sendLocations(mPassNext, SIZE_MAX, transmitSocket, mPassNow, gate);
    endPass();
}

void NetworkController::sendOrder(std::vector<const void*>& keys) {
    std::lock_guard<std::mutex> gate(mGate);
    keys.clear();
    for (NetworkLocation* location = firstLocation(); location; location = location->next)
        keys.push_back(static_cast<const NetworkLocationInterface*>(location));
}

// A location's frame moves only as its pass-through begins or ends: until
// the list changes again the runs then ask for lines they do not write, a
// look-ahead wasted (a prefetch never faults), nothing more.
void NetworkController::sendFrames(std::vector<std::uint8_t*>& frames) {
    std::lock_guard<std::mutex> gate(mGate);
    frames.clear();
    for (NetworkLocation* location = firstLocation(); location; location = location->next)
        frames.push_back(location->isDmx() && location->bufferLength() >= static_cast<int>(kDmxUniverseSlots)
                             ? location->buffer()
                             : nullptr);
}

void NetworkController::endPass() {
    flushBatch();
    if (!freeList.empty()) releaseFreeList();
}

// A pass only queues the datagrams, so its walk over the list is a chain of
// misses on locations the frame wrote all over memory, one location's
// record leading to the next. The record of the location after next is
// asked for two turns ahead, the next one's datagram and last slots a turn
// ahead (its record is there by then). Nothing past the part is touched:
// its fixtures may still be writing it on another processor.
NetworkLocation* NetworkController::sendLocations(NetworkLocation* location, std::size_t count, int transmitSocket,
                                                  double now, std::unique_lock<std::mutex>& gate) {
    for (std::size_t n = 0; location && n < count; ++n) {
        if (NetworkLocation* next = location->next; next && n + 1 < count) {
            if (NetworkLocation* after = next->next; after && n + 2 < count) {
                __builtin_prefetch(after);
                __builtin_prefetch(reinterpret_cast<const char*>(after) + 64);
            }
            if (next->isDmx()) static_cast<const DmxLocation*>(next)->prefetchForSend();
        }
        sendLocation(location, transmitSocket, now, gate);
        location = location->next;
    }
    return location;
}

void NetworkController::sendLocation(NetworkLocation* location, int transmitSocket, double now,
                                     std::unique_lock<std::mutex>& gate) {
    bool changed = location->outputIncrement != location->sentIncrement || location->changed != 0;
    // Input is merged only while its block is held: the pass reads the
    // pass-through record of those locations alone.
    if (location->passthroughInputBlock && location->mDmxPort && location->passthrough->mergedBuffer())
        changed |= location->mDmxPort->merge() != 0;
    // Written only when they moved, so that a pass over a standing show
    // leaves the locations' lines clean.
    if (location->sentIncrement != location->outputIncrement) location->sentIncrement = location->outputIncrement;
    if (location->changed != 0) location->changed = 0;
    if (!location->isDmx()) return;

    DmxLocation& dmx = static_cast<DmxLocation&>(*location);
    // A fixture reports a change when its run may have moved a value;
    // the universe changed only when the slots going out now differ from
    // the last ones sent. Otherwise a fixture that reports every frame
    // (one refused by the engine, one whose slots lie outside its frame)
    // would keep its universe at the frame rate.
    if (changed && dmx.repeatsLastSent()) changed = false;
    bool due = false;
    if (changed) {
        dmx.repeatCount = 0;
        due = true;
    } else if (dmx.repeatCount < kMaxRepeats && now - dmx.lastSendTime > kRepeatSpacing) {
        ++dmx.repeatCount;
        due = true;
    }
    if (dmx.info.disableArtnet || !dmx.addressable()) return;
    if (!due && !(now - dmx.lastSendTime > kKeepAlive)) return;
    dmx.lastSendTime = now;
    if (dmx.isSACN())
        sendSACN(dmx, gate);
    else
        sendArtNet(dmx, transmitSocket, now);
}

void NetworkController::sendArtNet(DmxLocation& location, int transmitSocket, double now) {
    sockaddr_in destination{};
    destination.sin_family = AF_INET;
    destination.sin_port = htons(static_cast<std::uint16_t>(location.info.port));
    destination.sin_addr.s_addr = htonl(location.info.ip_address);

    const std::uint32_t address = location.info.ip_address;
    if (address != kLoopback) {
        const std::uint64_t generation = ThreadSafeTableGeneration();
        if (!location.routeKnown || location.routeGeneration != generation) {
            // Read after the generation: a change meanwhile moves it again.
            location.routeLocal = ThreadSafeIsLocalIP(address);
            const ThreadSafeRoutableResult route =
                location.routeLocal ? ThreadSafeRoutable(address) : ThreadSafeRoutableResult{};
            location.routeReachable = (route.flags & kRoutableReachable) && !(route.flags & kRoutableInactiveOwn);
            location.routeGeneration = generation;
            location.routeKnown = true;
        }
    }
    const std::uint8_t* datagram = location.nextDatagram();
    if (address != kLoopback && location.routeLocal) {
        // Whether the copy to 127.0.0.1 goes depends on what this send
        // answers: it goes alone, after everything queued before it.
        flushBatch();
        const ssize_t sent = sendto(transmitSocket, datagram, netdmx::kArtDmxLength, MSG_DONTWAIT,
                                    reinterpret_cast<const sockaddr*>(&destination), sizeof destination);
        if (sent < static_cast<ssize_t>(netdmx::kArtDmxLength) || !location.routeReachable) {
            destination.sin_addr.s_addr = htonl(kLoopback);
            if (sendto(transmitSocket, datagram, netdmx::kArtDmxLength, MSG_DONTWAIT,
                       reinterpret_cast<const sockaddr*>(&destination),
                       sizeof destination) != static_cast<ssize_t>(netdmx::kArtDmxLength))
                VLog::LogFmt(130, "XETHArtnet local transmit failed!  %s", SbErrnoText());
        }
    } else {
        mBatch.add(transmitSocket, destination, datagram, netdmx::kArtDmxLength);
        mBatched.push_back(&location);
    }

    // The record's flag is what the pass-through record's was set from
    // (both under the gate); the pass-through record, a block of its own,
    // is read only when the hub is to hear of the source.
    if (!location.info.enablePassthroughArtnet) return;
    PassthroughArtnet& passthrough = *location.passthrough;
    if (passthrough.enableArtNet() && now - passthrough.artnetHubTime() > kKeepAlive) {
        passthrough.setArtnetHubTime(now);
        // The hub hears of the source after its universe's datagram.
        flushBatch();
        RegisterPreferredArtnetHubSource(destination, static_cast<std::uint8_t>(location.info.universe),
                                         passthrough.enableArtNet());
    }
}

void NetworkController::flushBatch() {
    if (mBatch.empty()) return;
    for (const DatagramBatch::Failure& failure : mBatch.flush()) {
        unsentDatagrams.fetch_add(1, std::memory_order_relaxed);
        const DmxLocation& location = *mBatched[failure.index];
        char address[16];
        OvLogNoFlood(kOvLogWarning, "Art-Net universe %d to %s not sent: %s\n", location.info.universe,
                     DottedText(location.info.ip_address, address), SbErrnoText(failure.error));
    }
    mBatched.clear();
}

void NetworkController::sendSACN(DmxLocation& location, std::unique_lock<std::mutex>& gate) {
    SACNsender& sender = *location.sender;
    if (!sender.isValid() || sender.networkChanged()) {
        std::vector<std::uint32_t> interfaces;
        if (NetworkControllerHost* host = NetworkControllerHost::Installed()) {
            // The main controller takes the play-thread lock for this; the
            // gate is let go meanwhile so that a main-thread change waiting
            // for it while holding that lock can finish. The location stays:
            // locations are deleted only while the play thread is stopped.
            const int universe = sender.universe();
            // What is queued points into the locations' packets, which may
            // change once the gate is let go.
            flushBatch();
            gate.unlock();
            interfaces = host->sACNinterfaceListForUniverse(universe);
            gate.lock();
        }
        if (interfaces.empty()) interfaces.push_back(kLoopback);
        sender.configureWithInterface(interfaces);
    }
    if (sender.socket() <= 0) return;

    sockaddr_in destination{};
    destination.sin_family = AF_INET;
    destination.sin_port = htons(static_cast<std::uint16_t>(location.info.port));
    destination.sin_addr.s_addr = htonl(sender.mcAddr());
    if (sendto(sender.socket(), location.nextDatagram(), netdmx::kE131Length, 0,
               reinterpret_cast<const sockaddr*>(&destination), sizeof destination) < 0) {
        OvLogNoFlood(kOvLogWarning, "sACN transmit error %d - closing port\n", errno);
        sender.close();
    }
}

namespace {
std::string Dotted(std::uint32_t hostOrder) {
    in_addr a{};
    a.s_addr = htonl(hostOrder);
    char text[INET_ADDRSTRLEN] = {};
    return inet_ntop(AF_INET, &a, text, sizeof text) ? text : "?";
}
} // namespace

std::vector<std::string> NetworkController::outputSummary() {
    std::vector<std::string> lines;
    NetworkControllerHost* host = NetworkControllerHost::Installed();
    // The records are copied under the gate; the host is asked without it
    // (it takes the play-thread lock, which comes before the gate).
    std::vector<NetLocInfo> records;
    {
        std::lock_guard<std::mutex> gate(mGate);
        for (NetworkLocation* location = firstLocation(); location; location = location->next)
            if (location->isDmx()) records.push_back(location->info);
    }
    for (const NetLocInfo& info : records) {
        const bool sacn = info.protocol == kHelmarProtocolSACN;
        std::string line = std::string("DMX: ") + (sacn ? "sACN" : "Art-Net") + " universe " +
                           std::to_string(info.universe);
        // What the ArtDmx header carries, as Art-Net equipment shows it.
        if (const std::string portAddress = sacn ? std::string() : netdmx::ArtNetPortAddressText(info.universe);
            !portAddress.empty())
            line += " (" + portAddress + ")";
        line += " to ";
        if (info.disableArtnet) {
            lines.push_back(line + Dotted(info.ip_address) + " is switched off");
            continue;
        }
        if (!sacn && !netdmx::IsArtNetUniverse(info.universe)) {
            lines.push_back(line + Dotted(info.ip_address) + " is not sent: Art-Net universes run from 0 to " +
                            std::to_string(netdmx::kMaxArtNetUniverse));
            continue;
        }
        std::vector<std::uint32_t> interfaces;
        if (sacn) {
            line += Dotted(netdmx::SACNMulticastGroup(info.universe)) + ":" + std::to_string(info.port) +
                    " for " + Dotted(info.ip_address);
            if (host) interfaces = host->sACNinterfaceListForUniverse(info.universe);
            if (interfaces.empty()) interfaces.push_back(kLoopback);
        } else {
            line += Dotted(info.ip_address) + ":" + std::to_string(info.port);
            const ThreadSafeRoutableResult route = ThreadSafeRoutable(info.ip_address);
            interfaces.push_back(info.ip_address == kLoopback || !(route.flags & kRoutableReachable)
                                     ? kLoopback
                                     : route.interfaceAddr);
        }
        line += ", leaving through";
        for (std::uint32_t a : interfaces)
            line += " " + (a == kLoopback ? std::string("this computer (127.0.0.1)") : Dotted(a));
        lines.push_back(line);
    }
    if (lines.empty()) lines.push_back("DMX: the show sends none");
    return lines;
}

void NetworkController::sendStreamTerminated() {
    std::lock_guard<std::mutex> gate(mGate);
    OvLog::log(kOvLogDebug, "ending the sACN streams");
    for (NetworkLocation* location = firstLocation(); location; location = location->next) {
        if (!location->isDmx()) continue;
        DmxLocation& dmx = static_cast<DmxLocation&>(*location);
        if (!dmx.isSACN() || dmx.info.disableArtnet || !dmx.sender || !dmx.sender->isValid() ||
            dmx.sender->socket() <= 0)
            continue;
        sockaddr_in destination{};
        destination.sin_family = AF_INET;
        destination.sin_port = htons(static_cast<std::uint16_t>(dmx.info.port));
        destination.sin_addr.s_addr = htonl(dmx.sender->mcAddr());
        OvLog::log(kOvLogDebug, "sACN universe %d: stream terminated", dmx.info.universe);
        for (int i = 0; i < 3; ++i) {
            std::uint8_t last[netdmx::kE131Length];
            std::memcpy(last, dmx.nextDatagram(), sizeof last);
            last[netdmx::kE131OptionsOffset] |= netdmx::kE131StreamTerminated;
            if (sendto(dmx.sender->socket(), last, sizeof last, 0, reinterpret_cast<const sockaddr*>(&destination),
                       sizeof destination) < 0)
                OvLogNoFlood(kOvLogWarning, "sACN stream end of universe %d not sent: %d\n", dmx.info.universe, errno);
        }
    }
}

void NetworkController::SetBlind(std::int8_t on) {
    sBlindMode.store(on, std::memory_order_relaxed);
    std::lock_guard<std::mutex> gate(mGate);
    for (NetworkLocation* location = firstLocation(); location; location = location->next) {
        if (location->isDmx())
            static_cast<DmxLocation*>(location)->setBlind(on != 0);
        else
            VLog::Log(8, "Blind mode not implemented for non-artnet devices");
    }
}
