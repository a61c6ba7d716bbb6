#include "runtime/VMsgNSDispatcher.h"

#include "foundation/VCDesc.h"
#include "foundation/VData.h"
#include "foundation/VMsg.h"
#include "platform/runloop/RunLoop.h"
#include "runtime/RuntimeLog.h"
#include "runtime/SbPGlue.h"
#include "runtime/SbPQueueHandler.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <optional>

VMsgNSDispatcher* gHIDispatcher = nullptr;

namespace {

// The one drain source of the process. Posters on any thread signal it; it
// is installed and removed on the main thread.
struct DrainSource {
    std::mutex lock;
    std::shared_ptr<platform::RunLoopSource> source;
    std::optional<platform::RunLoop> loop;
    SbPQueueHandler* handler = nullptr;
    SbTaskQueue* queue = nullptr;
    std::atomic<bool> installed{false};
};

DrainSource& Drain() {
    static DrainSource drain;
    return drain;
}

void DrainQueue() {
    DrainSource& d = Drain();
    SbPQueueHandler* handler = d.handler;
    SbTaskQueue* queue = d.queue;
    if (handler == nullptr || queue == nullptr) return;
    for (;;) {
        int result = handler->HandleQueue(queue, 0);
        if (result == SbPQueueHandler::kQueueEmpty) return;
        if (result == SbPQueueHandler::kQueueQuit) {
            platform::RunLoop::Current().Stop();
            return;
        }
    }
}

bool Contains(const std::vector<NSObjectProtocol*>& array, const NSObjectProtocol* h) {
    return std::find(array.begin(), array.end(), h) != array.end();
}

} // namespace

VMsgNSDispatcher::VMsgNSDispatcher(NSObjectProtocol* defaultHandler, SbTaskQueue* queue)
    : mDefaultHandler(defaultHandler), mSourceQueue(queue) {}

VMsgNSDispatcher::~VMsgNSDispatcher() {
    if (gHIDispatcher == this) gHIDispatcher = nullptr;
}

void VMsgNSDispatcher::installRunLoopSource(SbPQueueHandler* handler, SbTaskQueue* queue) {
    DrainSource& d = Drain();
    std::lock_guard<std::mutex> guard(d.lock);
    if (d.installed.load()) return;
    d.handler = handler;
    d.queue = queue;
    d.loop = platform::RunLoop::Current();
    d.source = d.loop->AddSource(&DrainQueue, platform::kRunLoopCommonModes);
    d.installed.store(d.source != nullptr);
}

void VMsgNSDispatcher::uninstallRunLoopSource() {
    DrainSource& d = Drain();
    std::lock_guard<std::mutex> guard(d.lock);
    d.installed.store(false);
    if (d.source) d.source->Invalidate();
    d.source = nullptr;
    d.loop.reset();
    d.handler = nullptr;
    d.queue = nullptr;
}

bool VMsgNSDispatcher::isRunLoopSourceInstalled() {
    return Drain().installed.load();
}

void VMsgNSDispatcher::signalMainThread() {
    DrainSource& d = Drain();
    if (!d.installed.load()) return;
    std::lock_guard<std::mutex> guard(d.lock);
    if (d.source != nullptr) d.source->Signal();
}

void SignalMainThread() {
    VMsgNSDispatcher::signalMainThread();
}

// ---------------------------------------------------------------------------

template <class Protocol, class Call>
void VMsgNSDispatcher::Deliver(HandlerArray& live, const char* noteFormat, const char* warningFormat,
                               int number, Call call) {
    // A handler may register or remove handlers while it is called: go
    // through a copy and skip those that left meanwhile, without touching
    // them (they may be gone).
    HandlerArray snapshot = live;
    for (NSObjectProtocol* h : snapshot) {
        if (!Contains(live, h)) {
            RtPlatformLog(noteFormat, number);
            continue;
        }
        auto* conforming = dynamic_cast<Protocol*>(h);
        if (conforming == nullptr) continue;
        try {
            call(conforming);
        } catch (...) {
            RtPlatformLog(warningFormat, number);
            return;
        }
    }
}

void VMsgNSDispatcher::dispatchMsg(TRef<VMsg*> msg) {
    if (!mEnabled || !msg) return;
    const ZKHeader* header = msg->GetMsgPtr();
    if (header->msgID == kConsoleHIEvent && header->msgDataLength <= 7) {
        RtLog(0, "Msg Disp Error - length to small to be event");
        return;
    }
    try {
        doDispatch(msg);
    } catch (...) {
    }
}

