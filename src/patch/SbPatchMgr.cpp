/*
 * Runs patch editing from the first command to activation, and answers requests for patch data.
 * Events reach HandleEventMsg, which opens an edit session with DoEditStart and hands each command
 * to a command line, dialog or temporary context. Ending a session saves the edit and sets
 * mEditEndPending; Idle activates the patch once the show file queues are empty. Requests for
 * device configuration gather in static sets that Idle drains. DoEditStart can be refused, so code
 * that goes on to edit tests sEditEnabled after calling it.
 */
#include "patch/SbPatchMgr.h"

#include "foundation/VAlert.h"
#include "foundation/VDescMsg.h"
#include "foundation/VLog.h"
#include "foundation/VMsg.h"
#include "foundation/VMsgIDs.h"
#include "patch/SbPatchEditServices.h"
#include "patch/SbPatchEventKeywords.h"
#include "runtime/SbConsoleState.h"
#include "runtime/SbDevice.h"
#include "runtime/SbModelServices.h"
#include "runtime/SbPGlue.h"
#include "runtime/VDataDispatcher.h"
#include "runtime/VModelDispatcher.h"
#include "showdata/VShowData.h"
#include "showfiles/SbShowFileMgr.h"

#include <cstring>
#include <limits>

using namespace patchkw;

SbPatchMgr* SbPatchMgr::sPatchMgr = nullptr;
bool SbPatchMgr::sEnabled = false;
// True from DoEditStart until the session ends or is cancelled. It is static so that
// EditEnabledQuery can read it without a manager instance.
std::atomic<bool> SbPatchMgr::sEditEnabled{false};
// Devices whose configuration is sent in batches. The tick holds the time at which an empty set
// got its first entry, or of the last flush, and Idle measures its delay from there.
std::set<uint16_t> SbPatchMgr::sConfigNeededSet;
uint64_t SbPatchMgr::sConfigNeededSetTick = 0;
// Unlike sConfigNeededSet, this set has no delay and is sent on the next Idle pass of a console
// that passes IsPorS.
std::set<uint16_t> SbPatchMgr::sQuickConfigNeededSet;
VChannelBits SbPatchMgr::sOnLineBits, SbPatchMgr::sActiveBits, SbPatchMgr::sMarkedBits, SbPatchMgr::sZeroBits,
    SbPatchMgr::sReadyChannelBits;
// Time in milliseconds for the batching delay. As a replaceable function it lets the delay run on
// another clock.
std::function<uint64_t()> SbPatchMgr::sClock = [] { return SbPGlue::GetMilliS(); };
// Receives the list built by ChannelMoves, four numbers per entry. While it is empty, UpdateData
// only logs how many entries there were.
std::function<void(std::vector<uint16_t> const&)> SbPatchMgr::sMoveChannelData;

namespace {

// The universe a map command names (none: the first); one outside the map is
// refused with the operator's alert.
bool UniverseOfCommand(VDescMsg const& event, uint16_t& u) {
    VCDesc universe = event.KeyItem(kUniverse);
    u = universe.IsTerminator() ? 0 : universe.ToUInt16();
    // The value is used directly as an index into the bus map, so this bound keeps map commands
    // inside the array.
    if (u < kDMXMaxBuses) return true;
    VAlert::VAlertWarning("DMX Universe Map Command Error. \nInvalid Universe.", kVAlertOverrideNone, false);
    return false;
}

constexpr uint16_t kPatchClass = 127;
constexpr uint16_t kUniverseClass = 142;
constexpr uint32_t kBlockFlagsAdd = 0x70000;
constexpr uint32_t kBlockFlagsRemove = 0x30000;

TRef<VShowDataPatch*> LoadedPatch() {
    return PatchEditServices().GetLoadedPatch();
}

// Items count from 1, so an index of 0 means that the key is absent.
bool Has(VDescMsg const& event, uint16_t key) {
    return event.KeyIndex(key) != 0;
}

// Patch notifications: to the main-thread queue and, where asked, to the
// console system's queue and the front end.
void Notify(uint32_t code, uint32_t value, bool systemQueue, bool frontEnd) {
    SbPGlue::SendNotification(kMainThreadQueueID, kPatchClass, code, value, false);
    if (systemQueue) SbPGlue::SendNotification(kConsoleSystemQueueID, kPatchClass, code, value, false);
    if (frontEnd) SbPGlue::SendNotificationMsg(kPatchAddrFrontEnd, kMainThreadQueueID, kPatchClass, code, value);
}

} // namespace

// Created on first use without a lock, so first calls must not come from two threads at once.
SbPatchMgr* SbPatchMgr::Instance() {
    if (!sPatchMgr) sPatchMgr = new SbPatchMgr();
    return sPatchMgr;
}

void SbPatchMgr::Destroy() {
    delete sPatchMgr;
    sPatchMgr = nullptr;
}

