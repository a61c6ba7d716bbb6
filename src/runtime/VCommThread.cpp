#include "runtime/VCommThread.h"

#include "foundation/VCDesc.h"
#include "foundation/VData.h"
#include "foundation/VMsg.h"
#include "foundation/VSystemLog.h"
#include "foundation/VTaskManager.h"
#include "platform/probes/StaticProbes.h"
#include "platform/runloop/Clock.h"
#include "platform/runloop/RunLoop.h"
#include "runtime/RuntimeLog.h"
#include "runtime/SbCitpClientLink.h"
#include "runtime/SbNetUtil.h"
#include "runtime/SbPGlue.h"
#include "runtime/SbTaskQueue.h"
#include "runtime/VConnection.h"
#include "runtime/VMsgNotificationDataCollector.h"
#include "runtime/VPortListener.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include <arpa/inet.h>
#include <unistd.h>

std::atomic<uint16_t> gCITP_TCPPort{0};
std::atomic<bool> gVCommThreadBusySignal{false};
std::atomic<uint64_t> gVCommThreadBusyTime{0};
std::atomic<bool> gSabrelEthernetConfigChanged{false};

uint32_t VCommThread::sMyService = kCommThreadServiceCITPClient;
VCommThread* VCommThread::sVCommThread = nullptr;
std::atomic<bool> VCommThread::sInitServicesDone{false};

