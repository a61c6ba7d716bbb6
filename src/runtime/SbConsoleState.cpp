#include "runtime/SbConsoleState.h"

#include "foundation/CPreferences.h"
#include "foundation/VData.h"
#include "foundation/VEventMsg.h"
#include "foundation/VMsg.h"
#include "runtime/RuntimeLog.h"
#include "runtime/SbModelServices.h"
#include "runtime/SbPGlue.h"
#include "runtime/VDataDispatcher.h"
#include "runtime/VModelDispatcher.h"

#include <cstring>
#include <iterator>

bool gOfflineConsole = false;
uint16_t gPrimaryConsoleID = 0;

SbConsoleState* SbConsoleState::sThis = nullptr;
uint16_t SbConsoleState::sConsoleID = SbConsoleState::kModelConsoleID;
uint16_t SbConsoleState::sPrimaryConsoleID = 0;
int16_t SbConsoleState::sCandidatePrimaryConsoleID = -1;
uint8_t SbConsoleState::sConsoleState = 0;
uint32_t SbConsoleState::sShowDataLoadedFlags[5] = {};
bool SbConsoleState::sStateInitialized = false;
bool SbConsoleState::sHasPrepped = false;
bool SbConsoleState::sHasLoaded = false;
uint16_t SbConsoleState::sConsoleDialogID = 0;
bool SbConsoleState::sCloseDialog = true;
bool SbConsoleState::sInitialZUBStuff = true;
uint64_t SbConsoleState::sZUBLostTicks = 0;
bool SbConsoleState::sZUBLostInit = false;
bool SbConsoleState::sRequestLuminaireStates = false;
uint64_t SbConsoleState::sSecondaryAvailablePingTime = 0;
VNotifier<int, int, 8> SbConsoleState::sSystemNotifier;

namespace {

constexpr uint16_t kConsoleTag = 196;
constexpr uint16_t kAddrAllLuminaires = 0xFFFE;

// Notification items of tag 196.
enum : uint32_t {
    kItemDialog2 = 2,
    kItemDialog3 = 3,
    kItemGoOffline = 6,
    kItemGoOnline = 7,
    kItemStateChanged = 11,
    kItemShowDataLoaded = 12,
    kItemLoadedWord = 13,
    kItemDialog = 14,
    kItemConsoleID = 15,
    kItemPrimaryID = 16,
    kItemHasLoaded = 17,
    kItemOffline = 20,
    kItemDataMgrBusy = 26,
    kItemSecondaryAvailable = 40,
    kItemDialogDone = 41,
};

// The console reset (message 15/3) goes out once per console ID within 5 s.
bool sResetSent = false;
uint16_t sResetConsoleID = 0;
uint64_t sResetTime = 0;

// A primary ID announced by message 4 that disagrees with the settings.
bool sPrimaryChangeFlagged = false;

uint64_t sLastBlockPing = 0;

// The window test (debugging switch "gVUnitTesting" = 1).
std::function<bool()> sTakeWindowTestSwitch;
int sWindowTestCountdown = 0;
size_t sWindowTestIndex = 0;
bool sWindowTestOpenNext = true;

void Send(uint8_t id, uint8_t subID, uint16_t dest) {
    SbPGlue::SendMsg(new VMsgSimple(id, subID, dest));
}

uint64_t Now() {
    return SbPGlue::GetMilliS();
}

int ConsoleNumber(int id) {
    return id - 9000;
}

} // namespace

void SbConsoleState::InstallWindowTestSwitch(std::function<bool()> takeSwitch) {
    sTakeWindowTestSwitch = std::move(takeSwitch);
}

bool SbConsoleState::WindowTestSwitchInstalled() {
    return static_cast<bool>(sTakeWindowTestSwitch);
}

// ---------------------------------------------------------------------------
// Announcements

void SbConsoleState::Announce(uint32_t item, uint32_t value) {
    SbPGlue::SendNotification(kMainThreadQueueID, kConsoleTag, item, value, true);
}