SbPatchMgr::SbPatchMgr()
    : SbMsgHandler(0), VDataHandler(gSbDataDispatcher, kPatchClass) {
    VNotifier<int, int, 8>::Add(this);
    VNotifier<unsigned short, bool, 3>::Add(this);
    VNotifier<int, int, 1>::Add(this);
    mHistory = new SbPatchEventContext("Init History Context", kPatchContextHistory);
    mCombined = new SbPatchEventCombinedContext("Init Dialog Context");
    mCommandLine = new SbPatchEventContext("Init CL Context", kPatchContextCommandLine);
    mDialog = new SbPatchEventContext("Init Dialog Context", kPatchContextDialog);
    sEnabled = true;
    // Without a model dispatcher the manager still exists, but it is not registered there for
    // messages or events.
    if (gModelDispatcher) {
        gModelDispatcher->RegisterHandler(this, kReqPatchConfiguration);
        gModelDispatcher->RegisterHandler(this, kMsgConsolePatch);
        gModelDispatcher->RegisterEventHandler(this, kPatchClass);
        gModelDispatcher->RegisterEventHandler(this, kUniverseClass);
    }
}

SbPatchMgr::~SbPatchMgr() {
    VNotifier<int, int, 8>::Remove(this);
    VNotifier<unsigned short, bool, 3>::Remove(this);
    VNotifier<int, int, 1>::Remove(this);
    // The manager lets go of its own contexts before the shared ones are released.
    mCommandLine = nullptr;
    mDialog = nullptr;
    mHistory = nullptr;
    mCombined = nullptr;
    SbPatchEventContext::ReleaseSharedContexts();
    // Guards against clearing the pointer when the object being destroyed is not the current
    // instance.
    if (sPatchMgr == this) sPatchMgr = nullptr;
}

// Sorts a request by its number: a patched channel is answered at once, but only on the primary
// console; 7001 to 7999 is queued for Idle; the luminaire address is sent at once and marks the
// patch as changed. Other numbers are ignored.
void SbPatchMgr::HandlePatchRequest(uint16_t request) {
    TRef<VShowDataPatch*> patch = LoadedPatch();
    if (request >= 1 && request <= kPatchMaxChannels) {
        // Channel 2000 is never answered.
        if (patch && request <= kPatchMaxChannels - 1 && patch->GetPatchedChannels().Get(request - 1))
            if (TRef<VPatchItem*> item = patch->GetPatchItemByChannel(request, false);
                item && SbConsoleState::IsPrimary(false))
                SendPatchInfo(item, 0x601);
    } else if (request >= 7001 && request <= 7999) {
        sQuickConfigNeededSet.insert(request);
    } else if (request == kPatchAddrLuminaires) {
        SendMacLuminaireConfig();
        SetPatchChanged();
    }
}

// Returns the shared set itself, not a copy, so what a caller writes is seen by later readers. The
// active, marked and zero getters work the same way.
VChannelBits& SbPatchMgr::GetOnLineBits(bool clearFirst) {
    if (clearFirst) sOnLineBits.ClearAll();
    return sOnLineBits;
}

VChannelBits& SbPatchMgr::GetActiveBits(bool clearFirst) {
    if (clearFirst) sActiveBits.ClearAll();
    return sActiveBits;
}

VChannelBits& SbPatchMgr::GetMarkedBits(bool clearFirst) {
    if (clearFirst) sMarkedBits.ClearAll();
    return sMarkedBits;
}

VChannelBits& SbPatchMgr::GetZeroBits(bool clearFirst) {
    if (clearFirst) sZeroBits.ClearAll();
    return sZeroBits;
}

// Hands out an empty set. It is cleared on each call because callers share one static object and
// may have written to it.
VChannelBits& SbPatchMgr::GetParkedBits() {
    static VChannelBits parked;
    parked.ClearAll();
    return parked;
}

// The result is cleared first, so without a loaded patch the caller gets an empty set, not its old
// contents. Channel 2000 is left out here as it is in HandlePatchRequest.
void SbPatchMgr::GetPatchedBits(VChannelBits& channels) {
    channels.ClearAll();
    if (TRef<VShowDataPatch*> patch = LoadedPatch()) {
        VChannelBits patched = patch->GetPatchedChannels();
        for (int c = 1; c <= kPatchMaxChannels - 1; ++c)
            if (patched.Get(c - 1)) channels.Set(c - 1, true);
    }
}

// Sends at once, where HandlePatchRequest would queue the same device for Idle.
void SbPatchMgr::SendDmxConfig(uint16_t device) {
    if (device >= 7001 && device <= 7999 && sPatchMgr) sPatchMgr->SendKNFNodeConfig(device);
}

