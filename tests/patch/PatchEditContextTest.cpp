/*
 * Covers how a patch context settles on a device and on starting values. The tests construct
 * history, dialog or temporary contexts on top of a fake library, change manufacturer, fixture,
 * option, filter or target, and check the device identifier and state that follow. Contexts depend
 * on one another: a dialog reads its first settings from the shared history context, so that one
 * has to be prepared earlier. Setting one part of a device triggers a new selection, which makes
 * the order of the setter calls matter.
 */
#include "PatchEditTestSupport.h"

#include <gtest/gtest.h>

using namespace patchkw;

namespace {

constexpr uint32_t kDimmerTypeBits = kDimmerBits | 0x400000;

// Fills only the library. Nothing is patched and no device is in the show until a test adds it,
// which is why the list of patched devices starts out empty.
struct ContextShow {
    FakeEditWorld world;
    RecordingAlerts alerts;
    ContextShow() {
        world.Library("Acme/Beam/Basic", 0x2F1FF6, 12);
        // The extra true marks Extended as the preselected option of Beam; the other entries have
        // no such mark.
        world.Library("Acme/Beam/Extended", 0x2F1FF6, 24, true);
        world.Library("Acme/Wash/Std", 0x2F1FF6, 10);
        world.Library("Bright/Par/One", kDimmerTypeBits, 1);
    }
};

} // namespace

TEST(PatchEditContext, HistoryDefaultsTakeTheFirstEmptyBuses) {
    ContextShow show;
    uint8_t dimmer = show.world.Show("Bright/Par/One", kDimmerTypeBits, 1);
    show.world.Patch(DimmerInfo(dimmer, 1, 1, 1, 1));
    show.world.Patch(DimmerInfo(dimmer, 2, 2, 1, 1));
    // Buses 1, 2 and 5 are now in use. The first two empty ones, 3 and 4, go to control and
    // intensity, so the gap is used before anything beyond bus 5.
    show.world.Patch(DimmerInfo(dimmer, 3, 5, 1, 1));
    // The defaults are worked out during construction, so the dimmers have to be patched before
    // this line.
    TRef<SbPatchEventContext*> history(new SbPatchEventContext("Init History Context", kPatchContextHistory));
    VPatchItemInfo& r = history->GetItemInfo();
    EXPECT_EQ(r.mControlBus, 3);
    EXPECT_EQ(r.mIntensityBus, 4);
    EXPECT_EQ(r.mControlAddress, 1);
    EXPECT_EQ(Slots(r.mIntensityFootprint), std::vector<int>{1});
    EXPECT_EQ(history->GetInfoBits(), 0x300186u);
    EXPECT_EQ(history->GetInfoDetailBits(), 0x30777u);
    EXPECT_EQ(r.mLocation2D[1], -18.0f);
    EXPECT_EQ(r.mLocation3D[2], 360.0f);
    // Creating a history context also makes it the shared one of its kind, which is where the
    // dialog below finds its settings.
    EXPECT_EQ(SbPatchEventContext::SharedContext(kPatchContextHistory).Get(), history.Get());

    // A dialog starts from the history's settings.
    history->GetInfo().setDmxAddressSpacing(32);
    history->SetDeviceID("Acme/Wash/Std");
    TRef<SbPatchEventContext*> dialog(new SbPatchEventContext("Dialog Context", kPatchContextDialog));
    EXPECT_EQ(dialog->GetInfo().dmxAddressSpacing(), 32);
    EXPECT_EQ(dialog->GetInfo().deviceID(), "Acme/Wash/Std");
    // Ten is the library footprint of Acme/Wash/Std, so the width arrives together with the
    // identifier.
    EXPECT_EQ(dialog->GetFootprint(), 10u);
}

TEST(PatchEditContext, DeviceIdentifiersSplitIntoTheirParts) {
    ContextShow show;
    TRef<SbPatchEventContext*> ctx(new SbPatchEventContext("Dialog Context", kPatchContextDialog));
    // Set beforehand so the test can tell a valid identifier, which leaves the bit on, from an
    // invalid one, which removes it.
    ctx->SetInfoBits(kPatchFieldDeviceType);
    ctx->SetDeviceID("Acme/Beam/Basic");
    EXPECT_EQ(ctx->GetManufacturer(), "Acme");
    EXPECT_EQ(ctx->GetFixture(), "Beam");
    EXPECT_EQ(ctx->GetOption(), "Basic");
    EXPECT_EQ(ctx->GetFootprint(), 12u);
    EXPECT_TRUE(ctx->GetInfoBits() & kPatchFieldDeviceType);

    // Any nonzero type would do; it makes the reset to 0 visible.
    ctx->GetItemInfo().mDeviceType = 9;
    // Two parts instead of three are not split at all: manufacturer and option both come back
    // empty, and type, footprint and info bit are reset.
    ctx->SetDeviceID("Acme/Beam");
    EXPECT_EQ(ctx->GetManufacturer(), "");
    EXPECT_EQ(ctx->GetOption(), "");
    EXPECT_FALSE(ctx->GetInfoBits() & kPatchFieldDeviceType);
    EXPECT_EQ(ctx->GetFootprint(), 0u) << "no library profile";
    EXPECT_EQ(ctx->GetItemInfo().mDeviceType, 0);
}

