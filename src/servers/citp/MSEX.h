#pragma once

// The program's reader of CITP traffic: the tables of the media servers that
// announce themselves with presence messages, the visible ones (heard on an
// interface the transport uses) and the quarantined ones (heard only on an
// interface it does not use), each entry dropped five seconds after its
// server was last heard; and the MSEX stream frames, decoded and handed to
// the receiver of live frames. The program announces nothing of its own: the
// presence details given here are recorded only. Main thread only.

#include "foundation/LineBudget.h"
#include "platform/foundation/Foundation.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// Told of visible servers as they come, change their state and go.
class CitpClientProtocol {
public:
    virtual ~CitpClientProtocol() = default;
    virtual void selPlocAdded(const platform::PlDictionary& entry) = 0;
    virtual void selPlocChanged(const platform::PlDictionary& entry) = 0;
    virtual void selPlocRemoved(const platform::PlDictionary& entry) = 0;
};

// The receiver of live frames (the server browser strip registers as one).
class CITPLiveStatusClient {
public:
    virtual ~CITPLiveStatusClient() = default;
    // frame: "source", "width", "height", "format", "image", "data";
    // server: "ipAddr".
    virtual void handleLiveStatus(const platform::PlDictionary& frame, bool local,
                                  const platform::PlDictionary& mediaServer, int sourceIdentifier) = 0;
};

// What the reader counted of the datagrams it could not take.
struct MSEXDropCounts {
    uint64_t presenceTooSmall = 0;
    uint64_t presenceBadText = 0;
    uint64_t badStreamFrame = 0;
    // A presence under a new name while a table holds kMaxServers already.
    uint64_t tableFull = 0;
};

class MSEX {
public:
    // The name of a server whose name clashes show the one-time alert.
    static constexpr const char* kDuplicateWatchName = "PexaTolvane123";
    static constexpr double kPresenceTimeout = 5.0;
    // Each table keeps at most so many names until they age out: anyone may
    // announce under any name, and a stream of new ones would otherwise
    // grow the tables (and the log) without end.
    static constexpr std::size_t kMaxServers = 1024;

    // Installs the process-wide broken-pipe handler.
    explicit MSEX(bool singleThreaded);
    ~MSEX();
    MSEX(const MSEX&) = delete;
    MSEX& operator=(const MSEX&) = delete;

    // The host object (not owned).
    void setHost(CitpClientProtocol* host) { hostProgram = host; }
    // Where stream frames go; asked for every frame, so it follows changes
    // of the receiver.
    void setLiveStatusReceiver(std::function<CITPLiveStatusClient*()> receiver) {
        liveStatusReceiver_ = std::move(receiver);
    }

    void setPLocType(const platform::PlString& type, const platform::PlString& name);
    void setPLocState(const platform::PlString& state);
    // Records the port name; this reader opens no CITP socket of its own,
    // so there is none to close.
    void setMSexPortName(const platform::PlString& name);

    // quarantine: 0 for an accepted interface, 1 or 2 as the transport
    // classified it.
    void handleCITPMessage(const uint8_t* packet, size_t length, bool local, uint32_t clientAddr,
                           const char* ifname, int quarantine);
    // Once a second: ages both tables, then the transport's interface
    // traffic, with the same cut-off.
    void checkVisibleAges();

    // The live tables: server name to entry ("ipAddr", "tcpPort", "lastSeen",
    // "type", "name", "state", "isLocal", "bsdName").
    const platform::PlDictionary& visibleItems() const { return visibleItems_; }
    const platform::PlDictionary& quarantineItems() const { return quarantineItems_; }

    const platform::PlString& PLocType() const { return PLocType_; }
    const platform::PlString& PLocName() const { return PLocName_; }
    const platform::PlString& PLocState() const { return PLocState_; }
    bool PLocChanged() const { return PLocChanged_; }
    const platform::PlString& portName() const { return portName_; }
    bool singleThreaded() const { return singleThreaded_; }
    bool onlyListenToMediaServers() const { return onlyListenToMediaServers_; }
    const MSEXDropCounts& dropCounts() const { return drops_; }

    // The duplicate-name statistics of the run.
    static int duplicatePexaWarnings();
    static void resetDuplicatePexaWarning();

private:
    void handlePresence(const uint8_t* packet, size_t length, bool local, uint32_t clientAddr, const char* ifname,
                        int quarantine);
    void handleStreamFrame(const uint8_t* packet, size_t length, bool local, uint32_t clientAddr);

    CitpClientProtocol* hostProgram = nullptr;
    std::function<CITPLiveStatusClient*()> liveStatusReceiver_;
    bool singleThreaded_ = true;
    bool onlyListenToMediaServers_ = true;
    platform::PlDictionary visibleItems_;
    platform::PlDictionary quarantineItems_;
    platform::PlString PLocType_;
    platform::PlString PLocName_;
    platform::PlString PLocState_;
    bool PLocChanged_ = false;
    platform::PlString portName_;
    // A line about a known name (its move, its new state) is said once a
    // second at most, since a sender may change either with every presence.
    // Kept for the visible names.
    LinesByName linesSaid_;
    MSEXDropCounts drops_;
};
