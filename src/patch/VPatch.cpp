#include "patch/VPatch.h"

#include "foundation/VCDescStream.h"
#include "foundation/VLog.h"
#include "foundation/VMsg.h"
#include "foundation/VMsgGlue.h"
#include "foundation/VOBufferStream.h"
#include "patch/VPatchShowDataHooks.h"
#include "platform/runloop/MainThread.h"
#include "runtime/SbConsoleState.h"

#include <algorithm>
#include <cstring>

std::atomic<uint32_t> VPatch::sDamagedRecords{0};

namespace {

constexpr uint16_t kFirstOutputDevice = 7001;
constexpr int kDefaultBuses = 6;
constexpr uint16_t kLocalEngine = 8000;
constexpr uint8_t kCmdResetID = 15;
constexpr int kMaxItemsPerBus = 512;

bool BusInRange(unsigned int bus) {
    return bus >= 1 && bus <= kDMXMaxBuses;
}

bool ChannelInRange(unsigned int channel) {
    return channel >= 1 && channel <= kPatchMaxChannels;
}

bool IndexInRange(unsigned int index) {
    return index >= 1 && index <= kPatchMaxItems;
}

} // namespace

VPatch::VPatch() {
    std::memset(mChannelIndex, 0, sizeof mChannelIndex);
    std::memset(mItemsPerBus, 0, sizeof mItemsPerBus);
    ResetDefaultBusTable();
}

VPatch::~VPatch() = default;

void VPatch::ResetDefaultBusTable() {
    std::memset(&mBusMap, 0, sizeof mBusMap);
    for (int i = 0; i < kDefaultBuses; ++i)
        mBusMap.entries[i] = DMXBusEntry{kDMXBusDefined, static_cast<uint8_t>(i + 1), kFirstOutputDevice};
    // The bus count is derived: computed on first use, so that a new table
    // answers for its six buses like any loaded one.
    mBusTableDirty = true;
}

void VPatch::LogDamaged(char const* what, uint32_t detail) {
    sDamagedRecords.fetch_add(1, std::memory_order_relaxed);
    VLog::LogFmt(2, "Patch: damaged %s refused (%u)", what, detail);
}

// ---------------------------------------------------------------------------
// Items

TRef<VPatchItem*> VPatch::GetPatchItem(unsigned short index) const {
    if (!IndexInRange(index)) return nullptr;
    return mItems[index];
}

void VPatch::PutItem(unsigned short index, TRef<VPatchItem*> const& item) {
    if (IndexInRange(index)) mItems[index] = item;
}

unsigned short VPatch::NewPatchItem(VPatchItemInfo& info, unsigned short index) {
    if (index > kPatchMaxItems) return 0;
    if (index == 0) {
        int free = FindFreeIndex();
        if (free < 0) return 0;
        index = static_cast<unsigned short>(free);
    }
    if (info.mDeviceType == 0) {
        VLog::Log(0, "Attempted Creation of Patch Item with no device type");
        return 0;
    }
    unsigned int bits =
        info.mDeviceType <= 255 ? GetPatchBits(static_cast<unsigned char>(info.mDeviceType)) : 0;
    TRef<VPatchItem*> item(new VPatchItem(info, index, bits));
    if (item->GetDeviceType() == 0) {
        VLog::Log(0, "VPatch - Attempted Creation of Patch Item with no profile  ", info.mDeviceType);
        return 0;
    }
    mItems[index] = item;
    return index;
}

int VPatch::FindFreeIndex() {
    if (!IndexInRange(mNextFreeHint)) mNextFreeHint = 1;
    for (uint32_t i = mNextFreeHint; i <= kPatchMaxItems; ++i)
        if (!mItems[i]) return static_cast<int>(mNextFreeHint = i);
    for (uint32_t i = 1; i < mNextFreeHint; ++i)
        if (!mItems[i]) return static_cast<int>(mNextFreeHint = i);
    return -1;
}

void VPatch::DeletePatchItem(unsigned short index) {
    if (IndexInRange(index)) mItems[index] = nullptr;
}

TRef<VPatchItem*> VPatch::NextItem(TRef<VPatchItem*> item) const {
    unsigned int from = item ? item->GetIndex() + 1 : 1;
    for (unsigned int i = std::max(from, 1u); i <= kPatchMaxItems; ++i)
        if (mItems[i]) return mItems[i];
    return nullptr;
}

