#pragma once

// One connection to a serial-over-Ethernet device: the device's address and
// port, the last commands (at most 100) and which of them is written next,
// and a TCP or UDP socket served by the play thread's run loop. Commands are
// framed already (header, value, footer); the connection only delivers them
// and reports what happens (console notification 17: a short status for the
// fixture's tile, or the bytes sent and received under "feedback").
//
// Connections are made and used on the play thread; their socket callbacks
// run there while it sleeps between frames. A connection is shared (the
// manager's list and the support that uses it), so a callback that runs
// while another thread lets it go finishes on a live object.

#include "app/netdmx/NetworkLocation.h"
#include "platform/foundation/Foundation.h"
#include "platform/net/RunLoopSocket.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

using SerialCommand = std::vector<std::uint8_t>;

class SerialDevice : public std::enable_shared_from_this<SerialDevice> {
public:
    static constexpr std::size_t kMaxQueuedCommands = 100;
    static constexpr std::uint64_t kRetryMillis = 2000;
    static constexpr std::uint64_t kDisconnectIdleMillis = 2000;
    static constexpr std::uint64_t kWriteTimeoutMillis = 10000;

    virtual ~SerialDevice();
    SerialDevice(const SerialDevice&) = delete;
    SerialDevice& operator=(const SerialDevice&) = delete;

    virtual void connect(const NetLocInfo& info) = 0;
    virtual void close() = 0;
    // Every frame: reconnects after a pause, or ends an idle connection in
    // disconnect mode.
    virtual void updateConnection() = 0;
    virtual void sendCommand(const SerialCommand& command) = 0;
    virtual void writeCommand() = 0;

    // A report under "feedback" (bytes) or "shortStatus" (text).
    void sendFeedback(const SerialCommand& bytes);
    void sendShortStatus(const std::string& text);

    const std::string& hostIPAddr() const { return hostIPAddr_; }
    int hostPort() const { return hostPort_; }
    const NetLocInfo& locInfo() const { return locInfo_; }
    void setLocInfo(const NetLocInfo& info) { locInfo_ = info; }
    bool connecting() const { return connecting_; }
    bool connected() const { return connected_; }
    const std::deque<SerialCommand>& commandQueue() const { return commandQueue_; }
    std::size_t commandQueueIndex() const { return commandQueueIndex_; }
    const std::string& lastShortStatus() const { return lastShortStatus_; }

protected:
    SerialDevice() = default;
    // Takes the record; a new address or port closes what the old one had.
    void takeRecord(const NetLocInfo& info);
    // Whether the record's port is no port: then the connection is not
    // tried, and the log and the tile say that it cannot connect.
    bool refusedPort();
    void queueCommand(const SerialCommand& command);
    std::uint64_t now() const;

    std::string hostIPAddr_;
    int hostPort_ = 0;
    std::deque<SerialCommand> commandQueue_;
    std::size_t commandQueueIndex_ = 0;
    NetLocInfo locInfo_;
    std::uint64_t lastConnectTryMilliseconds_ = 0;
    bool connecting_ = false;
    bool connected_ = false;
    std::uint64_t timeOfLastIO_ = 0;
    std::shared_ptr<platform::RunLoopSocket> deviceSocket_;
    std::string lastShortStatus_;
};

class SerialDeviceTCP final : public SerialDevice {
public:
    static std::shared_ptr<SerialDeviceTCP> make() { return std::shared_ptr<SerialDeviceTCP>(new SerialDeviceTCP); }
    ~SerialDeviceTCP() override;
    void connect(const NetLocInfo& info) override;
    void close() override;
    void updateConnection() override;
    void sendCommand(const SerialCommand& command) override;
    void writeCommand() override;

private:
    SerialDeviceTCP() = default;
    void socketEvent(platform::SocketCallBackType type, const void* data, std::size_t length);
    void flushPending();
    void lost(int error);
    // The part of a command the socket has not taken yet, and since when.
    SerialCommand pending_;
    std::uint64_t pendingSince_ = 0;
    bool closeWhenWritten_ = false;
};

class SerialDeviceUDP final : public SerialDevice {
public:
    static std::shared_ptr<SerialDeviceUDP> make() { return std::shared_ptr<SerialDeviceUDP>(new SerialDeviceUDP); }
    ~SerialDeviceUDP() override;
    void connect(const NetLocInfo& info) override;
    void close() override;
    void updateConnection() override;
    void sendCommand(const SerialCommand& command) override;
    void writeCommand() override;
    std::int64_t sendCount() const { return sendCount_; }
    // A datagram as the socket delivers it (also the tests' entry): taken
    // only from the device's own address and port.
    bool receivedDatagram(const std::uint8_t* data, std::size_t length, const sockaddr_in& from);

private:
    SerialDeviceUDP() = default;
    std::int64_t sendCount_ = 0;
};
