#pragma once

#include "foundation/VChannelBits.h"
#include "showdata/VBlob.h"
#include "showdata/VShowDataBase.h"
#include "showdata/VStatusData.h"

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

class VDataEditSession;
class VProgressTask;

// The change set of one item that a session commit hands to MergeData:
// per key 0 to N - 1 the address of a change record's key field, or null.
template <class T, size_t N>
struct VIndexer {
    std::array<T, N> entries{};
    bool empty = true;
};

using VChangeIndexer = VIndexer<const unsigned char*, 2001>;

// The store of one class of per-channel parameter data: cue data (198),
// presets (124), colour palettes (125) and beam palettes (126). Each item is
// one blob holding one record per key (a channel, or a device type for the
// palettes); the store never edits a blob in place: changes go through edit
// sessions, whose commit merges them into new blobs that come back through
// LoadBlob.
class VLumParamData : public VShowDataBase {
public:
    static constexpr uint32_t kItemSlots = 10001;
    static constexpr uint16_t kMaxKey = 2000;

    // One item: its blob and where each key's record lies inside it.
    struct VShowChannelData {
        VShowChannelData() = default;
        VShowChannelData(TRef<VBlob*> blob, uint16_t classID);

        // The address of the key's device-type byte, or null.
        const uint8_t* GetChannelPtr(uint16_t key) const;

        std::map<uint16_t, const uint8_t*> records;
        std::set<uint16_t> badKeys;
        TRef<VBlob*> blob;
        uint16_t classID = 0;
    };

    explicit VLumParamData(uint16_t classID);
    ~VLumParamData() override;

    bool LoadBlob(TRef<VBlob*> blob) override;
    void SetLoaded() override { VShowDataBase::SetLoaded(); }
    // Device types 1 to 254 that any record was recorded for.
    std::set<uint8_t> GetUsedDeviceTypes() override;
    // Cue-data changes: kind 8 loaded or changed, 11 deleted, item 0 the
    // whole class. Nothing listens in this store.
    virtual void NotifyCueData(unsigned int, short) {}

    // Sessions 1, 2, …; 0, an ID beyond the table and a free slot are none.
    bool IsSessionIDUsed(unsigned int id) const;
    // With id 0 the lowest free slot, else slot id (a session there is
    // replaced). Returns the ID used.
    unsigned int NewSession(unsigned int id);
    void CommitSession(unsigned int id, bool notify);
    void ClearSession(unsigned int id);
    void DeleteSession(unsigned int id);
    TRef<VDataEditSession*> GetSession(unsigned int id) const;

    uint8_t GetDataType(uint16_t key, uint32_t item, uint32_t session);
    // Over every session: 2 when one reports a conflict, 1 when the asking
    // session changed the pair, 4 when another one did.
    int GetDataStatus(uint16_t key, uint32_t item, uint32_t session);
    void DeleteData(uint16_t key, uint32_t item, uint32_t session);
    VChannelBits GetModifiedChannels(uint32_t session);

    std::vector<uint32_t> GetDataIndexes(uint32_t session);
    // Keys ascending, bad keys left out.
    std::vector<uint16_t> GetDataChannels(uint32_t item, uint32_t = 0);
    // Keys 1 to 2000 whose records differ between the two blobs.
    VChannelBits GetChangedChannels(TRef<VBlob*> oldBlob, TRef<VBlob*> newBlob);
    // Marks the channel records recorded for another device type than the
    // patch now has.
    void ComputeBadChannels(const std::map<uint16_t, uint8_t>& channelTypes);
    // Builds the item's new blob from its current one and the changes and
    // hands it to storage; cue data is never written here.
    void MergeData(uint32_t item, const VChangeIndexer& changes);

    // The decoded entry of the key in the item: a session's change when the
    // session changed the pair without conflict, else the stored record
    // (through the one-entry cache, whatever the resolve flag was). The
    // iterator stays valid until the next call for another pair.
    VStatusDataIterator GetData(uint16_t key, uint32_t item, bool resolve, uint32_t session);
    // A counted copy to edit: the session's own copy when it holds data,
    // else a copy of what GetData gives.
    TRef<VStatusData*> GetEditData(uint16_t key, uint32_t item, bool resolve, uint32_t session);
    // The list form; the keys are sorted in place first.
    int GetDataStatus(std::vector<uint16_t>& keys, uint32_t item, uint32_t session);
    // Items with a blob in which the key has a good stored record, or none
    // and the asking session alone changed it.
    std::vector<uint32_t> GetDataIndexes(uint16_t key, uint32_t session);
    std::vector<uint32_t> GetDataIndexes(std::vector<uint16_t>& keys, uint32_t session);
    std::set<uint32_t> GetModifiedIndexes(uint32_t session);
    // Always empty: nothing reads an item's keys as a set.
    VChannelBits GetDataChannelBits(uint32_t item, uint32_t = 0);

