#include "showdata/VLumParamData.h"

#include "foundation/VIBufferStream.h"
#include "foundation/VLog.h"
#include "foundation/VOBufferStream.h"
#include "runtime/SbPGlue.h"
#include "showdata/VShowData.h"
#include "showdata/VShowDataProfileHooks.h"
#include "showdata/VShowFileUtils.h"

#include <algorithm>

#include <cstdlib>
#include <cstring>

namespace {

constexpr uint16_t kCueDataClass = 198;

struct ClassSettings {
    uint16_t classID;
    uint32_t maxItems;
    bool isPalette;
};

constexpr ClassSettings kSettings[] = {
    {124, 1000, false},
    {125, 1000, true},
    {126, 1000, true},
    {kCueDataClass, 10000, false},
};

uint16_t Read16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// Calls visit(key, record) for each record of a payload, where the record
// address designates the device-type byte; stops at the terminating key, at
// the payload's end and at a record that does not fit.
template <class Visit>
void WalkRecords(const TRef<VBlob*>& blob, bool isPalette, bool cueData, Visit visit) {
    if (!blob || blob->GetHeader() == nullptr || blob->GetLength() <= kBlobHeaderSize) return;
    const auto* p = static_cast<const uint8_t*>(blob->GetDataPtr());
    const uint32_t size = blob->GetDataLength();
    uint32_t at = cueData ? 4 : 0;
    while (at < size) {
        uint16_t key;
        if (isPalette) {
            key = p[at];
            if (key == 0) return;
        } else {
            if (at + 2 > size) return;
            key = Read16(p + at);
            if (key == 0) return;
            at += 2;
        }
        if (at + 2 > size) return;
        const uint8_t* record = p + at;
        const uint32_t length = record[1];
        if (at + 2 + length > size) return;
        if (!visit(key, record)) return;
        at += 2 + length;
    }
}

// Decodes one record (its device-type byte at +0, length at +1, stream from
// +2) into the entry through the profile of its device type. False, with
// the entry left offline, when the type has no profile to read it with.
bool DecodeRecord(VShowData* hub, uint16_t classID, const uint8_t* record, VStatusData& into) {
    VShowDataProfileOps* ops = GetShowDataProfileOps();
    VProfile* profile = hub && record[0] != 0 ? hub->GetPatchProfile(record[0]) : nullptr;
    if (profile == nullptr || ops == nullptr) return false;
    VIBufferStream in(record + 2, record[1]);
    if (classID == kCueDataClass)
        ops->TDCueStreamToStatus(profile, in, record[1], into.GetMutableIterator());
    else
        ops->TDPresetStreamToStatus(profile, in, into.GetMutableIterator());
    return true;
}

TRef<VStatusData*> CopyOf(const VStatusDataIterator& it) {
    TRef<VStatusData*> copy = new VStatusData();
    copy->GetEntry() = *it.GetHeader();
    return copy;
}

bool HoldsData(const TRef<VStatusData*>& entry) {
    return entry && entry->GetEntry().online;
}

} // namespace

VLumParamData::VShowChannelData::VShowChannelData(TRef<VBlob*> b, uint16_t cls)
    : blob(std::move(b)), classID(cls) {
    const bool isPalette = cls == 125 || cls == 126;
    WalkRecords(blob, isPalette, cls == kCueDataClass, [this](uint16_t key, const uint8_t* record) {
        records[key] = record;
        return true;
    });
}

const uint8_t* VLumParamData::VShowChannelData::GetChannelPtr(uint16_t key) const {
    auto it = records.find(key);
    return it == records.end() ? nullptr : it->second;
}

VLumParamData::VLumParamData(uint16_t cls) : VShowDataBase(cls) {
    for (const auto& s : kSettings) {
        if (s.classID != cls) continue;
        maxItems = s.maxItems;
        isPalette = s.isPalette;
    }
    // Every item is reached through its number, from 1 to the class's
    // limit: slots beyond it would only take room.
    items.resize(std::min<std::size_t>(maxItems, kItemSlots - 1) + 1);
}