TEST(PatchEditContext, DialogChoosesTheDeviceFromTheList) {
    // With the manufacturer filter on, a manufacturer alone picks the first entry of its list,
    // Beam/Basic, and not the preselected Extended. An option that does not exist gives an empty
    // identifier, without falling back to another option.
    struct Case {
        char const* what;
        uint16_t filter;
        bool manufacturerFilter;
        std::string manufacturer, fixture, option;
        std::string chosen;
    } const cases[] = {
        {"manufacturer only", kPatchFilterAll, true, "Acme", "", "", "Acme/Beam/Basic"},
        {"first option without a preselected one", kPatchFilterAll, false, "Acme", "Wash", "", "Acme/Wash/Std"},
        {"exact option", kPatchFilterAll, false, "Acme", "Beam", "Basic", "Acme/Beam/Basic"},
        {"unknown option", kPatchFilterAll, false, "Acme", "Beam", "Huge", ""},
        {"nothing chosen", kPatchFilterAll, false, "", "", "", ""},
        {"patched list of an empty show", kPatchFilterPatched, false, "Acme", "", "", ""},
        {"other filters have no list", 7, false, "Acme", "", "", ""},
    };
    for (auto const& c : cases) {
        ContextShow show;
        TRef<SbPatchEventContext*> ctx(new SbPatchEventContext("Dialog Context", kPatchContextDialog));
        // Quick patch is switched off so that the choice can only come from the library.
        ctx->GetInfo().setQuickPatchEnabled(false);
        ctx->GetInfo().setFilterType(c.filter);
        ctx->GetInfo().setFilterByManufacturer(c.manufacturerFilter);
        // Each choice selects again and the selection fills the parts, so
        // only the parts given are set.
        ctx->SetManufacturer(c.manufacturer);
        if (!c.fixture.empty()) ctx->SetFixture(c.fixture);
        if (!c.option.empty()) ctx->SetOption(c.option);
        ctx->DoFixtureSelect();
        EXPECT_EQ(ctx->GetInfo().deviceID(), c.chosen) << c.what;
        // State 0 means the device has not been committed; committing for new fixtures gives 1 and
        // for an edit gives 2.
        EXPECT_EQ(ctx->GetDeviceIDState(), 0) << c.what;
    }
}

TEST(PatchEditContext, AFixtureWithoutOptionTakesItsPreselectedOption) {
    ContextShow show;
    TRef<SbPatchEventContext*> ctx(new SbPatchEventContext("Dialog Context", kPatchContextDialog));
    ctx->GetInfo().setQuickPatchEnabled(false);
    // The marked option wins even though Basic was added first. Wash has no marked option and
    // yields its only one, and an unknown fixture yields an empty string.
    EXPECT_EQ(ctx->FindDefaultOption("Acme", "Beam"), "Extended");
    EXPECT_EQ(ctx->FindDefaultOption("Acme", "Wash"), "Std");
    EXPECT_EQ(ctx->FindDefaultOption("Acme", "Strobe"), "");
    ctx->SetManufacturer("Acme");
    // Choosing Wash first leaves the option Std behind. Beam has no such option, so the next call
    // has to replace it with Beam's own default.
    ctx->SetFixture("Wash");
    ctx->SetFixture("Beam");
    EXPECT_EQ(ctx->GetInfo().deviceID(), "Acme/Beam/Extended");
}

TEST(PatchEditContext, QuickPatchDevicesAreChosenForNewTargets) {
    ContextShow show;
    VQuickPatchDevice device;
    device.setName("Cluster");
    // Beam now has two preselected choices, this device and Extended in the library. The quick
    // patch device is expected to win.
    device.setPreselected(true);
    VQuickPatchComponent part;
    part.setOption("Cell");
    device.setComponents({part});
    VQuickPatch qp;
    qp.setManufacturer("Acme");
    qp.setFixture("Beam");
    qp.setDevices({device});
    // The fake world keeps two tables: whole quick patches under manufacturer and fixture, single
    // devices under the full identifier. Both need an entry.
    show.world.quickPatches["Acme/Beam"] = qp;
    show.world.quickDevices["Acme/Beam/Cluster"] = device;
    // The target is left empty, which counts as new, and quick patch is not switched off here as
    // it is in the neighbouring tests.
    TRef<SbPatchEventContext*> ctx(new SbPatchEventContext("Dialog Context", kPatchContextDialog));
    ctx->SetManufacturer("Acme");
    ctx->SetFixture("Beam");
    EXPECT_EQ(ctx->GetInfo().deviceID(), "Acme/Beam/Cluster");
    EXPECT_TRUE(ctx->IsDeviceQuickPatch());
}

