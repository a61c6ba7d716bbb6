#pragma once

// The console state machine of the console code: this console's ID, the
// primary console's ID, the console state, the loaded flags that the show
// data report and the console dialog ID. Start-up waits until it reports a
// primary, secondary or independent console.

#include "foundation/TRef.h"
#include "runtime/SbIdler.h"
#include "runtime/SbMsgHandler.h"
#include "runtime/VConsole.h"
#include "runtime/VDataHandler.h"
#include "runtime/VNotifier.h"

#include <cstdint>
#include <functional>

class VMsg;
class VData;

// Four-character codes of the state machine's notifier.
constexpr int kConsoleStateCode = 0x43537461;  // 'CSta'
constexpr int kConsoleLoadedCode = 0x43444C64; // 'CDLd'

// The show-data classes that must have reported loaded, in word [3].
constexpr uint32_t kRequiredShowDataClasses = 0x383883;

// Module bits of the loaded reports (top byte of the value).
enum : uint32_t {
    kLoadedModuleModel = 0x80000000,
    kLoadedModuleInterface1 = 0x40000000,
    kLoadedModuleInterface2 = 0x20000000,
    kLoadedModuleShowData = 0x10000000,
    kLoadedModuleFrontPanel = 0x08000000,
};

// Console dialog IDs (announced as notification 196/14; 0 closes).
enum : uint16_t {
    kDialogWaitPrimary = 12000,
    kDialogStarting = 12010,
    kDialogPrimaryConflict = 12100,
    kDialogWaitPrimarySecondaryAnswers = 12101,
    kDialogWaitSecondary = 12150,
    kDialogSecondaryBackup = 12200,
    kDialogNotify2 = 12300,
    kDialogNotify3 = 12500,
    kDialogZUBLost = 12700,
};

class SbConsoleState : public VDataHandler, public SbMsgHandler, public SbIdler, public VConsole {
public:
    static constexpr uint16_t kModelConsoleID = 10007;
    static constexpr uint16_t kFirstConsoleID = 9001;
    static constexpr uint16_t kLastConsoleID = 9032;

    SbConsoleState();
    ~SbConsoleState() override;

    void HandleNotify(uint32_t tag, uint32_t item, uint32_t value) override;
    void HandleData(uint32_t tag, uint32_t item, TRef<VData*> data) override;
    uint16_t GetConsoleID() override { return sConsoleID; }
    uint16_t GetPrimaryConsoleID() override { return sPrimaryConsoleID; }
    uint16_t GetThreadQueueID() override { return 1; }
    int Idle() override;
    void HandleMsg(TRef<VMsg*> msg) override;

    // Queries, over the class-wide state.
    static bool IsPrimary(bool allowDisabled);
    static bool IsSecondary(bool allowDisabled);
    static bool IsPorS(bool flag);
    static bool IsPorI(bool flag);
    static bool IsPorSorI(bool flag);
    static bool IsPrimaryPath(bool flag);
    static bool IsSecondaryPath(bool flag);
    static bool IsLoaded();
    static bool IsLoading();
    static bool IsFileOpen();
    static bool IsDisabled();
    static bool IsIndependent();
    static bool IsBusy() { return false; }
    static void NotifyBusy() {}
    static uint32_t GetShowDataLoaded(uint32_t moduleBit);
    static void SendDialogID();

    // Runs the current state's handler with the message that caused it.
    static void HandleNewState(TRef<VMsg*> msg);
    static void HandleLoadingStates();
    static void ResetMacState(uint8_t newState);
    static void SetShowDataLoaded(uint32_t bits);
    // Hands the instance a reset message, taking the console back into its
    // loading sequence.
    static void LoadStandAlone();
    static void ZUBIsGone();
    static void ConfigToDisabled();
    static void ConfigToEnabled();
    static void ClearQJ3Loaded();
    static void NotifyState();
    static void NotifyConsoleIDs();
    static void ShowFileCloseCheck() {}
    static void SendConfigMsg() {}
    static void HandleHardwareList() {}
    static void HandleMacLostZUBState() {}
    static void CheckSettingsOne() {}

    // Reads and clears the application-domain switch "gVUnitTesting" when it
    // is 1 (the process supervisor installs it); without it the window test
    // never starts.
    static void InstallWindowTestSwitch(std::function<bool()> takeSwitch);
    static bool WindowTestSwitchInstalled();

    uint64_t mCreationTime = 0;
    bool mConsoleMsgSeen = false;

    static SbConsoleState* sThis;
    static uint16_t sConsoleID;
    static uint16_t sPrimaryConsoleID;
    static int16_t sCandidatePrimaryConsoleID;
    static uint8_t sConsoleState;
    static uint32_t sShowDataLoadedFlags[5];
    static bool sStateInitialized;
    static bool sHasPrepped;
    static bool sHasLoaded;
    static uint16_t sConsoleDialogID;
    static bool sCloseDialog;
    static bool sInitialZUBStuff;
    static uint64_t sZUBLostTicks;
    static bool sZUBLostInit;
    static bool sRequestLuminaireStates;
    static uint64_t sSecondaryAvailablePingTime;
    static VNotifier<int, int, 8> sSystemNotifier;

private:
    static bool InRange() { return sConsoleID >= kFirstConsoleID && sConsoleID <= kLastConsoleID; }
    static void ShowDialog(uint16_t dialogID);
    static void CloseDialog();
    static void Announce(uint32_t item, uint32_t value);
    static void ClearLoadedWords();
    static void SendConfigurationRequests();
    static void SetConsoleRole(uint32_t code, bool save);

    static void HandleStateMacListen(TRef<VMsg*> msg);
    static void HandleStateWaitForPrimary(TRef<VMsg*> msg);
    static void HandleStatePrimaryPrep();
    static void HandleStatePrimary();
    static void HandleStateSecondaryPrep();
    static void HandleStateSecondary();
    static void HandleStatePrimaryTimeOut();
    static void HandleStatePrimaryConflict();
    static void HandleStateWaitForSecondary();

    void HandleReset();
    void HandleRegistration(TRef<VMsg*> msg);
    void HandleThumbwheel(TRef<VMsg*> msg);
    void GoOffline();
    void GoOnline();
    int WindowTestPass();
};

extern bool gOfflineConsole;
extern uint16_t gPrimaryConsoleID;
