#pragma once

// The model task: the objects that hold the show data and the console state
// and answer messages. Its set-up runs inline on the main thread when it is
// built, and the application pumps its loop from the main thread.

#include "foundation/TRef.h"
#include "runtime/SbMsgHandler.h"
#include "runtime/SbPThread.h"
#include "runtime/VDataHandler.h"
#include "runtime/VNotifier.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class VMsg;
class VData;
class VDataDispatcher;
class VModelDispatcher;
class VZUBState;
class VDebugHandler;
class SbLog;
class SbIdler;
class SbConsoleState;
class SbPModelMiscHandler;
class VMsgNotificationDataCollector;
struct SbQueueEntry;

// The set-up steps that build objects of later subsystems (the show-file
// manager, the show data, the channel-data worker and the data log). Their
// owners install them before the model task is built; a step left empty is
// skipped.
struct SbPModelSetupHooks {
    std::function<void()> makeShowFileMgr;
    std::function<void()> makeShowData;
    std::function<void()> makeDataMgr;
    std::function<void()> makeDataLog;
};

class SbPModelTask : public SbPThread {
public:
    SbPModelTask();
    ~SbPModelTask() override;

    int Main() override;

    // One pass of the model: waits on the model queue for at most the time
    // until the next idler is due, dispatches what arrives, gives the idlers
    // their turn after every wait and returns after the first wait that
    // times out (false) or at the quit entry (true). A call stops taking new
    // entries once it has held its caller for kMaxHoldMs, so that the 60 Hz
    // update on the main thread keeps its pace however fast other threads
    // post; the rest waits for the next call.
    bool DoMainLoop();

    static constexpr uint64_t kMaxHoldMs = 8;

    static void InstallSetupHooks(SbPModelSetupHooks hooks);
    // Every maker of the set-up is installed.
    static bool SetupHooksInstalled();
    static SbPModelTask* sSbPModelTask;

    VDataDispatcher* GetDataDispatcher() const { return mDataDispatcher.get(); }
    VModelDispatcher* GetModelDispatcher() const { return mModelDispatcher.get(); }
    // Changed records from the queue that the show-file manager did not store.
    uint32_t GetUnstoredBlobCount() const { return mUnstoredBlobs; }

private:
    void DispatchEntry(const SbQueueEntry& entry);

    TRef<VMsg*> mHeldMsg;
    uint32_t mUnstoredBlobs = 0;
    std::unique_ptr<VDataDispatcher> mDataDispatcher;
    std::unique_ptr<VDebugHandler> mDebugHandler;
    std::unique_ptr<VDataHandler> mDebugRelay;
    std::unique_ptr<VModelDispatcher> mModelDispatcher;
    std::unique_ptr<SbLog> mModelLog;
    std::unique_ptr<SbMsgHandler> mModelLogRelay;
    std::unique_ptr<VZUBState> mZUBState;
    std::unique_ptr<SbConsoleState> mConsoleState;
    std::unique_ptr<SbPModelMiscHandler> mMiscHandler;
    bool mOwnsPrefs = false;
};

// The model's handler of the runtime's own messages: notifications and data
// blocks from other consoles, the state request, store notifications, label
// events, the console system's queue depth and profile updates.
class SbPModelMiscHandler : public SbMsgHandler, public VDataHandler {
public:
    SbPModelMiscHandler();
    ~SbPModelMiscHandler() override;

    void HandleMsg(TRef<VMsg*> msg) override;
    void HandleNotify(uint32_t tag, uint32_t value1, uint32_t value2) override;
    void HandleData(uint32_t tag, uint32_t value, TRef<VData*> data) override;

    // Collector of a 212 transaction (null when none is open).
    VMsgNotificationDataCollector* GetCollector(uint8_t transaction) const;

private:
    void HandleStoreNotify(TRef<VMsg*> msg);
    void HandleLabelEvent(TRef<VMsg*> msg);
    void HandleNotificationData(TRef<VMsg*> msg);

    std::array<TRef<VMsgNotificationDataCollector*>, 256> mCollectors;
};

// Creates the model queue and builds the model task, whose set-up has run
// when this returns.
void SbPModelInit();
// Posts the quit entry to the model queue, the reserved seventh slot and the
// comm queue, where they exist.
void SbPModelCleanup();
// The depth of the queue towards the console system: 0 offline, else the
// larger of the reported depth and the paced queue's length.
uint32_t CommQSize();

// Last depth of the console system's comm queue that it reported.
extern std::atomic<uint32_t> gZUBSystemCommQueueDepth;

// The debug data handler (notification tag 92 of the model).
extern VDebugHandler* gMDebug;

extern VNotifier<int, int, 8> gMSystemNotifier;
extern VNotifier<short, TRef<VMsg*>, 11> gMStoreNotifier;
