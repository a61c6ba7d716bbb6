// The forms of a cue's channel data (class 198) and what the cue list reads
// from them: the stored TD form, the TIS and NS forms it converts to and
// from, preset utilisation and the cue's maximum time.

#include "foundation/OvLog.h"
#include "foundation/VCDesc.h"
#include "foundation/VCDescStream.h"
#include "foundation/VIBufferStream.h"
#include "foundation/VLog.h"
#include "foundation/VLumData.h"
#include "foundation/VMsg.h"
#include "foundation/VMsgIDs.h"
#include "foundation/VOBufferStream.h"
#include "foundation/VUtilities.h"
#include "platform/archive/KeyedArchive.h"
#include "platform/foundation/PlArray.h"
#include "platform/foundation/PlData.h"
#include "platform/foundation/PlDictionary.h"
#include "runtime/SbConsoleState.h"
#include "runtime/SbPGlue.h"
#include "showdata/VCueList.h"
#include "showdata/VShowDataProfileHooks.h"
#include "showdata/VStatusData.h"
#include "showdata/VStatusEntry.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr uint16_t kCueDataClass = 198;
constexpr uint16_t kTISVersion = 2;
constexpr uint32_t kOutputStart = 10240;
constexpr uint16_t kMaxChannel = 2000;

uint16_t Get16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

uint32_t Get32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// The payload of a blob, empty for none.
struct Payload {
    const uint8_t* bytes = nullptr;
    uint32_t size = 0;
    explicit Payload(const TRef<VBlob*>& blob) {
        if (!blob || blob->GetHeader() == nullptr || blob->GetLength() <= kBlobHeaderSize) return;
        bytes = static_cast<const uint8_t*>(blob->GetDataPtr());
        size = blob->GetDataLength();
    }
    bool Empty() const { return size == 0; }
    // The packed cue number that begins a cue-data payload; missing bytes
    // read as zero.
    uint32_t CueNumber() const {
        uint8_t b[4] = {};
        std::memcpy(b, bytes, size < 4 ? size : 4);
        return Get32(b);
    }
};

// One TD channel record.
struct TDRecord {
    uint16_t channel;
    uint8_t type;
    uint8_t length;
    const uint8_t* stream;
};

// Walks the channel records after the cue number. Ends at channel 0 or at
// the payload's end; a record that does not fit ends it too. Answers how
// the walk ended: 0 at a channel 0 that ends the payload, 1 at a channel 0
// before the end or a record cut short by it, 2 when the visitor stopped,
// 3 at the payload's end without a channel 0.
template <class Visit>
int WalkTD(const Payload& p, Visit visit) {
    uint32_t at = 4;
    while (at < p.size) {
        if (at + 2 > p.size) return 1;
        const uint16_t channel = Get16(p.bytes + at);
        if (channel == 0) return at + 2 == p.size ? 0 : 1;
        if (at + 4 > p.size) return 1;
        TDRecord r{channel, p.bytes[at + 2], p.bytes[at + 3], p.bytes + at + 4};
        if (at + 4 + r.length > p.size) return 1;
        if (!visit(r)) return 2;
        at += 4 + r.length;
    }
    return 3;
}

// A new stamped class-198 blob of the buffer's bytes, its header written
// over the first 24.
TRef<VBlob*> FinishBlob(VOBufferStream& out, uint16_t subClass, uint32_t index, uint16_t version) {
    const uint32_t size = out.GetPosition();
    auto* record = static_cast<BlobHeader*>(std::malloc(size));
    if (record == nullptr) return nullptr;
    std::memcpy(record, out.GetBuffer(), size);
    *record = BlobHeader{0, kCueDataClass, subClass, 0, 0, version, 0, index, size};
    TRef<VBlob*> blob = new VBlob(record, 0, false);
    blob->SetTimeStamp();
    return blob;
}

void WriteHeaderSpace(VOBufferStream& out) {
    const uint8_t zero[kBlobHeaderSize] = {};
    out.Write(zero, kBlobHeaderSize);
}

void Write16(VOBufferStream& out, uint16_t v) {
    out.Write(&v, 2);
}

// The entry prepared for a profile's layout, as its stream readers leave it.
void Prepare(VStatusData& entry, VShowDataProfileOps* ops, VProfile* profile) {
    StatusEntryProfileInfo info{};
    ops->GetStatusEntryInfo(profile, info);
    entry.Reset(info);
    entry.GetEntry().kind = 4;
}

uint32_t TimeOf(uint16_t packed) {
    return packed == 0 ? 0 : VLumData::UnpackTime(packed);
}

