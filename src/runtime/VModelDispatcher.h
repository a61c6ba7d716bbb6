#pragma once

// The model's message tables: one handler per message ID, per event class
// and per event class for the pre-flight of confirmable events. Whatever no
// model handler takes goes on to the main-thread queue.

#include "foundation/TRef.h"

#include <array>
#include <cstdint>

class VMsg;
class SbMsgHandler;

class VModelDispatcher {
public:
    static constexpr int kMaxEventClass = 233;

    // The first one built becomes gModelDispatcher. The default handler is
    // kept and never consulted.
    explicit VModelDispatcher(SbMsgHandler* defaultHandler = nullptr);
    VModelDispatcher(const VModelDispatcher&) = delete;
    VModelDispatcher& operator=(const VModelDispatcher&) = delete;
    ~VModelDispatcher();

    void DispatchMsg(TRef<VMsg*> msg);

    bool RegisterHandler(SbMsgHandler* handler, uint8_t msgID);
    // With 255: leaves every entry of all three tables.
    bool RemoveHandler(SbMsgHandler* handler, uint8_t msgID);
    bool RegisterEventHandler(SbMsgHandler* handler, short eventClass);
    bool RegisterPreFlightHandler(SbMsgHandler* handler, short eventClass);
    // With class 0: every entry of that table.
    bool RemoveEventHandler(SbMsgHandler* handler, short eventClass);
    bool RemovePreFlightHandler(SbMsgHandler* handler, short eventClass);

    void HandleStoreConfirm(TRef<VMsg*> msg);

    bool IsReady() const { return mReady; }
    void SetReady(bool ready) { mReady = ready; }

    SbMsgHandler* GetHandler(uint8_t msgID) const { return mMsgHandlers[msgID]; }
    SbMsgHandler* GetEventHandler(int eventClass) const;
    SbMsgHandler* GetPreFlightHandler(int eventClass) const;

    // Whether a dispatcher object is still alive (handlers outlive theirs in
    // some orders of destruction).
    static bool IsLive(const VModelDispatcher* dispatcher);

private:
    std::array<SbMsgHandler*, 256> mMsgHandlers{};
    std::array<SbMsgHandler*, 256> mEventHandlers{};
    std::array<SbMsgHandler*, 256> mPreFlightHandlers{};
    bool mReady = false;
    SbMsgHandler* mDefaultHandler = nullptr;
};

extern VModelDispatcher* gModelDispatcher;
