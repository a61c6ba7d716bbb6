#pragma once

#include "foundation/VFuncFilter.h"
#include "showdata/StatusEntryProfileInfo.h"

#include <cstddef>
#include <cstdint>

// Bits of a parameter slot's flags.
enum : uint8_t {
    kStatusValueFlag = 0x01,
    kStatusDelayFlag = 0x02,
    kStatusTimeFlag = 0x04,
    kStatusDynamicsFlag = 0x08,
    // Marks a palette reference whose error bit HasPaletteError looks at.
    kStatusPaletteRefFlag = 0x10,
};

// Parameter indexes with places of their own in a status entry.
constexpr unsigned kStatusIntensityIndex = 0;
constexpr unsigned k3DPositionIndex = 3;
constexpr unsigned kFramingBlockIndex = 18;
constexpr unsigned kStatusParamCount = StatusEntryProfileInfo::kNumParams;

#pragma pack(push, 2)
// One parameter of a status entry. 26 bytes.
struct StatusParam {
    int32_t stamp;
    uint8_t flags;
    // Bit 0: the dynamics record this came from carried its 0x40 mark.
    uint8_t extraFlags;
    uint16_t value;
    uint16_t time;  // packed time, or a rate at 0xC000 and above
    uint16_t delay; // packed time
    uint8_t dynType;
    uint8_t reserved;
    int16_t dynRate;
    int16_t dynSize;
    int16_t dynOrientation;
    uint16_t refWordBefore;
    // Bits 0-11: 0 none, 1-1000 a preset, 1001-2000 a colour palette,
    // 2001-3000 a beam palette, above 3000 a further palette class; bit 15 a
    // palette-reference error.
    uint16_t reference;
    uint16_t refWordAfter;
};

// The parameter values one cue, preset or palette records for one device,
// with the layout of the device's profile. Plain data, all zero when empty.
struct StatusEntry {
    uint32_t kind; // 4 once a stream was decoded into it
    uint32_t reserved0;
    StatusEntryProfileInfo info;
    int32_t stamp;
    uint8_t reserved1[8];
    bool online;
    uint8_t reserved2[5];
    bool has3D;
    uint8_t reserved3;
    uint16_t pos3D[3];
    bool hasParam18;
    uint8_t param18Data[9];
    uint16_t downDelay;
    uint16_t downTime;
    StatusParam params[kStatusParamCount];
};
#pragma pack(pop)

static_assert(sizeof(StatusParam) == 26);
static_assert(offsetof(StatusParam, refWordBefore) == 20);
static_assert(offsetof(StatusEntry, info) == 8);
static_assert(offsetof(StatusEntry, online) == 1058);
static_assert(offsetof(StatusEntry, pos3D) == 1066);
static_assert(offsetof(StatusEntry, downDelay) == 1082);
static_assert(offsetof(StatusEntry, params) == 1086);
static_assert(sizeof(StatusEntry) == 2620);

// Whether the entry's device has the parameter of that index.
inline bool StatusParamUsed(const StatusEntry& entry, unsigned index) {
    return index < kStatusParamCount && entry.info.usedParams.HasParam(index + 1);
}

// Read access to one status entry's slots. A slot the device does not have
// reads as the shared all-zero slot.
class VStatusDataIterator {
public:
    VStatusDataIterator();
    explicit VStatusDataIterator(const StatusEntry* entry);

    const StatusEntry* GetHeader() const { return entry; }
    bool IsOnLine() const { return entry->online; }
    uint8_t GetDeviceType() const { return entry->info.deviceType; }
    bool IsNull() const { return isNull; }

    const StatusParam* GetParam(unsigned index) const;
    // Walks the used slots that pass the filter: a slot passes when its stamp
    // is 0, the filter is 0, or its stamp is above the filter. Both return
    // the shared empty slot when nothing is left.
    const StatusParam* FirstParam(int filter);
    const StatusParam* NextParam();
    // The index the walk stands on.
    unsigned GetIndex() const { return index; }