void SbPatchMgr::SendStateFromRequest() {
    if (!sPatchMgr) return;
    if (sPatchMgr->mDialog) sPatchMgr->mDialog->NotifyContext();
    if (sPatchMgr->mCommandLine) sPatchMgr->mCommandLine->NotifyContext();
    sPatchMgr->RebuildCombined();
}

// Only the command line context is replaced. The combined context keeps its earlier state until
// RebuildCombined or CommitContexts is called.
void SbPatchMgr::NewCommandLineContext(char const* name) {
    mCommandLine = new SbPatchEventContext(name, kPatchContextCommandLine);
}

void SbPatchMgr::RebuildCombined() {
    if (mCombined) mCombined->UpdateCombinedContext(mCommandLine, mDialog);
}

// The manager is itself registered for kind 8. Its Notification activates the patch on code 1, so
// announcing the editing events 38, 39 and 40 does not set off that activation.
void SbPatchMgr::Announce(int code) {
    VNotifier<int, int, 8>::Notify(kPatchClass, code);
}

void SbPatchMgr::HandleMsg(TRef<VMsg*> msg) {
    if (!msg) return;
    ZKHeader* h = msg->GetMsgPtr();
    // Operator events are handled whatever role this console has; the requests below are answered
    // only if IsPorI holds.
    if (h->msgID == kConsoleHIEvent) {
        HandleEventMsg(msg);
        return;
    }
    if (!SbConsoleState::IsPorI(false)) return;
    uint16_t source = h->msgSource;
    switch (h->msgID) {
    case kMsgConsoleStatusMaps:
        switch (h->msgSubID) {
        case 1:
            SendOnLineMap(source, false);
            break;
        case 3:
            SendActiveMap(source, false);
            break;
        case 5:
            SendMarkedMap(source, false);
            break;
        case 7:
            SendZeroMap(source, false);
            break;
        case 9:
            SendReadyMap(source, false);
            break;
        default:
            break;
        }
        break;
    case kMsgConsolePatch:
        if (h->msgSubID == 1) SendPatchTable(source);
        break;
    case kReqPatchConfiguration: {
        uint8_t n = h->msgSubID;
        // With a count of zero the sender's own address is the request. Channel numbers are
        // filtered out here and below, so these messages can ask only for devices.
        if (n == 0) {
            if (source < 1 || source > kPatchMaxChannels) HandlePatchRequest(source);
            break;
        }
        // The count is bounded by the data the message carries.
        uint32_t length = h->msgDataLength & kMsgLengthMask;
        // The count is in two-byte words. A message that claims 10 words but carries 6 bytes is
        // read as 3.
        uint32_t words = std::min<uint32_t>(n, std::min<uint32_t>(length, kMaxMsgDataLength) / 2);
        uint8_t const* data = msg->GetDataPtr();
        for (uint32_t i = 0; i < words; ++i) {
            uint16_t request;
            // Copied bytewise because the data pointer need not be aligned for a uint16_t.
            std::memcpy(&request, data + 2 * i, 2);
            if (request < 1 || request > kPatchMaxChannels) HandlePatchRequest(request);
        }
        break;
    }
    default:
        break;
    }
}

