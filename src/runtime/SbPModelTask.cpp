#include "runtime/SbPModelTask.h"

#include "foundation/CPreferences.h"
#include "foundation/SbLog.h"
#include "foundation/VCDesc.h"
#include "foundation/VData.h"
#include "foundation/VDescMsg.h"
#include "foundation/VEventUtil.h"
#include "foundation/VHistogram.h"
#include "foundation/VMsg.h"
#include "foundation/VMsgLog.h"
#include "foundation/VMsgSwap.h"
#include "foundation/VStr255.h"
#include "foundation/VTimeStat.h"
#include "runtime/RuntimeLog.h"
#include "runtime/SbConsoleState.h"
#include "runtime/SbIdler.h"
#include "runtime/SbModelServices.h"
#include "runtime/SbPGlue.h"
#include "runtime/SbProgress.h"
#include "runtime/SbQueueBlob.h"
#include "runtime/SbSystemMsgQueue.h"
#include "runtime/VDataDispatcher.h"
#include "runtime/VModelDispatcher.h"
#include "runtime/VMsgNotificationDataCollector.h"
#include "runtime/VZUBState.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>

SbPModelTask* SbPModelTask::sSbPModelTask = nullptr;
VDebugHandler* gMDebug = nullptr;
std::atomic<uint32_t> gZUBSystemCommQueueDepth{0};
VNotifier<int, int, 8> gMSystemNotifier;
VNotifier<short, TRef<VMsg*>, 11> gMStoreNotifier;