void SbConsoleState::NotifyState() {
    sSystemNotifier.Notify(kConsoleStateCode, sConsoleState);
    SbPGlue::SendNotification(kMainThreadQueueID, kConsoleTag, kItemStateChanged, sConsoleState, true);
    SbPGlue::SendNotification(kConsoleSystemQueueID, kConsoleTag, kItemStateChanged, sConsoleState, true);
}

void SbConsoleState::NotifyConsoleIDs() {
    Announce(kItemConsoleID, sConsoleID);
    Announce(kItemPrimaryID, sPrimaryConsoleID);
    Announce(kItemOffline, gOfflineConsole ? 1 : 0);
    SbPGlue::SendNotificationMsg(kAddrPanelServer, kConsoleSystemQueueID, kConsoleTag, kItemConsoleID,
                                 sConsoleID);
    SbPGlue::SendNotificationMsg(kAddrPanelServer, kConsoleSystemQueueID, kConsoleTag, kItemPrimaryID,
                                 sPrimaryConsoleID);
    SbPGlue::SendNotificationMsg(kAddrPanelServer, kConsoleSystemQueueID, kConsoleTag, kItemOffline,
                                 gOfflineConsole ? 1 : 0);
}

void SbConsoleState::SendDialogID() {
    Announce(kItemDialog, sConsoleDialogID);
}

// A dialog that is asked for stays up: the pending close is cancelled.
void SbConsoleState::ShowDialog(uint16_t dialogID) {
    sCloseDialog = false;
    if (sConsoleDialogID == dialogID) return;
    sConsoleDialogID = dialogID;
    Announce(kItemDialog, dialogID);
}

void SbConsoleState::CloseDialog() {
    sConsoleDialogID = 0;
    Announce(kItemDialog, 0);
}

void SbConsoleState::ClearLoadedWords() {
    for (auto& w : sShowDataLoadedFlags) w = 0;
}

void SbConsoleState::SetConsoleRole(uint32_t code, bool save) {
    if (gPrefs == nullptr) return;
    gPrefs->SetConsoleRole(code);
    if (save) gPrefs->SavePreferences();
}

void SbConsoleState::SendConfigurationRequests() {
    for (uint16_t dest : {uint16_t{0xFFFC}, uint16_t{0xFFFA}, uint16_t{0xFFFD}, uint16_t{10000}})
        Send(kReqConfiguration, 0, dest);
}

// ---------------------------------------------------------------------------
// Construction

SbConsoleState::SbConsoleState()
    : VDataHandler(gSbDataDispatcher, kConsoleTag), SbMsgHandler(gModelDispatcher, kMsgConsoleRegistration) {
    sThis = this;
    if (VModelDispatcher* d = GetDispatcher()) {
        d->RegisterHandler(this, kReqConfiguration);
        d->RegisterHandler(this, kMsgThumbwheel);
    }
    sConsoleDialogID = 0;
    sPrimaryConsoleID = 0;
    gPrimaryConsoleID = 0;
    sCandidatePrimaryConsoleID = -1;
    sConsoleState = 0;
    ClearLoadedWords();
    sStateInitialized = sHasPrepped = sHasLoaded = false;
    sZUBLostTicks = 0;
    sZUBLostInit = false;
    sRequestLuminaireStates = false;
    sSecondaryAvailablePingTime = 0;
    sResetSent = false;
    sPrimaryChangeFlagged = false;
    sLastBlockPing = 0;
    sWindowTestCountdown = 0;
    sCloseDialog = true;
    gConsoleID = sConsoleID = kModelConsoleID;
    sInitialZUBStuff = true;
    NotifyState();
    Announce(kItemHasLoaded, sHasLoaded ? 1 : 0);
    NotifyConsoleIDs();
    mCreationTime = Now();
    mConsoleMsgSeen = false;
    NotifyState();
}

SbConsoleState::~SbConsoleState() {
    if (sThis == this) sThis = nullptr;
}

// ---------------------------------------------------------------------------
// Queries

bool SbConsoleState::IsPrimary(bool allowDisabled) {
    bool state = sConsoleState == 5 || (allowDisabled && sConsoleState == 21);
    return state && InRange() && sHasLoaded;
}

