#pragma once

#include "foundation/TRef.h"
#include "foundation/VChannelBits.h"
#include "foundation/VDMXBits.h"
#include "patch/SDrawingRect.h"
#include "patch/VPatch.h"
#include "patch/VPatchEditContextInfo.h"
#include "patch/VPatchItemInfo.h"
#include "patch/VShowDataPatch.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

class VDescMsg;

// Kinds of edit context.
enum : uint8_t {
    kPatchContextTemporary = 0,
    kPatchContextCommandLine = 1,
    kPatchContextDialog = 2,
    kPatchContextCombined = 3,
    kPatchContextHistory = 4,
};

// Display filters of the device list.
enum : uint16_t {
    kPatchFilterPatched = 42,
    kPatchFilterFavorites = 43,
    kPatchFilterAll = 63,
};

// The placement volume of new fixtures in 3D.
struct SbPatchPlacementBox {
    float minX = 0, minY = 0, minZ = 0, maxX = 0, maxY = 0, maxZ = 0;
};

// Everything one patch command, or the patch dialog, has said so far about
// the fixtures to create or change: the target channels, the chosen device,
// a complete patch-item record with masks of the values given, the reading
// position in the event, the error messages and a copy of the patch's used
// DMX slots. Contexts of kinds 1, 2, 3 and 4 are shared: the newest of a kind
// is the one every other context reaches.
class SbPatchEventContext {
public:
    SbPatchEventContext(char const* name, uint8_t kind);
    SbPatchEventContext(SbPatchEventContext const&) = delete;
    SbPatchEventContext& operator=(SbPatchEventContext const&) = delete;
    virtual ~SbPatchEventContext();

    void IncRefCount() { ++mRefCount; }
    void DecRefCount() {
        if (--mRefCount <= 0) delete this;
    }

    // The shared context of kind 1 to 4; for any other kind a new temporary
    // context named "Dummy".
    TRef<SbPatchEventContext*> GetContext(uint8_t kind);
    static TRef<SbPatchEventContext*> SharedContext(uint8_t kind);
    static VChannelBits& TargetHistoryCommandLine() { return sTargetHistoryCommandLine; }
    // Drops every shared context (the end of a manager, and tests).
    static void ReleaseSharedContexts();

    void Init();
    void InitializeHistory();
    void InitLocations();

    // Target and patch queries.
    bool IsTargetNew();
    bool IsTargetEdit();
    bool HasTargetChannels() const { return !mInfo->target().IsClear(); }
    bool IsDeviceQuickPatch();
    void UpdatePatchedState();

    // Device identifier.
    void SetDeviceID(std::string const& id);
    void CommitDeviceIDToNew();
    void CommitDeviceIDToEdit();
    void UpdateDeviceIDForEditSelection();
    void ClearDeviceIDForEdit() { mEditDeviceID.clear(); }
    void NewTargetSpecifiedFromContext();
    void IDSanity();

    // Dialog fixture choice.
    void SetManufacturer(std::string const& text);
    void SetFixture(std::string const& text);
    void SetOption(std::string const& text);
    void SetDisplayFilterType(uint16_t filter) { mInfo->setFilterType(filter); }
    void DoFixtureSelect();
    std::string FindDefaultQuickPatchOption(std::string const& manufacturer, std::string const& fixture);
    std::string FindDefaultOption(std::string const& manufacturer, std::string const& fixture);
    void StartFixtureSession();
    void CancelFixtureSession();
    void CommitFixtureSession() {}

    // Events and errors.
    void ResetForEvent() { mErrors.clear(); }
    void ErrorAlert(char const* heading);
    void NotifyContext();
    // The notification record that NotifyContext publishes.
    std::vector<uint8_t> BuildNotificationRecord() const;
    void Dump(char const* caption) const;
    void AddError(std::string const& text) { mErrors.insert(text); }

    // The command grammar.
    void DoSetPatch(VDescMsg const& event, int commit);
    void DoOnlyChannelExpression(VDescMsg const& event);
    bool DoChannelExpression(VDescMsg const& event);
    bool DoDMXExpression(VDescMsg const& event, uint16_t keyword);
    bool DoSwapExpression(VDescMsg const& event);
    bool DoReverseExpression(VDescMsg const& event);
    bool DoGenericLocationExpression(VDescMsg const& event);
    void DoPreheatExpression(VDescMsg const& event);
    void DoDimmerCurveExpression(VDescMsg const& event);
    void Do2DLocationExpression(VDescMsg const& event);
    void Do3DLocationExpression(VDescMsg const& event);
    void DoCableVectorExpression(VDescMsg const& event);
    void DoDownVectorExpression(VDescMsg const& event);
    void Do2DLocationAlignment(VDescMsg const& event);
    void Do3DLocationAlignment(VDescMsg const& event);
    bool DoErrorChecks();
    void DoOrientation() {}
    void DoSpacingExpression() { ++mItemIndex; }