// Resets the three lasting contexts, then dispatches on the event. Command line edits are
// committed right away, dialog edits stay in the dialog context until a commit event, and
// property, delete, copy and move commands each use a temporary context that lives for one event.
void SbPatchMgr::HandleEventMsg(TRef<VMsg*> msg) {
    VDescMsg event(msg->GetMsgPtr());
    for (auto const& ctx : {mCommandLine, mDialog, TRef<SbPatchEventContext*>(mCombined.Get())})
        if (ctx) ctx->ResetForEvent();
    bool dialog = Has(event, kDialog), fixture = Has(event, kFixture);
    switch (event.GetEventID()) {
    case kEventSet:
    case kEventChange:
    case kEventAlign:
        DoEditStart();
        // DoEditStart returns without a session when editing is blocked, so the flag has to be
        // read again before anything is changed.
        if (!sEditEnabled) break;
        if (Has(event, kProperties)) {
            TRef<SbPatchEventContext*> temp(new SbPatchEventContext("Property Temporary Context", kPatchContextTemporary));
            temp->DoSetPatch(event, 1);
        } else if (dialog) {
            // Dialog input is only merged into the combined view here; the items are not committed
            // yet.
            mDialog->DoSetPatch(event, 0);
            RebuildCombined();
        } else {
            NewCommandLineContext("CL Context");
            mCommandLine->DoSetPatch(event, 0);
            if (mCombined) mCombined->CommitContexts(mCommandLine, mDialog);
        }
        break;
    case kEventStore:
        if (sEditEnabled) SbPGlue::SendNotification(kMainThreadQueueID, kPatchClass, 21, 0, false);
        break;
    case kEventDelete:
        DoEditStart();
        if (sEditEnabled) {
            TRef<SbPatchEventContext*> temp(new SbPatchEventContext("Patch Fixture Delete Context", kPatchContextTemporary));
            temp->DoDeletePatch(event);
        }
        break;
    case kEventMap:
        UniverseMapEdit(event);
        break;
    case kEventStart:
        if (!dialog) break;
        if (fixture) {
            mDialog->StartFixtureSession();
        } else {
            NewCommandLineContext("Event Start CL Context");
            RebuildCombined();
        }
        break;
    case kEventCancel:
        if (dialog && fixture) {
            mDialog->CancelFixtureSession();
            RebuildCombined();
        } else if (dialog) {
            CancelEditDialog();
        }
        break;
    case kEventClear:
        ClearUniverse(event);
        break;
    case kEventBeginEditing:
        DoEditStart();
        break;
    case kEventEndEditing:
        // Starting first means that an end event without an open session still runs the whole save
        // and activate sequence, unless editing is blocked.
        DoEditStart();
        DoEditEnd();
        break;
    case kEventCancelEditing:
        if (!sEditEnabled) break;
        // Ends the edit without SavePatchEdit, UpdateData or activation, which is what separates a
        // cancel from DoEditEnd.
        if (VShowData* hub = VShowData::Instance()) hub->EndPatchEdit();
        sEditEnabled = false;
        if (SbConsoleState::sThis) SbConsoleState::sThis->RemoveBlock(kBlockFlagsRemove, kPatchClass, kEventBeginEditing);
        Announce(kEventCancelEditing);
        Notify(6, 0, false, true);
        SbPGlue::SendMsg(TRef<VMsg*>(new VMsgSimple(kMsgConsolePatch, 6, kPatchAddrConsoleSystem)));
        break;
    case kEventCopy:
    case kEventMove:
        DoEditStart();
        if (sEditEnabled) {
            bool copy = event.GetEventID() == kEventCopy;
            TRef<SbPatchEventContext*> temp(new SbPatchEventContext(
                copy ? "Patch Fixture Copy Context" : "Patch Fixture Move Context", kPatchContextTemporary));
            if (copy)
                temp->DoCopyPatch(event);
            else
                temp->DoMovePatch(event);
        }
        break;
    case kEventCommit:
        if (dialog && fixture)
            mDialog->CommitFixtureSession();
        else if (dialog)
            CommitEditDialog();
        break;
    default:
        break;
    }
}

// Changes one universe's node and port, and the speed of its node. Parts the command leaves out,
// and node or port numbers out of range, leave the old values in place.
void SbPatchMgr::UniverseMapEdit(VDescMsg const& event) {
    DoEditStart();
    if (!sEditEnabled) return;
    TRef<VShowDataPatch*> patch = PatchEditServices().GetPatch();
    if (!patch) return;
    uint16_t u = 0;
    if (!UniverseOfCommand(event, u)) return;
    DMXBusMap& map = patch->GetDMXBusMap();
    DMXBusEntry& entry = map.entries[u];
    VCDesc node = event.KeyItem(kNode), port = event.KeyItem(kPort), speed = event.KeyItem(kSpeed);
    if (!node.IsTerminator()) {
        uint16_t n = node.ToUInt16();
        if (n >= 1 && n <= 999) {
            // Node numbers map to device addresses from 7001 up: node 5 becomes 7005. This is the
            // range that SendDmxConfig accepts.
            entry.deviceID = static_cast<uint16_t>(7000 + n);
            entry.flags |= kDMXBusDefined;
        }
    }
    if (!port.IsTerminator()) {
        uint16_t p = port.ToUInt16();
        if (p >= 1 && p <= 6) entry.port = static_cast<uint8_t>(p);
    }
    if (!speed.IsTerminator()) {
        uint8_t code = 0;
        switch (speed.ToConstant()) {
        case kSpeedNormal:
            code = 4;
            break;
        case kSpeedMedium:
            code = 3;
            break;
        case kSpeedSlow:
            code = 2;
            break;
        case kSpeedSlowest:
            code = 1;
            break;
        default:
            break;
        }
        // Speed belongs to the node, so each universe on the same device gets it. The node was
        // handled first, so a command that names both sets the speed of the new node. A zero
        // device is skipped, as it would match all unassigned entries.
        if (code && entry.deviceID)
            for (DMXBusEntry& e : map.entries)
                if (e.deviceID == entry.deviceID) e.flags = static_cast<uint8_t>((e.flags & 0xF0) | code);
    }
    // Conflicts are computed before the commit, so the committed map already carries them.
    patch->ComputeDMXMapConflicts(true);
    patch->CommitEditDMXBusMap();
}