bool SbConsoleState::IsSecondary(bool allowDisabled) {
    bool state = sConsoleState == 7 || (allowDisabled && sConsoleState == 23);
    return InRange() && sHasLoaded && state;
}

bool SbConsoleState::IsPorS(bool flag) {
    return IsPrimary(flag) || IsSecondary(flag);
}
bool SbConsoleState::IsPorI(bool flag) {
    return sConsoleState == 13 || IsPrimary(flag);
}
bool SbConsoleState::IsPorSorI(bool flag) {
    return sConsoleState == 13 || IsPrimary(flag) || IsSecondary(flag);
}

bool SbConsoleState::IsPrimaryPath(bool flag) {
    switch (sConsoleState) {
    case 4:
    case 5:
    case 11:
    case 14:
    case 16:
        return true;
    case 21:
        return flag;
    default:
        return false;
    }
}

bool SbConsoleState::IsSecondaryPath(bool flag) {
    switch (sConsoleState) {
    case 6:
    case 7:
    case 12:
    case 15:
    case 17:
        return true;
    case 23:
        return flag;
    default:
        return false;
    }
}

bool SbConsoleState::IsLoaded() {
    switch (sConsoleState) {
    case 5:
    case 7:
    case 13:
    case 16:
    case 17:
    case 21:
    case 23:
        return true;
    default:
        return false;
    }
}

bool SbConsoleState::IsLoading() {
    return sConsoleState == 14 || sConsoleState == 15 || sConsoleState == 18;
}

bool SbConsoleState::IsFileOpen() {
    switch (sConsoleState) {
    case 5:
    case 7:
    case 8:
    case 13:
    case 14:
    case 15:
    case 21:
    case 23:
        return true;
    default:
        return false;
    }
}

bool SbConsoleState::IsDisabled() {
    return sConsoleState == 21 || sConsoleState == 23;
}
bool SbConsoleState::IsIndependent() {
    return sConsoleState == 13;
}

uint32_t SbConsoleState::GetShowDataLoaded(uint32_t moduleBit) {
    switch (moduleBit) {
    case kLoadedModuleModel:
        return sShowDataLoadedFlags[0];
    case kLoadedModuleInterface1:
        return sShowDataLoadedFlags[1];
    case kLoadedModuleInterface2:
        return sShowDataLoadedFlags[2];
    case kLoadedModuleShowData:
        return sShowDataLoadedFlags[3];
    case kLoadedModuleFrontPanel:
        return sShowDataLoadedFlags[4];
    default:
        return 0;
    }
}

// ---------------------------------------------------------------------------
// Notifications and data

void SbConsoleState::HandleNotify(uint32_t, uint32_t item, uint32_t value) {
    switch (item) {
    case kItemDialog2:
        if (sConsoleDialogID == 0) ShowDialog(kDialogNotify2);
        return;
    case kItemDialog3:
        if (sConsoleDialogID == 0) ShowDialog(kDialogNotify3);
        return;
    case kItemGoOffline:
        GoOffline();
        return;
    case kItemGoOnline:
        GoOnline();
        return;
    case kItemShowDataLoaded:
        SetShowDataLoaded(value);
        return;
    case kItemDataMgrBusy:
        if (SbDataMgrService* mgr = SbModelServices::DataMgr(); mgr != nullptr && mgr->IsWorking())
            RtLog(8, "-- model data mgr is busy");
        return;
    case kItemSecondaryAvailable:
        sSecondaryAvailablePingTime = Now();
        return;
    case kItemDialogDone:
        if (value == sConsoleDialogID) CloseDialog();
        return;
    default:
        return;
    }
}

void SbConsoleState::HandleData(uint32_t, uint32_t item, TRef<VData*> data) {
    switch (item) {
    case kBlockItemAdd:
    case kBlockItemRemove:
    case kBlockItemPing:
    case kBlockItemResend:
        HandleBlockData(item, data);
        return;
    default:
        return;
    }
}

