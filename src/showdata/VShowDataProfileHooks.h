#pragma once

// What the show data needs of one device profile: its status layout, the
// TD forms of its cue and preset streams, the conversion of a status entry
// between two profiles, its identity for the profile maintenance, and the
// status-to-TIS conversions. The profile subsystem installs the
// implementation at start-up; tests install their own. While nothing is
// installed a profile cannot be read through: the stores decode every
// record to an offline entry and refuse to write one, and say so in the log.

#include "foundation/TRef.h"
#include "foundation/VFuncFilter.h"
#include "foundation/VStr255.h"
#include "platform/foundation/PlObject.h"
#include "showdata/StatusEntryProfileInfo.h"

#include <cstdint>
#include <string>

class VBlob;
class VCDesc;
class VCDescStream;
class VIBufferStream;
class VOBufferStream;
class VProfile;
class VShowData;
class VStatusDataIterator;
class VStatusDataMutableIterator;

class VShowDataProfileOps {
public:
    virtual ~VShowDataProfileOps() = default;

    virtual void GetStatusEntryInfo(VProfile* profile, StatusEntryProfileInfo& info) = 0;
    // The readers prepare the entry (kind 4, the profile's layout, online)
    // before they decode; `length` is the byte budget of the cue stream.
    virtual void TDCueStreamToStatus(VProfile* profile, VIBufferStream& in, uint8_t length,
                                     VStatusDataMutableIterator& entry) = 0;
    // The writers append the length byte and the stream behind it.
    virtual void StatusToTDCueStream(VProfile* profile, VOBufferStream& out, VStatusDataMutableIterator& entry) = 0;
    virtual VFuncFilter TDPresetStreamToStatus(VProfile* profile, VIBufferStream& in,
                                               VStatusDataMutableIterator& entry) = 0;
    virtual void StatusToTDPresetStream(VProfile* profile, VOBufferStream& out, VStatusDataMutableIterator& entry,
                                        VFuncFilter filter) = 0;
    // Rewrites an entry recorded for `from` in the layout of `to`.
    virtual void ConvertStatusToType(VProfile* to, VStatusDataMutableIterator& entry, VShowData* hub,
                                     VProfile* from, bool useHomeValues) = 0;

    virtual bool IsDeprecated(VProfile* profile) = 0;
    virtual bool IsPlaceholder(VProfile* profile) = 0;
    // The device type the profile itself states.
    virtual uint8_t GetDeviceType(VProfile* profile) = 0;
    // The fixture identifier.
    virtual VStr255 GetName(VProfile* profile) = 0;
    // The display name.
    virtual VStr255 GetHIName(VProfile* profile) = 0;
    virtual std::string GetLegacyName(VProfile* profile) = 0;
    // 0 when the two profiles describe the same device alike.
    virtual int CompareProfiles(VProfile* a, VProfile* b) = 0;
    virtual TRef<VBlob*> GetBlob(VProfile* profile) = 0;

    // One device's status as keyed TIS items, limited by the filter.
    virtual void StatusDeviceToTIS(VCDescStream& out, const VStatusDataIterator& entry, VFuncFilter filter) = 0;
    // The TIS items of one channel's list back into a prepared entry; false
    // when they cannot be read.
    virtual bool TISToStatusDevice(const VCDesc& list, VStatusDataMutableIterator& entry, VFuncFilter filter) = 0;
    // One device's status as a dictionary per parameter.
    virtual platform::PlObject DictionaryFromStatus(const VStatusDataIterator& entry) = 0;
    // The inverse, where the implementation has one; false by default, and
    // an archived cue then cannot be turned back into its stored form.
    virtual bool StatusFromDictionary(const platform::PlObject&, VStatusDataMutableIterator&) { return false; }
};

// Installs the operations (null removes them) and returns the ones replaced.
VShowDataProfileOps* InstallShowDataProfileOps(VShowDataProfileOps* ops);
VShowDataProfileOps* GetShowDataProfileOps();
