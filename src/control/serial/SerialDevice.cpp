#include "control/serial/SerialDevice.h"

#include "foundation/VLog.h"
#include "platform/foundation/PlNotificationCenter.h"
#include "platform/net/NetSystem.h"
#include "platform/runloop/RunLoop.h"
#include "runtime/PexaEths.h"
#include "runtime/SbPGlue.h"

#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using platform::PlData;
using platform::PlDictionary;
using platform::PlNumber;
using platform::PlString;

namespace {

constexpr const char* kConsoleNotificationName = "OrvelConsoleFixtureControllerNotification";

// The port is the show's, any 32-bit number: one that no port can be is
// refused (see RefusedPort), not cut to the port it wraps to (70000 to
// 4464), on which another program may listen.
bool IsPort(int port) {
    return port >= 0 && port <= 65535;
}

sockaddr_in AddressOf(const std::string& host, int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    std::uint32_t ip = 0;
    platform::IPv4FromText(host, ip);
    a.sin_addr.s_addr = htonl(ip);
    return a;
}

void PostReport(const std::string& host, int port, const char* key, const platform::PlObject& value) {
    PlDictionary info = PlDictionary::mutableDictionary();
    info.setObject(PlNumber::numberWithInt(17), "NotificationType");
    info.setObject(PlString(host), "IP_Addr");
    info.setObject(PlString(std::to_string(port)), "IP_Port");
    info.setObject(value, key);
    platform::PlNotificationCenter::defaultCenter().postNotificationName(kConsoleNotificationName, nullptr, info);
}

} // namespace

SerialDevice::~SerialDevice() = default;

std::uint64_t SerialDevice::now() const {
    return SbPGlue::GetMilliS();
}

void SerialDevice::sendFeedback(const SerialCommand& bytes) {
    PostReport(hostIPAddr_, hostPort_, "feedback", PlData::dataWithBytes(bytes.data(), bytes.size()));
}

void SerialDevice::sendShortStatus(const std::string& text) {
    std::string status = text;
    std::uint32_t ip = 0;
    platform::IPv4FromText(hostIPAddr_, ip);
    const ThreadSafeRoutableResult route = ThreadSafeRoutable(ip);
    if (route.flags & kRoutableOwnAddress) status += "\n(local)";
    if (!(route.flags & kRoutableReachable) && status.rfind("connected", 0) != 0) status = "cannot\nroute";
    lastShortStatus_ = status;
    PostReport(hostIPAddr_, hostPort_, "shortStatus", PlString(status));
}

void SerialDevice::takeRecord(const NetLocInfo& info) {
    locInfo_ = info;
    const std::string address = platform::IPv4ToText(info.ip_address);
    if (address != hostIPAddr_ || info.port != hostPort_) {
        close();
        hostIPAddr_ = address;
        hostPort_ = info.port;
    }
}

bool SerialDevice::refusedPort() {
    if (IsPort(hostPort_)) return false;
    // Tried again on the retry's pace, like any connection that fails.
    VLog::LogFmt(131, "Cannot connect to serial device: port %d is no port", hostPort_);
    sendShortStatus("cannot\nconnect");
    return true;
}

void SerialDevice::queueCommand(const SerialCommand& command) {
    commandQueue_.push_back(command);
    if (commandQueue_.size() > kMaxQueuedCommands) {
        commandQueue_.pop_front();
        if (commandQueueIndex_ > 0) --commandQueueIndex_;
    }
}

// ---- TCP ---------------------------------------------------------------------------

SerialDeviceTCP::~SerialDeviceTCP() {
    if (deviceSocket_) deviceSocket_->Invalidate();
}

void SerialDeviceTCP::connect(const NetLocInfo& info) {
    takeRecord(info);
    if (connecting_ || connected_) return;
    close();
    lastConnectTryMilliseconds_ = now();
    if (refusedPort()) return;
    std::weak_ptr<SerialDevice> weak = weak_from_this();
    deviceSocket_ = platform::RunLoopSocket::Create(
        SOCK_STREAM, IPPROTO_TCP,
        platform::kSocketDataCallBack | platform::kSocketConnectCallBack | platform::kSocketWriteCallBack,
        [weak](platform::RunLoopSocket&, platform::SocketCallBackType type, const sockaddr_in*, const void* data,
               std::size_t length) {
            if (auto self = std::static_pointer_cast<SerialDeviceTCP>(weak.lock())) self->socketEvent(type, data, length);
        },
        0);
    connecting_ = true;
    const sockaddr_in to = AddressOf(hostIPAddr_, hostPort_);
    if (!deviceSocket_ || !deviceSocket_->AddToRunLoop(platform::RunLoop::Current(), platform::kRunLoopDefaultMode) ||
        deviceSocket_->ConnectToAddress(to) != 0) {
        VLog::LogFmt(131, "Cannot connect to serial device: %s", std::strerror(errno));
        if (deviceSocket_) deviceSocket_->Invalidate();
        deviceSocket_.reset();
        connecting_ = false;
        sendShortStatus("cannot\nconnect");
        return;
    }
    sendShortStatus("trying to\nconnect");
}

