/*
 * Plugs the console's show data into the model and tells listeners when it changes. Construction
 * puts a forwarding service in front of the one the model already had, and destruction puts the
 * earlier one back. Profile sets and libraries come from maker callbacks, which must be installed
 * before the show data is created. Change reports pass through a check that the show is loaded,
 * are packed into a dictionary and go out through the default notification center.
 */
#include "profiles/PXShowData.h"

#include "profiles/VConsoleProfiles.h"
#include "profiles/VPatchProfiles.h"
#include "profiles/VProfileShowDataOps.h"

#include "foundation/VChannelBits.h"
#include "foundation/VMsg.h"
#include "runtime/SbModelServices.h"

#include "platform/foundation/PlData.h"
#include "platform/foundation/PlDictionary.h"
#include "platform/foundation/PlNotificationCenter.h"
#include "platform/foundation/PlNumber.h"
#include "platform/probes/StaticProbes.h"

using platform::PlDictionary;
using platform::PlNumber;

// The model's services go on as the model side installed them; only the
// library rebuild, which the model side cannot reach, is answered here.
class PXShowData::Service : public SbShowDataService {
public:
    Service(PXShowData* owner, SbShowDataService* inner) : mOwner(owner), mInner(inner) {}

    // With no inner service this call does nothing, and the other plain forwarders behave the same
    // way.
    void SafelyCopyMoveLabel(TRef<VMsg*> msg, bool flag) override {
        if (mInner) mInner->SafelyCopyMoveLabel(msg, flag);
    }
    void SetDefaultLabelIfNeeded(uint16_t labelClass, uint16_t subclass, uint32_t index) override {
        if (mInner) mInner->SetDefaultLabelIfNeeded(labelClass, subclass, index);
    }
    void SafelySaveLabel(const VStr255& text, uint16_t labelClass, uint16_t kind, uint32_t number,
                         bool flag) override {
        if (mInner) mInner->SafelySaveLabel(text, labelClass, kind, number, flag);
    }
    void DeleteProfiles(const std::set<uint8_t>& deviceTypes) override {
        if (mInner) mInner->DeleteProfiles(deviceTypes);
    }
    void UpdateProfiles(const std::set<uint8_t>& deviceTypes, VProgress* progress) override {
        if (mInner) mInner->UpdateProfiles(deviceTypes, progress);
    }
    // The library is looked up on each call, so one put in place after construction is still
    // found. Only one side does the work: the inner service is asked only when the lookup gives
    // null.
    void UpdateConsoleProfiles(bool force) override {
        if (VConsoleProfiles* library = mOwner->GetInstalledProfiles())
            library->UpdateConsoleProfiles(force);
        else if (mInner)
            mInner->UpdateConsoleProfiles(force);
    }

    SbShowDataService* Inner() const { return mInner; }

private:
    // Not owned: the owner holds this service in mService, so the pointer refers back to its
    // holder.
    PXShowData* mOwner;
    // Not owned, and may be null when nothing was installed before.
    SbShowDataService* mInner;
};

// The current service is read here, before the body installs the new one. In the other order the
// service would take itself as its inner and forward to itself without end.
PXShowData::PXShowData() : mService(std::make_unique<Service>(this, SbModelServices::ShowData())) {
    SbModelServices::InstallShowData(mService.get());
    VProfileShowDataOps::Install();
}

PXShowData::~PXShowData() {
    // Restores the earlier service only while ours is still the installed one, so a later
    // replacement is not displaced. mService is still alive here, since members are destroyed
    // after this body.
    if (SbModelServices::ShowData() == mService.get()) SbModelServices::InstallShowData(mService->Inner());
}

SbShowData* PXShowData::Instance() {
    if (VShowData::Instance() == nullptr) {
        // The library is made with the show data: what start-up has not
        // installed of this subsystem's makers is filled in first.
        VShowDataMakers makers = VShowData::GetMakers();
        // A scratch set, because AddMakers overwrites all three makers without looking. Copying
        // from it field by field keeps a maker that is already installed.
        VShowDataMakers ours;
        AddMakers(ours);
        if (!makers.makeProfileSet) makers.makeProfileSet = ours.makeProfileSet;
        if (!makers.makeProfileLibrary) makers.makeProfileLibrary = ours.makeProfileLibrary;
        VShowData::InstallMakers(makers);
        // The pointer is not kept here; the caller gets its result from the lookup below.
        if (VShowData::Instance() == nullptr) new PXShowData();
    }
    return SbShowData::Instance();
}