void SbPatchMgr::ClearUniverse(VDescMsg const& event) {
    DoEditStart();
    if (!sEditEnabled) return;
    TRef<VShowDataPatch*> patch = PatchEditServices().GetPatch();
    if (!patch) return;
    uint16_t u = 0;
    if (!UniverseOfCommand(event, u)) return;
    patch->GetDMXBusMap().entries[u] = DMXBusEntry{0, 0, 0};
    patch->ComputeDMXMapConflicts(true);
    patch->CommitEditDMXBusMap();
}

// Shows a command in the combined context before it is final: no session is opened and nothing is
// committed. Events other than a set are ignored.
void SbPatchMgr::Intermediate(TRef<VMsg*> msg) {
    if (!msg) return;
    VDescMsg event(msg->GetMsgPtr());
    if (event.GetEventID() != kEventSet) return;
    NewCommandLineContext("Intermediate CL Context");
    mCommandLine->DoSetPatch(event, 0);
    RebuildCombined();
}

// Parses only the channel part, in a throwaway context, and asks it whether the target is new. For
// a set event this opens an edit session as a side effect; for others the context is asked without
// having parsed anything.
bool SbPatchMgr::IsEventForNewFixture(VDescMsg const& event) {
    TRef<SbPatchEventContext*> temp(new SbPatchEventContext("New/Edit Temporary Context", kPatchContextTemporary));
    if (event.GetEventID() == kEventSet) {
        DoEditStart();
        if (sEditEnabled) temp->DoOnlyChannelExpression(event);
    }
    return temp->IsTargetNew();
}

void SbPatchMgr::HandleNotify(uint32_t tag, uint32_t code, uint32_t value) {
    if (tag != kPatchClass) return;
    switch (code) {
    case 7:
        SendStateFromRequest();
        break;
    case 19:
        // Only the change from closed to open starts a fresh command line; a repeated open notice
        // keeps what was typed.
        if (!mDialogOpen && value != 0) {
            NewCommandLineContext("Event Start CL Context");
            RebuildCombined();
        }
        mDialogOpen = value != 0;
        break;
    case 31:
    case 32: {
        uint32_t& mine = code == 31 ? mLast31 : mLast32;
        uint32_t other = code == 31 ? mLast32 : mLast31;
        // Acts only when the value changes to 1. If 31 rises while 32 is 0, a new dialog context
        // is made; if 32 then rises while 31 is still 1, that context is kept and only announced
        // again.
        bool rising = value == 1 && mine != 1;
        mine = value;
        if (!rising) break;
        if (other == 0) mDialog = new SbPatchEventContext("Dialog Context", kPatchContextDialog);
        mDialog->NotifyContext();
        RebuildCombined();
        break;
    }
    default:
        break;
    }
}

void SbPatchMgr::Notification(int cls, int code, int kind) {
    if (kind == 8) {
        if (cls == kPatchClass && code == 1) {
            ActivatePatch();
            return;
        }
        if (cls != kConsoleStateCode) return;
        switch (code) {
        case 4:
        case 6:
            if (!gOfflineConsole) SendMacLuminaireConfig();
            CancelEditDialog();
            break;
        case 5:
        case 21:
        case 7:
        case 23:
            // Codes 5 and 21 also send the patch table and the on-line channels; 7 and 23 go
            // straight to resetting the history and the contexts.
            if (code == 5 || code == 21) {
                SendPatchTable(kPatchAddrConsoleSystem);
                SbPGlue::SendData(kMainThreadQueueID, kPatchClass, 10, sOnLineBits.GetBits(),
                                  VChannelBits::kImageBytes, false);
            }
            if (mHistory) mHistory->InitializeHistory();
            NewCommandLineContext("CL Context");
            mDialog = new SbPatchEventContext("Dialog Context", kPatchContextDialog);
            break;
        case 14:
        case 15:
        case 18:
            CancelEditDialog();
            SbPGlue::SendData(kMainThreadQueueID, kPatchClass, 10, sOnLineBits.GetBits(), VChannelBits::kImageBytes,
                              false);
            break;
        default:
            break;
        }
    } else if (kind == 1 && cls >= 8001 && cls <= 8999) {
        SbDeviceMap& devices = SbDevice::sMDevices();
        SbDevice* d = devices.find(static_cast<unsigned>(cls));
        if (d != devices.end() && d->GetRep() && d->GetRep()->NeedsConfig()) {
            // The time is taken only for the first entry, so devices that join later do not put
            // off the flush.
            if (sConfigNeededSet.empty()) sConfigNeededSetTick = sClock();
            sConfigNeededSet.insert(static_cast<uint16_t>(cls));
        }
    }
}