namespace {

SbPModelSetupHooks& Hooks() {
    static SbPModelSetupHooks hooks;
    return hooks;
}

template <class F, class... Args>
void RunHook(const F& hook, Args&&... args) {
    if (hook) hook(std::forward<Args>(args)...);
}

// The debug data handler keeps the histograms; this hands it the model's
// notifications of its tag.
class DebugRelay final : public VDataHandler {
public:
    DebugRelay(VDataDispatcher* dispatcher, VDebugHandler* debug)
        : VDataHandler(dispatcher, VDebugHandler::kTag), mDebug(debug) {}
    void HandleNotify(uint32_t tag, uint32_t command, uint32_t value) override {
        mDebug->HandleNotify(static_cast<uint16_t>(tag), command, value);
    }

private:
    VDebugHandler* mDebug;
};

// The model log keeps the log messages in the ring-buffer file; this
// registers it for its messages and data tag and gives its file idle time.
class ModelLogRelay final : public SbMsgHandler, public VDataHandler, public SbIdler {
public:
    explicit ModelLogRelay(SbLog* log)
        : SbMsgHandler(gModelDispatcher, SbLog::kMsgError), VDataHandler(gSbDataDispatcher, SbLog::kTag),
          mLog(log) {
        if (VModelDispatcher* d = GetDispatcher()) d->RegisterHandler(this, SbLog::kMsgLog);
    }
    void HandleMsg(TRef<VMsg*> msg) override {
        mLog->HandleMsg(msg->GetMsgID(), msg->GetMsgSubID(), msg->GetMsgSource(), msg->GetDataPtr(),
                        msg->GetMsgDataLength());
    }
    void HandleNotify(uint32_t tag, uint32_t command, uint32_t argument) override {
        mLog->HandleNotify(static_cast<uint16_t>(tag), command, argument);
    }
    int Idle() override {
        SbLogFile* file = mLog->GetLogFile();
        return file != nullptr ? static_cast<int>(std::min<uint32_t>(file->Idle(), 1000)) : 1000;
    }

private:
    SbLog* mLog;
};

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

template <class T>
T ReadNative(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

} // namespace

void SbPModelTask::InstallSetupHooks(SbPModelSetupHooks hooks) {
    Hooks() = std::move(hooks);
}

bool SbPModelTask::SetupHooksInstalled() {
    const SbPModelSetupHooks& h = Hooks();
    return h.makeShowFileMgr && h.makeShowData && h.makeDataMgr && h.makeDataLog;
}

SbPModelTask::SbPModelTask() : SbPThread("Mac Model") {
    mHeldMsg = nullptr;
    sSbPModelTask = this;
    SWAP_AddCoreSwappers();
    VEventUtil::Instance();
    if (gPrefs == nullptr) {
        // Without the data folder the record cannot be made; the model comes
        // up all the same and the console role is simply not kept.
        try {
            gPrefs = new CPreferences();
            mOwnsPrefs = true;
            gPrefs->LoadPreferences();
        } catch (OSErr err) {
            RtLog(2, "The preference record could not be made (error %d)", err);
        } catch (...) {
            RtLog(2, "The preference record could not be made");
        }
    }
    Main();
}

SbPModelTask::~SbPModelTask() {
    gModelDispatcherReady = false;
    if (mModelDispatcher) mModelDispatcher->SetReady(false);
    mMiscHandler.reset();
    mConsoleState.reset();
    mZUBState.reset();
    mModelLogRelay.reset();
    mModelLog.reset();
    if (gMDebug == mDebugHandler.get()) gMDebug = nullptr;
    mDebugRelay.reset();
    mDebugHandler.reset();
    if (gSbDataDispatcher == mDataDispatcher.get()) gSbDataDispatcher = nullptr;
    mModelDispatcher.reset();
    mDataDispatcher.reset();
    if (mOwnsPrefs) {
        delete gPrefs;
        gPrefs = nullptr;
    }
    if (sSbPModelTask == this) sSbPModelTask = nullptr;
}

int SbPModelTask::Main() {
    mDataDispatcher = std::make_unique<VDataDispatcher>();
    gSbDataDispatcher = mDataDispatcher.get();
    mDebugHandler = std::make_unique<VDebugHandler>(10000);
    mDebugRelay = std::make_unique<DebugRelay>(mDataDispatcher.get(), mDebugHandler.get());
    gMDebug = mDebugHandler.get();
    mModelDispatcher = std::make_unique<VModelDispatcher>();
    mModelLog = std::make_unique<SbLog>();
    mModelLogRelay = std::make_unique<ModelLogRelay>(mModelLog.get());
    mZUBState = std::make_unique<VZUBState>();
    mConsoleState = std::make_unique<SbConsoleState>();
    RunHook(Hooks().makeShowFileMgr);
    RunHook(Hooks().makeShowData);
    RunHook(Hooks().makeDataMgr);
    mMiscHandler = std::make_unique<SbPModelMiscHandler>();
    mDataDispatcher->RegisterDefaultDataHandler(mMiscHandler.get());
    RunHook(Hooks().makeDataLog);
    mModelDispatcher->SetReady(true);
    gModelDispatcherReady = true;

    TRef<VMsg*> request = new VMsgSimple(kReqState, 0, kAddrConsoleSystem);
    request->SetMsgSource(kAddrApplication);
    SbPGlue::SendMsg(request);
    return 0;
}

bool SbPModelTask::DoMainLoop() {
    const uint64_t start = SbPGlue::GetMilliS();
    for (;;) {
        try {
            if (!mHeldMsg) mHeldMsg = new VMsgMax(0, 0, 65535);
            SbTaskQueue* queue = SbPGlue::IDToQ(kModelQueueID);
            SbQueueEntry entry;
            bool got = queue != nullptr && queue->Wait(entry, static_cast<int>(SbIdler::GetDelay()));
            if (got && SbQueueEntryIsQuit(entry)) return true;

            SbSystemMsgQueue::Instance()->Idle();
            SbIdler::DoIdlers();
            if (!got) return false;

            DispatchEntry(entry);
            if (SbPGlue::GetMilliS() - start >= kMaxHoldMs) return false;
        } catch (...) {
            SbPGlue::SendMsg(new VMsgLog(0, "SbPModelTask - catch"));
        }
    }
}

void SbPModelTask::DispatchEntry(const SbQueueEntry& e) {
    uint8_t kind = SbQueueEntryKind(e.w1);
    switch (kind) {
    case kQEntryMsgRaw:
    case kQEntryMsg: {
        auto* bytes = reinterpret_cast<uint8_t*>(e.w2);
        std::unique_ptr<uint8_t, FreeDeleter> owned(kind == kQEntryMsg ? bytes : nullptr);
        if (bytes == nullptr) return;
        const auto* header = reinterpret_cast<const ZKHeader*>(bytes);
        if (header->msgID == kMsgLog && header->msgSubID == 255) return;
        size_t size = std::min<size_t>((header->msgDataLength & kMsgLengthMask) + kMsgHeaderSize,
                                       static_cast<size_t>(mHeldMsg->GetBufferSize()));
        std::memcpy(mHeldMsg->GetMsgPtr(), bytes, size);
        // A handler may keep the message; the next one gets a fresh object.
        TRef<VMsg*> msg = std::move(mHeldMsg);
        if (gModelDispatcher != nullptr) gModelDispatcher->DispatchMsg(msg);
        return;
    }
    case kQEntryBlob: {
        TRef<SbQueueBlob*> blob = SbQueueBlob::MakeFromQueue(
            reinterpret_cast<void*>(e.w2), static_cast<short>(e.w1 & 0xFFFF), ((e.w1 >> 16) & 0xFF) != 0);
        if (!blob) {
            ++mUnstoredBlobs;
            return;
        }
        // A refused save is reported by the manager; the queue's copy is
        // counted here so that no store's change vanishes without a trace.
        SbShowFileMgrService* files = SbModelServices::ShowFileMgr();
        if (files == nullptr || !files->SaveFileBlob(blob, true)) ++mUnstoredBlobs;
        return;
    }
    case kQEntryBlobRequest:
        if (SbShowFileMgrService* files = SbModelServices::ShowFileMgr())
            files->RequestFileBlob(static_cast<uint16_t>(e.w2 >> 16), static_cast<uint16_t>(e.w2 & 0xFFFF),
                                   static_cast<uint32_t>(e.w1 & 0xFFFF),
                                   static_cast<uint8_t>((e.w1 >> 16) & 0xFF), static_cast<uint32_t>(e.w3));
        return;
    case kQEntryNotification:
        if (gSbDataDispatcher != nullptr)
            gSbDataDispatcher->DispatchNotification(static_cast<uint32_t>(e.w1), e.w2, e.w3);
        return;
    case kQEntryData: {
        if (e.w3 == 0) return;
        TRef<VData*> data = new VData(reinterpret_cast<unsigned int*>(e.w3));
        if (gSbDataDispatcher != nullptr)
            gSbDataDispatcher->DispatchData(static_cast<uint32_t>(e.w1), static_cast<uint32_t>(e.w2), data);
        return;
    }
    default:
        return;
    }
}

// ---------------------------------------------------------------------------

void SbPModelInit() {
    if (SbPGlue::IDToQ(kModelQueueID) == nullptr) SbPGlue::SetQueue(kModelQueueID, SbTaskQueue::Create());
    if (SbPModelTask::sSbPModelTask == nullptr) new SbPModelTask();
}

void SbPModelCleanup() {
    SbPGlue::PostQuit(SbPGlue::IDToQ(kModelQueueID));
    if (SbPQueueRecord* record = gQs.load()) SbPGlue::PostQuit(record->slot[6].load());
    SbPGlue::PostQuit(SbPGlue::IDToQ(kCommQueueID));
}

uint32_t CommQSize() {
    if (gOfflineConsole) return 0;
    uint32_t depth = std::max<uint32_t>(gZUBSystemCommQueueDepth.load(),
                                        static_cast<uint32_t>(SbSystemMsgQueue::Instance()->Size()));
    if (depth > 200) RtLog(0x80, "_+_+_+ ZUB System Queue Size: %u", depth);
    return depth;
}

// ---------------------------------------------------------------------------

SbPModelMiscHandler::SbPModelMiscHandler()
    : SbMsgHandler(gModelDispatcher, kCmdStoreNotify), VDataHandler(gSbDataDispatcher, 94) {
    if (gModelDispatcher != nullptr) {
        gModelDispatcher->RegisterHandler(this, kMsgMultiConsoleNotificationID);
        gModelDispatcher->RegisterHandler(this, kReqState);
        gModelDispatcher->RegisterHandler(this, kMsgMultiConsoleNotificationDataID);
        gModelDispatcher->RegisterEventHandler(this, 220);
    }
}

SbPModelMiscHandler::~SbPModelMiscHandler() = default;

VMsgNotificationDataCollector* SbPModelMiscHandler::GetCollector(uint8_t transaction) const {
    return mCollectors[transaction].Get();
}

void SbPModelMiscHandler::HandleMsg(TRef<VMsg*> msg) {
    if (!msg) return;
    switch (msg->GetMsgID()) {
    case kCmdStoreNotify:
        HandleStoreNotify(msg);
        return;
    case kReqState:
        SbPGlue::MsgToQueue(TRef<VMsg*>(msg->Clone(kAddrApplication)), SbPGlue::IDToQ(kMainThreadQueueID));
        return;
    case kMsgMultiConsoleNotificationID: {
        if (msg->GetMsgSource() == gConsoleID || msg->GetMsgDataLength() < 12) return;
        const uint8_t* d = msg->GetDataPtr();
        SbPGlue::SendNotification(static_cast<uint8_t>(ReadNative<uint16_t>(d) & 0xFF),
                                  ReadNative<uint16_t>(d + 2), ReadNative<uint32_t>(d + 4),
                                  ReadNative<uint32_t>(d + 8), true);
        return;
    }
    case kMsgMultiConsoleNotificationDataID:
        HandleNotificationData(msg);
        return;
    case kConsoleHIEvent:
        HandleLabelEvent(msg);
        return;
    default:
        return;
    }
}

void SbPModelMiscHandler::HandleStoreNotify(TRef<VMsg*> msg) {
    if (msg->GetMsgDataLength() < 8) return;
    const uint8_t* d = msg->GetDataPtr();
    uint16_t storeClass = ReadNative<uint16_t>(d);
    uint32_t index = ReadNative<uint32_t>(d + 4);
    gMStoreNotifier.Notify(static_cast<short>(storeClass), msg);
    SbShowDataService* showData = SbModelServices::ShowData();
    if (showData == nullptr) return;
    if ((msg->GetMsgSubID() & 0x18) != 0)
        showData->SafelyCopyMoveLabel(msg, false);
    else
        showData->SetDefaultLabelIfNeeded(storeClass, 0, index);
}

void SbPModelMiscHandler::HandleNotificationData(TRef<VMsg*> msg) {
    if (msg->GetMsgSource() == gConsoleID) return;
    auto& slot = mCollectors[msg->GetMsgSubID()];
    if (slot)
        slot->HandleMsg(msg);
    else
        slot = new VMsgNotificationDataCollector(msg);
    if (slot->IsDone()) slot = nullptr;
}

void SbPModelMiscHandler::HandleNotify(uint32_t tag, uint32_t value1, uint32_t value2) {
    switch (tag) {
    case 2: {
        static VDepthLogger* sDepthLogger = new VDepthLogger("ZUB System Comm", 10);
        gZUBSystemCommQueueDepth = value2;
        sDepthLogger->New(value2);
        return;
    }
    case 189:
        if (value1 == 1)
            if (SbShowDataService* showData = SbModelServices::ShowData())
                showData->UpdateConsoleProfiles(false);
        return;
    default:
        return;
    }
}

void SbPModelMiscHandler::HandleData(uint32_t tag, uint32_t value, TRef<VData*> data) {
    if (tag != 189 || (value != 2 && value != 3) || !data) return;
    std::set<uint8_t> types;
    const uint8_t* bytes = data->GetBytes();
    for (unsigned i = 0; bytes != nullptr && i < data->GetLength() && bytes[i] != 0; ++i)
        types.insert(bytes[i]);
    SbShowDataService* showData = SbModelServices::ShowData();
    if (showData == nullptr) return;
    if (value == 3)
        showData->DeleteProfiles(types);
    else
        showData->UpdateProfiles(types, SbProgress::Instance());
}

void SbPModelMiscHandler::HandleLabelEvent(TRef<VMsg*> msg) {
    constexpr uint16_t kLabelEvent = 4;
    constexpr uint16_t kLabel = 220, kBank = 227, kPage = 228;
    VDescMsg event(msg->GetMsgPtr());
    if (event.GetEventID() != kLabelEvent) return;
    int16_t k1 = 0;
    VCDesc d1 = event.NthItem(1, &k1);
    if (d1.IsTerminator()) return;
    VCDesc d2 = d1.NextDesc();
    VCDesc d3 = d2.IsTerminator() ? VCDesc::sNullDescriptor : d2.NextDesc();
    uint16_t k2 = d2.IsTerminator() ? 0 : d2.GetKey();
    uint16_t k3 = d3.IsTerminator() ? 0 : d3.GetKey();
    SbShowDataService* showData = SbModelServices::ShowData();
    if (showData == nullptr) return;
    if ((k2 == kBank || k2 == kPage) && k3 == kLabel)
        showData->SafelySaveLabel(d3.ToVString(), static_cast<uint16_t>(k1), k2, d2.ToUInt16(), true);
    else if (k2 == kLabel)
        showData->SafelySaveLabel(d2.ToVString(), static_cast<uint16_t>(k1), kLabel, d1.ToUInt32(), true);
}