// Intensity's down times count only in hundredths or whole seconds.
uint32_t DownTimeOf(uint16_t packed) {
    const unsigned cls = packed >> 14;
    return cls == 1 || cls == 2 ? VLumData::UnpackTime(packed) : 0;
}

std::string Text(const VStr255& s) {
    return std::string(reinterpret_cast<const char*>(s.PStr() + 1), s.Length());
}

} // namespace

VPresetUtilizationBuilder::VPresetUtilizationBuilder() : sets(1000) {}

void VPresetUtilizationBuilder::Clear() {
    for (auto& s : sets) s.ClearAll();
}

void VPresetUtilizationBuilder::Add(uint32_t preset, uint16_t channel) {
    if (preset < 1 || preset > 1000 || channel < 1 || channel > kMaxChannel) return;
    sets[preset - 1].Set(channel - 1, true);
}

std::vector<VPresetUtilization> VPresetUtilizationBuilder::GetUtilizations() const {
    std::vector<VPresetUtilization> out;
    for (uint32_t i = 0; i < sets.size(); ++i)
        if (!sets[i].IsClear()) out.push_back({i + 1, sets[i]});
    return out;
}

uint32_t VCueListBase::ParseCueStream(VIBufferStream& in, VStatusData& entry, uint8_t deviceType, uint8_t length) {
    entry.Clear();
    VShowDataProfileOps* ops = GetShowDataProfileOps();
    VProfile* profile = deviceType != 0 ? GetProfile(deviceType) : nullptr;
    if (profile == nullptr || ops == nullptr) return 0;
    Prepare(entry, ops, profile);
    return VStatusEntry::CueStreamToStatusEntry(in, &entry.GetEntry(), length, kFullFilter);
}

uint32_t VCueListBase::GetChannelMaxTime(uint16_t, VIBufferStream& in, VFuncFilter filter, uint8_t deviceType,
                                         uint8_t length) {
    VStatusData entry;
    ParseCueStream(in, entry, deviceType, length);
    const StatusEntry& e = entry.GetEntry();
    uint32_t longest = 0;
    for (unsigned i = 0; i < kStatusParamCount; ++i) {
        if (!StatusParamUsed(e, i) || !filter.HasParam(i + 1)) continue;
        const uint32_t t = TimeOf(e.params[i].time) + TimeOf(e.params[i].delay);
        if (t > longest) longest = t;
        if (i == kStatusIntensityIndex) {
            const uint32_t down = DownTimeOf(e.downDelay) + DownTimeOf(e.downTime);
            if (down > longest) longest = down;
        }
    }
    return longest;
}

void VCueListBase::GetPresetUtilizations(TRef<VBlob*> blob, VPresetUtilizationBuilder& builder) {
    const Payload p(blob);
    if (p.Empty()) return;
    const uint32_t index = blob->GetIndex();
    auto markBad = [&] {
        if (index <= kMaxCueID) badCueData.Set(index, true);
    };
    VStatusData entry;
    uint8_t lastType = 0;
    bool badType = false;
    const int end = WalkTD(p, [&](const TDRecord& r) {
        if (r.type == 0 || GetProfile(r.type) == nullptr) {
            OvPrintf("bad device ID in cue stream %d\n", r.type);
            badType = true;
            return false;
        }
        VIBufferStream in(r.stream, r.length);
        // Records of one type in a row share the entry's layout.
        if (r.type == lastType) {
            StatusEntryProfileInfo info = entry.GetEntry().info;
            entry.Reset(info);
            VStatusEntry::CueStreamToStatusEntry(in, &entry.GetEntry(), r.length, kFullFilter);
        } else {
            ParseCueStream(in, entry, r.type, r.length);
            lastType = r.type;
        }
        const StatusEntry& e = entry.GetEntry();
        for (unsigned i = 0; i < kStatusParamCount; ++i)
            if (StatusParamUsed(e, i) && e.params[i].reference >= 1 && e.params[i].reference <= 1000)
                builder.Add(e.params[i].reference, r.channel);
        return true;
    });
    if (end != 0 || badType) markBad();
}

