#pragma once

#include "foundation/TRef.h"
#include "foundation/VChannelBits.h"
#include "foundation/VDMXBits.h"
#include "foundation/VMsg.h" // SbSystemMsgQueue.h needs the message class whole
#include "foundation/VStr255.h"
#include "patch/VDMXAddress.h"
#include "patch/VPatchItem.h"
#include "runtime/SbSystemMsgQueue.h"
#include "showdata/VBlob.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

constexpr int kPatchMaxItems = 2000;
constexpr int kPatchMaxChannels = 2000;
constexpr int kDMXMaxBuses = 702;
constexpr int kDMXSlots = 512;

// Index of the universe-map blob of the loaded patch and of the edit copy.
constexpr uint32_t kPatchMapIndex = 8;
constexpr uint32_t kPatchEditMapIndex = 9;

// Flags of a bus-table entry; the low four bits are the bus mode.
enum : uint8_t {
    kDMXBusModeMask = 0x0F,
    kDMXBusDefined = 0x20,
    kDMXBusConflict = 0x80,
};

// The port of an output device that a bus is routed to.
enum EDeviceBusIndex : uint8_t {};

// One bus of the bus table: 4 bytes.
struct DMXBusEntry {
    uint8_t flags;
    uint8_t port;
    uint16_t deviceID;
};
static_assert(sizeof(DMXBusEntry) == 4);

// The table of 702 buses with the output device and port each is routed to;
// 2812 bytes, also the layout of the legacy blob's bus-table record.
struct DMXBusMap {
    uint16_t busCount;
    uint16_t reserved;
    DMXBusEntry entries[kDMXMaxBuses];
};
static_assert(sizeof(DMXBusMap) == 2812);

// The console patch: up to 2000 items by item index and the bus table. The
// channel index, the used and overlapping slots of every bus and the items'
// conflict bits are derived on demand. Used on the thread that owns the show
// data; no lock of its own.
class VPatch {
public:
    VPatch();
    VPatch(VPatch const&) = delete;
    VPatch& operator=(VPatch const&) = delete;
    virtual ~VPatch();

    // The legacy whole-patch blob; swap says its fields are big-endian.
    virtual void Init(TRef<VBlob*> blob, bool swap);
    virtual unsigned short NewPatchItem(VPatchItemInfo& info, unsigned short index);
    virtual void DeletePatchItem(unsigned short index);
    // The patch bits of a device type's profile.
    virtual unsigned int GetPatchBits(unsigned char deviceType) = 0;
    virtual void ComputeItemConflicts(bool now);
    virtual void ComputeDMXMapConflicts(bool now);

    TRef<VPatchItem*> GetPatchItem(unsigned short index) const;
    int FindFreeIndex();
    TRef<VPatchItem*> NextItem(TRef<VPatchItem*> item) const;
    unsigned short NextItemIndex(unsigned short index) const;
    unsigned short GetPatchCount() const;
    uint64_t SetItemInfo(unsigned short index, VPatchItemInfo& info, bool commit);
    void EditingPrep();
    void EditingDone();
    bool IsEditing() const { return mEditing; }

    // Channel queries.
    TRef<VPatchItem*> GetPatchItemByChannel(unsigned short channel, bool includeConflicting);
    unsigned char ChannelDeviceType(unsigned short channel);
    // The channel (first) and its one or two output devices (second, third).
    PatchItemAddrs GetItemAddresses(unsigned short channel, bool includeConflicting);
    VChannelBits GetPatchedChannels();
    VChannelBits* FilterForPatchedChannels(VChannelBits* channels);
    unsigned short NextChannel(unsigned short channel);
    unsigned short NextChannels(unsigned short channel, unsigned int count);
    std::set<unsigned char> GetSelectedDeviceTypes(VChannelBits& channels) const;
    std::set<unsigned char> GetUsedDevices() const;
    std::set<VStr255> GetUsedDimmerCurves() const;
    std::map<unsigned short, unsigned short> GetChannelTypes() const;

    unsigned int GetAllConflicts();
    bool DeviceTypeCheck(unsigned short, bool) { return true; }

