#pragma once

#include "patch/SbPatchEventContext.h"
#include "platform/foundation/PlArray.h"
#include "profiles/VQuickPatch.h"

// Joins the command line and the dialog into the one edit that will be
// carried out: the target, new or changed fixtures, the device, spacings,
// placement and default DMX addresses; on commit it creates or changes the
// patch items and moves the history on for the next new fixture.
class SbPatchEventCombinedContext : public SbPatchEventContext {
public:
    explicit SbPatchEventCombinedContext(char const* name);
    ~SbPatchEventCombinedContext() override;

    void UpdateCombinedContext(TRef<SbPatchEventContext*> commandLine, TRef<SbPatchEventContext*> dialog);
    void CommitContexts(TRef<SbPatchEventContext*> commandLine, TRef<SbPatchEventContext*> dialog);
    void UpdateHistoryContext();
    void DoCommit();
    VChannelBits GetDefaultTarget();
    void CombineContextsForNew(SbPatchEventContext& commandLine, SbPatchEventContext& dialog);
    void CombineContextsForEdit(SbPatchEventContext& commandLine, SbPatchEventContext& dialog);
    void CombineContextsForInvalidOrMixed() { SetDeviceID(""); }

    void DoNewPatchItems();
    void DoNewPatchItem(uint16_t channel);
    void IncrementLocationAfterNewFixture();
    void DoNewCompoundDevices();
    bool DoNewCompoundDevicesPreFlight(std::string const& manufacturer, std::string const& fixture,
                                       VQuickPatchDevice const& device);
    void DoNewCompoundDevice(std::string const& manufacturer, std::string const& fixture,
                             VQuickPatchDevice const& device, uint16_t channel);

    // DMX defaults and range lists.
    void DefaultDMXControlForNew();
    void DefaultDMXIntensityForNew();
    void DefaultDMXQuickPatch();
    void UpdateDMXRangesForNew();
    void UpdateDMXRangesForEdit();
    platform::PlArray RangesForUniverse(VDMXBits slots, uint16_t bus, uint16_t spacing, bool& addressValid);
    void SetDMXTarget(uint16_t channel);
};