VLumParamData::~VLumParamData() = default;

const VLumParamData::VShowChannelData* VLumParamData::GetItem(uint32_t item) const {
    if (item < 1 || item > maxItems) return nullptr;
    return &items[item];
}

bool VLumParamData::LoadBlob(TRef<VBlob*> blob) {
    if (!blob || blob->GetClassID() != classID) return false;
    if (blob->flag) {
        SetLoaded();
        if (classID == kCueDataClass) NotifyCueData(0, 8);
    }
    const uint32_t item = blob->GetIndex();
    if (item == 0 || item > maxItems) return false;
    VShowChannelData& slot = items[item];
    cacheKey = 0;
    cacheItem = 0;
    if (blob->GetLength() > kBlobHeaderSize) {
        if (!sessions.empty()) {
            VChannelBits changed = GetChangedChannels(slot.blob, blob);
            if (!changed.IsClear())
                for (auto& s : sessions)
                    if (s) s->HandleChannelChanges(static_cast<uint16_t>(item), changed);
        }
        slot = VShowChannelData(blob, classID);
        if (classID == kCueDataClass) NotifyCueData(item, 8);
    } else {
        slot = VShowChannelData();
        if (classID == kCueDataClass) NotifyCueData(item, 11);
    }
    return true;
}

std::set<uint8_t> VLumParamData::GetUsedDeviceTypes() {
    std::set<uint8_t> types;
    for (uint32_t i = 1; i <= maxItems; ++i)
        WalkRecords(items[i].blob, isPalette, classID == kCueDataClass, [&](uint16_t, const uint8_t* record) {
            if (record[0] >= 1 && record[0] <= 254) types.insert(record[0]);
            return true;
        });
    return types;
}

std::vector<uint32_t> VLumParamData::GetDataIndexes(uint32_t) {
    std::vector<uint32_t> out;
    for (uint32_t i = 1; i <= maxItems; ++i)
        if (items[i].blob) out.push_back(i);
    return out;
}

std::vector<uint16_t> VLumParamData::GetDataChannels(uint32_t item, uint32_t) {
    std::vector<uint16_t> out;
    const VShowChannelData* data = GetItem(item);
    if (data == nullptr || !data->blob) return out;
    for (const auto& [key, record] : data->records)
        if (!data->badKeys.count(key)) out.push_back(key);
    return out;
}

VChannelBits VLumParamData::GetChangedChannels(TRef<VBlob*> oldBlob, TRef<VBlob*> newBlob) {
    std::vector<const uint8_t*> before(kMaxKey + 1, nullptr), after(kMaxKey + 1, nullptr);
    auto fill = [&](const TRef<VBlob*>& blob, std::vector<const uint8_t*>& table) {
        WalkRecords(blob, isPalette, classID == kCueDataClass, [&](uint16_t key, const uint8_t* record) {
            if (key <= kMaxKey) table[key] = record;
            return true;
        });
    };
    fill(oldBlob, before);
    fill(newBlob, after);
    VChannelBits changed;
    for (uint16_t key = 1; key <= kMaxKey; ++key) {
        const uint8_t* a = before[key];
        const uint8_t* b = after[key];
        if (a == nullptr && b == nullptr) continue;
        if (a == nullptr || b == nullptr || a[0] != b[0] || a[1] != b[1] ||
            std::memcmp(a + 2, b + 2, a[1]) != 0)
            changed.Set(key - 1, true);
    }
    return changed;
}

