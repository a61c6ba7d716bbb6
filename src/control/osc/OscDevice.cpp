#include "control/osc/OscDevice.h"

#include "app/netdmx/OvNetInterface.h"
#include "foundation/LogDropCounter.h"
#include "foundation/VLog.h"
#include "platform/foundation/PlUserDefaults.h"
#include "platform/net/NetSystem.h"
#include "platform/netservice/PlNetService.h"
#include "platform/runloop/Clock.h"
#include "platform/runloop/RunLoop.h"
#include "runtime/PexaEths.h"
#include "runtime/SbPGlue.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

using platform::PlArray;
using platform::PlData;
using platform::PlDictionary;
using platform::PlString;

std::atomic<std::int32_t> sOutputConfigIncrement{0};
std::atomic<std::uint64_t> gTotalOscPacketsSent{0};

namespace {

LogDropCounter& Drops() {
    static LogDropCounter* drops = new LogDropCounter("OSC input"); // lives for the run
    return *drops;
}

} // namespace

namespace {

constexpr std::uint32_t kLoopback = 0x7F000001;

// The sending socket of the run, shared by successive devices. Only the play
// thread sends (and the rare other thread the manager lets through), so the
// descriptor is made once under a lock and then only read.
std::mutex sTxLock;
int sTxSocket = -1;

int TxSocket() {
    std::lock_guard guard(sTxLock);
    for (int attempt = 0; sTxSocket < 0 && attempt < 3; ++attempt) {
        int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_UDP);
        const int on = 1;
        if (fd >= 0 && ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 &&
            ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) == 0) {
            sTxSocket = fd;
            break;
        }
        if (fd >= 0) ::close(fd);
        platform::SleepFor(std::chrono::milliseconds(5));
    }
    return sTxSocket;
}

const std::string& ComputerName() {
    static const std::string name = [] {
        char host[256] = {};
        if (::gethostname(host, sizeof host - 1) != 0 || host[0] == 0) return std::string("Helmar");
        return std::string(host);
    }();
    return name;
}

std::uint16_t PortOf(const PlDictionary& config, const char* key, std::uint16_t fallback) {
    return OscPortNumber(config.objectForKey(key)).value_or(fallback);
}

} // namespace

std::optional<std::uint16_t> OscPortNumber(const platform::PlObject& o) {
    if (o.kind() != platform::PlKind::Number) return std::nullopt;
    const double v = o.doubleValue();
    if (!(v >= 0 && v <= UINT16_MAX) || v != static_cast<double>(o.integerValue())) return std::nullopt;
    return static_cast<std::uint16_t>(o.integerValue());
}

OscDevice::OscDevice(OscDeviceOwner* owner) : owner_(owner), queue_(kMaxQueuedPackets + 1) {}

OscDevice::~OscDevice() {
    close();
}

void OscDevice::readConfig(const PlDictionary& config, int* input, int* output, bool* enabled,
                           std::string* interface) {
    *input = PortOf(config, kOscInputPortKey, 9000);
    *output = PortOf(config, kOscOutputPortKey, 8000);
    *enabled = config.boolForKey(kOscEnabledKey);
    *interface = config.stringForKey(kOscInterfaceKey).str();
    allowed_.clear();
    const PlArray list = config.arrayForKey(kOscAllowedClientsKey);
    for (std::size_t i = 0; i < list.count(); ++i) {
        std::uint32_t a = 0;
        if (platform::IPv4FromText(list.objectAtIndex(i).stringValue().str(), a))
            allowed_.push_back(a);
        else
            VLog::LogFmt(132, "Warning: OSC client list entry '%s' is not an IPv4 address; ignored",
                         list.objectAtIndex(i).description().UTF8String());
    }
}

std::uint32_t OscDevice::listenAddressForInterface(const std::string& visibleName) {
    std::string name = visibleName;
    if (name.empty()) {
        const PlString port = platform::PlUserDefaults::standardUserDefaults()->stringForKey("CITP_Port");
        name = port.isNil() ? std::string() : port.str();
    }
    if (name.empty() || name == "Local" || name == "Automatically Detect") return kLoopback;
    const std::vector<std::uint32_t> addresses = OvNetInterface::addressesWithVisibleName(name);
    return addresses.empty() ? kLoopback : addresses.front();
}