// Numbers up to kPatchMaxChannels are channels and are checked against the patch; larger ones are
// devices and are queued when the flag is set. The conflict work for a changed channel is left to
// Idle through mPatchChanged.
void SbPatchMgr::Notification(unsigned short number, bool flag, int kind) {
    if (kind != 3) return;
    if (number <= kPatchMaxChannels) {
        SbPGlue::SendNotification(kMainThreadQueueID, kPatchClass, 2, sEnabled ? 1 : 0, false);
        if (TRef<VShowDataPatch*> patch = LoadedPatch())
            if (patch->DeviceTypeCheck(number, flag)) mPatchChanged = true;
    } else if (flag) {
        if (sConfigNeededSet.empty()) sConfigNeededSetTick = sClock();
        sConfigNeededSet.insert(number);
    }
}

// Does the work that other methods put off: conflict updates, the end of an edit session,
// activation and queued device configuration. The static flags carry state from one pass to the
// next.
int SbPatchMgr::Idle() {
    static bool sIsLoaded = false, sAllowActivate = false, sNeedRefresh = false, sAllowRefresh = false;
    static uint8_t sPrevConsoleState = 0;
    TRef<VShowDataPatch*> patch = LoadedPatch();
    bool loaded = patch && patch->IsLoaded();
    bool porS = SbConsoleState::IsPorS(false);
    // Clears both latches when the load state or console state changes. With a loaded patch on a
    // console that passes IsPorS they are cleared on each pass, so NeedsActivation is asked every
    // time; elsewhere it is not asked again once activation has run.
    if (loaded != sIsLoaded || SbConsoleState::sConsoleState != sPrevConsoleState || (loaded && porS)) {
        sIsLoaded = loaded;
        sPrevConsoleState = SbConsoleState::sConsoleState;
        sAllowRefresh = sAllowActivate = false;
    }
    if (mPatchChanged) {
        if (patch) patch->ComputeItemConflicts(true);
        mPatchChanged = false;
        sNeedRefresh = true;
    }
    if (mActivating) {
        mActivating = false;
        SbPGlue::SendNotification(kMainThreadQueueID, kPatchClass, 3, 0, false);
    }
    // DoEditEnd has only handed the edit to the show data. Activation waits for the show file
    // queues to empty, so that it does not overtake work still pending there.
    if (mEditEndPending && SbShowFileMgr::QueuesEmpty()) DoEditEndCleanup();
    if (!sAllowActivate) {
        if (patch && patch->NeedsActivation()) {
            ActivatePatch();
            sAllowActivate = sAllowRefresh = true;
            sNeedRefresh = false;
        }
    } else if (sNeedRefresh && !sAllowRefresh) {
        sNeedRefresh = false;
        sAllowRefresh = true;
        SendPatchTable(kPatchAddrConsoleSystem);
    }
    uint64_t now = sClock();
    if (porS) {
        for (uint16_t d : sQuickConfigNeededSet)
            if (d >= 7001 && d <= 7999) SendKNFNodeConfig(d);
        sQuickConfigNeededSet.clear();
        // With the first device queued at 10000, the batch goes out on the first pass after 13000.
        // An empty set just moves the tick forward.
        if (now - sConfigNeededSetTick > 3000) {
            for (uint16_t d : sConfigNeededSet) SendKNFNodeConfig(d);
            sConfigNeededSet.clear();
            sConfigNeededSetTick = now;
        }
    } else {
        // Batched requests are dropped on a console that fails IsPorS, while the quick set is kept
        // until the role changes.
        sConfigNeededSet.clear();
        sConfigNeededSetTick = now;
    }
    return 100;
}

// Returns true when editing is blocked, and tells the operator who holds the block. Only the first
// matching block is shown, and the result is true even if none in the list matches.
bool SbPatchMgr::DoEditStartBlockCheck() {
    VConsole* console = SbConsoleState::sThis;
    if (!console || !console->IsPatchEditingBlocked()) return false;
    for (MultiConsoleBlock const& block : console->GetBlocks()) {
        if (!(block.flags & kBlockPatchEditing)) continue;
        // The description may fill its array without a terminator, so the length is bounded by the
        // array size.
        std::string name(block.description, strnlen(block.description, sizeof block.description));
        std::string text = name + " is enabled " +
                           (block.id.consoleID == console->GetConsoleID() ? "on this console." : "on another console.") +
                           " Only one console at a time may edit Patch.";
        VAlert::VAlertInfo((name + "\n" + text).c_str(), kVAlertOverrideNone, false);
        break;
    }
    return true;
}