void VCueListBase::SetMaxCueTime(TRef<VBlob*> blob, uint32_t cueNumber) {
    uint32_t number = cueNumber;
    uint16_t packed = 0;
    const Payload p(blob);
    if (!p.Empty()) {
        TRef<VCue*> cue = GetCueByNumber(cueNumber, false);
        if (!cue || cue->GetCueNumber() != cueNumber) return;
        uint32_t longest = 0;
        WalkTD(p, [&](const TDRecord& r) {
            VIBufferStream in(r.stream, r.length);
            const uint32_t t = GetChannelMaxTime(r.channel, in, cue->GetRecord().filter, r.type, r.length);
            if (t > longest) longest = t;
            return true;
        });
        if (longest == cue->GetMaxCueTime()) return;
        packed = VLumData::PackTime(longest, false);
    }
    const uint16_t dest = gConsoleID == gPrimaryConsoleID ? static_cast<uint16_t>(kAddrConsoleSystem) : gPrimaryConsoleID;
    TRef<VMsg*> msg = new VMsgMax(kMsgMaxCueTime, 0, dest);
    msg->SetMsgSource(gConsoleID);
    msg->AppendLong(number);
    msg->AppendWord(packed);
    SbPGlue::SendMsg(msg);
}

TRef<VBlob*> VCueListBase::BuildTISCueDataBlobFromTD(TRef<VBlob*> blob) {
    const Payload p(blob);
    VShowDataProfileOps* ops = GetShowDataProfileOps();
    if (p.Empty() || ops == nullptr) return nullptr;
    VOBufferStream out(kOutputStart);
    WriteHeaderSpace(out);
    const uint32_t cueNumber = p.CueNumber();
    out.Write(&cueNumber, 4);
    VCDescStream desc(&out);
    WalkTD(p, [&](const TDRecord& r) {
        VProfile* profile = GetProfile(r.type);
        if (profile == nullptr) return true;
        VStatusData entry;
        Prepare(entry, ops, profile);
        VIBufferStream in(r.stream, r.length);
        ops->TDCueStreamToStatus(profile, in, r.length, entry.GetMutableIterator());
        desc.OpenList(r.channel);
        desc.WriteUInt(1, r.type);
        ops->StatusDeviceToTIS(desc, entry.GetIterator(), kFullFilter);
        desc.CloseList();
        return true;
    });
    Write16(out, 0);
    if (out.IsFull()) return nullptr;
    return FinishBlob(out, 0, blob->GetIndex(), kTISVersion);
}

TRef<VBlob*> VCueListBase::BuildTDCueDataBlobFromTIS(TRef<VBlob*> blob) {
    const Payload p(blob);
    VShowDataProfileOps* ops = GetShowDataProfileOps();
    if (p.Empty()) return nullptr;
    if (ops == nullptr) {
        VLog::Log(2, "••• TIS cue data not converted: no profile operations installed");
        return nullptr;
    }
    const uint8_t* lists = p.bytes + (p.size < 4 ? p.size : 4);
    const uint32_t listBytes = p.size < 4 ? 0 : p.size - 4;
    if (listBytes != 0 && VCDesc::SanityCheck(lists, listBytes, 0xFFFF, false) > 0xFFFF) {
        VLog::LogFmt(2, "••• TIS cue data of cue ID %u not converted: damaged descriptor stream", blob->GetIndex());
        return nullptr;
    }
    VOBufferStream out(kOutputStart);
    WriteHeaderSpace(out);
    const uint32_t cueNumber = p.CueNumber();
    out.Write(&cueNumber, 4);
    const uint8_t* end = lists + listBytes;
    for (VCDesc list = VCDesc::CreateVCDesc(lists, listBytes); !list.IsNull() && !list.IsTerminator();
         list = list.SafeNextDesc(0, end)) {
        const uint16_t channel = list.GetKey();
        if (!list.IsList() || channel < 1 || channel > kMaxChannel) continue;
        const VCDesc typeItem = list.KeyItem(1);
        const uint32_t type = typeItem.IsNull() ? 0 : typeItem.ToUInt32();
        VProfile* profile = type >= 1 && type <= 255 ? GetProfile(static_cast<uint8_t>(type)) : nullptr;
        if (profile == nullptr) continue;
        VStatusData entry;
        Prepare(entry, ops, profile);
        if (!ops->TISToStatusDevice(list, entry.GetMutableIterator(), kFullFilter)) continue;
        Write16(out, channel);
        const uint8_t t = static_cast<uint8_t>(type);
        out.Write(&t, 1);
        ops->StatusToTDCueStream(profile, out, entry.GetMutableIterator());
    }
    Write16(out, 0);
    if (out.IsFull()) return nullptr;
    return FinishBlob(out, 0, blob->GetIndex(), kTISVersion);
}

