#pragma once

// The network end of OSC: it listens for packets on the input port, announces
// that port on the local link as an OSC service, remembers every host that
// sent a message under the program's root as a feedback client, and sends the
// OSC manager's outgoing packets to all of them at the output port, at most
// 100 packets per play-thread frame.
//
// It is made on the play thread (by the OSC manager, from the OSC settings)
// and its socket calls back on the play thread's run loop, which runs while
// the play thread sleeps between frames.
//
// Beyond the plain listener it guards its input: it listens on one address
// only (the interface chosen in the settings, else the show's network port,
// else loopback), it can accept packets from a list of client addresses
// only, and feedback clients that have been quiet for half an hour are let
// go (at most 64 are kept, the longest quiet one giving way to a new one).

#include "platform/foundation/Foundation.h"
#include "platform/net/RunLoopSocket.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform {
class PlNetService;
}

// Bumped whenever an output configuration changes (an output port set or
// changed, a socket opened with output on): the next feedback pass sends
// everything.
extern std::atomic<std::int32_t> sOutputConfigIncrement;
// Packets sent, counted once per client tried.
extern std::atomic<std::uint64_t> gTotalOscPacketsSent;

// Settings keys the device reads (the OSC settings dictionary).
inline constexpr const char* kOscEnabledKey = "kOscEnabledKey";
inline constexpr const char* kOscInputPortKey = "kOscInputPortKey";
inline constexpr const char* kOscOutputPortKey = "kOscOutputPortKey";
// A port as the settings hold it: a whole number a UDP port can be, else
// nothing (not the port it would wrap to). Every reader of the two port keys
// takes them through this.
std::optional<std::uint16_t> OscPortNumber(const platform::PlObject& o);
// The visible name of the interface to listen on; empty: the show's network
// port ("CITP_Port"); "Local": loopback only.
inline constexpr const char* kOscInterfaceKey = "kOscInterfaceKey";
// Dotted IPv4 addresses of the only hosts whose packets are taken; an empty
// or missing list takes every host.
inline constexpr const char* kOscAllowedClientsKey = "kOscAllowedClientsKey";

// What the device hands on: its owner decodes the packets it receives.
class OscDeviceOwner {
public:
    virtual ~OscDeviceOwner() = default;
    virtual bool parseOscPacket(std::span<const std::uint8_t> packet, const platform::PlString& client) = 0;
};

class OscDevice {
public:
    static constexpr std::size_t kMaxQueuedPackets = 10000;
    static constexpr std::size_t kPacketsDroppedAtOverflow = 1000;
    static constexpr std::uint64_t kPacketsPerFrame = 100;
    static constexpr std::size_t kMaxClients = 64;
    static constexpr std::uint64_t kClientQuietMillis = 30 * 60 * 1000;

    explicit OscDevice(OscDeviceOwner* owner);
    ~OscDevice();
    OscDevice(const OscDevice&) = delete;
    OscDevice& operator=(const OscDevice&) = delete;

    // Opens the device for the configuration, or keeps it open.
    void connect(const platform::PlDictionary& config);
    // Empties the queue, closes the socket and withdraws the service.
    void close();
    // Keeps the configuration and takes its output port (a change forces
    // output on the next feedback pass).
    void setConfigDict(const platform::PlDictionary& config);
    // Queues a packet (or nil) for every client and writes what the frame
    // still allows.
    void sendCommand(const platform::PlData& packet);
    void writeCommands();
    void resetPacketsSentThisCycle() { packetsSentThisCycle = 0; }
    // True when the address is new. Nil is refused.
    bool addFeedbackClient(const platform::PlString& address);
    // Enabled, an output port and at least one client; any thread.
    bool isOutputtingFeedback() const;

    // A datagram as the socket delivers it (also the tests' entry).
    void receivedDatagram(std::span<const std::uint8_t> payload, const sockaddr_in& from);

    // The configuration the device was made for: a new device is made
    // when these change.
    bool enabled() const { return enabled_.load(); }
    int inputPort() const { return inputPort_; }
    const std::string& interfaceName() const { return interfaceName_; }
    int outputPort() const { return outputPort_.load(); }
    // The address the socket is bound to (host order), 0 before binding.
    std::uint32_t listenAddress() const { return listenAddress_; }
    // Listening (bound) as opposed to closed or deaf.
    bool isListening() const { return listening_; }
    platform::PlNetService* netService() const { return netService_.get(); }
    const platform::PlDictionary& configDict() const { return configDict_; }

    // Counters, any thread.
    std::uint32_t packetsReceived() const { return packetsReceived_.load(); }
    std::uint32_t packetsRefused() const { return packetsRefused_.load(); }
    std::size_t queuedPackets() const { return queueCount_; }
    std::vector<std::string> clientAddresses() const;
    int myLoopbackSendingPort() const { return myLoopbackSendingPort_; }

    // The address the settings ask to listen on (host order): loopback
    // unless an interface of that name has an address.
    static std::uint32_t listenAddressForInterface(const std::string& visibleName);

private:
    void readConfig(const platform::PlDictionary& config, int* input, int* output, bool* enabled,
                    std::string* interface);
    void expireQuietClients(std::uint64_t now);
    void pushPacket(const platform::PlData& packet);
    void popPackets(std::size_t n);
    bool isAllowed(std::uint32_t address) const;

    OscDeviceOwner* owner_;
    std::atomic<bool> enabled_{false};
    int inputPort_ = 0;
    std::string interfaceName_;
    std::uint32_t listenAddress_ = 0;
    bool listening_ = false;
    std::shared_ptr<platform::RunLoopSocket> listenSocket_;
    std::unique_ptr<platform::PlNetService> netService_;
    platform::PlDictionary configDict_;
    std::vector<std::uint32_t> allowed_;
    std::atomic<int> outputPort_{0};
    std::uint64_t lastConnectTryMilliseconds = 0;
    int myLoopbackSendingPort_ = 0;
    std::uint64_t packetsSentThisCycle = 0;
    std::uint64_t lastExpiryCheck_ = 0;
    std::atomic<std::uint32_t> packetsReceived_{0};
    std::atomic<std::uint32_t> packetsRefused_{0};

    // Clients: registration may come from the main thread (messages handed
    // over there) while the play thread sends; a leaf lock, never held while
    // anything else is taken.
    mutable std::mutex clientsLock_;
    std::map<std::string, std::uint64_t> clients_; // address -> last heard (up-time ms)
    std::atomic<std::size_t> clientCount_{0};

    // The output queue: a ring allocated once, so queuing on the play thread
    // never allocates.
    std::vector<platform::PlData> queue_;
    std::size_t queueHead_ = 0;
    std::size_t queueCount_ = 0;
};