TEST(PatchEditContext, FixtureSessionsRestoreTheChoice) {
    ContextShow show;
    TRef<SbPatchEventContext*> ctx(new SbPatchEventContext("Dialog Context", kPatchContextDialog));
    ctx->GetInfo().setQuickPatchEnabled(false);
    ctx->SetManufacturer("Acme");
    ctx->SetFixture("Wash");
    // Records the choice and both filter settings. Everything changed from here on is undone by
    // the cancel below.
    ctx->StartFixtureSession();
    ctx->GetInfo().setFilterType(kPatchFilterPatched);
    ctx->GetInfo().setFilterByManufacturer(true);
    ctx->SetManufacturer("Bright");
    // A new manufacturer drops the fixture, so the restored "Wash" can only come from the session.
    EXPECT_EQ(ctx->GetFixture(), "");
    ctx->CancelFixtureSession();
    EXPECT_EQ(ctx->GetManufacturer(), "Acme");
    EXPECT_EQ(ctx->GetFixture(), "Wash");
    EXPECT_EQ(ctx->GetInfo().filterType(), kPatchFilterAll);
    EXPECT_FALSE(ctx->GetInfo().filterByManufacturer());
    EXPECT_EQ(ctx->GetInfo().deviceID(), "Acme/Wash/Std");
}

TEST(PatchEditContext, RememberedDevicesForNewAndEdit) {
    ContextShow show;
    uint8_t wash = show.world.Show("Acme/Wash/Std", 0x2F1FF6, 10);
    show.world.Patch(MoverInfo(wash, 4, 1, 1, 10));
    TRef<SbPatchEventContext*> dialog(new SbPatchEventContext("Dialog Context", kPatchContextDialog));
    dialog->SetDeviceID("Acme/Beam/Basic");
    // Nothing has been committed so far, so this stores the current device as the one for new
    // fixtures.
    dialog->CommitDeviceIDToNew();
    EXPECT_EQ(dialog->GetNewDeviceID(), "Acme/Beam/Basic");
    dialog->GetInfo().setTarget(ChannelSet({4}));
    // Channel 4 is patched, so its own device replaces the dialog's current one.
    dialog->CommitDeviceIDToEdit();
    EXPECT_EQ(dialog->GetInfo().deviceID(), "Acme/Wash/Std") << "the edit takes the target's device";
    EXPECT_EQ(dialog->GetDeviceIDState(), 2);
    // The same call as before acts differently after an edit: it does not store Wash, but brings
    // back the remembered Beam.
    dialog->CommitDeviceIDToNew();
    EXPECT_EQ(dialog->GetInfo().deviceID(), "Acme/Beam/Basic") << "back to the device for new fixtures";
    EXPECT_EQ(dialog->GetDeviceIDState(), 1);
}

TEST(PatchEditContext, TargetsAndErrorAlerts) {
    ContextShow show;
    uint8_t dimmer = show.world.Show("Bright/Par/One", kDimmerTypeBits, 1);
    show.world.Patch(DimmerInfo(dimmer, 2, 1, 1, 1));
    TRef<SbPatchEventContext*> ctx(new SbPatchEventContext("Temporary", kPatchContextTemporary));
    // Channel 2 is patched and channel 1 is not. An empty target passes both tests, while a mix of
    // patched and unpatched channels passes neither.
    struct Case {
        std::vector<int> target;
        bool isNew, isEdit;
    } const cases[] = {{{}, true, true}, {{1}, true, false}, {{2}, false, true}, {{1, 2}, false, false}};
    for (auto const& c : cases) {
        ctx->GetInfo().setTarget(ChannelSet(c.target));
        EXPECT_EQ(ctx->IsTargetNew(), c.isNew) << c.target.size();
        EXPECT_EQ(ctx->IsTargetEdit(), c.isEdit) << c.target.size();
    }

    // With no collected errors there must be no alert at all, not even the heading.
    ctx->ErrorAlert("Heading.");
    EXPECT_TRUE(show.alerts.texts.empty());
    ctx->AddError("Second");
    // Added after "Second" and then repeated, to show that messages are listed in sorted order and
    // only once.
    ctx->AddError("First");
    ctx->AddError("First");
    ctx->ErrorAlert("Heading.");
    ASSERT_EQ(show.alerts.texts.size(), 1u);
    EXPECT_EQ(show.alerts.texts[0], "Heading. \n   First\n   Second\n");
    // Showing the alert does not clear the list, so a context used again would show the old
    // messages once more.
    EXPECT_EQ(ctx->GetErrors().size(), 2u) << "the messages stay";
}
