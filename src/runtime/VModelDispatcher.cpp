#include "runtime/VModelDispatcher.h"

#include "foundation/VCDesc.h"
#include "foundation/VMsg.h"
#include "platform/probes/StaticProbes.h"
#include "runtime/SbConsoleState.h"
#include "runtime/SbModelServices.h"
#include "runtime/SbMsgHandler.h"
#include "runtime/SbPGlue.h"

#include <algorithm>
#include <vector>

VModelDispatcher* gModelDispatcher = nullptr;

namespace {

std::vector<const VModelDispatcher*>& LiveDispatchers() {
    static std::vector<const VModelDispatcher*> live;
    return live;
}

bool ValidClass(int eventClass) {
    return eventClass >= 1 && eventClass <= VModelDispatcher::kMaxEventClass;
}

bool OfflineCopyAddress(uint16_t dest) {
    switch (dest) {
    case 8000:
    case 65530:
    case 65531:
    case 65532:
    case 65534:
    case 65535:
        return true;
    default:
        return dest >= 1 && dest <= 2000;
    }
}

void LogEvent(TRef<VMsg*> msg) {
    if (SbDataLogService* log = SbModelServices::DataLog()) log->LogEvent(msg);
}

} // namespace

VModelDispatcher::VModelDispatcher(SbMsgHandler* defaultHandler) : mDefaultHandler(defaultHandler) {
    LiveDispatchers().push_back(this);
    if (gModelDispatcher == nullptr) gModelDispatcher = this;
}

VModelDispatcher::~VModelDispatcher() {
    auto& live = LiveDispatchers();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    if (gModelDispatcher == this) gModelDispatcher = nullptr;
}

bool VModelDispatcher::IsLive(const VModelDispatcher* dispatcher) {
    if (dispatcher == nullptr) return false;
    auto& live = LiveDispatchers();
    return std::find(live.begin(), live.end(), dispatcher) != live.end();
}

SbMsgHandler* VModelDispatcher::GetEventHandler(int eventClass) const {
    return eventClass >= 0 && eventClass <= kMaxEventClass ? mEventHandlers[eventClass] : nullptr;
}

SbMsgHandler* VModelDispatcher::GetPreFlightHandler(int eventClass) const {
    return eventClass >= 0 && eventClass <= kMaxEventClass ? mPreFlightHandlers[eventClass] : nullptr;
}

bool VModelDispatcher::RegisterHandler(SbMsgHandler* handler, uint8_t msgID) {
    if (msgID == 255) return false;
    bool wasEmpty = mMsgHandlers[msgID] == nullptr;
    mMsgHandlers[msgID] = handler;
    return wasEmpty;
}

bool VModelDispatcher::RemoveHandler(SbMsgHandler* handler, uint8_t msgID) {
    if (msgID != 255) {
        if (mMsgHandlers[msgID] != handler) return false;
        mMsgHandlers[msgID] = nullptr;
        return true;
    }
    bool found = false;
    for (auto& h : mMsgHandlers)
        if (h == handler) {
            h = nullptr;
            found = true;
        }
    for (auto& h : mEventHandlers)
        if (h == handler) h = nullptr;
    for (auto& h : mPreFlightHandlers)
        if (h == handler) h = nullptr;
    return found;
}

bool VModelDispatcher::RegisterEventHandler(SbMsgHandler* handler, short eventClass) {
    if (eventClass < 0 || eventClass > kMaxEventClass) return false;
    mEventHandlers[eventClass] = handler;
    return true;
}

bool VModelDispatcher::RegisterPreFlightHandler(SbMsgHandler* handler, short eventClass) {
    if (eventClass < 0 || eventClass > kMaxEventClass) return false;
    mPreFlightHandlers[eventClass] = handler;
    return true;
}

namespace {

bool RemoveFrom(std::array<SbMsgHandler*, 256>& table, SbMsgHandler* handler, short eventClass) {
    if (eventClass == 0) {
        bool found = false;
        for (int c = 0; c <= VModelDispatcher::kMaxEventClass; ++c)
            if (table[c] == handler) {
                table[c] = nullptr;
                found = true;
            }
        return found;
    }
    if (!ValidClass(eventClass) || table[eventClass] != handler) return false;
    table[eventClass] = nullptr;
    return true;
}

} // namespace

bool VModelDispatcher::RemoveEventHandler(SbMsgHandler* handler, short eventClass) {
    return RemoveFrom(mEventHandlers, handler, eventClass);
}

bool VModelDispatcher::RemovePreFlightHandler(SbMsgHandler* handler, short eventClass) {
    return RemoveFrom(mPreFlightHandlers, handler, eventClass);
}

void VModelDispatcher::DispatchMsg(TRef<VMsg*> msg) {
    if (!msg) return;
    ZKHeader* header = msg->GetMsgPtr();
    if (platform::ProbeMsgEnabled()) {
        char dump[101] = {};
        VMsg::Dump(header, dump, sizeof(dump));
        platform::FireProbeMsg(header->msgID, dump);
    }
    if (!mReady) return;

    uint8_t id = header->msgID;
    uint8_t subID = header->msgSubID;
    uint16_t dest = header->msgDest;
    uint16_t rawLength = header->msgDataLength;
    if (id == kConsoleHIEvent && rawLength < 8) return;
    if (dest == 10015 || dest == 10050) return;

    if (id == kConsoleHIEvent && (subID & 0x08) != 0) {
        HandleStoreConfirm(msg);
        return;
    }

    if (gOfflineConsole && OfflineCopyAddress(dest)) {
        if (SbTaskQueue* offline = SbPGlue::IDToQ(kOfflineConsoleQueueID)) SbPGlue::MsgToQueue(msg, offline);
    }

    if (id == 0) return;
    if (id == kCmdCopyChannel && dest == gConsoleID) {
        SbPGlue::MsgToQueue(msg, SbPGlue::IDToQ(kCommQueueID));
        return;
    }

    SbMsgHandler* handler = nullptr;
    uint8_t flags = 0;
    if (id == kConsoleHIEvent) {
        int eventClass = VCDesc::RoutingKeyword(header, false);
        if (!ValidClass(eventClass)) return;
        handler = mEventHandlers[eventClass];
        flags = subID;
        LogEvent(msg);
    } else {
        handler = mMsgHandlers[id];
    }

    if (handler == nullptr) {
        SbPGlue::MsgToQueue(msg, SbPGlue::IDToQ(kMainThreadQueueID));
        return;
    }
    try {
        if ((flags & 0x02) != 0) {
            if ((flags & 0x40) != 0) handler->Intermediate(msg);
        } else {
            handler->HandleMsg(msg);
        }
    } catch (...) {
    }
}

void VModelDispatcher::HandleStoreConfirm(TRef<VMsg*> msg) {
    if (!msg || msg->GetMsgDataLength() < 8) return;
    int eventClass = VCDesc::RoutingKeyword(msg->GetMsgPtr(), false);
    if (!ValidClass(eventClass)) return;
    if (SbMsgHandler* preFlight = mPreFlightHandlers[eventClass]) {
        bool confirm = false;
        try {
            confirm = preFlight->EventPreFlight(msg);
        } catch (...) {
        }
        if (!confirm) return;
    } else {
        SbPGlue::MsgToQueue(msg, SbPGlue::IDToQ(kMainThreadQueueID));
        LogEvent(msg);
    }
    msg->SetMsgSubID(static_cast<uint8_t>((msg->GetMsgSubID() & 0xE6) | 0x11));
    msg->SetMsgDest(kAddrConsoleSystem);
    SbPGlue::SendMsg(msg);
}
