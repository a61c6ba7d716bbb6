#pragma once

// What the CITP tests share: messages as a media server of the CITP and MSEX
// standard puts them on the wire (built here from the standard's layout,
// independently of the program's readers), the program's surroundings as the
// CITP side asks them, and the network the tests make for themselves.

#include "servers/citp/CitpUdpEthernet.h"
#include "servers/citp/MSEX.h"

#include "platform/appkit/PlAlert.h"
#include "platform/foundation/Foundation.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace citptest {

using Bytes = std::vector<uint8_t>;

// ---- The standard's messages --------------------------------------------------------

// The 20-byte CITP header (version 1.0) in front of the layer's content; the
// message size counts the whole message unless `declaredSize` says otherwise.
Bytes CitpMessage(const char (&contentType)[5], const Bytes& content, std::optional<uint32_t> declaredSize = {});
// PINF "PLoc": listening port, then type, name and state, each ending in a zero byte.
Bytes PLoc(uint16_t tcpPort, const std::string& type, const std::string& name, const std::string& state,
           std::optional<uint32_t> declaredSize = {});
// MSEX 1.0 "StFr": source, format, width, height, buffer size, buffer;
// `declaredBuffer` overrides the buffer size field.
Bytes StFr(uint16_t source, const char (&format)[5], uint16_t width, uint16_t height, const Bytes& buffer,
           std::optional<uint16_t> declaredBuffer = {});
// MSEX 1.0 "SInf": the product name in UCS-2 with its zero character, the
// version and the layer count.
Bytes SInf(const std::u16string& productName, uint8_t major, uint8_t minor, uint8_t layers);
// The relay wrapper in front of a packet.
Bytes Fwd(uint32_t originator, const Bytes& packet);

inline uint32_t IPv4(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
    return (uint32_t{a} << 24) | (uint32_t{b} << 16) | (uint32_t{c} << 8) | d;
}
sockaddr_in Peer(uint32_t address, uint16_t port);

// ---- The program's surroundings ---------------------------------------------------

class RecordingStatus : public CitpStatusReceiver {
public:
    struct Message {
        Bytes bytes;
        bool local = false;
        uint32_t clientAddr = 0;
        std::string ifname;
    };
    void handleMessage(const uint8_t* packet, bool local, uint32_t clientAddr, const char* ifname,
                       size_t pktlen) override {
        messages.push_back({Bytes(packet, packet + pktlen), local, clientAddr, ifname ? ifname : ""});
    }
    void refreshAllPexaStatus() override { ++refreshes; }
    bool daemonRunning() override { return daemon; }

    std::vector<Message> messages;
    int refreshes = 0;
    bool daemon = false;
};

class FakeCitpHost : public CitpHost {
public:
    uint32_t launchState() override { return launch; }
    CitpStatusReceiver* statusController() override { return forward ? forward : &status; }
    std::optional<std::string> allowableDhcpInterface(const PexaEthInterface& eth, uint32_t server) override {
        if (allowedServer == server) return allowedInterfaceText.empty() ? eth.ipAddressString() : allowedInterfaceText;
        return std::nullopt;
    }
    bool mainLoopInDefaultMode() override { return defaultMode; }
    platform::PlString citpPortChoice() override { return portChoice; }
    void setCitpPortChoice(const platform::PlString& name) override {
        portChoice = name;
        ++portChoicesStored;
    }
    void savePreferencesAndState() override { ++saves; }
    void rebuildPortMenu() override {
        ++portMenuRebuilds;
        if (portMenu) portMenu();
    }
    void ensureInterfaceList() override {}
    std::string computerName() override { return computer; }
    std::string commDebugName() override { return debugName; }

    uint32_t launch = 0x3F;
    RecordingStatus status;
    // Where datagrams go instead of `status`, when set.
    CitpStatusReceiver* forward = nullptr;
    uint32_t allowedServer = 0;
    std::string allowedInterfaceText;
    bool defaultMode = true;
    platform::PlString portChoice;
    int portChoicesStored = 0;
    int saves = 0;
    int portMenuRebuilds = 0;
    // Runs on each rebuild of the port menu, when set.
    std::function<void()> portMenu;
    std::string computer = "Stage Left";
    std::string debugName = "PexaHelmar";
};

// The host's receiver of stream frames.
class RecordingLiveStatus : public CITPLiveStatusClient {
public:
    void handleLiveStatus(const platform::PlDictionary& frame, bool local, const platform::PlDictionary& server,
                          int source) override {
        frames.push_back({frame, server, local, source});
    }
    struct Frame {
        platform::PlDictionary frame, server;
        bool local;
        int source;
    };
    std::vector<Frame> frames;
};

class RecordingPresenceHost : public CitpClientProtocol {
public:
    void selPlocAdded(const platform::PlDictionary& e) override { added.push_back(e.stringForKey("name").str()); }
    void selPlocChanged(const platform::PlDictionary& e) override { changed.push_back(e.stringForKey("name").str()); }
    void selPlocRemoved(const platform::PlDictionary& e) override { removed.push_back(e.stringForKey("name").str()); }
    std::vector<std::string> added, changed, removed;
};

// ---- The tests' own network ----------------------------------------------------------

// Moves the calling thread into a network namespace of its own with `lo` up
// and multicast routed through it, and makes sure the application object
// (whose event loop serves the sockets) exists; empty on success, else why not.
std::string EnterOwnNetwork();
// A wired interface (one end of a veth pair whose other end `<name>p` is up
// too) with the address (CIDR text), up, in the test's namespace.
bool AddWiredInterface(const std::string& name, const std::string& cidr);
// A neighbour the interface sends to without asking for its link address.
bool AddNeighbour(const std::string& name, const std::string& address);
// Runs the main run loop until `done` answers true; false after `seconds`.
bool RunMainLoopUntil(const std::function<bool()>& done, int seconds = 10);
// A TCP listener on 127.0.0.1 that takes connections into its backlog and
// never answers (a server that hangs); its port in `port`, -1 when none.
int QuietListener(uint16_t& port);
// A UDP socket on 127.0.0.1 that sends multicast through the loopback interface.
class LoopbackSender {
public:
    // Bound to a loopback address (127.0.0.1 unless another of 127/8 is given).
    explicit LoopbackSender(uint32_t from = 0x7F000001);
    ~LoopbackSender();
    bool Send(const Bytes& bytes, uint32_t address, uint16_t port);
    uint16_t port() const { return port_; }

private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

} // namespace citptest