void OscDevice::connect(const PlDictionary& config) {
    configDict_ = config;
    int input = 0, output = 0;
    bool enabled = false;
    std::string interface;
    readConfig(config, &input, &output, &enabled, &interface);
    outputPort_.store(output);
    enabled_.store(enabled);
    if (input != inputPort_ || !enabled || interface != interfaceName_) {
        close();
        inputPort_ = input;
        interfaceName_ = interface;
        if (!enabled) return;
    }
    if (listenSocket_ && listenSocket_->IsValid()) return;

    close();
    lastConnectTryMilliseconds = SbPGlue::GetMilliS();
    listenSocket_ = platform::RunLoopSocket::Create(
        SOCK_DGRAM, IPPROTO_UDP, platform::kSocketReadCallBack,
        [this](platform::RunLoopSocket& s, platform::SocketCallBackType, const sockaddr_in*, const void*,
               std::size_t) {
            // A bounded batch per wake-up, so a flood cannot hold the play
            // thread past its next frame.
            static thread_local std::vector<std::uint8_t> buffer(platform::RunLoopSocket::kMaxDataRead);
            for (int i = 0; i < 64; ++i) {
                sockaddr_in from{};
                socklen_t len = sizeof from;
                const ssize_t n = ::recvfrom(s.Native(), buffer.data(), buffer.size(), MSG_DONTWAIT,
                                             reinterpret_cast<sockaddr*>(&from), &len);
                if (n < 0) return;
                receivedDatagram({buffer.data(), static_cast<std::size_t>(n)}, from);
            }
        },
        0);
    if (!listenSocket_) {
        VLog::LogFmt(131, "Cannot listen to OSC port: %s", std::strerror(errno));
        return;
    }

    const PlString serviceName = PlString::stringWithFormat("%@:%d (PexaHelmar)", PlString(ComputerName()), inputPort_);
    netService_ = std::make_unique<platform::PlNetService>("", "_osc._udp.", serviceName.str(), inputPort_);
    netService_->publish();

    listenAddress_ = listenAddressForInterface(interfaceName_);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(static_cast<std::uint16_t>(inputPort_));
    at.sin_addr.s_addr = htonl(listenAddress_);
    if (::bind(listenSocket_->Native(), reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0) {
        VLog::LogFmt(131, "Cannot listen to OSC port: %s (%s:%d)", std::strerror(errno),
                     platform::IPv4ToText(listenAddress_).c_str(), inputPort_);
        return;
    }
    listenSocket_->AddToRunLoop(platform::RunLoop::Current(), platform::kRunLoopDefaultMode);
    listening_ = true;
    VLog::LogFmt(131, "OSC listening on %s:%d", platform::IPv4ToText(listenAddress_).c_str(), inputPort_);
    if (outputPort_.load() != 0) sOutputConfigIncrement.fetch_add(1);
}

void OscDevice::close() {
    popPackets(queueCount_);
    if (listenSocket_) listenSocket_->Invalidate();
    listenSocket_.reset();
    listening_ = false;
    if (netService_) netService_->stop();
    netService_.reset();
}

void OscDevice::setConfigDict(const PlDictionary& config) {
    configDict_ = config;
    int input = 0, output = 0;
    bool enabled = false;
    std::string interface;
    readConfig(config, &input, &output, &enabled, &interface);
    if (output != outputPort_.load()) sOutputConfigIncrement.fetch_add(1);
    outputPort_.store(output);
}

void OscDevice::pushPacket(const PlData& packet) {
    queue_[(queueHead_ + queueCount_) % queue_.size()] = packet;
    ++queueCount_;
}

void OscDevice::popPackets(std::size_t n) {
    for (std::size_t i = 0; i < n && queueCount_ > 0; ++i) {
        queue_[queueHead_] = nullptr;
        queueHead_ = (queueHead_ + 1) % queue_.size();
        --queueCount_;
    }
}

void OscDevice::sendCommand(const PlData& packet) {
    connect(configDict_);
    if (outputPort_.load() == 0) {
        popPackets(queueCount_);
        return;
    }
    if (!packet.isNil()) {
        pushPacket(packet);
        if (queueCount_ > kMaxQueuedPackets) {
            VLog::LogFmt(132, "Warning: OSC feedback limited to %d messages", static_cast<int>(kMaxQueuedPackets));
            popPackets(kPacketsDroppedAtOverflow);
        }
    }
    if (listenSocket_ && listenSocket_->IsValid()) writeCommands();
}

void OscDevice::writeCommands() {
    const std::uint64_t now = SbPGlue::GetMilliS();
    if (now - lastExpiryCheck_ >= 1000) {
        lastExpiryCheck_ = now;
        expireQuietClients(now);
    }
    while (queueCount_ > 0) {
        if (packetsSentThisCycle++ >= kPacketsPerFrame) break;
        const PlData& packet = queue_[queueHead_];
        const int port = outputPort_.load();
        std::lock_guard guard(clientsLock_);
        for (const auto& [address, heard] : clients_) {
            const int fd = TxSocket();
            std::uint32_t ip = 0;
            if (!platform::IPv4FromText(address, ip)) continue;
            if (fd >= 0 && ip != 0 && port != 0) {
                sockaddr_in to{};
                to.sin_family = AF_INET;
                to.sin_port = htons(static_cast<std::uint16_t>(port));
                to.sin_addr.s_addr = htonl(ip);
                const ssize_t sent = ::sendto(fd, packet.bytes(), packet.length(), MSG_DONTWAIT,
                                              reinterpret_cast<const sockaddr*>(&to), sizeof to);
                if (sent >= 0 && myLoopbackSendingPort_ == 0) {
                    sockaddr_in self{};
                    socklen_t len = sizeof self;
                    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&self), &len) == 0)
                        myLoopbackSendingPort_ = ntohs(self.sin_port);
                }
            }
            gTotalOscPacketsSent.fetch_add(1);
        }
        popPackets(1);
    }
}