// Opens a session once; further calls return at the first test, so each editing event can call it
// freely. If another block is active, it returns with sEditEnabled still false.
void SbPatchMgr::DoEditStart() {
    if (sEditEnabled || DoEditStartBlockCheck()) return;
    if (VConsole* console = SbConsoleState::sThis)
        console->AddBlock(kBlockFlagsAdd, kPatchClass, kEventBeginEditing, "Patch Editing", "", 0, 0);
    SbShowFileMgr::DeleteClassData(kPatchItemClass, 1);
    // Pending show file actions are finished before StartPatchEdit, so the session does not begin
    // with them still queued.
    SbShowFileMgr::ProcessAllPendingActions();
    sEditEnabled = true;
    VShowData* hub = VShowData::Instance();
    if (hub) hub->StartPatchEdit();
    Notify(4, 1, true, false);
    SbPGlue::SendMsg(TRef<VMsg*>(new VMsgSimple(kMsgConsolePatch, 5, kPatchAddrConsoleSystem)));
    Announce(kEventBeginEditing);
    // The patch is fetched only after StartPatchEdit, so that the one stored belongs to the
    // session just opened.
    if (TRef<VShowDataPatch*> edit = PatchEditServices().GetPatch()) edit->StoreEditPatch();
}

void SbPatchMgr::DoEditEnd() {
    if (!sEditEnabled) return;
    sEditEnabled = false;
    if (VConsole* console = SbConsoleState::sThis) console->RemoveBlock(kBlockFlagsRemove, kPatchClass, kEventBeginEditing);
    VShowData* hub = VShowData::Instance();
    TRef<VShowDataPatch*> loaded = LoadedPatch();
    TRef<VShowDataPatch*> edited = hub && hub->IsPatchEditing() ? PatchEditServices().GetPatch() : nullptr;
    // Channel moves come from comparing the loaded patch with the edited one, so this has to run
    // before the edit is saved and closed. If both are the same object, there is nothing to
    // compare.
    if (loaded && edited && loaded != edited) UpdateData(*loaded, *edited);
    if (hub) {
        hub->SavePatchEdit();
        hub->EndPatchEdit();
    }
    // The rest of the ending is done by DoEditEndCleanup, called from Idle.
    mEditEndPending = true;
}

void SbPatchMgr::DoEditEndCleanup() {
    ActivatePatch();
    Announce(kEventEndEditing);
    if (VConsole* console = SbConsoleState::sThis) console->RemoveBlock(kBlockFlagsRemove, kPatchClass, kEventBeginEditing);
    SbPGlue::SendMsg(TRef<VMsg*>(new VMsgSimple(kMsgConsoleSession, SbConsoleState::sConsoleState, kPatchAddrAll)));
    Notify(5, 0, false, true);
    SbPGlue::SendMsg(TRef<VMsg*>(new VMsgSimple(kMsgConsolePatch, 6, kPatchAddrConsoleSystem)));
    mEditEndPending = false;
}

// Recomputes conflicts, sends the table and configurations, and brackets the work with
// notification 3 set to 1 and then 0. A console that is on the primary path but is not the primary
// only marks the patch dirty.
void SbPatchMgr::ActivatePatch() {
    TRef<VShowDataPatch*> patch = LoadedPatch();
    if (!patch) return;
    if (SbConsoleState::IsPrimary(false) || !SbConsoleState::IsPrimaryPath(false)) {
        mActivating = true;
        patch->ComputeItemConflicts(true);
        patch->ComputeDMXMapConflicts(true);
        SbPGlue::SendNotification(kMainThreadQueueID, kPatchClass, 3, 1, false);
        SendPatchTable(kPatchAddrConsoleSystem);
        UpdateSystem();
        // Cleared once the system has been updated; if it stayed set, Idle would activate the
        // patch again.
        patch->ClearActivationNeeded();
        Announce(kEventEndEditing);
        mActivating = false;
        SbPGlue::SendNotification(kMainThreadQueueID, kPatchClass, 3, 0, false);
    } else {
        patch->SetPatchDirty();
    }
}

void SbPatchMgr::UpdateSystem() {
    SbDeviceMap& devices = SbDevice::sMDevices();
    // Walks the device addresses and asks only for those that exist. The luminaire address is left
    // out of the loop and requested once after it, whether or not such a device is listed.
    for (unsigned d = 6001; d <= 8999; ++d)
        if (d != kPatchAddrLuminaires && devices.find(d) != devices.end()) HandlePatchRequest(static_cast<uint16_t>(d));
    HandlePatchRequest(kPatchAddrLuminaires);
    if (SbConsoleState::IsPrimaryPath(false))
        if (TRef<VShowDataPatch*> patch = LoadedPatch()) {
            VChannelBits resend = patch->GetChannelsToUpdate();
            // Bits count from 0 and channels from 1, so bit 0 requests channel 1.
            for (int b = resend.FirstBit(); b >= 0 && b < kPatchMaxChannels; b = resend.NextBit(b))
                HandlePatchRequest(static_cast<uint16_t>(b + 1));
        }
}