void VLumParamData::ComputeBadChannels(const std::map<uint16_t, uint8_t>& channelTypes) {
    std::vector<uint8_t> table(kMaxKey + 1, 0);
    for (const auto& [channel, type] : channelTypes)
        if (channel >= 1 && channel <= kMaxKey) table[channel] = type;
    if (isPalette) return;
    for (uint32_t i = 1; i <= maxItems; ++i) {
        VShowChannelData& data = items[i];
        if (!data.blob) continue;
        data.badKeys.clear();
        WalkRecords(data.blob, false, classID == kCueDataClass, [&](uint16_t key, const uint8_t* record) {
            // Keys beyond the console's channels have no patch type to match.
            if (key <= kMaxKey && record[0] != table[key]) data.badKeys.insert(key);
            return true;
        });
    }
}

void VLumParamData::MergeData(uint32_t item, const VChangeIndexer& changes) {
    if (classID == kCueDataClass || item < 1 || item > maxItems) return;
    std::vector<uint8_t> out(kBlobHeaderSize, 0);
    out.reserve(5120);
    auto put16 = [&](uint16_t v) {
        out.push_back(static_cast<uint8_t>(v & 0xFF));
        out.push_back(static_cast<uint8_t>(v >> 8));
    };
    auto putRecord = [&](uint16_t key, const uint8_t* record) {
        if (!isPalette) put16(key);
        out.insert(out.end(), record, record + 2 + record[1]);
    };
    // The old records by key, a later record of a key replacing an earlier
    // one as the parser reads them. Taking them in stored order instead
    // would drop every record behind one whose key is out of order.
    std::map<uint16_t, const uint8_t*> old;
    WalkRecords(items[item].blob, isPalette, false, [&](uint16_t key, const uint8_t* record) {
        if (key <= kMaxKey) old[key] = record;
        return true;
    });
    for (uint16_t key = 1; key <= kMaxKey; ++key) {
        const unsigned char* change = changes.entries[key];
        if (change != nullptr) {
            // A change record from its key field on: u16 key, type, length, stream.
            if (change[3] != 0) putRecord(key, change + 2);
        } else if (auto it = old.find(key); it != old.end()) {
            putRecord(key, it->second);
        }
    }
    put16(0);
    BlobHeader header{0, classID, 0, 0, 0, blobVersion, 0, item, static_cast<uint32_t>(out.size())};
    std::memcpy(out.data(), &header, sizeof header);
    auto* record = static_cast<BlobHeader*>(std::malloc(out.size()));
    if (record == nullptr) return;
    std::memcpy(record, out.data(), out.size());
    TRef<VBlob*> blob = new VBlob(record, 0, false);
    blob->SetTimeStamp();
    VShowFileUtils::SaveShowBlob(blob, notifyOnCommit);
}

bool VLumParamData::IsSessionIDUsed(unsigned int id) const {
    return id >= 1 && id <= sessions.size() && sessions[id - 1];
}

TRef<VDataEditSession*> VLumParamData::GetSession(unsigned int id) const {
    return IsSessionIDUsed(id) ? sessions[id - 1] : TRef<VDataEditSession*>();
}

unsigned int VLumParamData::NewSession(unsigned int id) {
    TRef<VDataEditSession*> session = new VDataEditSession(VShowData::Instance(), classID);
    if (id != 0) {
        if (sessions.size() < id) sessions.resize(id);
        sessions[id - 1] = session;
        return id;
    }
    for (size_t i = 0; i < sessions.size(); ++i) {
        if (!sessions[i]) {
            sessions[i] = session;
            return static_cast<unsigned int>(i + 1);
        }
    }
    sessions.push_back(session);
    return static_cast<unsigned int>(sessions.size());
}

void VLumParamData::CommitSession(unsigned int id, bool notify) {
    notifyOnCommit = notify;
    if (TRef<VDataEditSession*> s = GetSession(id)) s->Commit();
    if (!notify || (classID != 125 && classID != 126)) return;
    if (VShowData* hub = VShowData::Instance()) {
        if (classID == 125)
            hub->SetColourPaletteChanged(true);
        else
            hub->SetBeamPaletteChanged(true);
        hub->SetReloadTime(SbPGlue::GetMilliS());
    }
}