void SbConsoleState::GoOffline() {
    if (gOfflineConsole) return;
    SetConsoleRole(CPreferences::kRoleOffline, true);
    gOfflineConsole = true;
    SbPGlue::SendNotificationMsg(kAddrPanelServer, kConsoleSystemQueueID, kConsoleTag, kItemOffline, 1);
    Send(kMsgOfflineControl, 1, kAddrConsoleSystem);
    Send(kMsgConsoleCommand, 9, kAddrConsoleSystem);
    RtPlatformLog("Console Reset - Configuring as Offline Console");
    if (SbPatchMgrService* patch = SbModelServices::PatchMgr()) patch->HandlePatchRequest(kAddrLuminaire);
}

void SbConsoleState::GoOnline() {
    if (!gOfflineConsole) return;
    SetConsoleRole(CPreferences::kRoleMaster, true);
    gOfflineConsole = false;
    SbPGlue::SendNotificationMsg(kAddrPanelServer, kConsoleSystemQueueID, kConsoleTag, kItemOffline, 0);
    Send(kMsgOfflineControl, 2, kAddrConsoleSystem);
    Send(kMsgConsoleCommand, 9, kAddrConsoleSystem);
    RtPlatformLog("Console Reset - Configuring as Online Console");
    if (SbPatchMgrService* patch = SbModelServices::PatchMgr()) patch->HandlePatchRequest(kAddrLuminaire);
}

void SbConsoleState::SetShowDataLoaded(uint32_t bits) {
    int word;
    switch (bits >> 24) {
    case 0x80:
        word = 0;
        break;
    case 0x40:
        word = 1;
        break;
    case 0x20:
        word = 2;
        break;
    case 0x10:
        word = 3;
        break;
    case 0x08:
        word = 4;
        break;
    default:
        return;
    }
    sShowDataLoadedFlags[word] |= bits;
    sSystemNotifier.Notify(kConsoleLoadedCode, static_cast<int>(sShowDataLoadedFlags[word]));
    Announce(kItemLoadedWord, sShowDataLoadedFlags[word]);
    if (sConsoleID != kModelConsoleID && sPrimaryConsoleID != 0 &&
        (sShowDataLoadedFlags[3] & kRequiredShowDataClasses) == kRequiredShowDataClasses) {
        Send(kMsgConsoleCommand, 6, kAddrConsoleSystem);
        sHasLoaded = true;
        Announce(kItemHasLoaded, 1);
    }
}

void SbConsoleState::ClearQJ3Loaded() {
    sShowDataLoadedFlags[4] = kLoadedModuleFrontPanel;
    sSystemNotifier.Notify(kConsoleLoadedCode, static_cast<int>(sShowDataLoadedFlags[4]));
    Announce(kItemLoadedWord, sShowDataLoadedFlags[4]);
}

// ---------------------------------------------------------------------------
// Messages

void SbConsoleState::HandleMsg(TRef<VMsg*> msg) {
    if (!msg) return;
    switch (msg->GetMsgID()) {
    case 0:
        if (msg->GetMsgSubID() == 1) HandleReset();
        return;
    case kMsgConsoleRegistration:
        HandleRegistration(msg);
        return;
    case kMsgThumbwheel:
        HandleThumbwheel(msg);
        return;
    default:
        return;
    }
}

void SbConsoleState::HandleReset() {
    sHasPrepped = false;
    mConsoleMsgSeen = true;
    ShowDialog(kDialogStarting);
    sConsoleState = 19;
    NotifyState();
    sHasPrepped = true;
    sHasLoaded = false;
    ClearLoadedWords();
    sConsoleState = 18;
    Announce(kItemHasLoaded, 0);
    NotifyState();
}

void SbConsoleState::HandleRegistration(TRef<VMsg*> msg) {
    if (sInitialZUBStuff) {
        Send(kMsgConsoleCommand, 9, kAddrConsoleSystem);
        RtLog(0, "Console Reset - mac startup");
        Send(kMsgOfflineControl, gOfflineConsole ? 1 : 2, kAddrConsoleSystem);
        sInitialZUBStuff = false;
    }
    uint8_t state = msg->GetMsgSubID();
    if (state == 0) return;
    if (state != sConsoleState) sStateInitialized = false;
    sConsoleState = state;
    mConsoleMsgSeen = true;
    HandleNewState(msg);
}

