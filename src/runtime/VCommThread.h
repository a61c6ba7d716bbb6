#pragma once

// The runtime's communication object: the one reader of the comm task queue,
// the owner of the table of network services and their TCP connections, and
// the place where framed console messages and CITP packets arriving over TCP
// are reassembled and routed. Exactly one exists; the application derives
// its own (its service is the CITP client, 6).
//
// It has no thread of its own here: Main installs the queue reader as a
// run-loop source and the housekeeping as a one-second timer on the calling
// thread's run loop (the main run loop) and returns. Everything but
// SignalVCommThread runs on that thread.
//
// The console-to-console side (published services, the handshake, console
// framing and routing, forwarding per service) is built and idle: nothing in
// the application makes a console peer connect, and a console listener, when
// one is published, only listens on 127.0.0.1.

#include "foundation/TRef.h"
#include "platform/foundation/PlBase.h"
#include "platform/net/RunLoopSocket.h"
#include "runtime/SbCommLink.h"
#include "runtime/SbPQueueHandler.h"
#include "runtime/SbPThread.h"

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <netinet/in.h>

class VConnection;
class VData;
class VMsg;
class VMsgNotificationDataCollector;
class VPortListener;
class SbTaskQueue;
struct TCPDataListener;
struct ZKHeader;

enum : uint32_t {
    kCommThreadServiceNone = 0,
    kCommThreadServicePanelServer = 1,
    kCommThreadServiceVApp = 2,
    kCommThreadServiceLuminaire = 3,
    kCommThreadServiceZUB = 4,
    kCommThreadServiceOtherConsole = 5,
    kCommThreadServiceCITPClient = 6,
    kCommThreadServiceCount = 7,
};

// Notification types of the comm queue.
enum : uint32_t {
    kCommPublishService = 1,
    kCommServiceResolved = 2,
    kCommServiceReady = 3,
    kCommRegisterMsgQueue = 4,
    kCommRegisterClassMsgQueue = 5,
    kCommRegisterClassNotifyQueue = 6,
    kCommRegisterDefaultQueue = 7,
    kCommRegisterRecordingQueue = 8,
};

struct VCommServiceRow {
    uint8_t resolved = 0;
    uint8_t ready = 0;
    uint16_t port = 0;
    platform::PlRef<VConnection> sendConnection;
    const char* serviceType = nullptr;
    const char* name = "";
};

// Process-wide values of the layer.
extern std::atomic<uint16_t> gCITP_TCPPort;
extern std::atomic<bool> gVCommThreadBusySignal;
extern std::atomic<uint64_t> gVCommThreadBusyTime;
// Set when the network configuration changed; the application's one-second
// service acts on it and clears it.
extern std::atomic<bool> gSabrelEthernetConfigChanged;

class VCommThread : public SbPThread, public SbPQueueHandler {
public:
    static constexpr int kClassTableSize = 234;
    // Entries the reader takes per wake-up, and while busy.
    static constexpr int kReaderBudget = 100;
    static constexpr int kBusyReaderBudget = 10;

    VCommThread();
    ~VCommThread() override;

    // The task's routine: installs the reader source and the timer on the
    // current run loop; for the CITP client's service it returns 0 at once.
    int Main() override;
    virtual void MainPostInit();
    virtual int MainLoop();
    virtual void InitServices() = 0;
    virtual const char* DebugName() const;
    void HandleQueueMsg(TRef<VMsg*> msg) override = 0;
    virtual void DoResolvedService(uint32_t service);
    virtual void HandleConnectionMsg(TRef<VMsg*> msg, uint32_t service, uint32_t deviceID,
                                     TCPDataListener* listener);
    virtual void ServiceConnections() = 0;
    virtual void RemoveConnectionForService(uint32_t service, VConnection* connection);
    virtual void RemoveOtherConsole(uint32_t machineID, bool alsoRemoveListener);
    virtual void HandleMessagesToOtherConsoles();
    virtual void Receive(TRef<VMsg*> msg, TCPDataListener* listener);
    virtual SbTaskQueue* GetQueueFromMsgHeader(TRef<VMsg*> msg);
    void HandleQueueData(uint32_t tagWord, uintptr_t value, TRef<VData*> data) override;
    void HandleQueueNotification(uint32_t type, uintptr_t value1, uintptr_t value2) override;
    virtual VConnection* GetOtherConsoleConnection(const platform::RunLoopSocket* socket);
    virtual VConnection* GetMediaServerConnection(const platform::RunLoopSocket* socket);

    // Wakes the reader; does nothing before MainPostInit has run. Any thread.
    static void Signal();

    // Queue registration.
    void RegisterMsgQueue(uint8_t messageID, SbTaskQueue* queue);
    void RegisterClassMsgQueue(uint32_t eventClass, SbTaskQueue* queue);
    void RegisterClassNotifyQueue(uint32_t eventClass, SbTaskQueue* queue);
    void RegisterDefaultQueue(SbTaskQueue* queue) { mDefaultQueue = queue; }
    void RemoveQueue(SbTaskQueue* queue);