void SerialDeviceTCP::close() {
    commandQueueIndex_ = 0;
    commandQueue_.clear();
    pending_.clear();
    closeWhenWritten_ = false;
    if (deviceSocket_) deviceSocket_->Invalidate();
    deviceSocket_.reset();
    connecting_ = false;
    connected_ = false;
}

void SerialDeviceTCP::lost(int error) {
    VLog::LogFmt(131, "Could not connect to serial device disconnected: %s", std::strerror(error));
    if (deviceSocket_) deviceSocket_->Invalidate();
    deviceSocket_.reset();
    pending_.clear();
    connecting_ = false;
    connected_ = false;
    sendShortStatus("disconnected");
}

void SerialDeviceTCP::socketEvent(platform::SocketCallBackType type, const void* data, std::size_t length) {
    switch (type) {
    case platform::kSocketConnectCallBack:
        if (data) {
            lost(*static_cast<const std::int32_t*>(data));
            return;
        }
        VLog::LogFmt(131, "Connected to serial device %s", hostIPAddr_.c_str());
        connected_ = true;
        connecting_ = false;
        // Straight to the tile: a connection that is up needs no route test.
        lastShortStatus_ = "connected";
        PostReport(hostIPAddr_, hostPort_, "shortStatus", PlString("connected"));
        writeCommand();
        return;
    case platform::kSocketDataCallBack:
        if (length == 0) {
            int error = 0;
            socklen_t len = sizeof error;
            if (deviceSocket_ && ::getsockopt(deviceSocket_->Native(), SOL_SOCKET, SO_ERROR, &error, &len) == 0 &&
                error != 0) {
                lost(error);
                return;
            }
            // The device closed the connection: the next command opens it again.
            if (deviceSocket_) deviceSocket_->Invalidate();
            deviceSocket_.reset();
            pending_.clear();
            connected_ = false;
            connecting_ = false;
            return;
        }
        sendFeedback(SerialCommand(static_cast<const std::uint8_t*>(data),
                                   static_cast<const std::uint8_t*>(data) + length));
        timeOfLastIO_ = now();
        return;
    case platform::kSocketWriteCallBack:
        flushPending();
        return;
    default:
        return;
    }
}

void SerialDeviceTCP::flushPending() {
    if (!deviceSocket_ || !connected_) return;
    while (!pending_.empty()) {
        const ssize_t n = ::send(deviceSocket_->Native(), pending_.data(), pending_.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
                deviceSocket_->EnableCallBacks(platform::kSocketWriteCallBack);
                return;
            }
            lost(errno);
            return;
        }
        pending_.erase(pending_.begin(), pending_.begin() + n);
        timeOfLastIO_ = now();
    }
    if (closeWhenWritten_) {
        closeWhenWritten_ = false;
        deviceSocket_->Invalidate();
        deviceSocket_.reset();
        connected_ = false;
        sendShortStatus("success,\ndisconnected");
        return;
    }
    writeCommand();
}

void SerialDeviceTCP::writeCommand() {
    // Everything queued while the connection was being made goes out as
    // soon as it is up, in order.
    if (!connected_ || !pending_.empty()) return;
    while (commandQueueIndex_ < commandQueue_.size() && pending_.empty()) {
        const SerialCommand& command = commandQueue_[commandQueueIndex_++];
        sendFeedback(command);
        pending_ = command;
        pendingSince_ = now();
        flushPending();
        if (!connected_) return;
    }
}

void SerialDeviceTCP::sendCommand(const SerialCommand& command) {
    timeOfLastIO_ = now();
    connect(locInfo_);
    queueCommand(command);
    if (connected_) writeCommand();
}