unsigned short VPatch::NextItemIndex(unsigned short index) const {
    for (unsigned int i = index ? index : 1; i <= kPatchMaxItems; ++i)
        if (mItems[i]) return static_cast<unsigned short>(i);
    return 0;
}

unsigned short VPatch::GetPatchCount() const {
    unsigned short n = 0;
    for (int i = 1; i <= kPatchMaxItems; ++i)
        if (mItems[i]) ++n;
    return n;
}

uint64_t VPatch::SetItemInfo(unsigned short index, VPatchItemInfo& info, bool commit) {
    if (!IndexInRange(index) || !mItems[index]) return 0;
    VPatchItem& item = *mItems[index];
    uint16_t type = item.GetDeviceType();
    unsigned int bits = type <= 255 ? GetPatchBits(static_cast<unsigned char>(type)) : 0;
    uint64_t changes = item.SetInfo(info, bits, kPatchDetailAll);
    if (commit) {
        if (mEditing) item.CommitEditChanges(static_cast<unsigned int>(changes) | kPatchChangeChanged);
        ComputeItemConflicts(false);
    }
    return changes;
}

void VPatch::EditingPrep() {
    mEditing = true;
    for (int i = 1; i <= kPatchMaxItems; ++i)
        if (mItems[i]) mItems[i]->EditingPrep();
}

void VPatch::EditingDone() {
    for (int i = 1; i <= kPatchMaxItems; ++i)
        if (mItems[i]) mItems[i]->EditingDone();
}

// ---------------------------------------------------------------------------
// Derived tables

void VPatch::ComputeItemConflicts(bool now) {
    mItemsDirty = true;
    if (now) UpdateItemTables();
}

void VPatch::ComputeDMXMapConflicts(bool now) {
    mBusTableDirty = true;
    if (now) UpdateBusTable();
}

void VPatch::UpdateItemTables() {
    if (mItemsDirty) RecomputeItemConflicts();
}

void VPatch::UpdateBusTable() {
    if (mBusTableDirty) RecomputeBusTableConflicts();
}

void VPatch::TestItem(VPatchItem& item, bool counting) {
    VPatchItemInfo& r = item.GetInfo();
    uint16_t type = r.mDeviceType;
    unsigned int b = type <= 255 ? GetPatchBits(static_cast<unsigned char>(type)) : 0;

    if (!ChannelInRange(r.mChannel) || mChannelsInUse.Get(r.mChannel - 1))
        r.mConflictBits |= kPatchFieldChannel;
    if (ChannelInRange(r.mChannel)) mChannelsInUse.Set(r.mChannel - 1, true);

    auto part = [&](uint16_t bus, VDMXBits const& footprint, uint32_t bit, bool count) {
        if (bus > kDMXMaxBuses) {
            r.mConflictBits |= bit;
            return;
        }
        VDMXBits& used = mUsedSlots[bus - 1];
        if (footprint.IsClear()) {
            r.mConflictBits |= bit;
        } else {
            VDMXBits shared = footprint & used;
            if (!shared.IsClear()) {
                r.mConflictBits |= bit;
                mConflictSlots[bus - 1] |= shared;
            }
        }
        used |= footprint;
        if (counting && count && ++mItemsPerBus[bus - 1] > kMaxItemsPerBus) r.mConflictBits |= bit;
    };
    if ((b & kPatchFieldIntensityDMX) && r.mIntensityBus != 0)
        part(r.mIntensityBus, r.mIntensityFootprint, kPatchFieldIntensityDMX, true);
    if ((b & kPatchFieldControlDMX) && r.mControlBus != 0)
        part(r.mControlBus, r.mControlFootprint, kPatchFieldControlDMX, r.mControlBus != r.mIntensityBus);

    if ((b & kPatchFieldAuxSlot) && r.mAuxSlot != 0) {
        if (r.mControlAddress > kDMXSlots || !BusInRange(r.mControlBus))
            r.mConflictBits |= kPatchFieldAuxSlot;
        // A slot past the universe can never be output.
        if (r.mAuxSlot > kDMXSlots) {
            r.mConflictBits |= kPatchFieldAuxSlot;
        } else if (BusInRange(r.mControlBus) && mUsedSlots[r.mControlBus - 1].Get(r.mAuxSlot - 1)) {
            r.mConflictBits |= kPatchFieldAuxSlot;
            mConflictSlots[r.mControlBus - 1].Set(r.mAuxSlot - 1, true);
        }
    }
}

