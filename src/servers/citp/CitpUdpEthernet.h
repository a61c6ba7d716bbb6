#pragma once

// The program's one UDP endpoint on the CITP port, shared by CITP (the media
// servers' presence and stream frames) and the servers' own status and
// control protocol. It listens on both CITP multicast groups, keeps one
// sending socket per interface in use (the loopback interface always), and
// decides for every datagram from another computer whether the interface it
// came in on may be used: plain wired interfaces after two seconds of
// settling; wireless interfaces and interfaces with a router or DHCP only
// when the operator or the patch allows them, otherwise they are
// quarantined. Accepted datagrams go to the server status controller, CITP
// packets also to the presence reader. Every socket is a run-loop socket of
// the main loop; everything here runs on the main thread.

#include "platform/foundation/Foundation.h"
#include "runtime/PexaEths.h"
#include "runtime/VPortListener.h"
#include "runtime/VPortSenderUDP.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <netinet/in.h>

class MSEX;

// The server status controller as the endpoint hands it datagrams.
class CitpStatusReceiver {
public:
    virtual ~CitpStatusReceiver() = default;
    // Every datagram accepted; `packet` holds `pktlen` bytes (after any relay
    // wrapper), the sender's address is in host order.
    virtual void handleMessage(const uint8_t* packet, bool local, uint32_t clientAddr, const char* ifname,
                               size_t pktlen) = 0;
    // The network changed: every server's status is stale.
    virtual void refreshAllPexaStatus() = 0;
    // The server daemon of this computer runs.
    virtual bool daemonRunning() = 0;
};

// What the CITP side asks of the rest of the program. Program() answers from
// the running application; tests give their own.
class CitpHost {
public:
    virtual ~CitpHost() = default;
    // The main controller's launch-state word (0 before it woke).
    virtual uint32_t launchState() = 0;
    // The status controller, or none while it does not exist.
    virtual CitpStatusReceiver* statusController() = 0;
    // The address text of the interface that the patched server at the
    // address accepts for DHCP traffic, or none.
    virtual std::optional<std::string> allowableDhcpInterface(const PexaEthInterface& eth, uint32_t server) = 0;
    // The main loop runs in its default mode (no modal window, no tracking).
    virtual bool mainLoopInDefaultMode() = 0;
    // The operator's choice of network port (user default "CITP_Port"), nil
    // when none was made.
    virtual platform::PlString citpPortChoice() = 0;
    virtual void setCitpPortChoice(const platform::PlString& name) = 0;
    // The main controller saves its preferences and state.
    virtual void savePreferencesAndState() = 0;
    // The preferences window rebuilds its port menu.
    virtual void rebuildPortMenu() = 0;
    // The application's interface list exists (it watches address changes).
    virtual void ensureInterfaceList() = 0;
    // The computer's name and the communication object's debug name.
    virtual std::string computerName() = 0;
    virtual std::string commDebugName() = 0;

    static CitpHost& Program();
};

// Classification of a datagram from another computer.
enum : int {
    kCitpTrafficAccepted = 0,
    kCitpTrafficQuarantined = 1,
    kCitpTrafficNotAllowed = 2,
    kCitpTrafficDropped = 3,
};

// What the endpoint counted of the datagrams it did not pass on.
struct CitpDropCounts {
    uint64_t receiveErrors = 0;
    uint64_t beforeLaunch = 0;
    uint64_t tooShort = 0;
    uint64_t self = 0;
    uint64_t forwardRejected = 0;
    uint64_t headerLength = 0;
    uint64_t notAccepted = 0; // classified 3: unknown interface or settling
    uint64_t quarantined = 0; // classified 1 or 2
};

// One interface address in use, with its sender.
class MulticastPort : public platform::PlBase {
public:
    explicit MulticastPort(uint32_t interfaceAddr) : mInterfaceIPAddr(interfaceAddr) {}
    std::string description() const override;