void SbConsoleState::HandleThumbwheel(TRef<VMsg*> msg) {
    if (msg->GetMsgDataLength() < 2) return;
    uint16_t id;
    std::memcpy(&id, msg->GetDataPtr(), sizeof(id));
    if (id < kFirstConsoleID || id > kLastConsoleID) return;
    if (msg->GetMsgSubID() == 0) {
        if (id != sConsoleID) {
            gConsoleID = sConsoleID = id;
            NotifyConsoleIDs();
        }
        return;
    }
    if (id == sPrimaryConsoleID) return;
    if (sCandidatePrimaryConsoleID != -1 && sCandidatePrimaryConsoleID == static_cast<int16_t>(id)) {
        if (sPrimaryChangeFlagged)
            RtLog(68, "THMBPrimary console (%d) settings changes resolved", ConsoleNumber(id));
        sPrimaryChangeFlagged = false;
        sCandidatePrimaryConsoleID = -1;
    } else if (sCandidatePrimaryConsoleID != -1) {
        switch (sConsoleState) {
        case 6:
        case 7:
        case 12:
        case 15:
        case 17:
        case 23:
            sPrimaryChangeFlagged = true;
            RtLog(68,
                  "THMBNote: Primary console ID %d does not match %d (temporarily out of sync with settings)",
                  ConsoleNumber(id), ConsoleNumber(static_cast<uint16_t>(sCandidatePrimaryConsoleID)));
            break;
        default:
            break;
        }
    }
    if (sPrimaryConsoleID != 0)
        RtLog(3, "Primary console ID changing from %d to %d", ConsoleNumber(sPrimaryConsoleID),
              ConsoleNumber(id));
    if (sCandidatePrimaryConsoleID == -1) {
        sPrimaryChangeFlagged = false;
        RtLog(68, "THMB");
    }
    gPrimaryConsoleID = sPrimaryConsoleID = id;
    NotifyConsoleIDs();
}

void SbConsoleState::LoadStandAlone() {
    if (sThis == nullptr) return;
    TRef<VMsg*> reset = new VMsgSimple(0, 1, 0xFFFF);
    sThis->HandleMsg(reset);
}

// ---------------------------------------------------------------------------
// States

void SbConsoleState::HandleNewState(TRef<VMsg*> msg) {
    switch (sConsoleState) {
    case 0:
        if (!sStateInitialized) ResetMacState(0);
        break;
    case 1:
        ShowDialog(kDialogStarting);
        if (!sStateInitialized) ResetMacState(1);
        break;
    case 2:
        HandleStateMacListen(msg);
        break;
    case 3:
        HandleStateWaitForPrimary(msg);
        break;
    case 4:
        HandleStatePrimaryPrep();
        break;
    case 5:
    case 21:
        HandleStatePrimary();
        break;
    case 6:
        HandleStateSecondaryPrep();
        break;
    case 7:
    case 23:
        HandleStateSecondary();
        break;
    case 8:
        HandleStatePrimaryTimeOut();
        break;
    case 14:
    case 15:
        HandleLoadingStates();
        break;
    case 20:
        HandleStatePrimaryConflict();
        break;
    case 22:
        HandleStateWaitForSecondary();
        break;
    case 254:
        break;
    default:
        if (!sStateInitialized) {
            NotifyState();
            sStateInitialized = true;
        }
        break;
    }
    switch (sConsoleState) {
    case 3:
    case 8:
    case 20:
    case 22:
        sCloseDialog = false;
        return;
    default:
        break;
    }
    if (sCloseDialog) CloseDialog();
}

