#pragma once

// A stand-in for the profile side of the show data: test profiles with a
// status layout and an identity, and the profile operations over them. The
// cue streams are the real coders of the status entry; the preset form of a
// test profile is the same cue stream behind its length byte, which is all
// a store needs to carry it.

#include "StatusTestSupport.h"

#include "foundation/VCDesc.h"
#include "foundation/VCDescStream.h"
#include "foundation/VIBufferStream.h"
#include "foundation/VOBufferStream.h"
#include "foundation/VStr255.h"
#include "platform/foundation/PlDictionary.h"
#include "platform/foundation/PlNumber.h"
#include "showdata/VBlob.h"
#include "showdata/VShowDataProfileHooks.h"
#include "showdata/VStatusEntry.h"

#include <cstring>
#include <string>
#include <vector>

struct TestProfile {
    StatusEntryProfileInfo info{};
    std::string name;
    std::string hiName;
    std::string legacyName;
    bool deprecated = false;
    bool placeholder = false;
    uint8_t ownType = 0;
    // Profiles compare equal when their revisions are.
    int revision = 0;
    TRef<VBlob*> blob;
};

inline VProfile* AsProfile(TestProfile* p) {
    return reinterpret_cast<VProfile*>(p);
}
inline TestProfile* FromProfile(VProfile* p) {
    return reinterpret_cast<TestProfile*>(p);
}

class TestProfileOps : public VShowDataProfileOps {
public:
    TestProfileOps() { previous = InstallShowDataProfileOps(this); }
    ~TestProfileOps() override { InstallShowDataProfileOps(previous); }

    static void Prepare(VStatusDataMutableIterator& entry, VProfile* profile) {
        StatusEntry* e = entry.GetMutableHeader();
        *e = StatusEntry{};
        e->kind = 4;
        e->info = FromProfile(profile)->info;
        e->online = true;
    }
    void GetStatusEntryInfo(VProfile* profile, StatusEntryProfileInfo& info) override {
        info = FromProfile(profile)->info;
    }
    void TDCueStreamToStatus(VProfile* profile, VIBufferStream& in, uint8_t length,
                             VStatusDataMutableIterator& entry) override {
        ++decodes;
        if (entry.GetMutableHeader() == nullptr) return;
        Prepare(entry, profile);
        VStatusEntry::CueStreamToStatusEntry(in, entry.GetMutableHeader(), length, kFullFilter);
    }
    void StatusToTDCueStream(VProfile*, VOBufferStream& out, VStatusDataMutableIterator& entry) override {
        const unsigned start = out.GetPosition();
        const uint8_t zero = 0;
        out.Write(&zero, 1);
        VStatusEntry::BuildCueStream(entry.GetMutableHeader(), &out);
        VStatusEntry::BuildCuePaletteStream(entry.GetMutableHeader(), &out);
        const unsigned length = out.GetPosition() - start - 1;
        if (length > 255)
            out.SetPosition(start + 1);
        else
            out.WriteAtPosition(static_cast<unsigned char>(length), start);
    }
    VFuncFilter TDPresetStreamToStatus(VProfile* profile, VIBufferStream& in,
                                       VStatusDataMutableIterator& entry) override {
        TDCueStreamToStatus(profile, in, static_cast<uint8_t>(in.GetSizeRemaining()), entry);
        return entry.GetUsedFF();
    }
    void StatusToTDPresetStream(VProfile* profile, VOBufferStream& out, VStatusDataMutableIterator& entry,
                                VFuncFilter filter) override {
        presetFilters.push_back(filter);
        StatusToTDCueStream(profile, out, entry);
    }
    void ConvertStatusToType(VProfile* to, VStatusDataMutableIterator& entry, VShowData*, VProfile* from,
                             bool useHome) override {
        conversions.push_back({FromProfile(from)->info.deviceType, FromProfile(to)->info.deviceType, useHome});
        const StatusEntry old = *entry.GetMutableHeader();
        Prepare(entry, to);
        StatusEntry* e = entry.GetMutableHeader();
        for (unsigned i = 0; i < kStatusParamCount; ++i)
            if (StatusParamUsed(old, i) && StatusParamUsed(*e, i)) e->params[i] = old.params[i];
    }
    bool IsDeprecated(VProfile* p) override { return FromProfile(p)->deprecated; }
    bool IsPlaceholder(VProfile* p) override { return FromProfile(p)->placeholder; }
    uint8_t GetDeviceType(VProfile* p) override { return FromProfile(p)->ownType; }
    VStr255 GetName(VProfile* p) override { return VStr255(FromProfile(p)->name.c_str()); }
    VStr255 GetHIName(VProfile* p) override { return VStr255(FromProfile(p)->hiName.c_str()); }
    std::string GetLegacyName(VProfile* p) override { return FromProfile(p)->legacyName; }
    int CompareProfiles(VProfile* a, VProfile* b) override {
        return FromProfile(a)->revision - FromProfile(b)->revision;
    }
    TRef<VBlob*> GetBlob(VProfile* p) override { return FromProfile(p)->blob; }