    uint32_t mInterfaceIPAddr = 0;
    std::unique_ptr<VPortSenderUDP> mPortSender;
    // The port the sender is bound to (the system's choice).
    uint16_t mSenderBoundPort = 0;
    bool mCallbackWrapped = false;
    bool mMarkedForListening = false;
    bool mMarkedForSending = false;
};

class LogDropCounter;

// What the CITP transport and MSEX drop of what arrives, by sender: each
// kind said at once and then at most once a second per sender, however
// many come (the group is open to anyone on the network).
LogDropCounter& CitpDrops();

class CitpUdpEthernet {
public:
    static constexpr uint32_t kLoopbackAddr = 0x7F000001;
    // A plain wired interface's first datagrams of a spell are dropped this long.
    static constexpr double kSettlingSeconds = 2.0;
    static constexpr double kTrafficTimeout = 5.0;

    // The one instance of the run (for the socket call-back and the ageing).
    static CitpUdpEthernet* sCitpUdpEthernet;

    // Rescans the interfaces, opens the listeners and the loopback sender,
    // marks every server's status stale and makes sure the interface list
    // watches address changes.
    explicit CitpUdpEthernet(CitpHost& host);
    ~CitpUdpEthernet();
    CitpUdpEthernet(const CitpUdpEthernet&) = delete;
    CitpUdpEthernet& operator=(const CitpUdpEthernet&) = delete;

    // The presence reader every CITP packet also goes to (not owned).
    void setPresenceReader(MSEX* reader) { mMSex = reader; }

    void EthernetConfigChanged();
    void Update();
    void UpdateUI();

    // The read call-back of every socket here.
    void ReceiveCallBack(platform::RunLoopSocket& socket, platform::SocketCallBackType type);
    // One received datagram, as the call-back hands it on after reading it.
    void HandleDatagram(const uint8_t* bytes, size_t length, const sockaddr_in& sender, const char* ifname);

    int SetDiscoveredCITPTraffic(const char* ifname, uint32_t sender, bool local, const uint8_t* packet,
                                 size_t length);
    void ForceAllowInterface(PexaEthInterface* eth, uint32_t address);
    // Sends one datagram; no destination sends to every sender's group.
    void SendTo(const void* data, size_t length, const sockaddr_in* destination, bool destinationIsLocal);

    // The interface traffic ageing that follows the presence ageing.
    void AgeInterfaceTraffic(double cutoff);

    const std::vector<platform::PlRef<MulticastPort>>& multicastPorts() const { return sMulticastPorts; }
    int nonLoopbackSenders() const { return sNonLoopbackSenders; }
    bool hasListener() const { return mListener != nullptr; }
    bool hasNewGroupListener() const { return sNewCITPlistener != nullptr; }
    const CitpDropCounts& dropCounts() const { return mDrops; }

private:
    void AddListener(uint32_t address);
    void AddSender(uint32_t address);
    MulticastPort* FindOrAddPort(uint32_t address);
    void ManageMemberships(VPortListener& listener, uint32_t group);
    void StaleAllServers();
    platform::RunLoopSocket::Callback Callback();

    CitpHost& mHost;
    MSEX* mMSex = nullptr;
    std::unique_ptr<VPortListener> mListener;
    std::vector<platform::PlRef<MulticastPort>> sMulticastPorts;
    std::unique_ptr<VPortListener> sNewCITPlistener;
    int sNonLoopbackSenders = 0;
    std::array<uint8_t, VPortListener::kReceiveBufferSize> sPacket{};
    char sSource_ifname[128] = {};
    bool sFirstTime = false;
    bool mMembershipErrorLogged = false;
    CitpDropCounts mDrops;
};

// The trace of the endpoint's traffic, written while the network debugging
// preference is set.
void DumpCitp(const char* label, const uint8_t* datagram, size_t length, const sockaddr_in& peer,
              const char* ifname);