void VMsgNSDispatcher::doDispatch(TRef<VMsg*> msg) {
    if (!msg) return;
    msg->SetSequenceNumber(mSequenceNumber++);
    ZKHeader* header = msg->GetMsgPtr();
    static const char* kNote =
        "NOTE: HandleMsgProtocol registrary probably changed while handling message ID %d";
    static const char* kWarning = "WARNING!: HandleMsgProtocol exception while handling message ID %d";
    auto call = [&msg](HandleMsgProtocol* h) { h->handleMsg(msg); };

    if (header->msgID == kConsoleHIEvent) {
        if (header->msgDataLength <= 7) {
            RtLog(0, "Msg Disp Error - length to small to be event");
            return;
        }
        int eventClass = VCDesc::RoutingKeyword(header, false);
        if (eventClass < 1 || eventClass > 233) {
            RtLog(0, "Msg Disp Error - theClass > kVClassEnd");
            return;
        }
        if (HandlerArray* live = mEventHandlers[eventClass].get())
            Deliver<HandleMsgProtocol>(*live, kNote, kWarning, header->msgID, call);
        return;
    }
    if (header->msgID == 0) {
        if (header->msgSubID == 255 && header->msgDest == 0) mEnabled = false;
        RtLog(0, "Message ID Zero Found");
        return;
    }
    if (HandlerArray* live = mEntrys[header->msgID].get()) {
        Deliver<HandleMsgProtocol>(*live, kNote, kWarning, header->msgID, call);
        return;
    }
    if (auto* h = dynamic_cast<HandleMsgProtocol*>(mDefaultHandler)) {
        try {
            h->handleMsg(msg);
        } catch (...) {
            RtPlatformLog(kWarning, header->msgID);
        }
    }
}

template <class Protocol, class Call>
void VMsgNSDispatcher::DispatchToTag(uint32_t tag, const char* noteFormat, const char* warningFormat,
                                     Call call) {
    if (!mEnabled || tag > 233) return;
    if (HandlerArray* live = mEventHandlers[tag].get()) {
        Deliver<Protocol>(*live, noteFormat, warningFormat, static_cast<int>(tag), call);
        return;
    }
    if (auto* h = dynamic_cast<Protocol*>(mDefaultHandler)) {
        try {
            call(h);
        } catch (...) {
            RtPlatformLog(warningFormat, static_cast<int>(tag));
        }
    }
}

void VMsgNSDispatcher::dispatchNotification(uint32_t tag, uint64_t value1, uint64_t value2) {
    DispatchToTag<HandleNotificationProtocol>(
        tag, "NOTE: HandleNotificationProtocol registrars probably changed while handling event class %d",
        "WARNING!: HandleNotificationProtocol exception while handling event class %d",
        [&](HandleNotificationProtocol* h) { h->handleNotification(tag, value1, value2); });
}

void VMsgNSDispatcher::dispatchData(uint32_t tag, uint64_t value, TRef<VData*> data) {
    DispatchToTag<HandleDataProtocol>(
        tag, "NOTE: HandleDataProtocol registrars probably changed while handling event class %d",
        "WARNING!: HandleDataProtocol exception while handling event class %d",
        [&](HandleDataProtocol* h) { h->handleData(tag, value, data); });
}

// ---------------------------------------------------------------------------

void VMsgNSDispatcher::registerHandler(NSObjectProtocol* handler, uint8_t msgID) {
    if (msgID == 0 || msgID == 255 || handler == nullptr) return;
    if (!mEntrys[msgID]) {
        if (mSourceQueue != nullptr)
            SbPGlue::SendNotification(kCommQueueID, 4, msgID, reinterpret_cast<uintptr_t>(mSourceQueue),
                                      true);
        else
            std::printf("!!! VMsgNSDispatcher has no MPQueueID to register with VCommThread!\n");
        mEntrys[msgID] = std::make_unique<HandlerArray>();
    }
    mEntrys[msgID]->push_back(handler);
}

void VMsgNSDispatcher::registerEventHandler(NSObjectProtocol* handler, uint16_t eventClass) {
    if (eventClass >= 233 || handler == nullptr) return;
    if (!mIsHIRegDone) {
        if (mSourceQueue != nullptr) {
            mIsHIRegDone = true;
            SbPGlue::SendNotification(kCommQueueID, 4, kConsoleHIEvent,
                                      reinterpret_cast<uintptr_t>(mSourceQueue), true);
        } else {
            std::printf("!!! VMsgNSDispatcher has no MPQueueID to register with VCommThread!\n");
        }
    }
    if (!mEventHandlers[eventClass]) mEventHandlers[eventClass] = std::make_unique<HandlerArray>();
    mEventHandlers[eventClass]->push_back(handler);
}

bool VMsgNSDispatcher::removeHandler(NSObjectProtocol* handler) {
    bool found = false;
    auto removeFrom = [&](std::unique_ptr<HandlerArray>& array) {
        if (!array) return;
        auto it = std::remove(array->begin(), array->end(), handler);
        if (it != array->end()) found = true;
        array->erase(it, array->end());
    };
    for (auto& a : mEntrys) removeFrom(a);
    for (auto& a : mEventHandlers) removeFrom(a);
    return found;
}
