// The legacy whole-patch blob: one class-127 record of fixed-size item
// records and the bus table, as shows stored it before each item had a
// descriptor blob of its own.

#include "patch/FileBasicPatchInfo.h"
#include "patch/VPatch.h"

#include "foundation/VLog.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr uint16_t kLegacyVersion = 5;
constexpr int16_t kKeyEnd = 0;
constexpr int16_t kKeyBusTable = -1;
constexpr int16_t kKeyDimmerCurve = -2;
constexpr int16_t kKeyEditOrigin = -3;
constexpr uint32_t kItemRecordSize = sizeof(FileBasicPatchInfo);

// Reads the payload front to back; every read is checked against its end.
class LegacyReader {
public:
    LegacyReader(uint8_t const* data, uint32_t length, bool swap)
        : mData(data), mLength(length), mSwap(swap) {}

    uint32_t Position() const { return mPos; }
    uint32_t Left() const { return mLength - mPos; }
    void Seek(uint32_t position) { mPos = position <= mLength ? position : mLength; }
    uint8_t const* Here() const { return mData + mPos; }

    bool Read16(uint16_t& v) {
        if (Left() < 2) return false;
        std::memcpy(&v, Here(), 2);
        if (mSwap) v = __builtin_bswap16(v);
        mPos += 2;
        return true;
    }
    bool Read32(uint32_t& v) {
        if (Left() < 4) return false;
        std::memcpy(&v, Here(), 4);
        if (mSwap) v = __builtin_bswap32(v);
        mPos += 4;
        return true;
    }

private:
    uint8_t const* mData;
    uint32_t mLength;
    bool mSwap;
    uint32_t mPos = 0;
};

void Put(std::vector<uint8_t>& out, void const* bytes, size_t n) {
    auto const* b = static_cast<uint8_t const*>(bytes);
    out.insert(out.end(), b, b + n);
}

void Put16(std::vector<uint8_t>& out, uint16_t v) {
    Put(out, &v, 2);
}

} // namespace