// Lists what must happen to per-channel data, as groups of four: new channel, new type, old
// channel, old type. An item of type 3 moved from 5 to 9 gives 9, 3, 5, 3, and then 0, 0, 5, 0 if
// channel 5 is now empty. Unchanged channels give no entry.
std::vector<uint16_t> SbPatchMgr::ChannelMoves(VPatch& loaded, VPatch& edited) {
    // Indexed by channel, so slot 0 is unused: was holds the loaded items, now the edited items by
    // present channel, and from the edited items by the channel they came from.
    std::vector<TRef<VPatchItem*>> was(kPatchMaxChannels + 1), now(kPatchMaxChannels + 1), from(kPatchMaxChannels + 1);
    for (int i = 1; i <= kPatchMaxItems; ++i) {
        auto index = static_cast<unsigned short>(i);
        if (TRef<VPatchItem*> item = loaded.GetPatchItem(index); item && item->GetChannel() >= 1 &&
                                                                  item->GetChannel() <= kPatchMaxChannels)
            was[item->GetChannel()] = item;
        if (TRef<VPatchItem*> item = edited.GetPatchItem(index)) {
            uint16_t ch = item->GetChannel(), origin = item->GetInfo().mEditOrigin;
            if (ch >= 1 && ch <= kPatchMaxChannels) now[ch] = item;
            if (origin >= 1 && origin <= kPatchMaxChannels) from[origin] = item;
        }
    }
    std::vector<uint16_t> list;
    auto entry = [&](uint16_t dc, uint16_t dt, uint16_t sc, uint16_t st) { list.insert(list.end(), {dc, dt, sc, st}); };
    for (uint16_t c = 1; c <= kPatchMaxChannels; ++c) {
        if (!was[c]) continue;
        uint16_t oldType = was[c]->GetDeviceType();
        if (from[c]) {
            uint16_t d = from[c]->GetChannel();
            bool typeChanged = was[c]->GetInfo().GetInfoDifferences(from[c]->GetInfo()) & kPatchFieldDeviceType;
            if (d != c || typeChanged) entry(d, from[c]->GetDeviceType(), c, oldType);
            // The old channel is cleared only if it is empty now; an item that has taken it over
            // keeps it from being wiped.
            if (!now[c]) entry(0, 0, c, 0);
        } else if (now[c] && now[c]->GetInfo().mEditOrigin == 0) {
            if (now[c]->GetDeviceType() != oldType) entry(c, now[c]->GetDeviceType(), c, oldType);
        } else {
            // The loaded item is gone and no new item took its place, so its channel is cleared.
            // An item moved here from another channel gets its own entry under its source channel.
            entry(0, 0, c, 0);
        }
    }
    return list;
}

void SbPatchMgr::UpdateData(VPatch& loaded, VPatch& edited) {
    std::vector<uint16_t> list = ChannelMoves(loaded, edited);
    if (list.empty()) return;
    if (sMoveChannelData)
        sMoveChannelData(list);
    else
        VLog::LogFmt(0, "Patch edit moved %d channel data entries with nobody to take them", int(list.size() / 4));
}

// Answers the open dialog's keypad before committing. mDialogOpen is not cleared here; it follows
// notification 19 in HandleNotify.
void SbPatchMgr::CommitEditDialog() {
    if (mDialogOpen) SbPGlue::SendMsg(TRef<VMsg*>(new VMsgSimple(kMsgKeypadResponse, 0, kPatchAddrFrontEnd)));
    if (mCombined) mCombined->CommitContexts(mCommandLine, mDialog);
}

// Only the keypad is answered; the dialog context and the edit session are left as they are.
void SbPatchMgr::CancelEditDialog() {
    if (mDialogOpen) SbPGlue::SendMsg(TRef<VMsg*>(new VMsgSimple(kMsgKeypadResponse, 0, kPatchAddrFrontEnd)));
}

// Tells the front end of a session already running. DoEditStart sends the same code only to the
// two queues.
void SbPatchMgr::NotifyPatchEditState() {
    if (sEditEnabled) SbPGlue::SendNotificationMsg(kPatchAddrFrontEnd, kMainThreadQueueID, kPatchClass, 4, 1);
}

namespace {

// Lets model services reach the static request handler through an interface, without needing a
// manager instance.
class PatchMgrService : public SbPatchMgrService {
public:
    void HandlePatchRequest(uint16_t address) override { SbPatchMgr::HandlePatchRequest(address); }
};

PatchMgrService gPatchMgrService;

bool EditEnabledQuery() {
    return SbPatchMgr::sEditEnabled.load();
}

} // namespace

void InstallPatchManagerEntries() {
    SbModelServices::InstallPatchMgr(&gPatchMgrService);
    SbShowFileMgr::InstallPatchEditQuery(&EditEnabledQuery);
}

void RemovePatchManagerEntries() {
    // Removes the service only if it is still this one, so another that was installed later stays
    // in place.
    if (SbModelServices::PatchMgr() == &gPatchMgrService) SbModelServices::InstallPatchMgr(nullptr);
    SbShowFileMgr::InstallPatchEditQuery(nullptr);
}