namespace {

std::atomic<SbCitpClientLink*> sCitpLink{nullptr};

// The reader's source and its loop; set by Main before sInitServicesDone,
// read by Signal only after it.
std::shared_ptr<platform::RunLoopSource> sRunLoopSource;
std::optional<platform::RunLoop> sCommThreadRunLoop;

struct ServiceTableRow {
    const char* serviceType;
    const char* name;
};
constexpr ServiceTableRow kServiceTable[kCommThreadServiceCount] = {
    {nullptr, "NULL"},
    {"_PanelServer._tcp.", "Panel Server"},
    {"_VApp._tcp.", "VApp"},
    {"_Luminaire._tcp.", "Luminaire"},
    {"_ZUB._tcp.", "ZUB"},
    {"_OtherConsole._tcp.", "Other Console"},
    {"_CITPClient._tcp.", "CITP Client"},
};

uint32_t ReadLE32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

uint32_t Swap32(uint32_t v) {
    return __builtin_bswap32(v);
}

bool SamePeer(const sockaddr_in& a, const sockaddr_in& b) {
    return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

// Sender slot of the notification-data transactions.
int SenderSlot(uint16_t source) {
    if (source >= 18002 && source <= 18033) return source - 18002;
    if (source == 19008) return 32;
    if (source == 19002) return 33;
    if (source == 19016) return 34;
    return 35;
}

uint64_t Now() {
    return SbPGlue::GetMilliS();
}

} // namespace

void SbCitpClientLink::Install(SbCitpClientLink* link) {
    sCitpLink.store(link, std::memory_order_release);
}

SbCitpClientLink* SbCitpClientLink::Installed() {
    return sCitpLink.load(std::memory_order_acquire);
}

// ---------------------------------------------------------------------------
// Construction and start

uint16_t VCommThread::Link::MyIntraConsoleAddr() const {
    switch (VCommThread::sMyService) {
    case kCommThreadServicePanelServer:
        return 10015;
    case kCommThreadServiceVApp:
        return 10007;
    case kCommThreadServiceLuminaire:
        return 8000;
    case kCommThreadServiceZUB:
        return 10001;
    default:
        return 10007;
    }
}

VCommThread::VCommThread() : SbPThread("Hollin Comm") {
    for (uint32_t i = 0; i < kCommThreadServiceCount; ++i) {
        mServices[i] = VCommServiceRow{};
        mServices[i].serviceType = kServiceTable[i].serviceType;
        mServices[i].name = kServiceTable[i].name;
    }
    sVCommThread = this;
    mMachineID = GetMID();
    if (sMyService >= 1 && sMyService <= 6) {
        mCommQueue = SbTaskQueue::Create();
        SbPGlue::SetQueue(kCommQueueID, mCommQueue);
    }
    SbCommLink::Install(&mLink);
}

VCommThread::~VCommThread() {
    if (SbCommLink::Installed() == &mLink) SbCommLink::Install(nullptr);
    if (sVCommThread == this) {
        sInitServicesDone = false;
        if (sRunLoopSource) sRunLoopSource->Invalidate();
        sRunLoopSource.reset();
        sCommThreadRunLoop.reset();
        sVCommThread = nullptr;
    }
    if (mTimer) mTimer->Invalidate();
    mTimer.reset();
    mServiceListener.reset();
    mOtherConsoleListener.reset();
    for (auto& row : mServices)
        if (row.sendConnection) row.sendConnection->invalidate();
    for (auto& head : mMsgQueues) {
        QueueLink* link = head.next;
        while (link != nullptr) {
            QueueLink* next = link->next;
            delete link;
            link = next;
        }
    }
    for (auto*& c : mCollectors) {
        if (c != nullptr) c->DecRefCount();
        c = nullptr;
    }
    if (mCommQueue != nullptr) {
        if (SbPGlue::IDToQ(kCommQueueID) == mCommQueue) SbPGlue::SetQueue(kCommQueueID, nullptr);
        SbTaskQueue::Delete(mCommQueue);
    }
}

int VCommThread::Main() {
    platform::RunLoop loop = platform::RunLoop::Current();
    sRunLoopSource = loop.AddSource([this] { ReadCommQueue(); }, platform::kRunLoopCommonModes);
    sCommThreadRunLoop = loop;
    mTimer = loop.AddTimerAfter(
        std::chrono::milliseconds(1100), std::chrono::seconds(1),
        [this](platform::RunLoopTimer&) { TimerFired(); }, platform::kRunLoopCommonModes);
    gHeartbeat = Now();
    if (sMyService == kCommThreadServiceCITPClient) return 0;
    SbNetWaitTicks(60);
    MainPostInit();
    return MainLoop();
}

void VCommThread::MainPostInit() {
    if (sMyService >= 1 && sMyService <= 6)
        SbPGlue::SendNotification(kCommQueueID, kCommPublishService, sMyService, 0, true);
    InitServices();
    sInitServicesDone.store(true, std::memory_order_release);
    // What was posted before now is read at once.
    Signal();
}

int VCommThread::MainLoop() {
    if (!sCommThreadRunLoop) return 0;
    platform::RunLoop loop = *sCommThreadRunLoop;
    for (;;) {
        gVCommThreadBusyTime = Now();
        if (gVCommThreadBusySignal.exchange(false)) Signal();
        auto r = loop.RunInMode(platform::kRunLoopDefaultMode, std::chrono::seconds(1), false);
        if (r == platform::RunLoopRunResult::kStopped || r == platform::RunLoopRunResult::kFinished) break;
    }
    return 0;
}

void VCommThread::Signal() {
    if (!sInitServicesDone.load(std::memory_order_acquire)) return;
    if (sRunLoopSource) sRunLoopSource->Signal();
    if (sCommThreadRunLoop) sCommThreadRunLoop->WakeUp();
}

void VCommThread::TimerFired() {
    if (!sInitServicesDone.load()) MainPostInit();
    gHeartbeat = Now();
    ServiceConnections();
}

const char* VCommThread::DebugName() const {
    return "";
}

// ---------------------------------------------------------------------------
// The reader

bool VCommThread::TakeWithinBudget(const std::function<int()>& takeOne) {
    int taken = 0;
    for (;;) {
        const int budget = gVCommThreadBusySignal.load() ? kBusyReaderBudget : kReaderBudget;
        if (taken >= budget) {
            if (gVCommThreadBusySignal.load()) return true;
            if (Now() - gVCommThreadBusyTime.load() > 100) {
                gVCommThreadBusySignal = true;
                return true;
            }
        }
        int r = takeOne();
        if (r == kQueueEmpty) return false;
        if (r == kQueueQuit) {
            platform::RunLoop::Current().Stop();
            return false;
        }
        ++taken;
    }
}

void VCommThread::ReadCommQueue() {
    if (mLuminaireForwardQueue != nullptr)
        HandleQueueForService(mLuminaireForwardQueue, kCommThreadServiceLuminaire);
    if (mVAppForwardQueue != nullptr) HandleQueueForService(mVAppForwardQueue, kCommThreadServiceVApp);
    if (mOtherConsolesActive) HandleMessagesToOtherConsoles();
    bool left = TakeWithinBudget([this] { return HandleQueue(mCommQueue, 0); });
    // Entries beyond the budget are read on a later pass of the loop, which
    // serves its sockets and timers in between; without this they would
    // wait for the next post.
    if (left && sRunLoopSource) sRunLoopSource->Signal();
}

void VCommThread::HandleQueueData(uint32_t, uintptr_t, TRef<VData*>) {}

void VCommThread::HandleQueueNotification(uint32_t type, uintptr_t value1, uintptr_t value2) {
    switch (type & 0xFFFFFF) {
    case kCommPublishService: {
        if (value1 > 6 || mServices[value1].serviceType == nullptr) return;
        char host[256] = {};
        if (gethostname(host, sizeof host - 1) != 0) std::snprintf(host, sizeof host, "localhost");
        char name[320];
        std::snprintf(name, sizeof name, "%s_%u", host, mMachineID);
        if (value1 == kCommThreadServiceCITPClient) return;
        auto callback = &VCommThread::ReceiveCallBack;
        if (value1 == kCommThreadServiceOtherConsole)
            mOtherConsoleListener = publishServiceOfType(mServices[value1].serviceType, name, 0,
                                                         static_cast<uint32_t>(value1), callback);
        else
            mServiceListener = publishServiceOfType(mServices[value1].serviceType, name, 0,
                                                    static_cast<uint32_t>(value1), callback);
        return;
    }
    case kCommServiceResolved:
        if (value1 <= 6) mServices[value1].resolved = 1;
        return;
    case kCommServiceReady:
        if (value1 <= 6) {
            mServices[value1].resolved = 1;
            mServices[value1].ready = 1;
            DoResolvedService(static_cast<uint32_t>(value1));
        }
        return;
    case kCommRegisterMsgQueue:
        RegisterMsgQueue(static_cast<uint8_t>(value1 & 0xFF), reinterpret_cast<SbTaskQueue*>(value2));
        return;
    case kCommRegisterClassMsgQueue:
        RegisterClassMsgQueue(static_cast<uint32_t>(value1), reinterpret_cast<SbTaskQueue*>(value2));
        return;
    case kCommRegisterClassNotifyQueue:
        RegisterClassNotifyQueue(static_cast<uint32_t>(value1), reinterpret_cast<SbTaskQueue*>(value2));
        return;
    case kCommRegisterDefaultQueue:
        mDefaultQueue = reinterpret_cast<SbTaskQueue*>(value1);
        return;
    case kCommRegisterRecordingQueue:
        mRecordingQueue = reinterpret_cast<SbTaskQueue*>(value2);
        return;
    default:
        return;
    }
}

// ---------------------------------------------------------------------------
// Queue registration

void VCommThread::RegisterMsgQueue(uint8_t messageID, SbTaskQueue* queue) {
    if (queue == nullptr) return;
    QueueLink& head = mMsgQueues[messageID];
    if (head.queue == nullptr) {
        head.queue = queue;
        return;
    }
    QueueLink* link = &head;
    for (;;) {
        if (link->queue == queue) return;
        if (link->next == nullptr) break;
        link = link->next;
    }
    link->next = new QueueLink{queue, nullptr};
}

void VCommThread::RegisterClassMsgQueue(uint32_t eventClass, SbTaskQueue* queue) {
    if (eventClass < kClassTableSize) mClassMsgQueues[eventClass] = queue;
}

void VCommThread::RegisterClassNotifyQueue(uint32_t eventClass, SbTaskQueue* queue) {
    if (eventClass < kClassTableSize) mClassNotifyQueues[eventClass] = queue;
}

void VCommThread::RemoveQueue(SbTaskQueue* queue) {
    if (queue == nullptr) return;
    for (auto& head : mMsgQueues) {
        // Unlink from the allocated links first, then pull the next link into
        // the head when the head itself holds the queue.
        QueueLink* prev = &head;
        while (prev->next != nullptr) {
            if (prev->next->queue == queue) {
                QueueLink* gone = prev->next;
                prev->next = gone->next;
                delete gone;
            } else {
                prev = prev->next;
            }
        }
        if (head.queue == queue) {
            if (QueueLink* next = head.next) {
                head = *next;
                delete next;
            } else {
                head.queue = nullptr;
            }
        }
    }
    for (auto& q : mClassMsgQueues)
        if (q == queue) q = nullptr;
    for (auto& q : mClassNotifyQueues)
        if (q == queue) q = nullptr;
}

int VCommThread::GetMsgQueues(uint8_t messageID, SbTaskQueue** out, int capacity) const {
    int n = 0;
    for (const QueueLink* link = &mMsgQueues[messageID]; link != nullptr && link->queue != nullptr;
         link = link->next) {
        if (n < capacity) out[n] = link->queue;
        ++n;
    }
    return n;
}

// ---------------------------------------------------------------------------
// Services and connections

uint32_t VCommThread::GetServiceID(const char* serviceType) {
    if (serviceType == nullptr) return 0;
    for (uint32_t i = 1; i < kCommThreadServiceCount; ++i)
        if (std::strcmp(kServiceTable[i].serviceType, serviceType) == 0) return i;
    return 0;
}

const char* VCommThread::GetServiceString(uint32_t service) {
    return service < kCommThreadServiceCount ? kServiceTable[service].serviceType : nullptr;
}

uint32_t VCommThread::GetIDFromServiceName(const char* name) {
    if (name == nullptr) {
        RtLog(2, "VCommThread nil service name");
        return 0;
    }
    const char* underscore = std::strrchr(name, '_');
    uint32_t id = 0;
    if (underscore != nullptr) {
        char* end = nullptr;
        unsigned long v = std::strtoul(underscore + 1, &end, 10);
        if (end != underscore + 1 && v <= 0xFFFFFFFFul) id = static_cast<uint32_t>(v);
    }
    if (id == 0) RtLog(2, "ID 0 in service name %s", name);
    return id;
}

VConnection* VCommThread::GetConnection(uint32_t service, const platform::RunLoopSocket* socket) {
    if (service >= kCommThreadServiceCount) {
        RtLog(2, "!!! Error: %s Attempt to connect to invalid Service ID %d!!!", DebugName(), service);
        return nullptr;
    }
    if (service == kCommThreadServiceCITPClient) return GetMediaServerConnection(socket);
    if (service == kCommThreadServiceOtherConsole) return GetOtherConsoleConnection(socket);
    if (socket == nullptr || !socket->IsValid()) {
        RtLog(2, "!!! Error: %s unexpected comm error: invalid %s socket", DebugName(),
              mServices[service].name);
        return nullptr;
    }
    if (!mServices[service].sendConnection) {
        RtLog(2, "!!! Error: %s corrupt Comm connection to %s!!!", DebugName(), mServices[service].name);
        return nullptr;
    }
    return mServices[service].sendConnection.get();
}

void VCommThread::ReleaseSendConnection(uint32_t service) {
    if (service >= kCommThreadServiceCount) return;
    VCommServiceRow& row = mServices[service];
    if (row.sendConnection) row.sendConnection->invalidate();
    row.sendConnection.reset();
    row.port = 0;
}

void VCommThread::RemoveConnectionForService(uint32_t service, VConnection* connection) {
    if (connection == nullptr || service >= kCommThreadServiceCount) {
        RtLog(2, "VCommThread RemoveConnectionForService invalid service %d", service);
        return;
    }
    if (mServices[service].sendConnection.get() == connection) {
        ReleaseSendConnection(service);
        return;
    }
    const platform::RunLoopSocket* socket = connection->getSocket().get();
    if (service == kCommThreadServiceOtherConsole) {
        if (GetOtherConsoleConnection(socket) != nullptr)
            RtLog(2, "implement RemoveOtherConsole( UInt32 iMachineID, bool iAlsoRemoveListener ) ;");
        return;
    }
    if (service == kCommThreadServiceCITPClient) {
        if (GetMediaServerConnection(socket) != nullptr)
            if (SbCitpClientLink* citp = SbCitpClientLink::Installed())
                citp->RemoveMediaServer(connection->sendSocketInfo());
        return;
    }
    RtLog(2, "VCommThread error removing TCP listener");
}

void VCommThread::RemoveOtherConsole(uint32_t, bool) {}
void VCommThread::HandleMessagesToOtherConsoles() {}
SbTaskQueue* VCommThread::GetQueueFromMsgHeader(TRef<VMsg*>) {
    return nullptr;
}
VConnection* VCommThread::GetOtherConsoleConnection(const platform::RunLoopSocket*) {
    return nullptr;
}
VConnection* VCommThread::GetMediaServerConnection(const platform::RunLoopSocket*) {
    return nullptr;
}

void VCommThread::RegisterTCPDataClient(int nativeSocket, const sockaddr_in& peer, uint32_t service) {
    if (peer.sin_port == 0) {
        RtLog(66, "TCP1Invalid port received in TCP server connection!");
        return;
    }
    if (service == kCommThreadServiceCITPClient) {
        if (SbCitpClientLink* citp = SbCitpClientLink::Installed())
            citp->registerMediaServerListener(peer, nativeSocket);
        return;
    }
    if (service == kCommThreadServiceNone)
        RtLog(2, "ERROR: RegisterTCPDataClient all TCP connections must be bidirectional now");
}

bool VCommThread::SendToConnection(uint32_t service, TRef<VMsg*> msg) {
    if (service >= kCommThreadServiceCount || !mServices[service].resolved) {
        VCommThreadDump("VCommThread starting up. dropping", msg);
        return true;
    }
    VCommServiceRow& row = mServices[service];
    if (row.sendConnection) {
        if (row.sendConnection->sendMsg(msg) == -1) {
            RtLog(136, "%s restarting connection to %s", DebugName(), row.name);
            ReleaseSendConnection(service);
        }
        return true;
    }
    const uint64_t now = Now();
    if (now - mLastDownReport >= 5000 && now - gUserResetTime.load() > 5000) {
        mLastDownReport = now;
        VCommThreadDump("VCommThread connection down", msg);
    }
    if (service == kCommThreadServiceOtherConsole) return true;
    if (row.ready) DoResolvedService(service);
    if (sMyService != kCommThreadServicePanelServer) return true;

    char notice[512];
    int n = service == kCommThreadServiceVApp
                ? std::snprintf(notice, sizeof notice, "Connection to Main Application down!  ")
                : std::snprintf(notice, sizeof notice, "Connection to %s down!  ", row.name);
    if (msg && msg->GetMsgID() == kMsgLog) {
        const uint8_t* data = msg->GetDataPtr();
        int length = std::min<int>(msg->GetMsgDataLength() & kMsgLengthMask, kMaxMsgDataLength);
        if (msg->GetMsgSubID() & 0x40) {
            data += 4;
            length = length > 4 ? length - 4 : 0;
        }
        int room = static_cast<int>(sizeof notice) - 1 - n;
        int take = std::min(length, room);
        if (take > 0) {
            std::memcpy(notice + n, data, static_cast<size_t>(take));
            n += take;
            notice[n] = 0;
        }
    }
    if (n <= 0) return true;
    uint8_t record[263] = {};
    record[0] = msg ? msg->GetMsgSubID() : 0;
    uint16_t source = msg ? msg->GetMsgSource() : 0;
    std::memcpy(record + 1, &source, 2);
    uint32_t seconds = static_cast<uint32_t>(platform::CurrentAbsoluteTime());
    std::memcpy(record + 3, &seconds, 4);
    size_t textLength = std::min<size_t>(static_cast<size_t>(n), 255);
    record[7] = static_cast<uint8_t>(textLength);
    std::memcpy(record + 8, notice, textLength);
    SbPGlue::SendData(kConsoleSystemQueueID, 146, 9, record, sizeof record, false);
    return true;
}

void VCommThread::HandleQueueForService(SbTaskQueue* queue, uint32_t service) {
    TakeWithinBudget([&]() -> int {
        SbQueueEntry e;
        if (queue == nullptr || !queue->Wait(e, 0)) return kQueueEmpty;
        if (SbQueueEntryIsQuit(e)) return kQueueQuit;
        const uint8_t kind = SbQueueEntryKind(e.w1);
        if (kind != kQEntryMsg) {
            RtLog(2, "invalid data type %x in %s queue to service %s", kind, DebugName(),
                  service < kCommThreadServiceCount ? mServices[service].name : "?");
            SbFreeQueueEntry(e);
            return kQueueHandled;
        }
        auto* bytes = reinterpret_cast<uint8_t*>(e.w2);
        if (bytes == nullptr) return kQueueHandled;
        const auto* header = reinterpret_cast<const ZKHeader*>(bytes);
        const unsigned length = header->msgDataLength & kMsgLengthMask;
        if (header->msgID == kMsgLog && header->msgSubID == 255) {
            std::free(bytes);
            return kQueueHandled;
        }
        if ((VCommThreadGetServicesForDest(header) >> service) & 1) {
            if (length > static_cast<unsigned>(kMaxMsgDataLength)) {
                RtLog(130, "Invalid message length 0x%x msg id 0x%x msg ptr 0x%p", header->msgDataLength,
                      header->msgID, static_cast<const void*>(bytes));
            } else {
                TRef<VMsg*> msg = new VMsgMax(bytes, kMsgHeaderSize + length);
                msg->SetReserved(static_cast<uint16_t>(e.w3 >> 16));
                msg->SetNativeWordEnd(static_cast<uint16_t>(e.w3 & 0xFFFF));
                SendToConnection(service, msg);
            }
        }
        std::free(bytes);
        return kQueueHandled;
    });
}

void VCommThread::DoResolvedService(uint32_t service) {
    if (service == kCommThreadServiceOtherConsole) {
        RtLog(2, "???DoResolvedService kCommThreadServiceOtherConsole");
        return;
    }
    if (service >= kCommThreadServiceCount) return;
    VCommServiceRow& row = mServices[service];
    if (!row.resolved) {
        RtLog(2, "%s - Service Not Resolved because service doesn't match", DebugName());
        return;
    }
    const uint64_t now = Now();
    if (now - gUserResetTime.load() > 5000 && now - gHeartbeat.load() > 5000) {
        RtLog(224, "VCOMConnection to %s is down", row.name);
        return;
    }
    const uint16_t port = service == kCommThreadServiceCITPClient ? gCITP_TCPPort.load() : 0;
    if (port == 0 || sMyService != kCommThreadServiceCITPClient || gCITP_TCPPort.load() == 0) {
        RtLog(2, "%s DoResolvedService not ready. %s port %d, my port %d", DebugName(), row.name, port,
              gCITP_TCPPort.load());
        return;
    }
    if (row.sendConnection) {
        RtLog(2, "%s ResolveService destructive restart %s, port %d", DebugName(), row.name, port);
        ReleaseSendConnection(service);
    }
    row.sendConnection = VConnection::initForService(sMyService, GetMID(), DebugName(), row.name);
}

void VCommThread::DoIdle(uint32_t service) {
    if (service == kCommThreadServiceOtherConsole || service >= kCommThreadServiceCount) {
        RtLog(2, "%s error DoIdle for service %d", DebugName(), service);
        return;
    }
    VCommServiceRow& row = mServices[service];
    const uint16_t current = service == kCommThreadServiceCITPClient ? gCITP_TCPPort.load() : 0;
    if (row.port != current) {
        ReleaseSendConnection(service);
        DoResolvedService(service);
    }
    if (!row.sendConnection) return;
    row.sendConnection->idle();
    if (row.sendConnection && row.sendConnection->state() == kConnFailed) {
        RtLog(2, "%s restarting connection to %s", DebugName(), row.name);
        ReleaseSendConnection(service);
        if (!row.ready) DoResolvedService(service);
    }
}

void VCommThread::HandleConnectionMsg(TRef<VMsg*> msg, uint32_t service, uint32_t deviceID,
                                      TCPDataListener* listener) {
    if (service < 1 || service > 6) {
        RtLog(2, "%s Error: HandleConnectionMsg service %d", DebugName(), service);
        return;
    }
    VCommServiceRow& row = mServices[service];
    if (!row.resolved) {
        RtLog(2, "%s Error: connect message %d received for disallowed connection type %s", DebugName(),
              msg->GetMsgSubID(), row.name);
        return;
    }
    if (listener != nullptr) listener->mCommThreadService = service;
    if (row.ready) {
        if (row.sendConnection && !row.sendConnection->connectionMsg(msg)) {
            RtLog(8, "%s (initiator) restarting connection to %s", DebugName(), row.name);
            ReleaseSendConnection(service);
        }
        return;
    }
    if (msg->GetMsgSubID() != 0) {
        if (row.sendConnection)
            ClientAcknowledge(msg, service, deviceID);
        else
            RtLog(2, "%s Error: connect message %d received with null %s connection", DebugName(),
                  msg->GetMsgSubID(), row.name);
        return;
    }
    if (row.sendConnection) {
        RtLog(2, "hmmm.... %s connection to %s already exists", DebugName(), row.name);
        if (ClientAcknowledge(msg, service, deviceID)) return;
    }
    DoResolvedService(service);
}

bool VCommThread::ClientAcknowledge(TRef<VMsg*> msg, uint32_t service, uint32_t deviceID) {
    if (service >= kCommThreadServiceCount) return false;
    VCommServiceRow& row = mServices[service];
    if (!row.sendConnection || !row.sendConnection->connectedTo(service, deviceID)) return false;
    if (!row.sendConnection->connectionMsg(msg)) {
        RtLog(136, "%s (client) restarting connection to %s", DebugName(), row.name);
        ReleaseSendConnection(service);
        return false;
    }
    return true;
}

std::unique_ptr<VPortListener> VCommThread::publishServiceOfType(const char* serviceType, const char* name,
                                                                 uint16_t port, uint32_t service,
                                                                 platform::RunLoopSocket::Callback callback) {
    if (serviceType == nullptr) return nullptr;
    const size_t typeLength = std::strlen(serviceType);
    if (typeLength < 5 || std::strcmp(serviceType + typeLength - 5, "_tcp.") != 0) return nullptr;
    char shortName[101] = {};
    std::snprintf(shortName, sizeof shortName, "%s", name != nullptr ? name : "");
    auto listener = std::make_unique<VPortListener>(port, shortName);
    // Console services are for consoles on this computer only: none of them
    // listens beyond the loopback address.
    listener->BindToAddress(0x7F000001);
    if (listener->ConfigureListenSocket(std::move(callback), IPPROTO_TCP, 0, true) < 0) {
        if (service == kCommThreadServiceCITPClient) gCITP_TCPPort = 0;
        return nullptr;
    }
    const uint16_t bound = listener->GetLocalPort();
    listener->SetBoundPort(bound);
    if (service == kCommThreadServiceCITPClient) gCITP_TCPPort = bound;
    // The port must be this listener's alone: the CITP client records its
    // port in gCITP_TCPPort, any other service counts its own listener.
    int recording =
        (service != kCommThreadServiceCITPClient ? 1 : 0) + (gCITP_TCPPort.load() == bound ? 1 : 0);
    if (bound == 0 || recording != 1) {
        if (service == kCommThreadServiceCITPClient) gCITP_TCPPort = 0;
        return nullptr;
    }
    return listener;
}

uint16_t VCommThread::GetBonjourPort() const {
    return mOtherConsoleListener ? mOtherConsoleListener->GetBoundPort() : 0;
}

// ---------------------------------------------------------------------------
// Reception

void VCommThread::DropConnection(VConnection* connection, TCPDataListener* listener) {
    platform::PlRef<VConnection> keep(connection);
    RemoveConnectionForService(listener->mCommThreadService, connection);
    // Whoever owns it may have kept it; a stream whose framing is lost is
    // not read any further either way.
    if (connection->getSocket()) {
        connection->invalidate();
        connection->setState(kConnFailed);
    }
}

void VCommThread::ReceiveCallBack(platform::RunLoopSocket& socket, platform::SocketCallBackType type,
                                  const sockaddr_in* address, const void* data, size_t length) {
    VCommThread* self = sVCommThread;
    if (self == nullptr) return;
    if (type == platform::kSocketDataCallBack) {
        if (address == nullptr || address->sin_port == 0) return;
        const auto* bytes = static_cast<const uint8_t*>(data);
        for (uint32_t s = 1; s < kCommThreadServiceCount; ++s) {
            platform::PlRef<VConnection> c = self->mServices[s].sendConnection;
            if (!c) continue;
            TCPDataListener* l = c->getTCPListenerPtr();
            if (!SamePeer(c->sendSocketInfo(), *address) || !l->InUse() ||
                !SamePeer(l->mClientAddr, *address))
                continue;
            if (length == 0) {
                RtLog(2, "%s TCP connection from %s closed", self->DebugName(), self->mServices[s].name);
                self->RemoveConnectionForService(s, c.get());
                return;
            }
            self->BuildPacketsFromStream(l, bytes, length);
            if (l->mInvalidFlag) self->DropConnection(c.get(), l);
            return;
        }
        platform::PlRef<VConnection> c(self->GetMediaServerConnection(&socket));
        if (!c) c = platform::PlRef<VConnection>(self->GetOtherConsoleConnection(&socket));
        if (!c) return;
        TCPDataListener* l = c->getTCPListenerPtr();
        if (!l->InUse()) return;
        self->BuildPacketsFromStream(l, bytes, length);
        if (l->mInvalidFlag) self->DropConnection(c.get(), l);
        return;
    }
    if (type == platform::kSocketAcceptCallBack) {
        RtLog(2, "%s accepting TCP connections is not implemented", self->DebugName());
        for (uint32_t s = 0; s < kCommThreadServiceCount; ++s) {
            if (!self->mServices[s].sendConnection || !self->mServiceListener ||
                self->mServiceListener->GetSocket().get() != &socket)
                continue;
            if (address != nullptr && address->sin_port != 0)
                RtLog(2, "ERROR: RegisterTCPDataClient all TCP connections must be bidirectional now");
            else
                RtLog(66, "TCP1Invalid port received in TCP server connection!");
        }
        // Nobody adopts the accepted socket.
        if (data != nullptr && length >= sizeof(int)) {
            int fd = -1;
            std::memcpy(&fd, data, sizeof fd);
            if (fd >= 0) close(fd);
        }
        return;
    }
    RtLog(2, "invalid callbackType received");
}

void VCommThread::BuildPacketsFromStream(TCPDataListener* listener, const uint8_t* bytes, size_t length) {
    if (listener == nullptr) return;
    if (length == 0) {
        RtLog(2, "VCommThread read 0 length from TCP stream");
        return;
    }
    if (listener->mCommThreadService == kCommThreadServiceCITPClient) {
        BuildCITPFromStream(listener, bytes, length);
        return;
    }
    while (length > 0 && listener->InUse() && !listener->mInvalidFlag) {
        const size_t held = listener->mPartialLength;
        if (held + length < static_cast<size_t>(kEthernetHeaderSize)) {
            std::memcpy(listener->PartialPtr(), bytes, length);
            listener->mPartialLength = static_cast<uint16_t>(held + length);
            return;
        }
        if (held > 0) {
            if (held < static_cast<size_t>(kEthernetHeaderSize)) {
                size_t take = kEthernetHeaderSize - held;
                std::memcpy(listener->PartialPtr(), bytes, take);
                listener->mPartialLength = static_cast<uint16_t>(held + take);
                bytes += take;
                length -= take;
            }
            int frame = CheckHdrLength(listener, listener->mPartialPacket);
            if (frame == 0) return;
            size_t need = static_cast<size_t>(frame) - listener->mPartialLength;
            if (length >= need) {
                std::memcpy(listener->PartialPtr(), bytes, need);
                listener->mPartialLength = static_cast<uint16_t>(frame);
                bytes += need;
                length -= need;
                HandleCompletePacket(listener, listener->mPartialPacket, frame);
                continue;
            }
            std::memcpy(listener->PartialPtr(), bytes, length);
            listener->mPartialLength = static_cast<uint16_t>(listener->mPartialLength + length);
            return;
        }
        int frame = CheckHdrLength(listener, bytes);
        if (frame == 0) return;
        if (length >= static_cast<size_t>(frame)) {
            HandleCompletePacket(listener, bytes, frame);
            bytes += frame;
            length -= static_cast<size_t>(frame);
            continue;
        }
        std::memcpy(listener->mPartialPacket, bytes, length);
        listener->mPartialLength = static_cast<uint16_t>(length);
        return;
    }
}

int VCommThread::CheckHdrLength(TCPDataListener* listener, const uint8_t* frame) {
    const int data = ((frame[12] << 8) | frame[13]) & kMsgLengthMask;
    int length = kEthernetHeaderSize + data;
    if (length & 1) ++length;
    if (length > kMaxConsoleFrame) {
        listener->ClearPartial();
        RtLog(66, "DEAD !!!%s deadly length in TCP stream msg ID %d, length %x", DebugName(), frame[6],
              length);
        // What follows in the stream can no longer be framed.
        listener->mInvalidFlag = true;
        return 0;
    }
    return length;
}

void VCommThread::HandleCompletePacket(TCPDataListener* listener, const uint8_t* frame, int length) {
    TRef<VMsg*> msg = new VMsgMax(frame + 6, static_cast<unsigned>(length - 6));
    msg->ToNativeEndian();
    const uint8_t id = msg->GetMsgID();
    if (id == kMsgMultiConsoleNotificationDataID && (msg->GetMsgDataLength() & kMsgLengthMask) >= 4) {
        uint32_t offset = 0;
        std::memcpy(&offset, msg->GetDataPtr(), 4);
        if (offset != 0 && offset > mLastPieceOffset + 1012) VCommThreadDump("notification data gap", msg);
        mLastPieceOffset = offset;
    }
    if (platform::ProbeMsgEnabled() || platform::ProbeMsgSystemRcvEnabled()) {
        char dump[128];
        msg->Dump(dump, 100);
        if (platform::ProbeMsgEnabled()) platform::FireProbeMsg(id, dump);
        if (platform::ProbeMsgSystemRcvEnabled()) platform::FireProbeMsgSystemRcv(id, dump);
    }
    if (id == kMsgConnectionHandshake) {
        uint32_t words[2] = {};
        if ((msg->GetMsgDataLength() & kMsgLengthMask) >= 8) std::memcpy(words, msg->GetDataPtr(), 8);
        uint32_t service = words[0];
        uint32_t deviceID = words[1];
        if (service >= 8) {
            service = Swap32(service);
            deviceID = Swap32(deviceID);
        }
        listener->mConnectionMachineID = deviceID;
        listener->mBonjourConnectTime = Now();
        HandleConnectionMsg(msg, service, deviceID, listener);
    } else {
        Receive(msg, listener);
    }
    listener->ClearPartial();
}

void VCommThread::Receive(TRef<VMsg*> msg, TCPDataListener*) {
    const uint8_t id = msg->GetMsgID();
    if (id == kConsoleHIEvent) {
        SbTaskQueue* q = nullptr;
        if (mRecordingQueue != nullptr && (msg->GetMsgSubID() & 0x08)) q = mRecordingQueue;
        if (q == nullptr) q = GetQueueFromMsgHeader(msg);
        if (q == nullptr) {
            uint16_t c = VCDesc::RoutingKeyword(msg->GetMsgPtr(), false);
            if (c < kClassTableSize) q = mClassMsgQueues[c];
        }
        if (q != nullptr) {
            SbPGlue::MsgToQueue(msg, q);
            return;
        }
    } else if (id == kMsgMultiConsoleNotificationDataID) {
        CollectNotificationData(msg);
        return;
    } else if (id == kMsgMultiConsoleNotificationID) {
        uint8_t data[12] = {};
        int length = std::min<int>(msg->GetMsgDataLength() & kMsgLengthMask, 12);
        std::memcpy(data, msg->GetDataPtr(), static_cast<size_t>(std::max(length, 0)));
        uint16_t queueID, tag;
        uint32_t v1, v2;
        std::memcpy(&queueID, data, 2);
        std::memcpy(&tag, data + 2, 2);
        std::memcpy(&v1, data + 4, 4);
        std::memcpy(&v2, data + 8, 4);
        SbPGlue::SendNotification(static_cast<uint8_t>(queueID & 0xFF), tag, v1, v2, false);
        return;
    }
    if (SbTaskQueue* q = GetQueueFromMsgHeader(msg)) {
        SbPGlue::MsgToQueue(msg, q);
        return;
    }
    if (mMsgQueues[id].queue != nullptr) {
        for (QueueLink* link = &mMsgQueues[id]; link != nullptr; link = link->next)
            if (link->queue != nullptr) SbPGlue::MsgToQueue(msg, link->queue);
        return;
    }
    if (mDefaultQueue != nullptr) SbPGlue::MsgToQueue(msg, mDefaultQueue);
}

void VCommThread::CollectNotificationData(TRef<VMsg*> msg) {
    const uint8_t transaction = msg->GetMsgSubID();
    const int slot = SenderSlot(msg->GetMsgSource());
    const uint8_t last = mCurrSubId[slot];
    if (transaction != last && mCollectors[last] != nullptr) {
        RtLog(128, "%s Internal Warning - Incomplete Notification Data", DebugName());
        VCommThreadDump("Incomplete Notification Data", msg);
    }
    mCurrSubId[slot] = transaction;
    VMsgNotificationDataCollector*& collector = mCollectors[transaction];
    if (collector != nullptr) {
        collector->HandleMsg(msg);
    } else {
        collector = new VMsgNotificationDataCollector(msg);
        collector->IncRefCount();
    }
    if (collector->IsDone()) {
        collector->DecRefCount();
        collector = nullptr;
    }
}

void VCommThread::BuildCITPFromStream(TCPDataListener* listener, const uint8_t* bytes, size_t length) {
    if (!listener->mCITPPacketBuf) {
        listener->mCITPPacketBuf = std::make_unique<std::vector<uint8_t>>();
        listener->mCITPPacketBuf->reserve(kMaxCITPPacket);
    }
    // The client may drop the connection (and with it this state) from
    // inside a hand-over: stop at once when it has.
    while (length > 0 && listener->InUse() && !listener->mInvalidFlag && listener->mCITPPacketBuf) {
        std::vector<uint8_t>& buffer = *listener->mCITPPacketBuf;
        if (buffer.empty() && length >= static_cast<size_t>(kCITPHeaderSize)) {
            const uint32_t size = CheckCITPHdrLength(listener, bytes);
            if (size == 0) return;
            if (length >= size) {
                // Wholly inside this read: handed over in place.
                HandleCompleteCITPPacket(listener, bytes, size);
                bytes += size;
                length -= size;
                continue;
            }
            buffer.assign(bytes, bytes + length);
            return;
        }
        if (buffer.size() < static_cast<size_t>(kCITPHeaderSize)) {
            size_t take = std::min(length, kCITPHeaderSize - buffer.size());
            buffer.insert(buffer.end(), bytes, bytes + take);
            bytes += take;
            length -= take;
            if (buffer.size() < static_cast<size_t>(kCITPHeaderSize)) return;
            if (CheckCITPHdrLength(listener, buffer.data()) == 0) return;
        }
        const uint32_t size = ReadLE32(buffer.data() + 8);
        size_t take = std::min(length, static_cast<size_t>(size) - buffer.size());
        buffer.insert(buffer.end(), bytes, bytes + take);
        bytes += take;
        length -= take;
        if (buffer.size() == size) HandleCompleteCITPPacket(listener, buffer.data(), size);
    }
}

uint32_t VCommThread::CheckCITPHdrLength(TCPDataListener* listener, const uint8_t* header) {
    const uint32_t size = ReadLE32(header + 8);
    const char* problem = nullptr;
    if (std::memcmp(header, "CITP", 4) != 0) {
        RtLog(2, "Non-CITP data received in CITP stream");
        problem = "cookie";
    } else if (size > kMaxCITPPacket) {
        RtLog(66, "DEAD !!!%s deadly length in CITP TCP stream msg ID %d, length %x", DebugName(),
              static_cast<int>(ReadLE32(header + 16)), size);
        problem = "length";
    } else if (size < static_cast<uint32_t>(kCITPHeaderSize)) {
        RtLog(66, "DEAD !!!%s short length in CITP TCP stream msg ID %d, length %x", DebugName(),
              static_cast<int>(ReadLE32(header + 16)), size);
        problem = "length";
    }
    if (problem == nullptr) return size;
    // The stream cannot be framed past a bad header: the connection goes.
    listener->ClearPartial();
    listener->mInvalidFlag = true;
    return 0;
}

void VCommThread::HandleCompleteCITPPacket(TCPDataListener* listener, const uint8_t* packet, size_t length) {
    const bool local = listener->mIsLocal;
    const uint32_t client = ntohl(listener->mClientAddr.sin_addr.s_addr);
    if (SbCitpClientLink* citp = SbCitpClientLink::Installed())
        citp->routeTCPMessage(packet, length, local, client);
    if (listener->mCITPPacketBuf) listener->mCITPPacketBuf->clear();
}

// ---------------------------------------------------------------------------
// Utility functions

uint32_t VCommThreadGetServicesForDest(const ZKHeader* header) {
    auto bits = [](std::initializer_list<int> services) {
        uint32_t v = 0;
        for (int s : services) v |= 1u << s;
        return v;
    };
    const uint16_t dest = header->msgDest;
    switch (dest) {
    case 0:
        if (VCommThread::sMyService == kCommThreadServiceVApp) {
            VCommThreadPrintf(header, "Warning: destAddress 0. sending msg to ZUB:");
            return bits({2, 4});
        }
        if (VCommThread::sMyService == kCommThreadServiceZUB) {
            if (header->msgID == 11) return bits({2, 5, 7});
            if (header->msgID != 2)
                VCommThreadPrintf(header, "Warning: destAddress 0.  sending msg to other consoles:");
            return bits({2, 5});
        }
        return bits({2});
    case 8000:
        return bits({3});
    case 10000:
        return bits({1, 2, 4});
    case 10001:
        return bits({4});
    case 10007:
        return bits({1, 2});
    case 10013:
    case 10015:
    case 10050:
        return bits({1});
    case 65530:
    case 65531:
    case 65534:
        return bits({3, 4, 7});
    case 65533:
        return bits({1, 2, 4, 5});
    case 65535:
        return bits({1, 2, 3, 4, 5, 7});
    case 65532:
        return 0;
    default:
        break;
    }
    if (dest < 8000) return bits({3, 4, 7});
    if (dest >= 9001 && dest <= 9032) return bits({1, 2, 4, 5});
    if (dest >= 12289 && dest <= 16383) return bits({1});
    RtLog(128, "Invalid msg dest %d, (swapped %d)", dest, __builtin_bswap16(dest));
    return 0;
}

uint16_t VCommThreadGetBonjourPort() {
    return VCommThread::sVCommThread ? VCommThread::sVCommThread->GetBonjourPort() : 0;
}

void VCommThreadPrintf(const ZKHeader* header, const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (header == nullptr) {
        RtLog(0, "%s", text);
        return;
    }
    RtLog(0, "%s %s %x SRC %x DEST %x L %x", text, VMsg::GetMsgIDStr(header->msgID), header->msgSubID,
          header->msgSource, header->msgDest, header->msgDataLength);
}

void VCommThreadPrintf(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    RtLog(0, "%s", text);
}

void VCommThreadDump(const char* text, TRef<VMsg*> msg) {
    char dump[256] = {};
    if (msg) msg->Dump(dump, 200);
    RtPlatformLog(" Dump %s %s", text ? text : "", dump);
}

void VCommThreadDumpSvc(const char* text, TRef<VMsg*> msg, const char* serviceName) {
    char dump[256] = {};
    if (msg) msg->Dump(dump, 200);
    RtPlatformLog(" Dump %s %s %s", text ? text : "", dump, serviceName ? serviceName : "");
}

void VFatalErrorDebug(const char* text) {
    // Developers' machines that stop at once instead; none are listed.
    static constexpr uint32_t kDeveloperMachines[] = {0};
    const uint32_t mid = GetMID();
    for (uint32_t m : kDeveloperMachines) {
        if (m != 0 && m == mid) {
            RtLog(6, "%s Fatal Error %s", VCommThreadDebugName(), text ? text : "");
            std::abort();
        }
    }
    for (int i = 0; i < 10; ++i) {
        if (i > 0) SbNetWaitTicks(50);
        RtLog(6, "%s Fatal Error %s", VCommThreadDebugName(), text ? text : "");
    }
}
