#pragma once

// The one object that knows every Pexa server on the network. It learns of
// servers from their CITP presence, keeps one server model per name, asks
// each active server thirty times a second (the live-image scheduler paces
// the requests) for its status, live pictures and, when needed, its
// preferences, files every answer into the models, forwards preference
// reads and writes and remote commands from the rest of the program, watches
// for the server daemon on this computer, and reports what changed through
// change bits and notifications. Main thread only.

#include "foundation/LineBudget.h"
#include "platform/foundation/Foundation.h"
#include "platform/runloop/RunLoop.h"
#include "runtime/PexaEths.h"
#include "servers/citp/CitpUdpEthernet.h"
#include "servers/net/PexaNetworkInterface.h"
#include "servers/status/PexaObject.h"
#include "servers/status/PxOStatWire.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <netinet/in.h>
#include <sys/types.h>

// What the status controller asks of the rest of the program. Program()
// answers from the running application; tests give their own.
class PxOStatusHost {
public:
    virtual ~PxOStatusHost() = default;
    // Sends through the CITP endpoint (its senders choose the interface).
    virtual void sendTo(const pxostat::Bytes& datagram, const sockaddr_in& destination, bool local) = 0;
    // The CITP quarantine table (server name to entry).
    virtual platform::PlDictionary quarantineItems() = 0;
    virtual bool modalWindowOpen() = 0;
    // The process of the local server daemon, 0 or below for none.
    virtual pid_t daemonPID() = 0;
    virtual void forceAllowInterface(PexaEthInterface* eth, uint32_t address) = 0;
    // The user default "CITP_Port".
    virtual platform::PlString citpPortChoice() = 0;
    // The show patches a server at the address: such a server is wanted
    // from its first presence on.
    virtual bool isPatchedAddress(uint32_t address) = 0;

    static PxOStatusHost& Program();
};

class PxO_Control_Status final : public CitpStatusReceiver, public PexaEthsServerStatusLink {
public:
    static constexpr double kTimerInterval = 1.0 / 30.0;
    // The timer's pace while no server is known: only the once-a-second
    // part of a pass (the local daemon, the interface quarantine) has work.
    static constexpr double kIdleTimerInterval = 1.0;
    // The most servers kept known: anyone may announce under any name.
    static constexpr std::size_t kMaxServers = 1024;

    // The controller of the run, made on first use (it starts its timer).
    static PxO_Control_Status& instance();
    static PxO_Control_Status& defaultObject() { return instance(); }
    // The program's controller once made, else the newest one a test made; none before.
    static PxO_Control_Status* current();
    // The program's shutdown: the controller of the run goes (its timer
    // stopped, its observer and its link to the interface list taken back,
    // its server models no longer pointing at it); a program started later
    // makes a new one.
    static void endInstance();

    // A controller of its own (tests); it starts its timer only when asked.
    explicit PxO_Control_Status(PxOStatusHost& host, bool startTimer = true);
    ~PxO_Control_Status() override;
    PxO_Control_Status(const PxO_Control_Status&) = delete;
    PxO_Control_Status& operator=(const PxO_Control_Status&) = delete;

    // ---- Registry ----
    PexaObject* pexaObjectForName(const platform::PlString& name) const;
    PexaObject* pexaObjectForAddress(uint32_t address) const;
    PexaObject* pexaObjectForAddress(uint32_t address, bool local) const;
    PexaObject* addPexaForName(const platform::PlString& name);
    void updateAddresses();
    // Moves whenever what the address lookups answer can change: the
    // address table rebuilt, the local server named again.
    uint64_t registryGeneration() const { return registryGeneration_.load(std::memory_order_relaxed); }
    const platform::PlDictionary& pexas() const { return pexas_; }
    // The names of the servers whose presence is current.
    const platform::PlArray& currentNames() const { return current_list_; }
    int changes() const { return changes_; }
    bool daemonRunning() override { return daemonRunning_; }
    PexaNetworkInterface& networkInterface() const;
    double plocTimeout() const { return plocTimeout_; }
    void setPlocTimeout(double seconds) { plocTimeout_ = seconds; }
    bool plocReport() const { return plocReport_; }
    void setPlocReport(bool report) { plocReport_ = report; }
    const platform::PlString& localPexa() const { return localPexa_; }
    const platform::PlDictionary& visibleManagers() const { return visibleManagers_; }
    const platform::PlString& managerIdentity() const { return managerIdentity_; }
    static void setVerboseMode(bool verbose);
    platform::PlDictionary quarantineItems() const { return host_.quarantineItems(); }
    platform::PlString citpPortChoice() const { return host_.citpPortChoice(); }

