// Bytes a TCP peer could send, reassembled by the communication layer: CITP
// packets from a media server, or framed console messages with everything
// they are routed to (handshakes, notification-data pieces, remote
// notifications, event messages).
//
// Input: a first byte whose bit 0 selects CITP, then reads of the stream,
// each a length byte (1 to 256 bytes follow, cut at the end).

#include "platform/net/NetSystem.h"
#include "platform/runloop/Clock.h"
#include "runtime/SbCitpClientLink.h"
#include "runtime/SbPGlue.h"
#include "runtime/SbTaskQueue.h"
#include "runtime/VCommThread.h"
#include "runtime/VConnection.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include <arpa/inet.h>

namespace {

class Comm : public VCommThread {
public:
    void InitServices() override {}
    const char* DebugName() const override { return "Fuzz"; }
    void HandleQueueMsg(TRef<VMsg*>) override {}
    void ServiceConnections() override {}
};

class Citp : public SbCitpClientLink {
public:
    void registerMediaServerListener(const sockaddr_in&, int) override {}
    void RemoveMediaServer(const sockaddr_in&) override {}
    void routeTCPMessage(const uint8_t* packet, size_t length, bool, uint32_t) override {
        // The client may read the whole packet it is given.
        volatile uint8_t sum = 0;
        for (size_t i = 0; i < length; ++i) sum = static_cast<uint8_t>(sum + packet[i]);
        (void)sum;
    }
};

class NoNetwork : public platform::NetSystem {
public:
    int ReadServices(std::vector<platform::NetServiceConfig>&, std::vector<std::string>&) override {
        return 0;
    }
    bool ReadInterfaceAddresses(std::vector<platform::NetInterfaceAddress>&) override { return true; }
    platform::NetRouteResult ReadGatewayRoutes(std::vector<platform::NetRoute>&) override {
        return platform::NetRouteResult::kOK;
    }
    bool IsLoopbackInterface(const std::string&) override { return false; }
    bool PrimaryHardwareAddress(uint8_t mac[6]) override {
        std::memset(mac, 0, 6);
        return false;
    }
    bool PingThroughInterface(const std::string&, uint32_t) override { return false; }
};

void Drain(uint8_t queueID) {
    SbQueueEntry e;
    if (SbTaskQueue* q = SbPGlue::IDToQ(queueID))
        while (q->Wait(e, 0)) SbFreeQueueEntry(e);
}

Comm* SetUp() {
    static platform::ManualClock clock;
    platform::InstallClock(&clock);
    static NoNetwork network;
    platform::InstallNetSystem(&network);
    static Citp citp;
    SbCitpClientLink::Install(&citp);
    SbPGlue::CreateQueueRecord();
    for (uint8_t id : {kModelQueueID, kMainThreadQueueID}) SbPGlue::SetQueue(id, SbTaskQueue::Create());
    gHIDispatcherReady = true;
    gModelDispatcherReady = true;
    static Comm comm;
    comm.RegisterDefaultQueue(SbPGlue::IDToQ(kModelQueueID));
    return &comm;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Comm* comm = SetUp();
    if (size < 1) return 0;
    TCPDataListener listener;
    listener.mClientAddr.sin_family = AF_INET;
    listener.mClientAddr.sin_port = htons(4000);
    listener.mCommThreadService = (data[0] & 1) ? kCommThreadServiceCITPClient : kCommThreadServiceVApp;
    size_t at = 1;
    while (at < size && !listener.mInvalidFlag) {
        size_t n = std::min<size_t>(size_t{data[at]} + 1, size - at - 1);
        ++at;
        if (n == 0) break;
        comm->BuildPacketsFromStream(&listener, data + at, n);
        at += n;
    }
    for (uint8_t id : {kModelQueueID, kMainThreadQueueID, kCommQueueID}) Drain(id);
    return 0;
}
