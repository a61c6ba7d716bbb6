// Patch command events as another console or a damaged recording might hand
// them over: any bytes behind an event header are read by the command
// grammar into edit contexts, both to publish and to commit, against a small
// patch; the same bytes are read as the descriptor form of edit settings and
// as a patch-configuration request to the manager.
#include "foundation/VDescMsg.h"
#include "foundation/VMsg.h"
#include "foundation/VMsgIDs.h"
#include "foundation/VSystemLog.h"
#include "patch/SbPatchEditServices.h"
#include "patch/SbPatchEventContext.h"
#include "patch/SbPatchMgr.h"
#include "patch/VPatchEditContextInfo.h"
#include "patch/VPatchProfileSource.h"
#include "patch/VPatchShowDataHooks.h"
#include "profiles/VProfile.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

class Profiles : public VPatchProfileSource {
public:
    uint32_t GetPatchBits(unsigned char t) override { return t == 1 ? 0x1006D2u | 0x400000u : t == 2 ? 0x2F1FF6u : 0; }
    uint16_t GetNumDMXAddresses(unsigned char t) override { return t == 2 ? 16 : t == 1 ? 1 : 0; }
    TRef<VProfile*> GetPatchProfile(unsigned char) override { return nullptr; }
    std::string GetDeviceID(unsigned char t) override { return t == 1 ? "M/Dim/1" : t == 2 ? "M/Spot/16" : ""; }
};

class World : public SbPatchEditServices {
public:
    World() {
        patch = new VShowDataPatch();
        profiles = new Profiles();
        for (uint16_t c = 1; c <= 8; ++c) {
            VPatchItemInfo info;
            info.mDeviceType = c % 2 ? 1 : 2;
            info.mChannel = c;
            info.mIntensityBus = info.mControlBus = 1 + c % 3;
            info.mIntensityAddress = info.mControlAddress = static_cast<uint16_t>(c * 20);
            info.mIntensityFootprint.Set(c * 20 - 1, true);
            info.mControlFootprint.Set(c * 20 - 1, c * 20 + 14, true);
            patch->NewPatchItem(info, 0);
        }
        patch->ComputeItemConflicts(true);
    }
    TRef<VShowDataPatch*> GetPatch() override { return patch; }
    TRef<VShowDataPatch*> GetLoadedPatch() override { return patch; }
    std::vector<std::string> GetLibraryFixtureIDs() override { return {"M/Dim/1", "M/Spot/16"}; }
    SbPatchProfileFacts GetConsoleProfile(std::string const& id) override {
        SbPatchProfileFacts f;
        if (id == "M/Dim/1" || id == "M/Spot/16") {
            f.found = true;
            f.id = id;
            f.patchBits = id == "M/Dim/1" ? 0x5006D2u : 0x2F1FF6u;
            f.footprint = id == "M/Dim/1" ? 1 : 16;
        }
        return f;
    }
    VQuickPatch GetQuickPatchForFixture(std::string const&, std::string const&) override { return {}; }
    VQuickPatch GetQuickPatchForFixtureID(std::string const&) override { return {}; }
    VQuickPatchDevice GetQuickPatchDeviceForDevice(std::string const&) override { return {}; }
    std::vector<std::string> GetShowFixtureIDs() override { return {"M/Dim/1", "M/Spot/16"}; }
    uint8_t AddShowProfile(std::string const& id) override { return id == "M/Dim/1" ? 1 : id == "M/Spot/16" ? 2 : 0; }
    SbPatchProfileFacts GetPatchProfile(uint8_t t) override {
        return GetConsoleProfile(t == 1 ? "M/Dim/1" : t == 2 ? "M/Spot/16" : "");
    }
    SbPatchProfileFacts GetConsoleOrPatchProfile(std::string const& id) override { return GetConsoleProfile(id); }

    TRef<VShowDataPatch*> patch;
    TRef<Profiles*> profiles;
};

class Hooks : public VPatchShowDataHooks {
public:
    explicit Hooks(TRef<VPatchProfileSource*> p) : profiles(std::move(p)) {}
    void SendLoadedNotify(uint16_t) override {}
    void NotifyPatchEditItem(TRef<VPatchItem*>, uint32_t) override {}
    void NotifyDataChange(uint16_t, uint16_t, uint32_t) override {}
    TRef<VPatchProfileSource*> GetPatchProfiles() override { return profiles; }
    TRef<VPatchProfileSource*> profiles;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Refused input is logged line by line; the lines would slow the run
    // and bury the fuzzer's own output.
    VSystemLogInstallSink([](const std::string&) {});
    if (!std::freopen("/dev/null", "w", stdout)) return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
    if (size < 2) return 0;
    World world;
    Hooks hooks(TRef<VPatchProfileSource*>(world.profiles.Get()));
    VPatchShowDataHooks* oldHooks = InstallPatchShowDataHooks(&hooks);
    SbPatchEditServices* oldWorld = InstallPatchEditServices(&world);

    // An event message: header, then the bytes as event data.
    alignas(8) uint8_t buffer[kMaxMsgSize] = {};
    auto* h = reinterpret_cast<ZKHeader*>(buffer);
    h->msgID = kConsoleHIEvent;
    size_t length = std::min<size_t>(size, kMaxMsgDataLength);
    h->msgDataLength = static_cast<uint16_t>(length);
    std::memcpy(buffer + sizeof(ZKHeader), data, length);
    {
        VDescMsg event(h);
        TRef<SbPatchEventContext*> cl(new SbPatchEventContext("CL Context", kPatchContextCommandLine));
        cl->DoSetPatch(event, 0);
        TRef<SbPatchEventContext*> temp(new SbPatchEventContext("Temporary", kPatchContextTemporary));
        temp->DoSetPatch(event, 1);
        TRef<SbPatchEventContext*> mover(new SbPatchEventContext("Move", kPatchContextTemporary));
        mover->DoMovePatch(event);
        TRef<SbPatchEventContext*> deleter(new SbPatchEventContext("Delete", kPatchContextTemporary));
        deleter->DoDeletePatch(event);
    }

    VPatchEditContextInfo info;
    info.getInfoUsingDesc(VCDesc::CreateVCDesc(data, static_cast<uint32_t>(size)));

    std::memset(buffer, 0, sizeof(ZKHeader));
    h->msgID = kReqPatchConfiguration;
    h->msgSubID = data[0];
    h->msgDataLength = static_cast<uint16_t>(length);
    TRef<VMsg*> request(new VMsgMax(buffer, static_cast<unsigned>(sizeof(ZKHeader) + length)));
    SbPatchMgr::Instance()->HandleMsg(request);
    SbPatchMgr::Destroy();
    SbPatchMgr::sQuickConfigNeededSet.clear();

    SbPatchEventContext::ReleaseSharedContexts();
    InstallPatchEditServices(oldWorld);
    InstallPatchShowDataHooks(oldHooks);
    return 0;
}