    // The edit operations.
    void DoDeletePatch(VDescMsg const& event);
    void DoDeletePatchItems();
    void DoMovePatch(VDescMsg const& event);
    void DoMovePatchItems(int16_t offset);
    void DoCopyPatch(VDescMsg const&) {}
    void DoCopyPatchItems();
    void DoCommitEdit();
    void DoModifyPatchItems();
    void NormalizeDMXAddresses();

    // State, for the manager and the combined context.
    VPatchEditContextInfo& GetInfo() { return *mInfo; }
    VPatchEditContextInfo const& GetInfo() const { return *mInfo; }
    VPatchItemInfo& GetItemInfo() { return mItemInfo; }
    uint32_t GetInfoBits() const { return mInfoBits; }
    uint32_t GetInfoDetailBits() const { return mInfoDetailBits; }
    void SetInfoBits(uint32_t bits) { mInfoBits = bits; }
    void SetInfoDetailBits(uint32_t bits) { mInfoDetailBits = bits; }
    std::set<std::string> const& GetErrors() const { return mErrors; }
    std::string const& GetName() const { return mName; }
    std::string const& GetManufacturer() const { return mManufacturer; }
    std::string const& GetFixture() const { return mFixture; }
    std::string const& GetOption() const { return mOption; }
    uint8_t GetDeviceIDState() const { return mDeviceIDState; }
    std::string const& GetEditDeviceID() const { return mEditDeviceID; }
    std::string const& GetNewDeviceID() const { return mNewDeviceID; }
    uint32_t GetFootprint() const { return mFootprint; }
    void SetFootprint(uint32_t footprint) { mFootprint = footprint; }
    int32_t GetItemIndex() const { return mItemIndex; }
    float GetPlacementSpacing() const { return mPlacementSpacing; }
    void SetPlacementSpacing(float s) { mPlacementSpacing = s; }
    bool ControlAddressValid() const { return mControlAddressValid; }
    bool IntensityAddressValid() const { return mIntensityAddressValid; }
    bool ControlPileOn() const { return mControlPileOn; }
    bool ControlPileOff() const { return mControlPileOff; }
    bool IntensityPileOn() const { return mIntensityPileOn; }
    bool IntensityPileOff() const { return mIntensityPileOff; }
    VDMXBits const& UsedDMX(uint16_t bus) const { return mUsedDMX[bus >= 1 && bus <= kDMXMaxBuses ? bus - 1 : 0]; }
    SDrawingRect& PlacementArea() { return mPlacementArea; }
    SbPatchPlacementBox& PlacementBox() { return mPlacementBox; }

protected:
    // Refreshes the used-slot copy from the patch.
    void RefreshUsedDMX();
    TRef<VShowDataPatch*> Patch() const;
    // The target channels in ascending order (1-based).
    std::vector<uint16_t> TargetChannels() const;

    platform::PlRef<VPatchEditContextInfo> mInfo;
    std::string mName;
    uint16_t mSavedFilterType = 0;
    bool mSavedFilterByManufacturer = false;
    std::string mSavedManufacturer, mSavedFixture, mSavedOption;
    std::string mManufacturer, mFixture, mOption;
    uint32_t mInfoBits = 0;
    uint32_t mInfoDetailBits = 0;
    uint8_t mDeviceIDState = 0;
    std::string mEditDeviceID;
    std::string mNewDeviceID;
    VPatchItemInfo mItemInfo;
    bool mControlAddressValid = true;
    bool mIntensityAddressValid = true;
    bool mControlPileOn = false;
    bool mControlPileOff = false;
    bool mIntensityPileOn = false;
    bool mIntensityPileOff = false;
    int32_t mItemIndex = 1;
    uint32_t mFootprint = 1;
    std::set<std::string> mErrors;
    std::vector<VDMXBits> mUsedDMX;
    SDrawingRect mPlacementArea;
    SbPatchPlacementBox mPlacementBox;
    float mPlacementSpacing = 18.0f;

    static TRef<SbPatchEventContext*> sCommandLineContext;
    static TRef<SbPatchEventContext*> sDialogContext;
    static TRef<SbPatchEventContext*> sCombinedContext;
    static TRef<SbPatchEventContext*> sHistoryContext;
    static VChannelBits sTargetHistoryCommandLine;

private:
    int32_t mRefCount = 0;
};

// The parts of a fixture identifier (manufacturer/fixture/option…).
std::vector<std::string> SplitPatchDeviceID(std::string const& id);