bool OscDevice::addFeedbackClient(const PlString& address) {
    if (address.isNil()) return false;
    const std::uint64_t now = SbPGlue::GetMilliS();
    std::lock_guard guard(clientsLock_);
    auto [it, added] = clients_.insert_or_assign(address.str(), now);
    if (added && clients_.size() > kMaxClients) {
        auto quietest = std::min_element(clients_.begin(), clients_.end(),
                                         [](const auto& a, const auto& b) { return a.second < b.second; });
        VLog::LogFmt(131, "OSC feedback client %s let go for %s (at most %d clients)", quietest->first.c_str(),
                     address.UTF8String(), static_cast<int>(kMaxClients));
        clients_.erase(quietest);
    }
    clientCount_.store(clients_.size());
    return added;
}

void OscDevice::expireQuietClients(std::uint64_t now) {
    std::lock_guard guard(clientsLock_);
    for (auto it = clients_.begin(); it != clients_.end();) {
        if (now - it->second >= kClientQuietMillis) {
            VLog::LogFmt(131, "OSC feedback client %s quiet for %d minutes: no more feedback until it sends again",
                         it->first.c_str(), static_cast<int>(kClientQuietMillis / 60000));
            it = clients_.erase(it);
        } else {
            ++it;
        }
    }
    clientCount_.store(clients_.size());
}

std::vector<std::string> OscDevice::clientAddresses() const {
    std::lock_guard guard(clientsLock_);
    std::vector<std::string> list;
    for (const auto& [address, heard] : clients_) list.push_back(address);
    return list;
}

bool OscDevice::isOutputtingFeedback() const {
    return enabled_.load() && outputPort_.load() != 0 && clientCount_.load() > 0;
}

bool OscDevice::isAllowed(std::uint32_t address) const {
    return allowed_.empty() || std::find(allowed_.begin(), allowed_.end(), address) != allowed_.end();
}

void OscDevice::receivedDatagram(std::span<const std::uint8_t> payload, const sockaddr_in& from) {
    const std::uint32_t source = ntohl(from.sin_addr.s_addr);
    const int sourcePort = ntohs(from.sin_port);
    if (myLoopbackSendingPort_ != 0 && sourcePort == myLoopbackSendingPort_ && ThreadSafeIsLocalIP(source)) return;
    if (!isAllowed(source)) {
        packetsRefused_.fetch_add(1);
        // A client that keeps sending is said once a second, not per packet.
        Drops().drop(platform::IPv4ToText(source), "packet refused (not in the OSC client list)");
        return;
    }
    packetsReceived_.fetch_add(1);
    if (owner_ && !owner_->parseOscPacket(payload, PlString(platform::IPv4ToText(source))))
        Drops().drop(platform::IPv4ToText(source), "malformed packet");
}