    // ---- Status, preferences and commands ----
    void getPrefValue(const platform::PlString& name, PexaObject* pexa);
    void setPref(const platform::PlString& name, const platform::PlString& value, PexaObject* pexa, uint16_t flags = 0);
    // True when the old value existed and equals the new one.
    static bool setPrefValue(const platform::PlString& value, const platform::PlString& key,
                             const platform::PlDictionary& item);
    void requestLayerDetail(int layer, PexaObject* pexa);
    void sendPexaRemoteCommand(uint32_t word, const platform::PlString& name);
    void sendPexaRemoteCommand(uint32_t word, const platform::PlString& name, const uint8_t* data, size_t length);
    void forceSendPexaRemoteCommand(uint32_t word, uint32_t address);
    void sendPexaDaemonCommand(uint32_t code, const platform::PlString& name);
    void sendPexaDaemonCommand(uint32_t code, const pxostat::Bytes& data, const platform::PlString& name);
    static void sendMsg(const pxostat::Bytes& message, PexaObject* pexa);
    void refreshAllPexaStatus() override;
    void scanForInterfaces();
    void sendChangeNotificationsAndClear();
    void setupRemoteNotificationHandler();
    // Reports and clears the bits once per application update (what the
    // Remote window does where it exists); answers the bits that were set.
    int reportChangesAndClear();

    // ---- Receiving ----
    void handleMessage(const uint8_t* packet, bool local, uint32_t clientAddr, const char* ifname,
                       size_t pktlen) override;

    // ---- Timer ----
    void startupTimerIfNeeded();
    void stopTimerAndCloseSockets();
    // The running timer's interval in seconds (0: none).
    double timerInterval() const { return updateTimer_ ? timerInterval_ : 0; }
    void closeSockets() {}
    // One tick of the status timer.
    void timerProc();
    bool checkForDaemon();
    int runStatus();
    // A status text started a network verification: status texts are
    // recomputed about once a second until it ends.
    void startNetworkVerification();

    // A known server's addresses are matched again after an interface rescan.
    void ResetServerAddresses() override;

    static std::string combinedStrings(const std::vector<std::string>& strings);
    static std::vector<std::string> separatedStrings(const std::string& text);

    // What was dropped of the datagrams received, by reason.
    struct DropCounts {
        uint64_t unknownServer = 0;
        uint64_t badItem = 0;
        uint64_t badMessage = 0;
        uint64_t unknownOperation = 0;
        // Neither the status protocol, CITP nor the daemon's status.
        uint64_t unrecognised = 0;
        // A presence under a new name with kMaxServers known already.
        uint64_t tooManyServers = 0;
    };
    const DropCounts& dropCounts() const { return drops_; }
    int loopcount() const { return loopcount_; }

private:
    void handlePresence(const pxostat::ServerPresence& presence, uint32_t clientAddr, const char* ifname);
    void handleStatusReply(const uint8_t* packet, size_t length, bool local, uint32_t clientAddr);
    void handleDaemonStatus(const pxostat::DaemonStatus& status, uint32_t clientAddr);
    void changedAddress(PexaObject* pexa, uint32_t address);
    void send(const pxostat::Bytes& datagram, uint32_t address, uint16_t port, bool local);
    void handleRemoteNotification(const platform::PlNotification& notification);
    void logStatus(PexaObject* pexa);
    static std::string Key(uint32_t address);

    PxOStatusHost& host_;
    platform::PlDictionary pexas_;
    platform::PlDictionary addresses_;
    platform::PlString localPexa_;
    std::atomic<uint64_t> registryGeneration_{0};
    platform::PlArray current_list_;
    std::shared_ptr<platform::RunLoopTimer> updateTimer_;
    double timerInterval_ = 0;
    // The timer at the pace the known servers ask for.
    void paceTimer();
    platform::PlString managerIdentity_;
    platform::PlDictionary visibleManagers_;
    double plocTimeout_ = 5.0;
    bool plocReport_ = false;
    int loopcount_ = 0;
    int changes_ = 0;
    pid_t PexaDaemonPID_ = 0;
    bool daemonRunning_ = false;
    bool daemonChecked_ = false;
    double previousPass_ = 0;
    double graceEnd_ = 0;
    size_t previousQuarantineCount_ = 0;
    double pendingVerification_ = 0;
    bool remoteObserved_ = false;
    DropCounts drops_;
    // Each server's move and major change of status, said once a second.
    LinesByName movesSaid_;
    LinesByName statusSaid_;
};
