#pragma once

#include "foundation/TRef.h"
#include "foundation/VChannelBits.h"
#include "patch/SbPatchEventCombinedContext.h"
#include "patch/SbPatchEventContext.h"
#include "runtime/SbIdler.h"
#include "runtime/SbMsgHandler.h"
#include "runtime/VDataHandler.h"
#include "runtime/VNotifier.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <set>
#include <vector>

class VDescMsg;
class VMsg;
class VPatchItem;
struct KNFConfig;

// Addresses of the console system that patch distribution talks to.
enum : uint16_t {
    kPatchAddrConsoleSystem = 10001,
    kPatchAddrFrontEnd = 10015,
    kPatchAddrLuminaires = 8000,
    kPatchAddrSplit = 0xFFFB,
    kPatchAddrAll = 0xFFFF,
};

// One patch record of the luminaire configuration: 140 bytes.
#pragma pack(push, 1)
struct MacLumRecord {
    uint16_t channel;
    uint16_t flags; // bits 0-7 device type, 8 swap, 9 pan reversed, 10 tilt reversed, 11 conventional
    uint16_t controlBus;
    uint16_t controlAddress;
    uint8_t controlFootprint[64];
    uint16_t intensityBus;
    uint16_t intensityAddress;
    uint8_t intensityFootprint[64];
};
#pragma pack(pop)
static_assert(sizeof(MacLumRecord) == 140, "the luminaire record is sent byte for byte");

// The model side's manager of patch editing and patch distribution: it turns
// patch command events into work for the edit contexts, runs the editing
// session and its lock, re-activates the patch when it changes and answers
// other consoles' and devices' requests for the patch. This application
// never builds it: only HandlePatchRequest (through the model services) and
// sEditEnabled (through the show-file manager) are reached.
class SbPatchMgr : public SbMsgHandler,
                   public VListener<int, int, 8>,
                   public VListener<unsigned short, bool, 3>,
                   public VListener<int, int, 1>,
                   public SbIdler,
                   public VDataHandler {
public:
    static SbPatchMgr* Instance();
    // Ends the one manager (tests and shutdown).
    static void Destroy();
    ~SbPatchMgr() override;

    // Requests: 1 to 2000 a channel's patch information, 7001 to 7999 a DMX
    // node's configuration (at the next idle call), 8000 the luminaires.
    static void HandlePatchRequest(uint16_t request);

    // Distribution.
    static void SendPatchTable(uint16_t destination);
    static void SendOnLineMap(uint16_t destination, bool clearFirst);
    static void SendActiveMap(uint16_t destination, bool clearFirst);
    static void SendMarkedMap(uint16_t destination, bool clearFirst);
    static void SendZeroMap(uint16_t destination, bool clearFirst);
    static void SendReadyMap(uint16_t destination, bool clearFirst);
    static void SendPatchInfo(TRef<VPatchItem*> item, uint32_t flags);
    static void SendPatchInfoMsg(TRef<VMsg*> msg, uint16_t channel);
    static void SendDmxConfig(uint16_t device);
    static void SendStateFromRequest();
    static void UpdateLibraries() {}
    static void UpdateChannelSelectionInEditContext() {}

    static VChannelBits& GetOnLineBits(bool clearFirst);
    static VChannelBits& GetActiveBits(bool clearFirst);
    static VChannelBits& GetMarkedBits(bool clearFirst);
    static VChannelBits& GetZeroBits(bool clearFirst);
    static VChannelBits& GetReadyBits() { return sReadyChannelBits; }
    static VChannelBits& GetParkedBits();
    static void GetPatchedBits(VChannelBits& channels);

    // The bus configuration of one port of a node, and the luminaire
    // configuration block.
    static void BuildDMXConfig(KNFConfig& config, uint16_t device, uint8_t port);
    static std::vector<uint8_t> BuildMacLuminaireConfig();
    static void SendMacLuminaireConfig();
    static void ConfigToLuminaires(std::vector<uint8_t> config);
    void SendKNFNodeConfig(uint16_t device);

    // SbMsgHandler.
    void HandleMsg(TRef<VMsg*> msg) override;
    void Intermediate(TRef<VMsg*> msg) override;
    void HandleEventMsg(TRef<VMsg*> msg);
    // VListener (class, code, kind) and (number, flag, kind).
    void Notification(int cls, int code, int kind) override;
    void Notification(unsigned short number, bool flag, int kind) override;
    int Idle() override;
    void HandleNotify(uint32_t tag, uint32_t value1, uint32_t value2) override;
    void HandleData(uint32_t, uint32_t, TRef<VData*>) override {}

    void DoEditStart();
    void DoEditEnd();
    void DoEditEndCleanup();
    bool DoEditStartBlockCheck();
    void ActivatePatch();
    void UpdateSystem();
    // The per-channel data moves between the loaded and the edited patch,
    // as (destination channel, type, source channel, type) entries.
    static std::vector<uint16_t> ChannelMoves(VPatch& loaded, VPatch& edited);
    void UpdateData(VPatch& loaded, VPatch& edited);
    void CommitEditDialog();
    void CancelEditDialog();
    bool IsEventForNewFixture(VDescMsg const& event);
    void NotifyPatchEditState();

    TRef<SbPatchEventContext*> CommandLineContext() const { return mCommandLine; }
    TRef<SbPatchEventContext*> DialogContext() const { return mDialog; }
    TRef<SbPatchEventContext*> HistoryContext() const { return mHistory; }
    TRef<SbPatchEventCombinedContext*> CombinedContext() const { return mCombined; }
    bool PatchChanged() const { return mPatchChanged; }
    bool EditEndPending() const { return mEditEndPending; }

    static SbPatchMgr* sPatchMgr;
    static bool sEnabled;
    static std::atomic<bool> sEditEnabled;
    static std::set<uint16_t> sConfigNeededSet;
    static uint64_t sConfigNeededSetTick;
    static std::set<uint16_t> sQuickConfigNeededSet;
    static VChannelBits sOnLineBits, sActiveBits, sMarkedBits, sZeroBits, sReadyChannelBits;
    // The millisecond clock of the idle pacing; tests drive their own.
    static std::function<uint64_t()> sClock;
    // Where the per-channel show data follows the patch edit: the show data
    // hub installs it; without it the moves are logged.
    static std::function<void(std::vector<uint16_t> const&)> sMoveChannelData;

private:
    SbPatchMgr();
    void NewCommandLineContext(char const* name);
    void RebuildCombined();
    void UniverseMapEdit(VDescMsg const& event);
    void ClearUniverse(VDescMsg const& event);
    void Announce(int code);
    static void SendStatusMap(uint8_t subID, uint16_t destination, VChannelBits const& map);
    static void SetPatchChanged();

    TRef<SbPatchEventContext*> mCommandLine;
    TRef<SbPatchEventContext*> mDialog;
    TRef<SbPatchEventContext*> mHistory;
    TRef<SbPatchEventCombinedContext*> mCombined;
    bool mDialogOpen = false;
    uint32_t mLast31 = 0;
    uint32_t mLast32 = 0;
    bool mPatchChanged = false;
    bool mActivating = false;
    bool mEditEndPending = false;
};

// Installs the manager's static entries where the lower subsystems reach
// them: the model services' patch request and the show-file manager's
// patch-editing query.
void InstallPatchManagerEntries();
void RemovePatchManagerEntries();