void SbConsoleState::ResetMacState(uint8_t newState) {
    sConsoleState = 0;
    sConsoleID = sPrimaryConsoleID = 0;
    gConsoleID = gPrimaryConsoleID = 0;
    sCandidatePrimaryConsoleID = -1;
    sHasPrepped = sHasLoaded = false;
    ClearLoadedWords();
    Announce(kItemHasLoaded, 0);
    NotifyConsoleIDs();
    NotifyState();
    sConsoleState = newState;
    sStateInitialized = true;
    if (newState == 1) Send(kMsgOfflineControl, gOfflineConsole ? 1 : 2, kAddrConsoleSystem);
    if (newState == 0) sInitialZUBStuff = true;
    SbPGlue::SendNotification(kModelQueueID, 95, 1, 1, false);
}

void SbConsoleState::HandleLoadingStates() {
    if (!sStateInitialized) {
        sResetSent = false;
        if (sHasPrepped) {
            ShowDialog(kDialogStarting);
            ClearLoadedWords();
            NotifyState();
            sStateInitialized = true;
        } else {
            Send(kMsgConsoleCommand, 9, kAddrConsoleSystem);
            RtPlatformLog("Console Reset - not initialized loading");
        }
        return;
    }
    uint64_t now = Now();
    if (!sResetSent || sResetConsoleID != sConsoleID || now - sResetTime >= 5001) {
        Send(kCmdReset, 3, kAddrAllLuminaires);
        sResetSent = true;
        sResetConsoleID = sConsoleID;
        sResetTime = now;
    }
    if ((sShowDataLoadedFlags[3] & kRequiredShowDataClasses) == kRequiredShowDataClasses) {
        Send(kMsgConsoleCommand, 6, kAddrConsoleSystem);
        if (!sHasLoaded) {
            sHasLoaded = true;
            Announce(kItemHasLoaded, 1);
        }
    }
}

void SbConsoleState::HandleStatePrimaryPrep() {
    if (!sStateInitialized) {
        NotifyState();
        gPrimaryConsoleID = sPrimaryConsoleID = 0;
        sCandidatePrimaryConsoleID = -1;
        sStateInitialized = true;
        sHasPrepped = true;
        sHasLoaded = false;
        ClearLoadedWords();
        Announce(kItemHasLoaded, 0);
    }
    ShowDialog(kDialogStarting);
    SbShowFileMgrService* files = SbModelServices::ShowFileMgr();
    if (files != nullptr && files->ShowFileIsOpen() && InRange())
        Send(kMsgConsoleCommand, 2, kAddrConsoleSystem);
}

namespace {
bool DialogStaysOpen(uint16_t id) {
    return id == 12703 || id == 12704 || id == 12706 || id == 12707;
}
} // namespace

void SbConsoleState::HandleStatePrimary() {
    if (sStateInitialized) {
        if (!(InRange() && sHasLoaded)) RtLog(2, "The Console is Not properly initialized.  Restart the computer");
        return;
    }
    if (sHasPrepped && sHasLoaded) {
        if (!DialogStaysOpen(sConsoleDialogID)) {
            sCloseDialog = true;
            CloseDialog();
        }
        gPrimaryConsoleID = sPrimaryConsoleID = sConsoleID;
        sCandidatePrimaryConsoleID = -1;
        NotifyState();
        NotifyConsoleIDs();
        SendConfigurationRequests();
        sRequestLuminaireStates = true;
        SetConsoleRole(gOfflineConsole ? CPreferences::kRoleOffline : CPreferences::kRoleMaster, false);
        sStateInitialized = true;
        SbPGlue::SendNotification(kModelQueueID, 95, 1, 1, false);
        return;
    }
    Send(kMsgConsoleCommand, 9, kAddrConsoleSystem);
    RtPlatformLog("sStateInitialized %d sHasPrepped %d sHasLoaded %d", sStateInitialized, sHasPrepped,
                  sHasLoaded);
    RtLog(128, "Console Reset - not initialized primary");
}