void VLumParamData::ClearSession(unsigned int id) {
    if (TRef<VDataEditSession*> s = GetSession(id)) s->Clear();
}

void VLumParamData::DeleteSession(unsigned int id) {
    if (IsSessionIDUsed(id)) sessions[id - 1] = nullptr;
}

uint8_t VLumParamData::GetDataType(uint16_t key, uint32_t item, uint32_t session) {
    if (TRef<VDataEditSession*> s = GetSession(session))
        if (uint8_t type = s->GetDataType(key, static_cast<uint16_t>(item))) return type;
    const VShowChannelData* data = GetItem(item);
    if (data == nullptr) return 0;
    const uint8_t* record = data->GetChannelPtr(key);
    return record ? record[0] : 0;
}

int VLumParamData::GetDataStatus(uint16_t key, uint32_t item, uint32_t session) {
    int status = 0;
    for (size_t i = 0; i < sessions.size(); ++i) {
        if (!sessions[i]) continue;
        const int s = sessions[i]->GetDataStatus(key, static_cast<uint16_t>(item));
        if (s & 2) status |= 2;
        if (s & 1) status |= (session != 0 && i + 1 == session) ? 1 : 4;
    }
    return status;
}

void VLumParamData::DeleteData(uint16_t key, uint32_t item, uint32_t session) {
    if (TRef<VDataEditSession*> s = GetSession(session)) s->DeleteData(key, static_cast<uint16_t>(item));
}

VChannelBits VLumParamData::GetModifiedChannels(uint32_t session) {
    if (TRef<VDataEditSession*> s = GetSession(session)) return s->GetModifiedChannels();
    return VChannelBits();
}

VDataEditSession::VDataEditSession(VShowData* hub, uint16_t cls) : classID(cls), showData(hub) {
    Clear();
}

VDataEditSession::~VDataEditSession() = default;

const uint8_t* VDataEditSession::RecordAt(uint32_t offset) const {
    if (offset == 0 || offset + 6 > editBuffer.size()) return nullptr;
    const uint8_t* record = editBuffer.data() + offset;
    return offset + 6 + record[5] > editBuffer.size() ? nullptr : record;
}

void VDataEditSession::SetRecord(uint16_t key, uint16_t item, uint8_t deviceType, const uint8_t* stream,
                                 uint8_t length) {
    const uint32_t offset = static_cast<uint32_t>(editBuffer.size());
    const uint8_t head[6] = {static_cast<uint8_t>(item & 0xFF),
                             static_cast<uint8_t>(item >> 8),
                             static_cast<uint8_t>(key & 0xFF),
                             static_cast<uint8_t>(key >> 8),
                             deviceType,
                             length};
    cacheKey = 0;
    cacheItem = 0;
    if (stream == nullptr) length = 0;
    uint8_t headWithLength[6];
    std::memcpy(headWithLength, head, 6);
    headWithLength[5] = length;
    Append(headWithLength, 6);
    if (length != 0) Append(stream, length);
    changes[static_cast<uint32_t>(item) << 16 | key] = offset;
}

void VDataEditSession::DeleteData(uint16_t key, uint16_t item) {
    SetRecord(key, item, 0, nullptr, 0);
}

uint8_t VDataEditSession::GetDataType(uint16_t key, uint16_t item) const {
    auto it = changes.find(static_cast<uint32_t>(item) << 16 | key);
    const uint8_t* record = it == changes.end() ? nullptr : RecordAt(it->second);
    return record ? record[4] : 0;
}

int VDataEditSession::GetDataStatus(uint16_t key, uint16_t item) const {
    int status = changes.count(static_cast<uint32_t>(item) << 16 | key) ? 1 : 0;
    auto c = conflicts.find(item);
    if (c != conflicts.end() && key >= 1 && key <= 2000 && c->second.Get(key - 1)) status |= 2;
    return status;
}