void VPatch::RecomputeItemConflicts() {
    mItemsDirty = false;
    mConflictUnion = 0;
    std::memset(mChannelIndex, 0, sizeof mChannelIndex);
    mChannelsInUse.ClearAll();
    for (int b = 0; b < kDMXMaxBuses; ++b) {
        mUsedSlots[b].ClearAll();
        mConflictSlots[b].ClearAll();
    }
    std::memset(mItemsPerBus, 0, sizeof mItemsPerBus);

    uint32_t before[kPatchMaxItems + 1] = {};
    for (int i = 1; i <= kPatchMaxItems; ++i) {
        VPatchItem* item = mItems[i].Get();
        if (!item || item->GetDeviceType() == 0) continue;
        before[i] = item->GetInfo().mConflictBits & kPatchConflictGroup;
        item->GetInfo().mConflictBits &= ~kPatchConflictGroup;
        TestItem(*item, true);
    }
    mChannelsInUse.ClearAll();
    for (int b = 0; b < kDMXMaxBuses; ++b) {
        mUsedSlots[b].ClearAll();
        mConflictSlots[b].ClearAll();
    }
    // Backwards as well, so that both items of an overlapping pair are
    // marked whichever comes first.
    for (int i = kPatchMaxItems; i >= 1; --i) {
        VPatchItem* item = mItems[i].Get();
        if (!item || item->GetDeviceType() == 0) continue;
        TestItem(*item, false);
    }
    bool commit = mEditing && !platform::IsMainThread();
    for (int i = 1; i <= kPatchMaxItems; ++i) {
        VPatchItem* item = mItems[i].Get();
        if (!item || item->GetDeviceType() == 0) continue;
        uint16_t channel = item->GetChannel();
        if (ChannelInRange(channel)) mChannelIndex[channel] = static_cast<uint16_t>(i);
        uint32_t bits = item->GetInfo().mConflictBits & kPatchConflictGroup;
        mConflictUnion |= bits;
        if (commit && bits != before[i]) item->CommitEditChanges(kPatchChangeConflicts);
    }
}

void VPatch::RecomputeBusTableConflicts() {
    mBusTableDirty = false;
    mBusMap.busCount = 0;
    for (DMXBusEntry& e : mBusMap.entries) e.flags &= static_cast<uint8_t>(~kDMXBusConflict);
    for (int i = 0; i < kDMXMaxBuses; ++i) {
        DMXBusEntry& e = mBusMap.entries[i];
        if (e.deviceID == 0) continue;
        mBusMap.busCount = static_cast<uint16_t>(i + 1);
        for (int j = i + 1; j < kDMXMaxBuses; ++j) {
            DMXBusEntry& other = mBusMap.entries[j];
            if (other.deviceID == e.deviceID && other.port == e.port) {
                other.flags |= kDMXBusConflict;
                e.flags |= kDMXBusConflict;
            }
        }
    }
}

unsigned int VPatch::GetAllConflicts() {
    UpdateItemTables();
    UpdateBusTable();
    return mConflictUnion;
}

// ---------------------------------------------------------------------------
// Channels

TRef<VPatchItem*> VPatch::GetPatchItemByChannel(unsigned short channel, bool includeConflicting) {
    UpdateItemTables();
    if (!ChannelInRange(channel)) return nullptr;
    TRef<VPatchItem*> item = mItems[mChannelIndex[channel]];
    if (!item) return nullptr;
    if ((item->GetInfo().mConflictBits & kPatchConflictGroup) && !includeConflicting) return nullptr;
    return item;
}

unsigned char VPatch::ChannelDeviceType(unsigned short channel) {
    TRef<VPatchItem*> item = GetPatchItemByChannel(channel, false);
    return item ? static_cast<unsigned char>(item->GetDeviceType()) : 0;
}

