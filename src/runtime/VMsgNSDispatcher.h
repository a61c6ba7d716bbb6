#pragma once

// The main thread's side of the task queues: the run-loop source that
// drains the main-thread queue whenever something is posted, and the handler
// objects registered by message ID and by event class or tag.

#include "foundation/TRef.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class VMsg;
class VData;
class SbPQueueHandler;
class SbTaskQueue;

// The main-thread handlers are plain objects that adopt one or more of the
// three protocols below; the dispatcher asks which they adopt.
class NSObjectProtocol {
public:
    virtual ~NSObjectProtocol() = default;
};

class HandleMsgProtocol : public virtual NSObjectProtocol {
public:
    virtual void handleMsg(TRef<VMsg*> msg) = 0;
};

class HandleNotificationProtocol : public virtual NSObjectProtocol {
public:
    virtual void handleNotification(uint32_t tag, uint64_t value1, uint64_t value2) = 0;
};

class HandleDataProtocol : public virtual NSObjectProtocol {
public:
    virtual void handleData(uint32_t tag, uint64_t value, TRef<VData*> data) = 0;
};

class VMsgNSDispatcher {
public:
    static constexpr int kEventClasses = 234;

    // Handlers are not owned: one that goes away removes itself first.
    VMsgNSDispatcher(NSObjectProtocol* defaultHandler, SbTaskQueue* queue);
    VMsgNSDispatcher(const VMsgNSDispatcher&) = delete;
    VMsgNSDispatcher& operator=(const VMsgNSDispatcher&) = delete;
    ~VMsgNSDispatcher();

    // One source per process, on the calling thread's run loop: its callback
    // drains the queue through the handler.
    static void installRunLoopSource(SbPQueueHandler* handler, SbTaskQueue* queue);
    // Removes the source (the queue and handler stay the caller's).
    static void uninstallRunLoopSource();
    static bool isRunLoopSourceInstalled();
    // Callable from any thread; does nothing before the source is installed.
    static void signalMainThread();

    void dispatchMsg(TRef<VMsg*> msg);
    void dispatchNotification(uint32_t tag, uint64_t value1, uint64_t value2);
    void dispatchData(uint32_t tag, uint64_t value, TRef<VData*> data);
    void doDispatch(TRef<VMsg*> msg);

    void registerHandler(NSObjectProtocol* handler, uint8_t msgID);
    void registerEventHandler(NSObjectProtocol* handler, uint16_t eventClass);
    bool removeHandler(NSObjectProtocol* handler);

    bool enabled() const { return mEnabled; }
    void setEnabled(bool enabled) { mEnabled = enabled; }
    bool isHIRegDone() const { return mIsHIRegDone; }
    uint32_t sequenceNumber() const { return mSequenceNumber; }
    SbTaskQueue* sourceQueue() const { return mSourceQueue; }

private:
    using HandlerArray = std::vector<NSObjectProtocol*>;

    template <class Protocol, class Call>
    void Deliver(HandlerArray& live, const char* noteFormat, const char* warningFormat, int number,
                 Call call);
    template <class Protocol, class Call>
    void DispatchToTag(uint32_t tag, const char* noteFormat, const char* warningFormat, Call call);

    bool mEnabled = true;
    uint32_t mSequenceNumber = 0;
    NSObjectProtocol* mDefaultHandler = nullptr;
    SbTaskQueue* mSourceQueue = nullptr;
    bool mIsHIRegDone = false;
    std::array<std::unique_ptr<HandlerArray>, 256> mEntrys;
    std::array<std::unique_ptr<HandlerArray>, kEventClasses> mEventHandlers;
};

extern VMsgNSDispatcher* gHIDispatcher;

void SignalMainThread();