VChannelBits VDataEditSession::GetModifiedChannels() const {
    VChannelBits bits;
    for (const auto& [pair, offset] : changes) {
        const uint16_t key = static_cast<uint16_t>(pair & 0xFFFF);
        if (key >= 1 && key <= 2000) bits.Set(key - 1, true);
    }
    return bits;
}

std::set<uint32_t> VDataEditSession::GetModifiedIndexes() const {
    std::set<uint32_t> out;
    for (const auto& [pair, offset] : changes) out.insert(pair >> 16);
    return out;
}

void VDataEditSession::HandleChannelChanges(uint16_t item, const VChannelBits& changed) {
    conflicts[item] |= changed;
}

void VDataEditSession::Commit() {
    TRef<VLumParamData*> store = showData ? showData->GetParamStore(classID) : TRef<VLumParamData*>();
    const bool merges = store && classID != kCueDataClass;
    VChangeIndexer set;
    uint32_t current = 0;
    bool haveCurrent = false;
    for (const auto& [pair, offset] : changes) {
        const uint8_t* record = RecordAt(offset);
        if (record == nullptr) continue;
        const uint32_t item = pair >> 16;
        const uint16_t key = static_cast<uint16_t>(pair & 0xFFFF);
        if (haveCurrent && item != current) {
            if (merges && !set.empty) store->MergeData(current, set);
            set = VChangeIndexer();
        }
        if (key <= 2000) {
            set.entries[key] = record + 2;
            set.empty = false;
        }
        current = item;
        haveCurrent = true;
    }
    if (haveCurrent && merges && !set.empty) store->MergeData(current, set);
    Clear();
}

void VDataEditSession::Clear() {
    cacheKey = 0;
    cacheItem = 0;
    editBuffer.clear();
    if (editBuffer.capacity() < kBufferStep) editBuffer.reserve(kBufferStep);
    editBuffer.assign(2, 0);
    changes.clear();
    conflicts.clear();
}

VStatusDataIterator VLumParamData::GetData(uint16_t key, uint32_t item, bool resolve, uint32_t session) {
    if (TRef<VDataEditSession*> s = GetSession(session))
        if (s->GetDataStatus(key, static_cast<uint16_t>(item)) == 1) return s->GetData(key, static_cast<uint16_t>(item));
    if (cacheKey == key && cacheItem == item) return cache.GetIterator();
    cacheKey = key;
    cacheItem = item;
    cache.Clear();
    const VShowChannelData* data = GetItem(item);
    const uint8_t* record = data && data->blob ? data->GetChannelPtr(key) : nullptr;
    if (record == nullptr) return cache.GetIterator();
    VShowData* hub = VShowData::Instance();
    if (DecodeRecord(hub, classID, record, cache) && classID == kCueDataClass && resolve)
        if (TRef<VLumParamData*> presets = hub->GetPresets()) presets->ResolvePresetData(key, cache.GetMutableIterator(), 0);
    return cache.GetIterator();
}

TRef<VStatusData*> VLumParamData::GetEditData(uint16_t key, uint32_t item, bool resolve, uint32_t session) {
    if (TRef<VDataEditSession*> s = GetSession(session)) {
        TRef<VStatusData*> own = s->GetEditData(key, static_cast<uint16_t>(item));
        if (HoldsData(own)) return own;
    }
    return CopyOf(GetData(key, item, resolve, session));
}

int VLumParamData::GetDataStatus(std::vector<uint16_t>& keys, uint32_t item, uint32_t session) {
    std::sort(keys.begin(), keys.end());
    int status = 0;
    for (size_t i = 0; i < sessions.size(); ++i) {
        if (!sessions[i]) continue;
        const int s = sessions[i]->GetDataStatus(keys, static_cast<uint16_t>(item));
        if (s & 2) status |= 2;
        if (s & 1) status |= (session != 0 && i + 1 == session) ? 1 : 4;
    }
    return status;
}

