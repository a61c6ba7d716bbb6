#include "showdata/VLumParamData.h"

#include "runtime/SbPGlue.h"
#include "showdata/VShowData.h"
#include "showdata/VShowFileUtils.h"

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

VLumParamData::VLumParamData(uint16_t cls) : VShowDataBase(cls), items(kItemSlots) {
    for (const auto& s : kSettings) {
        if (s.classID != cls) continue;
        maxItems = s.maxItems;
        isPalette = s.isPalette;
    }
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
    // The old records in their stored order; copying stops at the first one
    // whose key does not ascend with the merge.
    std::vector<std::pair<uint16_t, const uint8_t*>> old;
    WalkRecords(items[item].blob, isPalette, false, [&](uint16_t key, const uint8_t* record) {
        old.emplace_back(key, record);
        return true;
    });
    size_t next = 0;
    for (uint16_t key = 1; key <= kMaxKey; ++key) {
        const unsigned char* change = changes.entries[key];
        const bool oldHere = next < old.size() && old[next].first == key;
        if (change != nullptr) {
            // A change record from its key field on: u16 key, type, length, stream.
            if (change[3] != 0) putRecord(key, change + 2);
        } else if (oldHere) {
            putRecord(key, old[next].second);
        }
        if (oldHere) ++next;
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
    return offset == 0 || offset + 6 > editBuffer.size() ? nullptr : editBuffer.data() + offset;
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
    editBuffer.insert(editBuffer.end(), head, head + 6);
    if (length != 0 && stream != nullptr) editBuffer.insert(editBuffer.end(), stream, stream + length);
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
    editBuffer.assign(2, 0);
    changes.clear();
    conflicts.clear();
}