TRef<VBlob*> VCueListBase::BuildNSCueDataBlobFromTD(TRef<VBlob*> blob) {
    const Payload p(blob);
    VShowDataProfileOps* ops = GetShowDataProfileOps();
    if (p.Empty() || ops == nullptr) return nullptr;
    platform::PlDictionary channels = platform::PlDictionary::mutableDictionary();
    WalkTD(p, [&](const TDRecord& r) {
        VProfile* profile = GetProfile(r.type);
        if (profile == nullptr) return true;
        VStatusData entry;
        Prepare(entry, ops, profile);
        VIBufferStream in(r.stream, r.length);
        ops->TDCueStreamToStatus(profile, in, r.length, entry.GetMutableIterator());
        // The platform dictionary keys by text: the channel number in decimal.
        channels.setObject(ops->DictionaryFromStatus(entry.GetIterator()), std::to_string(r.channel));
        return true;
    });
    std::string error;
    platform::PlData archive = platform::KeyedArchiver::archivedDataWithRootObject(channels, &error);
    if (archive.isNil()) {
        VLog::LogFmt(2, "••• NS cue data of cue ID %u not archived: %s", blob->GetIndex(), error.c_str());
        return nullptr;
    }
    TRef<VBlob*> out = new VBlob(archive.bytes(), static_cast<uint32_t>(archive.length()), blob->GetClassID(),
                                 blob->GetSubClassID(), blob->GetIndex(), 0);
    out->SetTimeStamp();
    return out;
}

TRef<VBlob*> VCueListBase::BuildTDCueDataBlobFromNS(TRef<VBlob*> blob) {
    const Payload p(blob);
    VShowDataProfileOps* ops = GetShowDataProfileOps();
    if (p.Empty()) return nullptr;
    std::string error;
    platform::PlObject root = platform::KeyedUnarchiver::unarchivedObject(p.bytes, p.size, {}, &error);
    if (root.isNil() || !root.isDictionary()) {
        VLog::LogFmt(2, "••• NS cue data of cue ID %u not converted: %s", blob->GetIndex(),
                     root.isNil() ? error.c_str() : "not a dictionary");
        return nullptr;
    }
    if (ops == nullptr) {
        VLog::Log(2, "••• NS cue data not converted: no profile operations installed");
        return nullptr;
    }
    platform::PlDictionary channels = root.asDictionary();
    VOBufferStream out(kOutputStart);
    WriteHeaderSpace(out);
    // The archive does not carry the cue number; the cue of that ID does.
    const uint32_t cueNumber = GetCueNumberByID(static_cast<uint16_t>(blob->GetIndex()));
    out.Write(&cueNumber, 4);
    // In channel order, as the stored form keeps them.
    std::map<uint16_t, platform::PlObject> byChannel;
    platform::PlArray keys = channels.allKeys();
    for (size_t i = 0; i < keys.count(); ++i) {
        const std::string key = keys[i].asString().str();
        char* rest = nullptr;
        const unsigned long channel = std::strtoul(key.c_str(), &rest, 10);
        if (rest == key.c_str() || *rest != 0 || channel < 1 || channel > kMaxChannel) continue;
        byChannel[static_cast<uint16_t>(channel)] = channels.objectForKey(key);
    }
    for (const auto& [channel, value] : byChannel) {
        VStatusData entry;
        if (!ops->StatusFromDictionary(value, entry.GetMutableIterator())) {
            VLog::LogFmt(2, "••• NS cue data of cue ID %u not converted: channel %u cannot be read back",
                         blob->GetIndex(), channel);
            return nullptr;
        }
        const uint8_t type = entry.GetEntry().info.deviceType;
        VProfile* profile = type != 0 ? GetProfile(type) : nullptr;
        if (profile == nullptr) continue;
        Write16(out, channel);
        out.Write(&type, 1);
        ops->StatusToTDCueStream(profile, out, entry.GetMutableIterator());
    }
    Write16(out, 0);
    if (out.IsFull()) return nullptr;
    return FinishBlob(out, 0, blob->GetIndex(), kTISVersion);
}

void VCueListBase::TISBlobToLogText(TRef<VBlob*> blob, std::string& text) {
    const Payload p(blob);
    if (p.Empty()) return;
    text += Bullet();
    text += "CD Cue: ";
    text += Text(VCue::GetCueNumberText(p.CueNumber(), false, false));
    text += "\n";
    if (p.size <= 4) return;
    const uint8_t* lists = p.bytes + 4;
    const uint8_t* end = p.bytes + p.size;
    if (VCDesc::SanityCheck(lists, p.size - 4, 0xFFFF, false) > 0xFFFF) return;
    for (VCDesc list = VCDesc::CreateVCDesc(lists, p.size - 4); !list.IsNull() && !list.IsTerminator();
         list = list.SafeNextDesc(0, end)) {
        text += Bullet();
        text += "CDC Channel: ";
        text += std::to_string(static_cast<int16_t>(list.GetKey()));
        text += "\n";
    }
}