std::vector<uint32_t> VLumParamData::GetDataIndexes(uint16_t key, uint32_t session) {
    std::vector<uint32_t> out;
    for (uint32_t i = 1; i <= maxItems; ++i) {
        const VShowChannelData& data = items[i];
        if (!data.blob) continue;
        const bool stored = data.GetChannelPtr(key) != nullptr;
        if ((stored && !data.badKeys.count(key)) || (!stored && GetDataStatus(key, i, session) == 1))
            out.push_back(i);
    }
    return out;
}

std::vector<uint32_t> VLumParamData::GetDataIndexes(std::vector<uint16_t>& keys, uint32_t session) {
    std::vector<uint32_t> out;
    for (uint32_t i = 1; i <= maxItems; ++i) {
        const VShowChannelData& data = items[i];
        if (!data.blob) continue;
        bool found = false;
        for (uint16_t key : keys)
            if (data.GetChannelPtr(key) != nullptr && !data.badKeys.count(key)) found = true;
        if (found || GetDataStatus(keys, i, session) == 1) out.push_back(i);
    }
    return out;
}

std::set<uint32_t> VLumParamData::GetModifiedIndexes(uint32_t session) {
    if (TRef<VDataEditSession*> s = GetSession(session)) return s->GetModifiedIndexes();
    return {};
}

VChannelBits VLumParamData::GetDataChannelBits(uint32_t, uint32_t) {
    return VChannelBits();
}

void VLumParamData::SetData(TRef<VStatusData*> entry, uint16_t key, uint32_t item, VFuncFilter filter,
                            uint32_t session) {
    if (TRef<VDataEditSession*> s = GetSession(session))
        s->SetData(std::move(entry), key, static_cast<uint16_t>(item), filter);
}

void VLumParamData::DeleteData(uint16_t key, uint32_t session) {
    TRef<VDataEditSession*> s = GetSession(session);
    if (!s) return;
    for (uint32_t item : GetDataIndexes(key, session)) s->DeleteData(key, static_cast<uint16_t>(item));
    if (VShowData* hub = VShowData::Instance()) {
        if (isPalette)
            hub->ReloadDataForDevice(static_cast<uint8_t>(key));
        else
            hub->ReloadDataForChannel(key);
    }
}

void VLumParamData::ResolvePresetData(uint16_t key, VStatusDataMutableIterator& entry, uint32_t session) {
    if (classID != 124 || entry.GetMutableHeader() == nullptr) return;
    for (unsigned i = 0; i < kStatusParamCount; ++i) {
        StatusParam* slot = entry.GetMutableParam(i);
        if (slot == nullptr || slot->flags == 0) continue;
        const uint16_t preset = slot->reference & 0xFFF;
        if (preset < 1 || preset > 1000) continue;
        const StatusParam* from = GetData(key, preset, false, session).GetParam(i);
        if (!(slot->flags & kStatusValueFlag) && (from->flags & kStatusValueFlag)) {
            slot->value = from->value;
            slot->flags |= kStatusValueFlag;
        }
        if (!(slot->flags & kStatusDynamicsFlag) && (from->flags & kStatusDynamicsFlag)) {
            slot->dynType = from->dynType;
            slot->dynRate = from->dynRate;
            slot->dynSize = from->dynSize;
            slot->dynOrientation = from->dynOrientation;
            slot->flags |= kStatusDynamicsFlag;
        }
    }
}