PatchItemAddrs VPatch::GetItemAddresses(unsigned short channel, bool includeConflicting) {
    PatchItemAddrs none{0, 0, 0};
    TRef<VPatchItem*> item = GetPatchItemByChannel(channel, includeConflicting);
    if (!item) return none;
    if (includeConflicting && (item->GetInfo().mConflictBits & kPatchConflictGroup)) {
        VLog::LogFmt(132, "Channel %d ignored because of patch conflicts (except device type)", channel);
        return none;
    }
    if (gOfflineConsole) return PatchItemAddrs{channel, kLocalEngine, 0};
    unsigned short index = static_cast<unsigned short>(item->GetIndex());
    unsigned short first, second;
    if (unsigned short c = GetItemControlBusThumb(index)) {
        first = c;
        second = GetItemIntensityBusThumb(index);
    } else {
        first = GetItemIntensityBusThumb(index);
        second = 0;
    }
    if (second == first) second = 0;
    return PatchItemAddrs{channel, first, second};
}

VChannelBits VPatch::GetPatchedChannels() {
    UpdateItemTables();
    VChannelBits channels = mChannelsInUse;
    channels.Set(kPatchMaxChannels - 1, false);
    return channels;
}

VChannelBits* VPatch::FilterForPatchedChannels(VChannelBits* channels) {
    if (!channels) return channels;
    *channels &= GetPatchedChannels();
    return channels;
}

unsigned short VPatch::NextChannel(unsigned short channel) {
    UpdateItemTables();
    for (unsigned int c = channel + 1u; c <= kPatchMaxChannels; ++c)
        if (!mChannelsInUse.Get(static_cast<int>(c - 1))) return static_cast<unsigned short>(c);
    for (unsigned int c = 1; c < channel && c <= kPatchMaxChannels; ++c)
        if (!mChannelsInUse.Get(static_cast<int>(c - 1))) return static_cast<unsigned short>(c);
    return 0;
}

unsigned short VPatch::NextChannels(unsigned short channel, unsigned int count) {
    UpdateItemTables();
    auto fits = [&](unsigned int c) {
        if (count == 0) return c <= kPatchMaxChannels;
        if (static_cast<unsigned long long>(c) + count - 1 > kPatchMaxChannels) return false;
        return !mChannelsInUse.Get(static_cast<int>(c - 1), static_cast<int>(c + count - 2));
    };
    for (unsigned int c = channel + 1u; c <= kPatchMaxChannels; ++c)
        if (fits(c)) return static_cast<unsigned short>(c);
    for (unsigned int c = 1; c < channel && c <= kPatchMaxChannels; ++c)
        if (fits(c)) return static_cast<unsigned short>(c);
    return 0;
}

std::set<unsigned char> VPatch::GetSelectedDeviceTypes(VChannelBits& channels) const {
    std::set<unsigned char> types;
    for (int i = 1; i <= kPatchMaxItems; ++i) {
        VPatchItem const* item = mItems[i].Get();
        if (!item || item->GetDeviceType() == 0 || item->GetDeviceType() > 255) continue;
        if (ChannelInRange(item->GetChannel()) && channels.Get(item->GetChannel() - 1))
            types.insert(static_cast<unsigned char>(item->GetDeviceType()));
    }
    return types;
}

std::set<unsigned char> VPatch::GetUsedDevices() const {
    std::set<unsigned char> types;
    for (int i = 1; i <= kPatchMaxItems; ++i) {
        VPatchItem const* item = mItems[i].Get();
        if (item && item->GetDeviceType() != 0 && item->GetDeviceType() <= 255)
            types.insert(static_cast<unsigned char>(item->GetDeviceType()));
    }
    return types;
}

std::set<VStr255> VPatch::GetUsedDimmerCurves() const {
    std::set<VStr255> curves;
    for (int i = 1; i <= kPatchMaxItems; ++i)
        if (mItems[i]) curves.insert(mItems[i]->GetInfo().mDimmerCurve);
    return curves;
}

std::map<unsigned short, unsigned short> VPatch::GetChannelTypes() const {
    std::map<unsigned short, unsigned short> types;
    for (int i = 1; i <= kPatchMaxItems; ++i)
        if (mItems[i]) types[mItems[i]->GetChannel()] = mItems[i]->GetDeviceType();
    return types;
}

// ---------------------------------------------------------------------------
// DMX slots

VDMXBits VPatch::GetDMXBusUsedBits(unsigned short bus) {
    UpdateItemTables();
    return BusInRange(bus) ? mUsedSlots[bus - 1] : VDMXBits();
}

VDMXBits VPatch::GetDMXBusConflictBits(unsigned short bus) {
    UpdateItemTables();
    return BusInRange(bus) ? mConflictSlots[bus - 1] : VDMXBits();
}