void SbConsoleState::HandleStateSecondaryPrep() {
    if (!sStateInitialized) {
        if (gOfflineConsole && sThis != nullptr) sThis->HandleNotify(kConsoleTag, kItemGoOnline, 0);
        NotifyState();
        gPrimaryConsoleID = sPrimaryConsoleID = 0;
        sCandidatePrimaryConsoleID = -1;
        sStateInitialized = true;
        sHasPrepped = true;
        sHasLoaded = false;
        ClearLoadedWords();
        sCloseDialog = true;
        Announce(kItemHasLoaded, 0);
        return;
    }
    SbShowFileMgrService* files = SbModelServices::ShowFileMgr();
    if (sConsoleDialogID == 0xFFFF || (files != nullptr && files->ActionCode() != 0)) {
        sCloseDialog = true;
        sConsoleDialogID = 0;
    }
    ShowDialog(files != nullptr && files->InSecondaryBackupPrompt() ? kDialogSecondaryBackup
                                                                    : kDialogStarting);
    if (files != nullptr && files->ShowFileIsOpen() && InRange())
        Send(kMsgConsoleCommand, 2, kAddrConsoleSystem);
}

void SbConsoleState::HandleStateSecondary() {
    if (sStateInitialized) {
        if (!(InRange() && sHasLoaded)) RtLog(2, "The Console is Not Properly Initialized.  Restart the computer");
        return;
    }
    if (sHasPrepped && sHasLoaded) {
        if (!DialogStaysOpen(sConsoleDialogID)) {
            sCloseDialog = true;
            CloseDialog();
        }
        sStateInitialized = true;
        NotifyState();
        SendConfigurationRequests();
        sRequestLuminaireStates = true;
        SetConsoleRole(CPreferences::kRoleSecondary, true);
        return;
    }
    Send(kMsgConsoleCommand, 9, kAddrConsoleSystem);
    RtPlatformLog("Console Reset - not initialized secondary");
}

void SbConsoleState::HandleStateMacListen(TRef<VMsg*> msg) {
    if (!msg || msg->GetMsgDataLength() < 40) return;
    if (!sStateInitialized) {
        sHasPrepped = sHasLoaded = false;
        Announce(kItemHasLoaded, 0);
        ClearLoadedWords();
        gConsoleID = sConsoleID = kModelConsoleID;
        gPrimaryConsoleID = sPrimaryConsoleID = 0;
        sCandidatePrimaryConsoleID = -1;
        NotifyConsoleIDs();
        sStateInitialized = true;
    }
    ShowDialog(kDialogStarting);
    NotifyState();
}

void SbConsoleState::HandleStateWaitForPrimary(TRef<VMsg*> msg) {
    if (sStateInitialized) {
        bool recent = sSecondaryAvailablePingTime != 0 && Now() - sSecondaryAvailablePingTime <= 1999;
        if (recent && sConsoleDialogID == kDialogWaitPrimary)
            ShowDialog(kDialogWaitPrimarySecondaryAnswers);
        else if (!recent && sConsoleDialogID == kDialogWaitPrimarySecondaryAnswers)
            ShowDialog(kDialogWaitPrimary);
        return;
    }
    if (!msg || msg->GetMsgDataLength() < 40) return;
    sSecondaryAvailablePingTime = 0;
    sHasPrepped = sHasLoaded = false;
    ClearLoadedWords();
    Announce(kItemHasLoaded, 0);
    NotifyState();
    ShowDialog(kDialogWaitPrimary);
    sStateInitialized = true;
}

void SbConsoleState::HandleStatePrimaryTimeOut() {
    if (sStateInitialized) return;
    ShowDialog(kDialogWaitPrimary);
    sStateInitialized = true;
}

void SbConsoleState::HandleStatePrimaryConflict() {
    if (!sStateInitialized) {
        NotifyState();
        sHasPrepped = true;
        sStateInitialized = true;
    }
    ShowDialog(kDialogPrimaryConflict);
}

void SbConsoleState::HandleStateWaitForSecondary() {
    if (sStateInitialized) return;
    sHasPrepped = sHasLoaded = false;
    ClearLoadedWords();
    Announce(kItemHasLoaded, 0);
    NotifyState();
    ShowDialog(kDialogWaitSecondary);
    sStateInitialized = true;
}

void SbConsoleState::ZUBIsGone() {
    if (sConsoleState == 254) return;
    sZUBLostInit = false;
    sZUBLostTicks = Now();
    sConsoleState = 254;
    Announce(kItemStateChanged, 254);
}

