#pragma once

#include "showdata/VShowDataProfileHooks.h"

// The show data's profile operations carried out by the device profiles:
// their stream forms, conversions between profiles, identity and the TIS
// forms. Installed when the application's show data is made.
class VProfileShowDataOps : public VShowDataProfileOps {
public:
    static VProfileShowDataOps& Shared();
    // Installs the shared operations into the show data.
    static void Install();

    void GetStatusEntryInfo(VProfile* profile, StatusEntryProfileInfo& info) override;
    void TDCueStreamToStatus(VProfile* profile, VIBufferStream& in, uint8_t length,
                             VStatusDataMutableIterator& entry) override;
    void StatusToTDCueStream(VProfile* profile, VOBufferStream& out, VStatusDataMutableIterator& entry) override;
    VFuncFilter TDPresetStreamToStatus(VProfile* profile, VIBufferStream& in,
                                       VStatusDataMutableIterator& entry) override;
    void StatusToTDPresetStream(VProfile* profile, VOBufferStream& out, VStatusDataMutableIterator& entry,
                                VFuncFilter filter) override;
    void ConvertStatusToType(VProfile* to, VStatusDataMutableIterator& entry, VShowData* hub, VProfile* from,
                             bool useHomeValues) override;
    bool IsDeprecated(VProfile* profile) override;
    bool IsPlaceholder(VProfile* profile) override;
    uint8_t GetDeviceType(VProfile* profile) override;
    VStr255 GetName(VProfile* profile) override;
    VStr255 GetHIName(VProfile* profile) override;
    std::string GetLegacyName(VProfile* profile) override;
    int CompareProfiles(VProfile* a, VProfile* b) override;
    TRef<VBlob*> GetBlob(VProfile* profile) override;
    void StatusDeviceToTIS(VCDescStream& out, const VStatusDataIterator& entry, VFuncFilter filter) override;
    bool TISToStatusDevice(const VCDesc& list, VStatusDataMutableIterator& entry, VFuncFilter filter) override;
    platform::PlObject DictionaryFromStatus(const VStatusDataIterator& entry) override;
};