bool VPatch::IsDMXAddressUsed(unsigned short bus, unsigned short start, unsigned int count) {
    UpdateItemTables();
    if (!BusInRange(bus) || start == 0 || count == 0) return false;
    unsigned long long last = static_cast<unsigned long long>(start) + count - 1;
    if (last > kDMXMaxBuses) return false;
    if (start > kDMXSlots) return false;
    unsigned int end = static_cast<unsigned int>(std::min<unsigned long long>(last, kDMXSlots));
    return mUsedSlots[bus - 1].Get(start - 1, static_cast<int>(end - 1));
}

VDMXBits VPatch::GetBits(unsigned short start, unsigned short count) {
    VDMXBits bits;
    if (start < 1 || start > kDMXSlots || count == 0) return bits;
    unsigned int last = std::min<unsigned int>(start + count - 1u, kDMXSlots);
    bits.Set(start - 1, static_cast<int>(last - 1), true);
    return bits;
}

bool VPatch::IsRangeAvailable(unsigned short bus, unsigned short start, unsigned short count) {
    UpdateItemTables();
    if (!BusInRange(bus)) return false;
    return (GetBits(start, count) & mUsedSlots[bus - 1]).IsClear();
}

unsigned short VPatch::NextDMXAddress(unsigned short bus, unsigned short first, unsigned int count) {
    if (!BusInRange(bus)) return 0;
    if (first < 1 || first > kDMXSlots) first = 1;
    for (unsigned int s = first; s <= kDMXSlots; ++s)
        if (!IsDMXAddressUsed(bus, static_cast<unsigned short>(s), count))
            return static_cast<unsigned short>(s);
    for (unsigned int s = 1; s < first; ++s)
        if (!IsDMXAddressUsed(bus, static_cast<unsigned short>(s), count))
            return static_cast<unsigned short>(s);
    return 0;
}

unsigned short VPatch::NextDMXSpec(unsigned short& bus, unsigned short& slot, unsigned int count) {
    if (bus > kDMXMaxBuses && slot != 0) return slot;
    auto hit = [&](unsigned int b, unsigned short from) {
        unsigned short s = NextDMXAddress(static_cast<unsigned short>(b), from, count);
        if (s) {
            bus = static_cast<unsigned short>(b);
            slot = s;
        }
        return s;
    };
    if (unsigned short s = hit(bus, slot)) return s;
    for (unsigned int b = bus + 1u; b <= kDMXMaxBuses; ++b)
        if (unsigned short s = hit(b, 1)) return s;
    for (unsigned int b = 1; b < bus && b <= kDMXMaxBuses; ++b)
        if (unsigned short s = hit(b, 1)) return s;
    bus = 0;
    slot = 0;
    return 0;
}

unsigned short VPatch::GetNextDMXAddress(unsigned short& bus, unsigned short& slot) {
    return NextDMXSpec(bus, slot, 1);
}

bool VPatch::GetNextChannel(unsigned short bus, unsigned short& slot, unsigned short count) {
    if (slot > kDMXSlots || count == 0 || count > kDMXSlots) return false;
    unsigned short given = slot;
    // Forward from the given slot; the slot search wraps round, which ends
    // this pass like running past slot 512 does.
    unsigned int from = given ? given : 1;
    for (;;) {
        unsigned short s = NextDMXAddress(bus, static_cast<unsigned short>(from), 1);
        if (s == 0) return false;
        if (s < from || s + count - 1u > kDMXSlots) break;
        if (IsRangeAvailable(bus, s, count)) {
            slot = s;
            return true;
        }
        from = s + 1u;
        if (from > kDMXSlots) break;
    }
    if (given == 0) return false;
    // Then the runs that end before the given slot.
    for (unsigned int s = 1; s + count <= given; ++s) {
        if (IsDMXAddressUsed(bus, static_cast<unsigned short>(s), 1)) continue;
        if (IsRangeAvailable(bus, static_cast<unsigned short>(s), count)) {
            slot = static_cast<unsigned short>(s);
            return true;
        }
    }
    return false;
}

unsigned short VPatch::NextEmtpyUniverse(unsigned short bus) {
    UpdateItemTables();
    for (unsigned int b = bus + 1u; b <= kDMXMaxBuses; ++b)
        if (mUsedSlots[b - 1].IsClear()) return static_cast<unsigned short>(b);
    return 0;
}

