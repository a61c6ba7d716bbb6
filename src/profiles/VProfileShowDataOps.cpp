#include "profiles/VProfileShowDataOps.h"

#include "profiles/VProfile.h"
#include "profiles/VTIS.h"

#include "showdata/VBlob.h"
#include "showdata/VStatusData.h"

VProfileShowDataOps& VProfileShowDataOps::Shared() {
    static VProfileShowDataOps ops;
    return ops;
}

void VProfileShowDataOps::Install() {
    InstallShowDataProfileOps(&Shared());
}

void VProfileShowDataOps::GetStatusEntryInfo(VProfile* profile, StatusEntryProfileInfo& info) {
    profile->GetStatusEntryInfo(info);
}

void VProfileShowDataOps::TDCueStreamToStatus(VProfile* profile, VIBufferStream& in, uint8_t length,
                                              VStatusDataMutableIterator& entry) {
    profile->TDCueStreamToStatus(in, length, entry, kFullFilter);
}

void VProfileShowDataOps::StatusToTDCueStream(VProfile* profile, VOBufferStream& out,
                                              VStatusDataMutableIterator& entry) {
    profile->StatusToTDCueStream(out, entry);
}

VFuncFilter VProfileShowDataOps::TDPresetStreamToStatus(VProfile* profile, VIBufferStream& in,
                                                        VStatusDataMutableIterator& entry) {
    return profile->TDPresetStreamToStatus(in, entry);
}

void VProfileShowDataOps::StatusToTDPresetStream(VProfile* profile, VOBufferStream& out,
                                                 VStatusDataMutableIterator& entry, VFuncFilter filter) {
    profile->StatusToTDPresetStream(out, entry, filter);
}

void VProfileShowDataOps::ConvertStatusToType(VProfile* to, VStatusDataMutableIterator& entry, VShowData* hub,
                                              VProfile* from, bool useHomeValues) {
    // The profiles are held by the profile set or the library while the
    // hub works with them; the counted reference only borrows one.
    to->ConvertStatusToType(entry, hub, TRef<VProfile*>(from), useHomeValues);
}

bool VProfileShowDataOps::IsDeprecated(VProfile* profile) {
    return profile->IsDeprecated();
}

bool VProfileShowDataOps::IsPlaceholder(VProfile* profile) {
    return profile->IsPlaceholder();
}

uint8_t VProfileShowDataOps::GetDeviceType(VProfile* profile) {
    return profile->GetDeviceType();
}

VStr255 VProfileShowDataOps::GetName(VProfile* profile) {
    return profile->GetName();
}

VStr255 VProfileShowDataOps::GetHIName(VProfile* profile) {
    return profile->GetHIName();
}

std::string VProfileShowDataOps::GetLegacyName(VProfile* profile) {
    return profile->GetLegacyName();
}

int VProfileShowDataOps::CompareProfiles(VProfile* a, VProfile* b) {
    return VProfile::CompareProfiles(TRef<VProfile*>(a), TRef<VProfile*>(b)) != 0 ? 1 : 0;
}

TRef<VBlob*> VProfileShowDataOps::GetBlob(VProfile* profile) {
    return profile->GetBlob();
}

void VProfileShowDataOps::StatusDeviceToTIS(VCDescStream& out, const VStatusDataIterator& entry, VFuncFilter filter) {
    VStatusDataIterator copy = entry;
    VTIS::StatusDeviceToTIS(copy, out, filter);
}

bool VProfileShowDataOps::TISToStatusDevice(const VCDesc& list, VStatusDataMutableIterator& entry,
                                            VFuncFilter filter) {
    return VTIS::TISToStatusDevice(list, entry, filter) != nullptr;
}

platform::PlObject VProfileShowDataOps::DictionaryFromStatus(const VStatusDataIterator& entry) {
    VStatusDataIterator copy = entry;
    return VTIS::DictionaryFromStatus(copy);
}