    // DMX slots and buses (1 to 702).
    VDMXBits GetDMXBusUsedBits(unsigned short bus);
    VDMXBits GetDMXBusConflictBits(unsigned short bus);
    bool IsDMXAddressUsed(unsigned short bus, unsigned short start, unsigned int count);
    bool IsRangeAvailable(unsigned short bus, unsigned short start, unsigned short count);
    static VDMXBits GetBits(unsigned short start, unsigned short count);
    unsigned short NextDMXAddress(unsigned short bus, unsigned short first, unsigned int count);
    unsigned short NextDMXSpec(unsigned short& bus, unsigned short& slot, unsigned int count);
    unsigned short GetNextDMXAddress(unsigned short& bus, unsigned short& slot);
    bool GetNextChannel(unsigned short bus, unsigned short& slot, unsigned short count);
    unsigned short NextEmtpyUniverse(unsigned short bus);
    static bool IsValidChannelNumber(unsigned short slot) { return slot >= 1 && slot <= kDMXSlots; }
    unsigned short GetNumItemsOnBus(unsigned short bus) const;
    bool GetDMXAddresses(std::vector<VDMXAddress>& addresses, unsigned int count, VDMXAddress const& first,
                         unsigned int step) const;

    // The bus table.
    DMXBusMap& GetDMXBusMap();
    void SetDMXBusMap(DMXBusMap& map);
    unsigned short GetBusThumb(unsigned short bus);
    unsigned short GetBusNumber(unsigned short deviceID, EDeviceBusIndex port);
    unsigned short GetItemControlBusThumb(unsigned short index);
    unsigned short GetItemIntensityBusThumb(unsigned short index);
    void RestartDMXDevices(unsigned char subID);

    // Storage.
    void StorePatch();
    void StoreEditPatch();
    // Writes the blobs of StorePatch straight into a show folder through
    // its SaveShowBlob (blob header); the answers are not looked at.
    template <class ShowFile>
    void SaveBlobsToShowFile(ShowFile* file) {
        if (!file) return;
        for (TRef<VBlob*> const& blob : GetStoreBlobs(0, kPatchMapIndex))
            file->SaveShowBlob(blob->GetHeader());
    }
    void CommitEditDMXBusMap();
    TRef<VBlob*> GetDMXUniverseBlob(bool edit);
    void LoadDMXUniverseBlob(TRef<VBlob*> blob);
    // The header and payload of a legacy whole-patch blob in one malloc'd
    // block that the caller frees.
    BlobHeader* GetPatchBlobPtr(unsigned int index);

    unsigned int PatchDiff(VPatch* other);

    void Dump() {}
    void Dump(char const*) {}
    void UpdateDMXMaps() {}

    // The kept class-127 blob of index 4.
    TRef<VBlob*> const& GetKeptMapBlob() const { return mKeptMapBlob; }
    void SetKeptMapBlob(TRef<VBlob*> const& blob) { mKeptMapBlob = blob; }

    // Records of patch blobs refused as damaged, over the whole run.
    static std::atomic<uint32_t> sDamagedRecords;

protected:
    void PutItem(unsigned short index, TRef<VPatchItem*> const& item);
    TRef<VPatchItem*> const& ItemAt(unsigned short index) const { return mItems[index]; }
    void UpdateItemTables();
    void UpdateBusTable();
    bool ItemsDirty() const { return mItemsDirty; }
    bool BusTableDirty() const { return mBusTableDirty; }
    VChannelBits const& ChannelsInUse() const { return mChannelsInUse; }
    std::vector<TRef<VBlob*>> GetStoreBlobs(unsigned short itemSubclass, uint32_t mapIndex);
    static void LogDamaged(char const* what, uint32_t detail);

private:
    void RecomputeItemConflicts();
    void RecomputeBusTableConflicts();
    void TestItem(VPatchItem& item, bool counting);
    void ResetDefaultBusTable();

    uint32_t mNextFreeHint = 1;
    uint32_t mConflictUnion = 0;
    bool mEditing = false;
    TRef<VPatchItem*> mItems[kPatchMaxItems + 1];
    DMXBusMap mBusMap;
    TRef<VBlob*> mKeptMapBlob;
    bool mBusTableDirty = false;
    bool mItemsDirty = false;
    uint16_t mChannelIndex[kPatchMaxChannels + 1];
    VChannelBits mChannelsInUse;
    VDMXBits mUsedSlots[kDMXMaxBuses];
    VDMXBits mConflictSlots[kDMXMaxBuses];
    uint16_t mItemsPerBus[kDMXMaxBuses];
};