void SbConsoleState::ConfigToDisabled() {
    if (sConsoleState == 5 || sConsoleState == 7) Send(kMsgConsoleCommand, 11, kAddrConsoleSystem);
}

void SbConsoleState::ConfigToEnabled() {
    if (sConsoleState == 23)
        Send(kMsgConsoleCommand, 10, kAddrConsoleSystem);
    else if (sConsoleState == 21)
        Send(kMsgConsoleCommand, 3, kAddrConsoleSystem);
}

// ---------------------------------------------------------------------------
// Idle

int SbConsoleState::Idle() {
    uint64_t now = Now();
    if (sCloseDialog) {
        sCloseDialog = false;
        CloseDialog();
    }
    if (sRequestLuminaireStates) {
        Send(kReqLuminaireState, 0, kAddrAllLuminaires);
        sRequestLuminaireStates = false;
    }
    if (sHasLoaded && sConsoleState == 14) {
        sStateInitialized = false;
        sConsoleState = 5;
        HandleNewState(nullptr);
    }
    if (sConsoleState == 6) {
        SbShowFileMgrService* files = SbModelServices::ShowFileMgr();
        if (files != nullptr && files->InSecondaryBackupPrompt()) {
            sConsoleDialogID = kDialogSecondaryBackup;
            sCloseDialog = false;
        } else if (files != nullptr && files->ActionCode() != 0) {
            sConsoleDialogID = 0;
            sCloseDialog = true;
        } else {
            sConsoleDialogID = kDialogStarting;
            sCloseDialog = false;
        }
        SendDialogID();
    }
    if (sConsoleState == 254) {
        if (sZUBLostInit && now - sZUBLostTicks > 5000) {
            ResetMacState(0);
        } else if (!sZUBLostInit && now - sZUBLostTicks > 1000) {
            ShowDialog(kDialogZUBLost);
            sZUBLostInit = true;
        }
    }
    if (!mConsoleMsgSeen && now - mCreationTime > 3000 && sConsoleDialogID != kDialogStarting)
        ShowDialog(kDialogStarting);
    if (now - sLastBlockPing >= 2000) {
        sLastBlockPing = now;
        SendBlockPing();
        BlockAgeCheck();
    }
    if (int delay = WindowTestPass(); delay > 0) return delay;
    return IsPorSorI(true) ? 500 : 0;
}

namespace {

// The console's windows in the order of its window table; the names come
// from the table itself.
constexpr uint16_t kTestWindows[] = {
    5600,  8000,  5700,  30000, 3200,  3250,  4200,  4300,  4350,  9100,  9300,  9400,  4800,  9600,
    25000, 24100, 24000, 19000, 24200, 27000, 27100, 27200, 3500,  29000, 14900, 14000, 9250,  3000,
    10000, 7000,  17500, 31000, 6000,  4100,  4900,  4950,  26000, 4600,  9050,  5641,  18100, 12530,
};
constexpr int kWindowTestPasses = 500;
constexpr uint16_t kEventOpen = 53, kEventClose = 54;
constexpr uint16_t kWindowNameKey = 176;

} // namespace

int SbConsoleState::WindowTestPass() {
    if (sWindowTestCountdown == 0) {
        if (!sTakeWindowTestSwitch || !sTakeWindowTestSwitch()) return 0;
        sWindowTestCountdown = kWindowTestPasses;
        sWindowTestIndex = 0;
        sWindowTestOpenNext = true;
    }
    --sWindowTestCountdown;
    uint16_t window = kTestWindows[sWindowTestIndex];
    TRef<VEventMsg*> event = new VEventMsg(sWindowTestOpenNext ? kEventOpen : kEventClose);
    event->WriteCString(kWindowNameKey, VEventMsg::GetWindowName(window));
    event->Send();
    if (!sWindowTestOpenNext) sWindowTestIndex = (sWindowTestIndex + 1) % std::size(kTestWindows);
    sWindowTestOpenNext = !sWindowTestOpenNext;
    return 100;
}