void SerialDeviceTCP::updateConnection() {
    const std::uint64_t t = now();
    if (locInfo_.serialDeviceDisconnect && timeOfLastIO_ != 0 && t - timeOfLastIO_ > kDisconnectIdleMillis) {
        if (connected_) {
            if (pending_.empty()) {
                deviceSocket_->Invalidate();
                deviceSocket_.reset();
                connected_ = false;
                sendShortStatus("success,\ndisconnected");
            } else {
                closeWhenWritten_ = true;
            }
        }
        return;
    }
    if (!pending_.empty() && t - pendingSince_ > kWriteTimeoutMillis) {
        lost(ETIMEDOUT);
        return;
    }
    if (!connected_ && !connecting_ && t - lastConnectTryMilliseconds_ > kRetryMillis) connect(locInfo_);
}

// ---- UDP ---------------------------------------------------------------------------

SerialDeviceUDP::~SerialDeviceUDP() {
    if (deviceSocket_) deviceSocket_->Invalidate();
}

void SerialDeviceUDP::connect(const NetLocInfo& info) {
    takeRecord(info);
    if (connecting_ || connected_) return;
    close();
    lastConnectTryMilliseconds_ = now();
    if (refusedPort()) return;
    std::weak_ptr<SerialDevice> weak = weak_from_this();
    deviceSocket_ = platform::RunLoopSocket::Create(
        SOCK_DGRAM, IPPROTO_UDP, platform::kSocketReadCallBack,
        [weak](platform::RunLoopSocket& s, platform::SocketCallBackType, const sockaddr_in*, const void*, std::size_t) {
            auto self = std::static_pointer_cast<SerialDeviceUDP>(weak.lock());
            if (!self) return;
            std::uint8_t buffer[2048];
            for (int i = 0; i < 16; ++i) {
                sockaddr_in from{};
                socklen_t len = sizeof from;
                const ssize_t n = ::recvfrom(s.Native(), buffer, sizeof buffer, MSG_DONTWAIT,
                                             reinterpret_cast<sockaddr*>(&from), &len);
                // An answer of "port unreachable" to an earlier datagram is
                // not an end: the device may come up later.
                if (n < 0) return;
                self->receivedDatagram(buffer, static_cast<std::size_t>(n), from);
            }
        },
        0);
    const sockaddr_in to = AddressOf(hostIPAddr_, hostPort_);
    if (!deviceSocket_ ||
        ::connect(deviceSocket_->Native(), reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0 ||
        !deviceSocket_->AddToRunLoop(platform::RunLoop::Current(), platform::kRunLoopDefaultMode)) {
        VLog::LogFmt(131, "Cannot connect to serial device: %s", std::strerror(errno));
        if (deviceSocket_) deviceSocket_->Invalidate();
        deviceSocket_.reset();
        sendShortStatus("cannot\nconnect");
        return;
    }
    connecting_ = true;
    sendShortStatus("sending");
}

void SerialDeviceUDP::close() {
    commandQueueIndex_ = 0;
    commandQueue_.clear();
    if (deviceSocket_) deviceSocket_->Invalidate();
    deviceSocket_.reset();
    connecting_ = false;
    connected_ = false;
}

void SerialDeviceUDP::updateConnection() {
    if (!connected_ && !connecting_ && now() - lastConnectTryMilliseconds_ > kRetryMillis) connect(locInfo_);
}

void SerialDeviceUDP::sendCommand(const SerialCommand& command) {
    timeOfLastIO_ = now();
    connect(locInfo_);
    queueCommand(command);
    if (connecting_) writeCommand();
}

void SerialDeviceUDP::writeCommand() {
    timeOfLastIO_ = now();
    if (!deviceSocket_) return;
    while (commandQueueIndex_ < commandQueue_.size()) {
        const SerialCommand& command = commandQueue_[commandQueueIndex_++];
        ++sendCount_;
        const ssize_t n = ::send(deviceSocket_->Native(), command.data(), command.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        sendFeedback(command);
        if (n == static_cast<ssize_t>(command.size()))
            sendShortStatus("connected,\nsent " + std::to_string(sendCount_) + " msgs");
    }
}

bool SerialDeviceUDP::receivedDatagram(const std::uint8_t* data, std::size_t length, const sockaddr_in& from) {
    if (ntohs(from.sin_port) != hostPort_ || platform::IPv4ToText(ntohl(from.sin_addr.s_addr)) != hostIPAddr_)
        return false;
    sendFeedback(SerialCommand(data, data + length));
    timeOfLastIO_ = now();
    return true;
}