void VLumParamData::ConvertChannelDataType(const uint8_t* typeMap, uint32_t session, VProgressTask*, bool commit) {
    VShowData* hub = VShowData::Instance();
    VShowDataProfileOps* ops = GetShowDataProfileOps();
    if (typeMap == nullptr || hub == nullptr) return;
    // The profiles the data was recorded with, taken before anything moves.
    std::array<VProfile*, 256> recordedWith{};
    for (int t = 1; t < 256; ++t)
        if (typeMap[t] != 0) recordedWith[t] = hub->GetPatchProfile(static_cast<uint8_t>(t));
    for (uint32_t item = 1; item <= maxItems; ++item) {
        if (!items[item].blob) continue;
        for (uint16_t key : GetDataChannels(item)) {
            const uint8_t oldType = GetDataType(key, item, session);
            const uint8_t newType = typeMap[oldType];
            if (oldType == 0 || newType == 0) continue;
            VProfile* from = recordedWith[oldType];
            VProfile* to = hub->GetPatchProfile(newType);
            if (from == nullptr || to == nullptr || ops == nullptr) {
                // Without both layouts the data cannot be carried over; it
                // stays as recorded, to be reported bad against the patch.
                VLog::LogFmt(2, "••• Data of device type %u in item %u of class %u not converted to type %u: missing profile",
                             oldType, item, classID, newType);
                continue;
            }
            TRef<VStatusData*> entry = GetEditData(key, item, false, session);
            ops->ConvertStatusToType(to, entry->GetMutableIterator(), hub, from, !isPalette);
            if (isPalette) {
                DeleteData(key, item, session);
                SetData(entry, newType, item, kFFAllParms, session);
            } else {
                SetData(entry, key, item, kFFAllParms, session);
            }
        }
        if (commit) CommitSession(session, false);
    }
}

void VLumParamData::CopyPaletteData(uint16_t fromType, uint16_t toType, bool onlyMissing, uint32_t session) {
    const uint8_t from = fromType & 0xFF, to = toType & 0xFF;
    if (from == 0 || to == 0) {
        VLog::Log(2, "••• Error: VLumParamData::CopyPaletteData failed.  Bad source or destination types.");
        return;
    }
    VShowData* hub = VShowData::Instance();
    VProfile* fromProfile = hub ? hub->GetPatchProfile(from) : nullptr;
    VProfile* toProfile = hub ? hub->GetPatchProfile(to) : nullptr;
    if (fromProfile == nullptr || toProfile == nullptr) {
        VLog::Log(2, "••• Error: VLumParamData::CopyPaletteData failed.  Bad destination or source profile.");
        return;
    }
    const bool own = session == 0;
    if (own) session = NewSession(0);
    VShowDataProfileOps* ops = GetShowDataProfileOps();
    for (uint32_t item = 1; item <= maxItems; ++item) {
        TRef<VStatusData*> source = GetEditData(from, item, false, session);
        TRef<VStatusData*> dest = GetEditData(to, item, false, session);
        if (onlyMissing) {
            if (HoldsData(dest) || !HoldsData(source)) continue;
        } else if (!HoldsData(source)) {
            if (HoldsData(dest)) DeleteData(to, item, session);
            continue;
        }
        if (from != to && ops) ops->ConvertStatusToType(toProfile, source->GetMutableIterator(), hub, fromProfile, false);
        SetData(source, to, item, kFFAllParms, session);
    }
    if (own) {
        CommitSession(session, true);
        DeleteSession(session);
    }
}

void VLumParamData::CopyChannelData(uint16_t fromChannel, uint16_t toChannel, uint8_t toType, uint32_t session) {
    VShowData* hub = VShowData::Instance();
    VProfile* toProfile = hub ? hub->GetPatchProfile(toType) : nullptr;
    if (toProfile == nullptr) {
        VLog::Log(2, "••• Error: VLumParamData::CopyChannelData failed.  Bad destination type or missing prifile");
        return;
    }
    const bool own = session == 0;
    if (own) session = NewSession(0);
    VShowDataProfileOps* ops = GetShowDataProfileOps();
    std::vector<uint16_t> keys{fromChannel, toChannel};
    for (uint32_t item : GetDataIndexes(keys, session)) {
        TRef<VStatusData*> source = GetEditData(fromChannel, item, false, session);
        if (!HoldsData(source)) {
            DeleteData(toChannel, item, session);
            continue;
        }
        const uint8_t sourceType = source->GetEntry().info.deviceType;
        if (sourceType != toType && ops)
            if (VProfile* sourceProfile = hub->GetPatchProfile(sourceType))
                ops->ConvertStatusToType(toProfile, source->GetMutableIterator(), hub, sourceProfile, !isPalette);
        SetData(source, toChannel, item, kFFAllParms, session);
    }
    if (own) {
        CommitSession(session, false);
        DeleteSession(session);
    }
}