void PXShowData::AddMakers(VShowDataMakers& makers) {
    makers.makeShowData = []() -> VShowData* { return new PXShowData(); };
    makers.makeProfileSet = [](VShowData* showData) -> TRef<VHubProfileSet*> {
        return TRef<VHubProfileSet*>(new VPatchProfiles(showData));
    };
    makers.makeProfileLibrary = [](VShowData* showData) -> TRef<VHubProfileLibrary*> {
        return TRef<VHubProfileLibrary*>(new VConsoleProfiles(showData));
    };
}

VConsoleProfiles* PXShowData::GetInstalledProfiles() const {
    // The cast gives null when there is no library or it is of another type, and
    // UpdateConsoleProfiles in the service then falls back to the inner service.
    return dynamic_cast<VConsoleProfiles*>(GetConsoleProfiles().Get());
}

VPatchProfiles* PXShowData::GetShowProfiles() const {
    return dynamic_cast<VPatchProfiles*>(GetPatchProfiles().Get());
}

// Every required bit must be set, and extra loaded bits do no harm. With required 0x6, loaded 0x7
// gives 0x6 and passes, while loaded 0x5 gives 0x4 and fails. A required mask of zero always
// passes.
bool PXShowData::IsShowLoaded() const {
    const uint32_t required = GetRequiredClassMask();
    return (GetLoadedClassMask() & required) == required;
}

namespace {

// "Start" and "End" when the range has an end; "Start" alone when only it is given.
void AddRange(const PlDictionary& info, uint16_t start, uint16_t end) {
    // Zero means "not given", but a zero start is still written when there is an end: 0 and 10
    // give both keys, 5 and 0 give "Start" alone, 0 and 0 give neither.
    if (end != 0) {
        info.setObject(PlNumber::numberWithUnsignedInt(start), "Start");
        info.setObject(PlNumber::numberWithUnsignedInt(end), "End");
    } else if (start != 0) {
        info.setObject(PlNumber::numberWithUnsignedInt(start), "Start");
    }
}

} // namespace

void PXShowData::PostChange(uint16_t event, uint16_t classID, const VChannelBits* channels, uint16_t start,
                            uint16_t end, uint64_t flags) {
    // While a show loads its parts report one by one; nobody hears of them
    // until the whole show is in.
    if (!IsShowLoaded()) return;
    // The probe fires before the name lookup, so it also sees classes that have no notification
    // name. Its arguments are signed: a start of 40000 arrives there as -25536, while the
    // dictionary keeps 40000.
    if (platform::ProbeShowDataNotificationEnabled())
        platform::FireProbeShowDataNotification(static_cast<int16_t>(event), static_cast<int16_t>(classID),
                                                static_cast<int16_t>(start), static_cast<int16_t>(end));
    const char* name = GetClassNotificationString(classID);
    if (name == nullptr) return;
    PlDictionary info = PlDictionary::mutableDictionary();
    info.setObject(PlNumber::numberWithUnsignedInt(event), "Event");
    info.setObject(PlNumber::numberWithUnsignedInt(classID), "Class");
    AddRange(info, start, end);
    // Listeners must allow for a missing "Channels" key, as the overload without channels passes
    // null.
    if (channels)
        info.setObject(platform::PlData::dataWithBytes(channels->GetBits(), VChannelBits::kImageBytes),
                       "Channels");
    info.setObject(PlNumber::numberWithUnsignedInteger(flags), "Flags");
    platform::PlNotificationCenter::defaultCenter().postNotificationName(name, platform::PlObject(), info);
}

void PXShowData::NotifyDataChange(uint16_t event, uint16_t classID, uint16_t start, uint16_t end,
                                  uint64_t flags) {
    PostChange(event, classID, nullptr, start, end, flags);
}

void PXShowData::NotifyDataChange(uint16_t event, uint16_t classID, VChannelBits& channels, uint16_t start,
                                  uint16_t end, uint64_t flags) {
    PostChange(event, classID, &channels, start, end, flags);
}

// Label changes of every class share one notification name, so a listener tells them apart by
// "Class" and "Part". Unlike PostChange, no name lookup can stop the post.
void PXShowData::NotifyLabelChanged(uint16_t classID, uint16_t part, uint16_t start, uint16_t end) {
    if (!IsShowLoaded()) return;
    if (platform::ProbeShowLabelChangeEnabled())
        platform::FireProbeShowLabelChange(static_cast<int16_t>(classID), static_cast<int16_t>(part),
                                           static_cast<int16_t>(start), static_cast<int16_t>(end));
    PlDictionary info = PlDictionary::mutableDictionary();
    info.setObject(PlNumber::numberWithUnsignedInt(classID), "Class");
    info.setObject(PlNumber::numberWithUnsignedInt(part), "Part");
    AddRange(info, start, end);
    platform::PlNotificationCenter::defaultCenter().postNotificationName("showdata.label",
                                                                         platform::PlObject(), info);
}
