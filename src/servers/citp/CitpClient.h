#pragma once

// The single object through which the program reaches CITP: it owns the UDP
// endpoint and the presence reader, gives them their start-up values, and is
// served once a second by the communication object. Its base is the media
// client of MSEX, which keeps one record per connected media server; this
// program never connects to a media server itself, so that client stays
// empty and idle, and only the operations below are in use.

#include "app/VHelmarComm.h"
#include "platform/foundation/Foundation.h"
#include "runtime/SbCitpClientLink.h"
#include "servers/citp/CitpUdpEthernet.h"
#include "servers/citp/MSEX.h"

#include <memory>
#include <string>

// The media client of MSEX (its per-server records, connections and
// catalogue caches). Nothing in this program adds a server to it.
class V_Media : public CitpClientProtocol {
public:
    explicit V_Media(CitpHost& host);
    ~V_Media() override;
    V_Media(const V_Media&) = delete;
    V_Media& operator=(const V_Media&) = delete;

    // The operator picked another network port (a display name or
    // "Automatically Detect"): kept, told to the presence reader, stored as
    // the user default "CITP_Port" and saved with the preferences.
    void changePortName(const platform::PlString& name);
    void setLiveStatusClient(CITPLiveStatusClient* client) { liveStatusClient_ = client; }
    CITPLiveStatusClient* liveStatusClient() const { return liveStatusClient_; }
    // The per-second step over the connected servers.
    void timerProc();
    // Adds a record for the presence entry; with none, renumbers the records.
    void addActiveServer(const platform::PlDictionary& entry);

    void selPlocAdded(const platform::PlDictionary&) override {}
    void selPlocChanged(const platform::PlDictionary&) override {}
    void selPlocRemoved(const platform::PlDictionary&) override {}

    const platform::PlArray& activeServers() const { return activeServers_; }
    const platform::PlString& portName() const { return portName_; }
    MSEX* getMSex() const { return MSex_.get(); }

protected:
    CitpHost& host_;
    platform::PlArray activeServers_;
    platform::PlDictionary mediaIndex_;
    platform::PlDictionary mediaThumbs_;
    platform::PlArray images_;
    CITPLiveStatusClient* liveStatusClient_ = nullptr;
    std::unique_ptr<MSEX> MSex_;
    platform::PlString portName_;
};

class CitpClient final : public V_Media, public VHelmarComm::CitpService, public SbCitpClientLink {
public:
    // The client of the run, made on first use from the program's host.
    static CitpClient& instance();
    // Whether instance() made it already.
    static bool exists();
    // The program's shutdown: the client of the run goes (its endpoint's
    // sockets closed, the communication object and layer no longer reach
    // it); a program started later makes a new one on first use.
    static void endInstance();

    // Opens the endpoint (rescanning the interfaces) and makes the presence
    // reader; a client of its own for tests.
    explicit CitpClient(CitpHost& host);
    ~CitpClient() override;

    CitpUdpEthernet* getCitpUdpEthernet() const { return mCitpUdpEthernet.get(); }

    // The once-a-second service: presence and interface ageing, then the
    // media client's step.
    void serviceConnections() override;
    void ethernetConfigChanged() override;
    VConnection* getMediaServerConnection(const platform::RunLoopSocket* socket) override;

    void registerMediaServerListener(const sockaddr_in& peer, int nativeSocket) override;
    void RemoveMediaServer(const sockaddr_in& peer) override;
    void routeTCPMessage(const uint8_t* packet, size_t length, bool local, uint32_t clientAddr) override;

    // The presence name: "<debug name> on <computer name>" when the computer
    // name is at least as long as a non-empty debug name and does not begin
    // with it, else the computer name alone.
    static std::string presenceName(const std::string& computerName, const std::string& debugName);

    // The CITP side's start-up: the communication object makes the client,
    // and the communication layer hands it media-server connections.
    static void installInApplication();

private:
    std::unique_ptr<CitpUdpEthernet> mCitpUdpEthernet;
};

// Base of the receivers of live frames; a new one becomes the client's
// receiver, and one that goes leaves the client without one.
class CitpMediaClient : public CITPLiveStatusClient {
public:
    explicit CitpMediaClient(V_Media& client);
    CitpMediaClient();
    ~CitpMediaClient() override;
    CitpMediaClient(const CitpMediaClient&) = delete;
    CitpMediaClient& operator=(const CitpMediaClient&) = delete;

    void handleLiveStatus(const platform::PlDictionary&, bool, const platform::PlDictionary&, int) override {}

private:
    V_Media& client_;
};