unsigned short VPatch::GetNumItemsOnBus(unsigned short bus) const {
    unsigned short n = 0;
    for (int i = 1; i <= kPatchMaxItems; ++i) {
        VPatchItem const* item = mItems[i].Get();
        if (item && (item->GetInfo().mIntensityBus == bus || item->GetInfo().mControlBus == bus)) ++n;
    }
    return n;
}

bool VPatch::GetDMXAddresses(std::vector<VDMXAddress>& addresses, unsigned int count,
                             VDMXAddress const& first, unsigned int step) const {
    if (count == 0 || !first.IsValid()) return false;
    VDMXAddress address = first;
    addresses.push_back(address);
    for (unsigned int i = 1; i < count; ++i) {
        address += step;
        if (!address.IsValid()) return false;
        addresses.push_back(address);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Bus table

DMXBusMap& VPatch::GetDMXBusMap() {
    UpdateBusTable();
    return mBusMap;
}

void VPatch::SetDMXBusMap(DMXBusMap& map) {
    if (&map != &mBusMap) std::memcpy(&mBusMap, &map, sizeof mBusMap);
    mBusTableDirty = true;
}

unsigned short VPatch::GetBusThumb(unsigned short bus) {
    UpdateBusTable();
    return BusInRange(bus) ? mBusMap.entries[bus - 1].deviceID : 0;
}

unsigned short VPatch::GetBusNumber(unsigned short deviceID, EDeviceBusIndex port) {
    UpdateBusTable();
    for (int i = 0; i < mBusMap.busCount && i < kDMXMaxBuses; ++i)
        if (mBusMap.entries[i].deviceID == deviceID && mBusMap.entries[i].port == port)
            return static_cast<unsigned short>(i + 1);
    return 0;
}

unsigned short VPatch::GetItemControlBusThumb(unsigned short index) {
    if (gOfflineConsole) return kLocalEngine;
    UpdateBusTable();
    if (!IndexInRange(index) || !mItems[index]) return 0;
    uint16_t bus = mItems[index]->GetInfo().mControlBus;
    return BusInRange(bus) ? mBusMap.entries[bus - 1].deviceID : 0;
}

unsigned short VPatch::GetItemIntensityBusThumb(unsigned short index) {
    UpdateBusTable();
    if (!IndexInRange(index) || !mItems[index]) return 0;
    uint16_t bus = mItems[index]->GetInfo().mIntensityBus;
    return BusInRange(bus) ? mBusMap.entries[bus - 1].deviceID : 0;
}

void VPatch::RestartDMXDevices(unsigned char subID) {
    UpdateBusTable();
    for (DMXBusEntry const& e : mBusMap.entries) {
        if (e.deviceID == 0) continue;
        // Through the message glue, which the runtime routes to SbPGlue::SendMsg.
        TRef<VMsg*> msg(new VMsgSimple(kCmdResetID, subID, e.deviceID));
        if (VMsgGlue* glue = GetMsgGlue()) glue->SendMsg(msg);
    }
}

// ---------------------------------------------------------------------------
// Storage

std::vector<TRef<VBlob*>> VPatch::GetStoreBlobs(unsigned short itemSubclass, uint32_t mapIndex) {
    std::vector<TRef<VBlob*>> blobs;
    for (int i = 1; i <= kPatchMaxItems; ++i)
        if (mItems[i])
            blobs.push_back(mItems[i]->GetInfo().GetBlob(itemSubclass, static_cast<unsigned int>(i)));
    blobs.push_back(GetDMXUniverseBlob(mapIndex == kPatchEditMapIndex));
    return blobs;
}

void VPatch::StorePatch() {
    for (TRef<VBlob*> const& blob : GetStoreBlobs(0, kPatchMapIndex)) PatchHub::SaveShowBlob(blob);
}

void VPatch::StoreEditPatch() {
    for (TRef<VBlob*> const& blob : GetStoreBlobs(1, kPatchEditMapIndex)) PatchHub::SaveShowBlob(blob);
}

void VPatch::CommitEditDMXBusMap() {
    PatchHub::SaveShowBlob(GetDMXUniverseBlob(true));
}

TRef<VBlob*> VPatch::GetDMXUniverseBlob(bool edit) {
    UpdateBusTable();
    VOBufferStream out(1024);
    out.Write(kDescStreamMagic, 4);
    {
        VCDescStream s(&out);
        for (int i = 0; i < kDMXMaxBuses; ++i) {
            DMXBusEntry const& e = mBusMap.entries[i];
            if (e.deviceID == 0 || !(e.flags & kDMXBusDefined)) continue;
            s.OpenList(static_cast<uint16_t>(i));
            s.WriteUInt(1, 1);
            s.WriteUInt(2, e.deviceID);
            s.WriteUInt(3, e.port);
            s.WriteUInt(4, e.flags & kDMXBusModeMask);
            s.CloseList();
        }
    }
    uint16_t end = 0;
    out.Write(&end, 2);
    return TRef<VBlob*>(new VBlob(out.GetBuffer(), out.GetPosition(), kPatchMapClass, 0,
                                  edit ? kPatchEditMapIndex : kPatchMapIndex, 1));
}

void VPatch::LoadDMXUniverseBlob(TRef<VBlob*> blob) {
    if (!blob) return;
    void const* payload = blob->GetDataPtr();
    uint32_t length = blob->GetDataLength();
    if (!payload) return;
    if (length < 4 || std::memcmp(payload, kDescStreamMagic, 4) != 0 ||
        VCDesc::SanityCheck(payload, length, 0xFFFF, false) > kDescFatalErrors) {
        LogDamaged("universe map", blob->GetIndex());
        return;
    }
    std::memset(&mBusMap, 0, sizeof mBusMap);
    for (VCDesc d = VCDesc::CreateVCDesc(payload, length); !d.IsTerminator(); d = d.NextDesc()) {
        uint16_t key = d.GetKey();
        if (!d.IsList() || key >= kDMXMaxBuses || d.NthItem(1).ToUInt32() != 1) continue;
        DMXBusEntry& e = mBusMap.entries[key];
        e.flags = static_cast<uint8_t>(kDMXBusDefined | d.NthItem(4).ToByte());
        e.deviceID = d.NthItem(2).ToUInt16();
        e.port = d.NthItem(3).ToByte();
    }
    mBusTableDirty = true;
}

// ---------------------------------------------------------------------------
// Comparison

unsigned int VPatch::PatchDiff(VPatch* other) {
    if (!other) return 0;
    unsigned int result = 0;
    std::vector<VPatchItem*> mine(kPatchMaxChannels + 1, nullptr), theirs(kPatchMaxChannels + 1, nullptr),
        byOrigin(kPatchMaxChannels + 1, nullptr);
    for (int i = 1; i <= kPatchMaxItems; ++i) {
        if (VPatchItem* p = mItems[i].Get(); p && ChannelInRange(p->GetChannel())) mine[p->GetChannel()] = p;
        if (VPatchItem* q = other->mItems[i].Get()) {
            if (ChannelInRange(q->GetChannel())) theirs[q->GetChannel()] = q;
            uint16_t origin = q->GetInfo().mEditOrigin;
            if (ChannelInRange(origin)) byOrigin[origin] = q;
        }
    }
    auto compare = [&](VPatchItem* p, VPatchItem* q) {
        uint64_t diff = p->GetInfo().GetInfoDifferences(q->GetInfo());
        if (diff & kPatchFieldDeviceType) result |= 0x2;
        if (diff) result |= 0x8;
    };
    for (int c = 1; c <= kPatchMaxChannels; ++c) {
        VPatchItem* p = mine[c];
        if (!p) {
            if (theirs[c]) result |= 0x8;
            continue;
        }
        if (VPatchItem* r = byOrigin[c]) {
            if (r->GetChannel() != c) result |= 0x8;
            compare(p, r);
        } else if (VPatchItem* q = theirs[c]; q && q->GetInfo().mEditOrigin == 0) {
            result |= 0x8;
            compare(p, q);
        } else {
            result |= 0x1;
        }
    }
    UpdateBusTable();
    other->UpdateBusTable();
    for (int i = 0; i < kDMXMaxBuses; ++i) {
        DMXBusEntry const& a = mBusMap.entries[i];
        DMXBusEntry const& b = other->mBusMap.entries[i];
        if (a.flags != b.flags || a.port != b.port || a.deviceID != b.deviceID) {
            result |= 0x10;
            break;
        }
    }
    return result;
}