    // TIS items of the stand-in: key 100 + index the value, 200 + index the
    // reference, of every slot that has one.
    void StatusDeviceToTIS(VCDescStream& out, const VStatusDataIterator& entry, VFuncFilter filter) override {
        for (unsigned i = 0; i < kStatusParamCount; ++i) {
            if (!filter.HasParam(i + 1) || !StatusParamUsed(*entry.GetHeader(), i)) continue;
            const StatusParam* slot = entry.GetParam(i);
            if (slot->flags & kStatusValueFlag) out.WriteUInt16(static_cast<uint16_t>(100 + i), slot->value);
            if (slot->reference) out.WriteUInt16(static_cast<uint16_t>(200 + i), slot->reference);
        }
    }
    bool TISToStatusDevice(const VCDesc& list, VStatusDataMutableIterator& entry, VFuncFilter) override {
        for (VCDesc item = list.FirstItem(); !item.IsNull() && !item.IsTerminator(); item = item.NextDesc()) {
            const uint16_t key = item.GetKey();
            if (key >= 100 && key < 100 + kStatusParamCount) {
                if (StatusParam* slot = entry.GetMutableParam(key - 100)) {
                    slot->value = static_cast<uint16_t>(item.ToUInt16());
                    slot->flags |= kStatusValueFlag;
                }
            } else if (key >= 200 && key < 200 + kStatusParamCount) {
                if (StatusParam* slot = entry.GetMutableParam(key - 200))
                    slot->reference = static_cast<uint16_t>(item.ToUInt16());
            }
        }
        return true;
    }
    platform::PlObject DictionaryFromStatus(const VStatusDataIterator& entry) override {
        platform::PlDictionary d = platform::PlDictionary::mutableDictionary();
        for (unsigned i = 0; i < kStatusParamCount; ++i)
            if (StatusParamUsed(*entry.GetHeader(), i) && (entry.GetParam(i)->flags & kStatusValueFlag))
                d.setObject(platform::PlNumber::numberWithInt(entry.GetParam(i)->value), std::to_string(i));
        return d;
    }

    struct Conversion {
        uint8_t from;
        uint8_t to;
        bool useHome;
        bool operator==(const Conversion&) const = default;
    };
    int decodes = 0;
    std::vector<VFuncFilter> presetFilters;
    std::vector<Conversion> conversions;

private:
    VShowDataProfileOps* previous = nullptr;
};

// An online entry of the profile's layout with the given values (index,
// value) and references (index, reference).
inline TRef<VStatusData*> MakeStatus(const TestProfile& profile,
                                     std::initializer_list<std::pair<unsigned, uint16_t>> values,
                                     std::initializer_list<std::pair<unsigned, uint16_t>> references = {}) {
    TRef<VStatusData*> data = new VStatusData(profile.info);
    for (auto [index, value] : values) {
        StatusParam* slot = data->GetMutableIterator().GetMutableParam(index);
        slot->value = value;
        slot->flags |= kStatusValueFlag;
    }
    for (auto [index, reference] : references) data->GetMutableIterator().GetMutableParam(index)->reference = reference;
    return data;
}

// The TD cue stream (length byte first) of an entry.
inline std::vector<uint8_t> TDStream(TestProfileOps& ops, TestProfile& profile, TRef<VStatusData*> entry) {
    VOBufferStream out(300);
    ops.StatusToTDCueStream(AsProfile(&profile), out, entry->GetMutableIterator());
    return std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + out.GetPosition());
}

// A channel record: u16 key, device type, then the TD stream (its length
// byte included); a palette record leaves the key out.
inline std::vector<uint8_t> ChannelRecord(uint16_t key, uint8_t type, const std::vector<uint8_t>& td,
                                          bool palette = false) {
    std::vector<uint8_t> out;
    if (!palette) {
        out.push_back(static_cast<uint8_t>(key & 0xFF));
        out.push_back(static_cast<uint8_t>(key >> 8));
    }
    out.push_back(type);
    out.insert(out.end(), td.begin(), td.end());
    return out;
}

inline std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

inline const std::vector<uint8_t> kRecordsEnd{0, 0};
inline const std::vector<uint8_t> kCueNumberBytes{0xF4, 0x01, 0x00, 0x00};
