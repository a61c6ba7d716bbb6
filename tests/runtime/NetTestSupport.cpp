#include "NetTestSupport.h"

#include "platform/runloop/RunLoop.h"
#include "runtime/RuntimeLog.h"

#include <chrono>
#include <cstring>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

bool RunMainLoopUntil(const std::function<bool()>& done, int seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        platform::RunLoop::Main().RunFor(std::chrono::milliseconds(5), true);
    }
    return true;
}

void RunMainLoopBriefly(int passes) {
    for (int i = 0; i < passes; ++i) platform::RunLoop::Main().RunFor(std::chrono::milliseconds(5), false);
}

sockaddr_in LoopbackAddress(uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// ---------------------------------------------------------------------------

LogCapture::LogCapture() {
    RtLogInstallObserver([this](uint8_t, const std::string& text) {
        std::lock_guard<std::mutex> g(mLock);
        mLines.push_back(text);
    });
}

LogCapture::~LogCapture() {
    RtLogInstallObserver(nullptr);
}

int LogCapture::Count(const std::string& text) const {
    std::lock_guard<std::mutex> g(mLock);
    int n = 0;
    for (const auto& l : mLines) n += l.find(text) != std::string::npos;
    return n;
}

std::vector<std::string> LogCapture::Lines() const {
    std::lock_guard<std::mutex> g(mLock);
    return mLines;
}

// ---------------------------------------------------------------------------

int FakeNetSystem::ReadServices(std::vector<platform::NetServiceConfig>& out, std::vector<std::string>& set) {
    std::lock_guard<std::mutex> g(lock);
    out = services;
    if (currentSet.empty()) {
        set.clear();
        for (const auto& s : services) set.push_back(s.serviceID);
    } else {
        set = currentSet;
    }
    return servicesError;
}

bool FakeNetSystem::ReadInterfaceAddresses(std::vector<platform::NetInterfaceAddress>& out) {
    std::lock_guard<std::mutex> g(lock);
    out = addresses;
    return true;
}

platform::NetRouteResult FakeNetSystem::ReadGatewayRoutes(std::vector<platform::NetRoute>& out) {
    std::lock_guard<std::mutex> g(lock);
    out = routes;
    return routesResult;
}

bool FakeNetSystem::PrimaryHardwareAddress(uint8_t mac[6]) {
    std::lock_guard<std::mutex> g(lock);
    static const uint8_t kNone[6] = {};
    std::memcpy(mac, havePrimary ? primaryMac : kNone, 6);
    return havePrimary;
}

bool FakeNetSystem::PingThroughInterface(const std::string& interface, uint32_t address) {
    std::lock_guard<std::mutex> g(lock);
    ++pings;
    auto it = pingable.find(address);
    if (it == pingable.end()) return false;
    for (const auto& n : it->second)
        if (n == interface) return true;
    return false;
}

void FakeNetSystem::Clear() {
    std::lock_guard<std::mutex> g(lock);
    servicesError = 0;
    services.clear();
    currentSet.clear();
    addresses.clear();
    routesResult = platform::NetRouteResult::kOK;
    routes.clear();
    havePrimary = false;
    pingable.clear();
    pings = 0;
}

platform::NetServiceConfig& FakeNetSystem::AddService(const std::string& device, const std::string& address,
                                                      const std::string& mask,
                                                      platform::NetInterfaceKind kind) {
    platform::NetServiceConfig s;
    s.serviceID = "svc-" + device + "-" + std::to_string(services.size());
    s.deviceName = device;
    s.kind = kind;
    s.serviceName = "Service " + device;
    s.interfaceName = device;
    if (!address.empty()) {
        s.addresses = {address};
        s.subnetMasks = {mask};
        s.configMethod = "Manual";
    } else {
        s.configMethod = "DHCP";
    }
    services.push_back(s);
    return services.back();
}

void FakeNetSystem::AddAddress(const std::string& name, uint32_t address, uint32_t mask, unsigned flags) {
    platform::NetInterfaceAddress a;
    a.name = name;
    a.flags = flags != 0 ? flags : (platform::kNetIfUp | platform::kNetIfRunning | platform::kNetIfBroadcast);
    a.family = platform::NetInterfaceAddress::kInet;
    a.address = address;
    a.netmask = mask;
    addresses.push_back(a);
}

void FakeNetSystem::AddLink(const std::string& name, const uint8_t mac[6], unsigned flags) {
    platform::NetInterfaceAddress a;
    a.name = name;
    a.flags = flags != 0 ? flags : (platform::kNetIfUp | platform::kNetIfRunning | platform::kNetIfBroadcast);
    a.family = platform::NetInterfaceAddress::kLink;
    std::memcpy(a.hardware, mac, 6);
    a.hardwareLength = 6;
    a.stats.type = 6;
    a.stats.mtu = 1500;
    a.stats.inPackets = 11;
    a.stats.outBytes = 2222;
    addresses.push_back(a);
}

// ---------------------------------------------------------------------------

FakeCitpClient::~FakeCitpClient() {
    if (Installed() == this) Install(nullptr);
    for (auto& c : connections) c->invalidate();
}

platform::PlRef<VConnection> FakeCitpClient::Connect(const sockaddr_in& server) {
    auto c = VConnection::initForService(6, 0, "TestComm", "Media Server");
    c->connectDirect(server, 6, 0, true);
    connections.push_back(c);
    return c;
}

VConnection* FakeCitpClient::GetMediaServerConnection(const platform::RunLoopSocket* socket) {
    for (auto& c : connections)
        if (socket != nullptr && c->getSocket().get() == socket) return c.get();
    return nullptr;
}

void FakeCitpClient::registerMediaServerListener(const sockaddr_in& peer, int nativeSocket) {
    for (auto& c : connections)
        if (c->sendSocketInfo().sin_addr.s_addr == peer.sin_addr.s_addr) {
            c->registerListener(peer, nativeSocket);
            ++registered;
        }
}

void FakeCitpClient::RemoveMediaServer(const sockaddr_in& peer) {
    for (auto it = connections.begin(); it != connections.end();) {
        if ((*it)->sendSocketInfo().sin_addr.s_addr == peer.sin_addr.s_addr) {
            (*it)->invalidate();
            it = connections.erase(it);
            ++removed;
        } else {
            ++it;
        }
    }
}

void FakeCitpClient::routeTCPMessage(const uint8_t* packet, size_t length, bool, uint32_t clientAddr) {
    packets.emplace_back(packet, packet + length);
    packetSenders.push_back(clientAddr);
}

// ---------------------------------------------------------------------------

void NetFixture::SetUp() {
    EnsureTestApplication();
    RuntimeFixture::SetUp();
    mScopedNet = std::make_unique<platform::ScopedNetSystem>(mNet);
}

void NetFixture::TearDown() {
    mComm.reset();
    gVCommThreadBusySignal = false;
    gVCommThreadBusyTime = 0;
    gCITP_TCPPort = 0;
    VCommThread::sMyService = kCommThreadServiceCITPClient;
    mScopedNet.reset();
    RuntimeFixture::TearDown();
}

TestComm& NetFixture::MakeComm(FakeCitpClient* citp) {
    DropQueue(kCommQueueID);
    mComm = std::make_unique<TestComm>(citp);
    return *mComm;
}

// ---------------------------------------------------------------------------

LoopbackServer::LoopbackServer() {
    mListen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = LoopbackAddress(0);
    EXPECT_EQ(bind(mListen, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    EXPECT_EQ(listen(mListen, 4), 0);
    socklen_t len = sizeof a;
    getsockname(mListen, reinterpret_cast<sockaddr*>(&a), &len);
    mPort = ntohs(a.sin_port);
}

LoopbackServer::~LoopbackServer() {
    if (mPeer >= 0) close(mPeer);
    if (mListen >= 0) close(mListen);
}

int LoopbackServer::Accept() {
    RunMainLoopUntil([&] {
        pollfd p{mListen, POLLIN, 0};
        return poll(&p, 1, 0) > 0;
    });
    mPeer = accept4(mListen, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    return mPeer;
}

std::vector<uint8_t> LoopbackServer::Read(size_t count, int seconds) {
    std::vector<uint8_t> got;
    uint8_t buffer[65536];
    RunMainLoopUntil(
        [&] {
            for (;;) {
                ssize_t n = recv(mPeer, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                got.insert(got.end(), buffer, buffer + n);
            }
            return got.size() >= count;
        },
        seconds);
    return got;
}

bool LoopbackServer::Write(const std::vector<uint8_t>& bytes) {
    return send(mPeer, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

bool LoopbackServer::SawEnd(int seconds) {
    return RunMainLoopUntil(
        [&] {
            uint8_t b;
            ssize_t n = recv(mPeer, &b, 1, 0);
            return n == 0;
        },
        seconds);
}

void LoopbackServer::Reset() {
    if (mPeer < 0) return;
    linger hard{1, 0};
    setsockopt(mPeer, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    close(mPeer);
    mPeer = -1;
}

// ---------------------------------------------------------------------------

std::vector<uint8_t> CitpPacket(const std::vector<uint8_t>& body, uint32_t declaredSize) {
    std::vector<uint8_t> p = {'C', 'I', 'T', 'P', 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 'M', 'S', 'E', 'X'};
    uint32_t size = declaredSize != 0 ? declaredSize : static_cast<uint32_t>(20 + body.size());
    for (int i = 0; i < 4; ++i) p[8 + i] = static_cast<uint8_t>(size >> (8 * i));
    p.insert(p.end(), body.begin(), body.end());
    return p;
}