void VDataEditSession::Append(const uint8_t* bytes, size_t count) {
    // The buffer grows in large steps so that a long edit rarely moves it.
    if (editBuffer.size() + count > editBuffer.capacity())
        editBuffer.reserve(editBuffer.capacity() + std::max(kBufferStep, count));
    editBuffer.insert(editBuffer.end(), bytes, bytes + count);
}

void VDataEditSession::SetData(TRef<VStatusData*> entry, uint16_t key, uint16_t item, VFuncFilter filter) {
    if (!entry) return;
    if (classID == kCueDataClass) {
        const StatusParam* intensity = entry->GetIterator().GetParam(kStatusIntensityIndex);
        if (intensity->value == 0 && !(intensity->reference >= 1 && intensity->reference <= 1000)) {
            DeleteData(key, item);
            return;
        }
    }
    cacheKey = 0;
    cacheItem = 0;
    const uint32_t offset = static_cast<uint32_t>(editBuffer.size());
    const uint8_t type = entry->GetEntry().info.deviceType;
    const uint8_t head[5] = {static_cast<uint8_t>(item & 0xFF), static_cast<uint8_t>(item >> 8),
                             static_cast<uint8_t>(key & 0xFF), static_cast<uint8_t>(key >> 8), type};
    Append(head, sizeof head);
    VShowDataProfileOps* ops = GetShowDataProfileOps();
    VProfile* profile = showData && type != 0 ? showData->GetPatchProfile(type) : nullptr;
    if (profile == nullptr || ops == nullptr) return;
    VOBufferStream out(512);
    if (classID == kCueDataClass)
        ops->StatusToTDCueStream(profile, out, entry->GetMutableIterator());
    else
        ops->StatusToTDPresetStream(profile, out, entry->GetMutableIterator(), filter);
    // The record must say exactly how many stream bytes follow it.
    const uint32_t written = out.GetPosition();
    const uint8_t* bytes = out.GetBuffer();
    const uint8_t length = written == 0 ? 0 : static_cast<uint8_t>(std::min<uint32_t>(bytes[0], written - 1));
    Append(&length, 1);
    if (length != 0) Append(bytes + 1, length);
    changes[static_cast<uint32_t>(item) << 16 | key] = offset;
}

VStatusDataIterator VDataEditSession::GetData(uint16_t key, uint16_t item) {
    if (cacheKey == key && cacheItem == item) return cache.GetIterator();
    cacheKey = key;
    cacheItem = item;
    cache.Clear();
    auto it = changes.find(static_cast<uint32_t>(item) << 16 | key);
    const uint8_t* record = it == changes.end() ? nullptr : RecordAt(it->second);
    if (record != nullptr && record[4] != 0) DecodeRecord(showData, classID, record + 4, cache);
    return cache.GetIterator();
}

TRef<VStatusData*> VDataEditSession::GetEditData(uint16_t key, uint16_t item) {
    return CopyOf(GetData(key, item));
}

int VDataEditSession::GetDataStatus(const std::vector<uint16_t>& keys, uint16_t item) const {
    if (keys.empty()) return 0;
    int status = 0;
    auto c = conflicts.find(item);
    for (uint16_t key : keys) {
        if (c != conflicts.end() && key >= 1 && key <= 2000 && c->second.Get(key - 1)) status |= 2;
        if (changes.count(static_cast<uint32_t>(item) << 16 | key)) status |= 1;
    }
    return status;
}
