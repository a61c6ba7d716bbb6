#pragma once

#include "PatchTestSupport.h"

#include "foundation/VAlert.h"
#include "foundation/VDescMsg.h"
#include "foundation/VEventMsg.h"
#include "patch/SbPatchEditServices.h"
#include "patch/SbPatchEventCombinedContext.h"
#include "patch/SbPatchEventContext.h"
#include "patch/SbPatchEventKeywords.h"
#include "patch/VPatchDMXRange.h"
#include "patch/VShowDataPatch.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

// The alerts shown, as their texts.
class RecordingAlerts : public VAlertDisplay {
public:
    std::vector<std::string> texts;
    RecordingAlerts() { previous = VAlert::InstallDisplay(this); }
    ~RecordingAlerts() override { VAlert::InstallDisplay(previous); }
    void ShowAlert(NSAlertSpec const& alert) override { texts.emplace_back(alert.message); }
    void ShowAsyncAlert(VAlertAsyncRecord const&) override {}

private:
    VAlertDisplay* previous;
};

// A patch-edit world of the test's own: a library of profiles by identifier,
// the show's profile set (device types given out in order of adding), quick
// patches, and one show-data patch bound to the set.
class FakeEditWorld : public SbPatchEditServices {
public:
    TRef<FakeProfiles*> set{new FakeProfiles()};
    TRef<VShowDataPatch*> patch{new VShowDataPatch()};
    std::map<std::string, SbPatchProfileFacts> library;
    std::map<std::string, VQuickPatch> quickPatches; // by "manufacturer/fixture"
    std::map<std::string, VQuickPatchDevice> quickDevices;
    int nextType = 1;

    FakeEditWorld() {
        hub.profiles = TRef<VPatchProfileSource*>(set.Get());
        previous = InstallPatchEditServices(this);
    }
    ~FakeEditWorld() override {
        InstallPatchEditServices(previous);
        SbPatchEventContext::ReleaseSharedContexts();
    }

    // A library profile.
    void Library(std::string const& id, uint32_t bits, uint16_t footprint, bool preselected = false) {
        SbPatchProfileFacts f;
        f.found = true;
        f.id = id;
        f.patchBits = bits;
        f.footprint = footprint;
        f.preselected = preselected;
        library[id] = f;
    }
    // A library profile put into the show's set; answers its device type.
    uint8_t Show(std::string const& id, uint32_t bits, uint16_t footprint) {
        Library(id, bits, footprint);
        return AddShowProfile(id);
    }
    // A patched item; answers its index.
    unsigned short Patch(VPatchItemInfo info) {
        unsigned short index = patch->NewPatchItem(info, 0);
        patch->ComputeItemConflicts(false);
        return index;
    }
    TRef<VPatchItem*> At(uint16_t channel) { return patch->GetPatchItemByChannel(channel, true); }

    TRef<VShowDataPatch*> GetPatch() override { return patch; }
    TRef<VShowDataPatch*> GetLoadedPatch() override { return patch; }
    std::vector<std::string> GetLibraryFixtureIDs() override {
        std::vector<std::string> ids;
        for (auto const& [id, f] : library) ids.push_back(id);
        return ids;
    }
    SbPatchProfileFacts GetConsoleProfile(std::string const& id) override {
        auto it = library.find(id);
        return it == library.end() ? SbPatchProfileFacts() : it->second;
    }
    VQuickPatch GetQuickPatchForFixture(std::string const& m, std::string const& f) override {
        auto it = quickPatches.find(m + "/" + f);
        return it == quickPatches.end() ? VQuickPatch() : it->second;
    }
    VQuickPatch GetQuickPatchForFixtureID(std::string const& id) override {
        auto parts = SplitPatchDeviceID(id);
        return parts.size() >= 2 ? GetQuickPatchForFixture(parts[0], parts[1]) : VQuickPatch();
    }
    VQuickPatchDevice GetQuickPatchDeviceForDevice(std::string const& id) override {
        auto it = quickDevices.find(id);
        return it == quickDevices.end() ? VQuickPatchDevice() : it->second;
    }
    std::vector<std::string> GetShowFixtureIDs() override {
        std::vector<std::string> ids;
        for (auto const& [t, p] : set->profiles) ids.push_back(p.id);
        return ids;
    }
    uint8_t AddShowProfile(std::string const& id) override {
        for (auto const& [t, p] : set->profiles)
            if (p.id == id) return static_cast<uint8_t>(t);
        auto it = library.find(id);
        if (it == library.end()) return 0;
        int type = nextType++;
        set->Add(type, it->second.patchBits, it->second.footprint, id);
        return static_cast<uint8_t>(type);
    }
    SbPatchProfileFacts GetPatchProfile(uint8_t type) override {
        auto it = set->profiles.find(type);
        if (it == set->profiles.end()) return {};
        SbPatchProfileFacts f = GetConsoleProfile(it->second.id);
        f.found = true;
        f.id = it->second.id;
        f.patchBits = it->second.bits;
        f.footprint = it->second.footprint;
        return f;
    }
    SbPatchProfileFacts GetConsoleOrPatchProfile(std::string const& id) override { return GetConsoleProfile(id); }

