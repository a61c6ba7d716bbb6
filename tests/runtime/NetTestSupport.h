#pragma once

// Fixtures of the network tests: a network system the test describes, the
// runtime's log lines, a communication object with a stand-in CITP client,
// a loopback TCP peer, and running the main loop until something happened.

#include "RuntimeTestSupport.h"

#include "platform/net/NetSystem.h"
#include "runtime/SbCitpClientLink.h"
#include "runtime/VCommThread.h"
#include "runtime/VConnection.h"

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <netinet/in.h>

// Runs the main run loop until `done` answers true; false after `seconds`.
bool RunMainLoopUntil(const std::function<bool()>& done, int seconds = 10);
// A few passes of the main loop, for what must not happen.
void RunMainLoopBriefly(int passes = 5);

sockaddr_in LoopbackAddress(uint16_t port);

// Everything the runtime logged while it lives.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    // Lines containing the text.
    int Count(const std::string& text) const;
    std::vector<std::string> Lines() const;

private:
    mutable std::mutex mLock;
    std::vector<std::string> mLines;
};

// A network as the test describes it.
class FakeNetSystem : public platform::NetSystem {
public:
    int servicesError = 0;
    std::vector<platform::NetServiceConfig> services;
    std::vector<std::string> currentSet; // empty: every service
    std::vector<platform::NetInterfaceAddress> addresses;
    platform::NetRouteResult routesResult = platform::NetRouteResult::kOK;
    std::vector<platform::NetRoute> routes;
    bool havePrimary = false;
    uint8_t primaryMac[6] = {};
    // Interface names through which a ping of an address (host order) succeeds.
    std::map<uint32_t, std::vector<std::string>> pingable;

    int ReadServices(std::vector<platform::NetServiceConfig>& out, std::vector<std::string>& set) override;
    bool ReadInterfaceAddresses(std::vector<platform::NetInterfaceAddress>& out) override;
    platform::NetRouteResult ReadGatewayRoutes(std::vector<platform::NetRoute>& out) override;
    bool IsLoopbackInterface(const std::string& name) override { return name == "lo"; }
    bool PrimaryHardwareAddress(uint8_t mac[6]) override;
    bool PingThroughInterface(const std::string& interface, uint32_t address) override;

    // Forgets everything described so far.
    void Clear();
    // A configured Ethernet service with a manual address ("" for DHCP).
    platform::NetServiceConfig&
    AddService(const std::string& device, const std::string& address, const std::string& mask,
               platform::NetInterfaceKind kind = platform::NetInterfaceKind::kEthernet);
    // An interface address that is up and running (flags 0: use these).
    void AddAddress(const std::string& name, uint32_t address, uint32_t mask, unsigned flags = 0);
    void AddLink(const std::string& name, const uint8_t mac[6], unsigned flags = 0);

    mutable std::mutex lock;
    int pings = 0;
};

// The CITP client as the communication layer sees it: connections to media
// servers, the packets routed to them, the servers removed.
class FakeCitpClient : public SbCitpClientLink {
public:
    FakeCitpClient() { Install(this); }
    ~FakeCitpClient() override;

    // connectToMediaServer: a connection for service 6, connected as initiator.
    platform::PlRef<VConnection> Connect(const sockaddr_in& server);
    VConnection* GetMediaServerConnection(const platform::RunLoopSocket* socket);

    void registerMediaServerListener(const sockaddr_in& peer, int nativeSocket) override;
    void RemoveMediaServer(const sockaddr_in& peer) override;
    void routeTCPMessage(const uint8_t* packet, size_t length, bool local, uint32_t clientAddr) override;

    std::vector<platform::PlRef<VConnection>> connections;
    std::vector<std::vector<uint8_t>> packets;
    std::vector<uint32_t> packetSenders;
    int registered = 0;
    int removed = 0;
};

// The application's communication object, for tests: no services of its
// own, messages from the comm queue counted.
class TestComm : public VCommThread {
public:
    explicit TestComm(FakeCitpClient* citp = nullptr) : mCitp(citp) {}
    void InitServices() override { ++initServices; }
    const char* DebugName() const override { return "TestComm"; }
    void HandleQueueMsg(TRef<VMsg*> msg) override { handled.push_back(msg); }
    void ServiceConnections() override { ++serviceConnections; }
    VConnection* GetMediaServerConnection(const platform::RunLoopSocket* socket) override {
        return mCitp ? mCitp->GetMediaServerConnection(socket) : nullptr;
    }

    int initServices = 0;
    int serviceConnections = 0;
    std::vector<TRef<VMsg*>> handled;

private:
    FakeCitpClient* mCitp;
};

// The runtime's queues and clock, the main loop's application object, a
// described network and (made on demand) the communication object.
class NetFixture : public RuntimeFixture {
protected:
    void SetUp() override;
    void TearDown() override;
    // Replaces the comm queue the fixture made with the object's own.
    TestComm& MakeComm(FakeCitpClient* citp = nullptr);

    FakeNetSystem mNet;
    std::unique_ptr<platform::ScopedNetSystem> mScopedNet;
    std::unique_ptr<TestComm> mComm;
};

// A TCP peer on 127.0.0.1 with a port of the system's choice.
class LoopbackServer {
public:
    LoopbackServer();
    ~LoopbackServer();
    uint16_t port() const { return mPort; }
    // Waits (running the main loop) for the connection; its descriptor.
    int Accept();
    // Reads what arrived, running the main loop, until `count` bytes or time is up.
    std::vector<uint8_t> Read(size_t count, int seconds = 10);
    bool Write(const std::vector<uint8_t>& bytes);
    // True once the peer closed its side.
    bool SawEnd(int seconds = 10);
    // Drops the connection at once (a reset, not an orderly close).
    void Reset();
    int fd() const { return mPeer; }

private:
    int mListen = -1;
    int mPeer = -1;
    uint16_t mPort = 0;
};

// One CITP packet: the header's cookie, version 1.0, the size at offset 8
// (little-endian, counting the header), then `body`.
std::vector<uint8_t> CitpPacket(const std::vector<uint8_t>& body, uint32_t declaredSize = 0);
