#include "patch/SbPatchEditServices.h"

#include "patch/VShowDataPatchLink.h"
#include "profiles/VConsoleProfiles.h"
#include "profiles/VPatchProfiles.h"
#include "profiles/VProfile.h"
#include "profiles/VProfileDeviceInfo.h"
#include "showdata/VShowData.h"

namespace {

SbPatchProfileFacts FactsOf(VProfile* p) {
    SbPatchProfileFacts f;
    if (!p) return f;
    f.found = true;
    f.id = p->GetID();
    f.patchBits = p->mLumPInfo.mConfigFlags;
    f.footprint = p->mLumPInfo.mNumDMXAddresses;
    f.focusType = p->mLumPInfo.mFocusType;
    f.presetParamFlagSize = p->mLumPInfo.mPresetParamFlagSize;
    if (VProfileDeviceInfo* info = p->GetDeviceInfo()) f.preselected = info->preselectedOption();
    return f;
}

// The show data hub's world.
class ShowDataServices : public SbPatchEditServices {
public:
    TRef<VShowDataPatch*> GetPatch() override {
        VShowData* hub = VShowData::Instance();
        if (!hub) return nullptr;
        if (hub->IsPatchEditing())
            if (TRef<VShowDataPatch*> edit = VHubPatchLink::PatchOf(hub->GetEditPatch())) return edit;
        return VHubPatchLink::PatchOf(hub->GetPatch(0));
    }
    TRef<VShowDataPatch*> GetLoadedPatch() override {
        VShowData* hub = VShowData::Instance();
        return hub ? VHubPatchLink::PatchOf(hub->GetPatch(0)) : nullptr;
    }
    std::vector<std::string> GetLibraryFixtureIDs() override {
        VConsoleProfiles* lib = Library();
        return lib ? lib->GetFixtureIDs(kConsoleProfileShowFirst) : std::vector<std::string>();
    }
    SbPatchProfileFacts GetConsoleProfile(std::string const& id) override {
        VConsoleProfiles* lib = Library();
        if (!lib) return {};
        TRef<VProfile*> p = lib->GetConsoleProfile(id, kConsoleProfileShowFirst);
        return FactsOf(p.Get());
    }
    VQuickPatch GetQuickPatchForFixture(std::string const& m, std::string const& f) override {
        VConsoleProfiles* lib = Library();
        return lib ? lib->GetQuickPatchForFixture(m, f) : VQuickPatch();
    }
    VQuickPatch GetQuickPatchForFixtureID(std::string const& id) override {
        VConsoleProfiles* lib = Library();
        return lib ? lib->GetQuickPatchForFixture(id) : VQuickPatch();
    }
    VQuickPatchDevice GetQuickPatchDeviceForDevice(std::string const& id) override {
        VConsoleProfiles* lib = Library();
        return lib ? lib->GetQuickPatchDeviceForDevice(id) : VQuickPatchDevice();
    }
    std::vector<std::string> GetShowFixtureIDs() override {
        VPatchProfiles* set = Set();
        return set ? set->GetFixtureIDs() : std::vector<std::string>();
    }
    uint8_t AddShowProfile(std::string const& id) override {
        VPatchProfiles* set = Set();
        VStr255 name;
        if (!set || !VPatchProfiles::ASCIIName(id, name)) return 0;
        return set->Add(name, false);
    }
    SbPatchProfileFacts GetPatchProfile(uint8_t type) override {
        VPatchProfiles* set = Set();
        return set ? FactsOf(set->GetPatchProfile(type)) : SbPatchProfileFacts();
    }
    SbPatchProfileFacts GetConsoleOrPatchProfile(std::string const& id) override {
        VShowData* hub = VShowData::Instance();
        VStr255 name;
        if (!hub || !VPatchProfiles::ASCIIName(id, name)) return {};
        return FactsOf(hub->GetConsoleOrPatchProfile(name));
    }

private:
    static VConsoleProfiles* Library() {
        VShowData* hub = VShowData::Instance();
        return hub ? dynamic_cast<VConsoleProfiles*>(hub->GetConsoleProfiles().Get()) : nullptr;
    }
    static VPatchProfiles* Set() {
        VShowData* hub = VShowData::Instance();
        return hub ? dynamic_cast<VPatchProfiles*>(hub->GetPatchProfiles().Get()) : nullptr;
    }
};

SbPatchEditServices*& Installed() {
    static SbPatchEditServices* services = nullptr;
    return services;
}

} // namespace

SbPatchEditServices* InstallPatchEditServices(SbPatchEditServices* services) {
    SbPatchEditServices* old = Installed();
    Installed() = services;
    return old;
}

SbPatchEditServices& PatchEditServices() {
    static ShowDataServices hub;
    return Installed() ? *Installed() : hub;
}