    RecordingHub hub;

private:
    SbPatchEditServices* previous;
};

// An event under construction and its read-only view.
class Event {
public:
    explicit Event(uint16_t id) : hold(new VEventMsg(id)), msg(hold.Get()) {}
    Event& UInt(uint16_t key, uint64_t v) {
        msg->WriteUInt(key, v);
        return *this;
    }
    Event& Float(uint16_t key, double v) {
        msg->WriteFloat64(key, v);
        return *this;
    }
    Event& Keyword(uint16_t key) {
        msg->WriteKeyword(key);
        return *this;
    }
    Event& Constant(uint16_t key, uint16_t c) {
        msg->WriteConstant(key, c);
        return *this;
    }
    Event& Text(uint16_t key, char const* text) {
        msg->WriteCString(key, text);
        return *this;
    }
    // Channel first [thru last].
    Event& Channels(uint16_t first, uint16_t last = 0) {
        UInt(patchkw::kChannel, first);
        if (last) UInt(patchkw::kThru, last);
        return *this;
    }
    VDescMsg View() { return VDescMsg(msg->GetMsgPtr()); }
    TRef<VMsg*> Message() { return TRef<VMsg*>(static_cast<VMsg*>(msg)); }

private:
    TRef<VEventMsg*> hold;
    VEventMsg* msg;
};

// The items' channel → intensity and control start addresses.
inline std::vector<uint16_t> Starts(FakeEditWorld& w, std::vector<uint16_t> const& channels, bool intensity) {
    std::vector<uint16_t> out;
    for (uint16_t c : channels) {
        TRef<VPatchItem*> item = w.At(c);
        out.push_back(item ? (intensity ? item->GetInfo().mIntensityAddress : item->GetInfo().mControlAddress)
                           : 0);
    }
    return out;
}

inline std::vector<int> Slots(VDMXBits const& bits) {
    std::vector<int> out;
    for (int s = 0; s < 512; ++s)
        if (bits.Get(s)) out.push_back(s + 1);
    return out;
}

inline std::vector<int> Range(int first, int last) {
    std::vector<int> out;
    for (int s = first; s <= last; ++s) out.push_back(s);
    return out;
}

inline VChannelBits ChannelSet(std::vector<int> const& channels) {
    VChannelBits b;
    for (int c : channels) b.Set(c - 1, true);
    return b;
}

// A control-part record of a mover at channel, control bus, start and count.
inline VPatchItemInfo MoverInfo(uint16_t type, uint16_t channel, uint16_t bus, uint16_t first, uint16_t count) {
    VPatchItemInfo info;
    info.mDeviceType = type;
    info.mChannel = channel;
    info.mControlBus = bus;
    info.mControlAddress = first;
    if (first >= 1 && count) info.mControlFootprint.Set(first - 1, first + count - 2, true);
    return info;
}