    // The parameters that carry something (bit i + 1 for index i).
    VFuncFilter GetUsedFF() const;
    // The parameters that differ between the two entries in the kinds asked for.
    VFuncFilter Compare(const VStatusDataIterator& other, bool values, bool times, bool dynamics) const;
    // The kinds of difference, as a bit set (0x01 layout, 0x02 3D position,
    // 0x04/0x08 framing block, 0x10/0x20 down times, 0x100 and up per slot).
    uint32_t CompareData(const VStatusDataIterator& other, VFuncFilter filter) const;

    static const StatusEntry* NullEntry();
    static const StatusParam* NullParamData();

protected:
    const StatusParam* Scan(unsigned from, unsigned last);

    StatusEntry* entry;
    uint32_t index = 0;
    int32_t filter = 0;
    bool isNull;
};

// Write access to one status entry. A null iterator, and slots the device
// does not have, refuse every write.
class VStatusDataMutableIterator : public VStatusDataIterator {
public:
    VStatusDataMutableIterator() = default;
    explicit VStatusDataMutableIterator(StatusEntry* entry);

    StatusEntry* GetMutableHeader() const { return isNull ? nullptr : entry; }
    StatusParam* GetMutableParam(unsigned index) const;
    // Takes the filtered parameters of another entry, in the kinds asked for.
    void Copy(const VStatusDataIterator& from, const VFuncFilter& filter, bool values, bool times,
              bool dynamics);
};

// A counted holder of one status entry.
class VStatusData {
public:
    VStatusData();
    // Online, with the device's layout installed.
    explicit VStatusData(const StatusEntryProfileInfo& info);
    VStatusData(const VStatusData& other);
    VStatusData& operator=(const VStatusData& other);
    virtual ~VStatusData() = default;

    // All zero: offline, no layout.
    void Clear();
    // Zero but for the layout; offline.
    void Reset();
    // Zero with the layout installed; online.
    void Reset(const StatusEntryProfileInfo& info);

    VStatusDataIterator GetIterator() const { return VStatusDataIterator(&entry); }
    VStatusDataMutableIterator& GetMutableIterator() { return iterator; }
    StatusEntry& GetEntry() { return entry; }
    const StatusEntry& GetEntry() const { return entry; }

    void IncRefCount() { ++refCount; }
    // Out of line: inlined into a caller that releases two references in a
    // row, the optimiser cannot tell that the first left the entry alive and
    // reports the second as a use after free.
    void DecRefCount();

private:
    StatusEntry entry{};
    int32_t refCount = 0;
    VStatusDataMutableIterator iterator;
};

// Walks a block of device entries: 20 bytes of header, then 2001 entries,
// entry d for device d and entry 0 the block's null entry.
class VStatusIterator {
public:
    static constexpr unsigned kBlockHeaderBytes = 20;
    static constexpr uint16_t kDevices = 2000;

    explicit VStatusIterator(void* block);

    // Devices 1 to 2000 reach their entries; any other number the null entry.
    VStatusDataIterator GetDevice(uint16_t device) const;
    bool IsDeviceOnline(uint16_t device) const;
    StatusEntry* GetDeviceHeader(uint16_t device) const;
    StatusParam* GetDeviceParamInfo(uint16_t device, unsigned index) const;

    // The online entries whose stamp is above the filter, from device 1 on;
    // at the end the null entry, with AtEnd set.
    VStatusDataIterator FirstDevice(int filter);
    VStatusDataIterator NextDevice();
    bool AtEnd() const { return atEnd; }
    uint16_t GetDeviceIndex() const { return static_cast<uint16_t>(device); }

private:
    StatusEntry* Entry(unsigned device) const;
    VStatusDataIterator Scan(unsigned from);

    uint8_t* block;
    int32_t filter = 0;
    uint32_t device = 0;
    bool atEnd = false;
};