    // Services and connections.
    static uint32_t GetServiceID(const char* serviceType);
    static const char* GetServiceString(uint32_t service);
    static uint32_t GetIDFromServiceName(const char* name);
    VConnection* GetConnection(uint32_t service, const platform::RunLoopSocket* socket);
    void ReleaseSendConnection(uint32_t service);
    void RegisterTCPDataClient(int nativeSocket, const sockaddr_in& peer, uint32_t service);
    bool SendToConnection(uint32_t service, TRef<VMsg*> msg);
    void HandleQueueForService(SbTaskQueue* queue, uint32_t service);
    void DoIdle(uint32_t service);
    bool ClientAcknowledge(TRef<VMsg*> msg, uint32_t service, uint32_t deviceID);
    // A TCP listener of a service type ending in "_tcp.", on 127.0.0.1;
    // null when it cannot be made or its port is not unique.
    std::unique_ptr<VPortListener> publishServiceOfType(const char* serviceType, const char* name,
                                                        uint16_t port, uint32_t service,
                                                        platform::RunLoopSocket::Callback callback);

    // Reception, on the run-loop thread.
    static void ReceiveCallBack(platform::RunLoopSocket& socket, platform::SocketCallBackType type,
                                const sockaddr_in* address, const void* data, size_t length);
    void BuildPacketsFromStream(TCPDataListener* listener, const uint8_t* bytes, size_t length);
    int CheckHdrLength(TCPDataListener* listener, const uint8_t* frame);
    void HandleCompletePacket(TCPDataListener* listener, const uint8_t* frame, int length);
    void BuildCITPFromStream(TCPDataListener* listener, const uint8_t* bytes, size_t length);
    uint32_t CheckCITPHdrLength(TCPDataListener* listener, const uint8_t* header);
    void HandleCompleteCITPPacket(TCPDataListener* listener, const uint8_t* packet, size_t length);

    // The reader's pass and the timer's step (the run loop calls them).
    void ReadCommQueue();
    void TimerFired();

    // State, for the application and for tests.
    uint32_t GetMachineID() const { return mMachineID; }
    SbTaskQueue* GetCommQueue() const { return mCommQueue; }
    VCommServiceRow& GetServiceRow(uint32_t service) { return mServices[service % kCommThreadServiceCount]; }
    SbTaskQueue* GetClassMsgQueue(uint32_t c) const {
        return c < kClassTableSize ? mClassMsgQueues[c] : nullptr;
    }
    SbTaskQueue* GetClassNotifyQueue(uint32_t c) const {
        return c < kClassTableSize ? mClassNotifyQueues[c] : nullptr;
    }
    SbTaskQueue* GetDefaultQueue() const { return mDefaultQueue; }
    SbTaskQueue* GetRecordingQueue() const { return mRecordingQueue; }
    // The queues registered for a message ID, in chain order.
    int GetMsgQueues(uint8_t messageID, SbTaskQueue** out, int capacity) const;
    VPortListener* GetServiceListener() const { return mServiceListener.get(); }
    VPortListener* GetOtherConsoleListener() const { return mOtherConsoleListener.get(); }
    const VMsgNotificationDataCollector* GetCollector(uint8_t transaction) const {
        return mCollectors[transaction];
    }
    uint16_t GetBonjourPort() const;

    static uint32_t sMyService;
    static VCommThread* sVCommThread;
    static std::atomic<bool> sInitServicesDone;

protected:
    SbTaskQueue* mLuminaireForwardQueue = nullptr;
    SbTaskQueue* mVAppForwardQueue = nullptr;
    bool mOtherConsolesActive = false;

private:
    struct QueueLink {
        SbTaskQueue* queue = nullptr;
        QueueLink* next = nullptr;
    };

    class Link : public SbCommLink {
    public:
        explicit Link(VCommThread* owner) : mOwner(owner) {}
        void Signal() override { VCommThread::Signal(); }
        const char* DebugName() const override { return mOwner->DebugName(); }
        uint16_t MyIntraConsoleAddr() const override;

    private:
        VCommThread* mOwner;
    };

    void CollectNotificationData(TRef<VMsg*> msg);
    // Takes the queue's entries within the budget; true when some were left.
    bool TakeWithinBudget(const std::function<int()>& takeOne);
    void DropConnection(VConnection* connection, TCPDataListener* listener);

    uint32_t mMachineID = 0;
    SbTaskQueue* mCommQueue = nullptr;
    std::shared_ptr<platform::RunLoopTimer> mTimer;
    std::unique_ptr<VPortListener> mServiceListener;
    std::unique_ptr<VPortListener> mOtherConsoleListener;
    SbTaskQueue* mDefaultQueue = nullptr;
    QueueLink mMsgQueues[256];
    SbTaskQueue* mClassMsgQueues[kClassTableSize] = {};
    SbTaskQueue* mClassNotifyQueues[kClassTableSize] = {};
    SbTaskQueue* mRecordingQueue = nullptr;
    VCommServiceRow mServices[kCommThreadServiceCount];

    VMsgNotificationDataCollector* mCollectors[256] = {};
    uint8_t mCurrSubId[36] = {};
    uint32_t mLastPieceOffset = 0;
    uint64_t mLastDownReport = 0;
    Link mLink{this};
};

// Utility functions of the layer.
uint32_t VCommThreadGetServicesForDest(const ZKHeader* header);
uint16_t VCommThreadGetBonjourPort();
void VCommThreadPrintf(const ZKHeader* header, const char* format, ...) __attribute__((format(printf, 2, 3)));
void VCommThreadPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void VCommThreadDump(const char* text, TRef<VMsg*> msg);
void VCommThreadDumpSvc(const char* text, TRef<VMsg*> msg, const char* serviceName);
// Logs the text ten times, 50 ticks apart; on a developer's machine (the
// list is empty here) once, then aborts.
void VFatalErrorDebug(const char* text);