void VPatch::Init(TRef<VBlob*> blob, bool swap) {
    for (TRef<VPatchItem*>& item : mItems) item = nullptr;
    std::memset(mChannelIndex, 0, sizeof mChannelIndex);
    std::memset(&mBusMap, 0, sizeof mBusMap);
    mNextFreeHint = 1;
    mBusTableDirty = true;
    mItemsDirty = true;
    if (!blob || !blob->GetDataPtr() || blob->GetDataLength() == 0) return;

    uint16_t version = blob->GetVersion();
    LegacyReader in(static_cast<uint8_t const*>(blob->GetDataPtr()), blob->GetDataLength(), swap);
    uint32_t count = 0;
    if (!in.Read32(count)) {
        LogDamaged("legacy patch header", blob->GetDataLength());
    } else {
        unsigned short previous = 0;
        for (;;) {
            uint16_t rawKey = 0;
            if (!in.Read16(rawKey)) break;
            auto key = static_cast<int16_t>(rawKey);
            if (key == kKeyEnd) break;
            uint16_t length = 0;
            if (!in.Read16(length)) {
                LogDamaged("legacy patch record without length", in.Position());
                break;
            }
            uint32_t p = in.Position();
            if (length > in.Left()) {
                LogDamaged("legacy patch record past the end", p);
                break;
            }
            if (key >= 1 && key <= kPatchMaxItems && length <= kItemRecordSize) {
                FileBasicPatchInfo record;
                std::memset(&record, 0, sizeof record);
                std::memcpy(&record, in.Here(), length);
                if (swap) SWAP_FileBasicPatchInfo(&record);
                VPatchItemInfo info;
                info.SetBasicInfo(&record);
                if (version <= 4) {
                    info.mIntensityBus = info.mLegacyBytes[0];
                    info.mControlBus = info.mLegacyBytes[1];
                }
                previous = NewPatchItem(info, 0);
            } else if (key == kKeyEditOrigin) {
                uint16_t origin = 0;
                if (length < 2 || !in.Read16(origin)) {
                    LogDamaged("legacy edit origin", p);
                } else if (mEditing && previous) {
                    mItems[previous]->GetInfo().mEditOrigin = origin;
                }
            } else if (key == kKeyBusTable) {
                uint16_t busCount = 0, reserved = 0;
                LegacyReader table(in.Here(), length, swap);
                if (!table.Read16(busCount) || !table.Read16(reserved)) {
                    LogDamaged("legacy bus table", p);
                } else {
                    if (busCount > kDMXMaxBuses) busCount = kDMXMaxBuses;
                    if (static_cast<uint32_t>(busCount) * sizeof(DMXBusEntry) > table.Left()) {
                        LogDamaged("legacy bus table", busCount);
                    } else {
                        mBusMap.busCount = busCount;
                        mBusMap.reserved = reserved;
                        std::memcpy(mBusMap.entries, table.Here(), busCount * sizeof(DMXBusEntry));
                        if (swap)
                            for (int i = 0; i < busCount; ++i)
                                mBusMap.entries[i].deviceID = __builtin_bswap16(mBusMap.entries[i].deviceID);
                        if (version <= 3) std::memset(&mBusMap, 0, sizeof mBusMap);
                        mBusTableDirty = true;
                    }
                }
            } else if (key == kKeyDimmerCurve) {
                if (previous) {
                    // The text up to its zero, at most 255 characters, whatever the length says.
                    uint8_t const* text = in.Here();
                    uint32_t n = 0;
                    while (n < length && n < 255 && text[n] != 0) ++n;
                    mItems[previous]->GetInfo().mDimmerCurve = VStr255(text, static_cast<unsigned char>(n));
                }
            }
            in.Seek(p + length);
        }
    }
    mEditing = false;
    ComputeItemConflicts(true);
    ComputeDMXMapConflicts(true);
}

BlobHeader* VPatch::GetPatchBlobPtr(unsigned int index) {
    UpdateBusTable();
    std::vector<uint8_t> out;
    out.reserve(4096);
    BlobHeader header{0, kPatchMapClass, 0, 0, 0, kLegacyVersion, 0, index, 0};
    Put(out, &header, sizeof header);
    uint32_t count = 0;
    Put(out, &count, 4);
    for (int i = 1; i <= kPatchMaxItems; ++i) {
        VPatchItem const* item = mItems[i].Get();
        if (!item) continue;
        FileBasicPatchInfo record;
        item->GetInfo().GetFileBasicInfo(&record);
        Put16(out, static_cast<uint16_t>(i));
        Put16(out, kItemRecordSize);
        Put(out, &record, sizeof record);
        VStr255 const& curve = item->GetInfo().mDimmerCurve;
        if (curve.Length() > 0) {
            Put16(out, static_cast<uint16_t>(kKeyDimmerCurve));
            Put16(out, static_cast<uint16_t>(curve.Length() + 1));
            Put(out, curve.PStr() + 1, curve.Length());
            out.push_back(0);
        }
        if (uint16_t origin = item->GetInfo().mEditOrigin) {
            Put16(out, static_cast<uint16_t>(kKeyEditOrigin));
            Put16(out, 2);
            Put16(out, origin);
        }
    }
    Put16(out, static_cast<uint16_t>(kKeyBusTable));
    Put16(out, sizeof(DMXBusMap));
    Put(out, &mBusMap, sizeof mBusMap);
    Put16(out, static_cast<uint16_t>(kKeyEnd));

    auto* record = static_cast<BlobHeader*>(std::malloc(out.size()));
    if (!record) {
        VLog::Log(2, "Patch: no memory for the whole-patch blob");
        return nullptr;
    }
    std::memcpy(record, out.data(), out.size());
    record->length = static_cast<uint32_t>(out.size());
    VBlob::SetTimeStamp(record);
    return record;
}