    void SetData(TRef<VStatusData*> entry, uint16_t key, uint32_t item, VFuncFilter filter, uint32_t session);
    // Deletes the key in every item that holds it and has the hub reload it.
    void DeleteData(uint16_t key, uint32_t session);
    // Fills the entry's missing values and dynamics from the presets its
    // slots refer to; only the preset store does anything.
    void ResolvePresetData(uint16_t key, VStatusDataMutableIterator& entry, uint32_t session);
    // Rewrites the data recorded for each mapped old device type (typeMap:
    // 256 entries, 0 unchanged) in the new type's layout.
    void ConvertChannelDataType(const uint8_t* typeMap, uint32_t session, VProgressTask* task, bool commit);
    void CopyPaletteData(uint16_t fromType, uint16_t toType, bool onlyMissing, uint32_t session);
    void CopyChannelData(uint16_t fromChannel, uint16_t toChannel, uint8_t toType, uint32_t session);

    const VShowChannelData* GetItem(uint32_t item) const;
    uint32_t GetMaxItems() const { return maxItems; }
    bool IsPalette() const { return isPalette; }
    bool GetNotifyOnCommit() const { return notifyOnCommit; }

private:
    VStatusData cache;
    uint16_t cacheKey = 0;
    uint32_t cacheItem = 0;
    uint32_t maxItems = 0;
    bool isPalette = false;
    uint16_t blobVersion = 1;
    bool notifyOnCommit = false;
    std::vector<VShowChannelData> items;
    std::vector<TRef<VDataEditSession*>> sessions;
};

// The changes one editor makes to one parameter store, kept as change
// records in a buffer of their own until they are committed or cleared.
class VDataEditSession : public RefCount {
public:
    static constexpr size_t kBufferStep = 10u << 20;

    VDataEditSession(class VShowData* hub, uint16_t classID);
    ~VDataEditSession() override;

    // Records the entry as the pair's change; a cue channel at zero
    // intensity without a preset reference is recorded as a deletion.
    void SetData(TRef<VStatusData*> entry, uint16_t key, uint16_t item, VFuncFilter filter);
    // The pair's change decoded (offline for a deletion or no change).
    VStatusDataIterator GetData(uint16_t key, uint16_t item);
    TRef<VStatusData*> GetEditData(uint16_t key, uint16_t item);
    // For keys sorted ascending: 2 when any has a conflict, 1 when any has a
    // change in the item.
    int GetDataStatus(const std::vector<uint16_t>& keys, uint16_t item) const;
    void DeleteData(uint16_t key, uint16_t item);
    // The raw change of a pair: a device type and its parameter stream.
    void SetRecord(uint16_t key, uint16_t item, uint8_t deviceType, const uint8_t* stream, uint8_t length);
    uint8_t GetDataType(uint16_t key, uint16_t item) const;
    // 1 when the pair has a change (a deletion too), plus 2 for a conflict.
    int GetDataStatus(uint16_t key, uint16_t item) const;
    VChannelBits GetModifiedChannels() const;
    std::set<uint32_t> GetModifiedIndexes() const;
    void HandleChannelChanges(uint16_t item, const VChannelBits& changed);
    // Merges the changes item by item into the store of the class, then clears.
    void Commit();
    void Clear();

    uint16_t GetClassID() const { return classID; }
    size_t GetChangeCount() const { return changes.size(); }

private:
    const uint8_t* RecordAt(uint32_t offset) const;
    void Append(const uint8_t* bytes, size_t count);

    VStatusData cache;
    uint16_t cacheKey = 0;
    uint32_t cacheItem = 0;
    uint16_t classID;
    VShowData* showData;
    std::map<uint32_t, uint32_t> changes;
    std::vector<uint8_t> editBuffer;
    std::map<uint32_t, VChannelBits> conflicts;
};
