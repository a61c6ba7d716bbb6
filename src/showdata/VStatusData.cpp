#include "showdata/VStatusData.h"

#include "foundation/VLumData.h"

#include <cstring>

namespace {

StatusEntry& NullStatus() {
    static StatusEntry entry{};
    return entry;
}

StatusParam& NullData() {
    static StatusParam slot{};
    return slot;
}

bool Passes(const StatusParam& slot, int32_t filter) {
    return slot.stamp == 0 || filter == 0 || slot.stamp > filter;
}

uint16_t Norm(uint16_t packed) {
    return VLumData::NormalizeTime(packed);
}

} // namespace

const StatusEntry* VStatusDataIterator::NullEntry() {
    return &NullStatus();
}

const StatusParam* VStatusDataIterator::NullParamData() {
    return &NullData();
}

VStatusDataIterator::VStatusDataIterator() : entry(&NullStatus()), isNull(true) {}

VStatusDataIterator::VStatusDataIterator(const StatusEntry* e)
    : entry(const_cast<StatusEntry*>(e ? e : &NullStatus())), isNull(e == nullptr) {}

const StatusParam* VStatusDataIterator::GetParam(unsigned i) const {
    return StatusParamUsed(*entry, i) ? &entry->params[i] : &NullData();
}

const StatusParam* VStatusDataIterator::Scan(unsigned from, unsigned last) {
    for (unsigned i = from; i <= last && i < kStatusParamCount; ++i) {
        if (StatusParamUsed(*entry, i) && Passes(entry->params[i], filter)) {
            index = i;
            return &entry->params[i];
        }
    }
    // The walk is over; a further NextParam finds nothing either.
    index = kStatusParamCount;
    return &NullData();
}

const StatusParam* VStatusDataIterator::FirstParam(int f) {
    filter = f;
    index = 0;
    return Scan(0, kStatusParamCount - 1);
}

const StatusParam* VStatusDataIterator::NextParam() {
    if (index >= kStatusParamCount || entry->info.slotCount == 0) {
        index = kStatusParamCount;
        return &NullData();
    }
    return Scan(index + 1, entry->info.slotCount - 1u);
}

VFuncFilter VStatusDataIterator::GetUsedFF() const {
    VFuncFilter used;
    for (unsigned i = 0; i < kStatusParamCount; ++i) {
        if (!StatusParamUsed(*entry, i)) continue;
        const StatusParam& p = entry->params[i];
        bool carries;
        if (p.reference >= 1 && p.reference <= 1000)
            carries = true;
        else if (i == k3DPositionIndex)
            carries = entry->has3D;
        else if (i == kFramingBlockIndex)
            carries = entry->hasParam18;
        else
            carries = (p.flags & (kStatusValueFlag | kStatusDynamicsFlag)) != 0;
        if (carries) used.SetParam(i + 1);
    }
    return used;
}

VFuncFilter VStatusDataIterator::Compare(const VStatusDataIterator& other, bool values, bool times,
                                         bool dynamics) const {
    const StatusEntry& a = *entry;
    const StatusEntry& b = *other.entry;
    VFuncFilter diff;
    if (values) {
        if (a.has3D != b.has3D || (a.has3D && std::memcmp(a.pos3D, b.pos3D, sizeof a.pos3D) != 0))
            diff.SetParam(k3DPositionIndex + 1);
        if (a.hasParam18 != b.hasParam18 ||
            (a.hasParam18 && std::memcmp(a.param18Data, b.param18Data, sizeof a.param18Data) != 0))
            diff.SetParam(kFramingBlockIndex + 1);
    }
    if (times && (Norm(a.downDelay) != Norm(b.downDelay) || Norm(a.downTime) != Norm(b.downTime)))
        diff.SetParam(kStatusIntensityIndex + 1);
    for (unsigned i = 0; i < kStatusParamCount; ++i) {
        const bool inA = StatusParamUsed(a, i);
        const bool inB = StatusParamUsed(b, i);
        if (!inA && !inB) continue;
        if (inA != inB) {
            diff.SetParam(i + 1);
            continue;
        }
        const StatusParam& p = a.params[i];
        const StatusParam& q = b.params[i];
        bool differs = false;
        if (values && i != k3DPositionIndex && i != kFramingBlockIndex) {
            const bool pv = p.flags & kStatusValueFlag;
            const bool qv = q.flags & kStatusValueFlag;
            differs = pv != qv || (pv && p.value != q.value) || p.reference != q.reference;
        }
        if (times) differs = differs || Norm(p.time) != Norm(q.time) || Norm(p.delay) != Norm(q.delay);
        if (dynamics)
            differs = differs || p.dynType != q.dynType || p.dynRate != q.dynRate || p.dynSize != q.dynSize ||
                      p.dynOrientation != q.dynOrientation;
        if (differs) diff.SetParam(i + 1);
    }
    return diff;
}

uint32_t VStatusDataIterator::CompareData(const VStatusDataIterator& other, VFuncFilter f) const {
    const StatusEntry& a = *entry;
    const StatusEntry& b = *other.entry;
    uint32_t bits = 0;
    if (std::memcmp(&a.info, &b.info, sizeof a.info) != 0) bits |= 0x01;
    if (a.has3D != b.has3D || std::memcmp(a.pos3D, b.pos3D, sizeof a.pos3D) != 0) bits |= 0x02;
    if (a.hasParam18 != b.hasParam18) bits |= 0x04;
    if (std::memcmp(a.param18Data, b.param18Data, sizeof a.param18Data) != 0) bits |= 0x08;
    if (Norm(a.downDelay) != Norm(b.downDelay)) bits |= 0x10;
    if (Norm(a.downTime) != Norm(b.downTime)) bits |= 0x20;
    for (unsigned i = 0; i < kStatusParamCount; ++i) {
        if (!f.HasParam(i + 1) || !StatusParamUsed(a, i) || !StatusParamUsed(b, i)) continue;
        const StatusParam& p = a.params[i];
        const StatusParam& q = b.params[i];
        if ((p.flags & kStatusValueFlag) != (q.flags & kStatusValueFlag)) bits |= 0x100;
        if (p.extraFlags != q.extraFlags || p.dynType != q.dynType) bits |= 0x200;
        if (p.value != q.value || p.dynRate != q.dynRate) bits |= 0x400;
        if (Norm(p.time) != Norm(q.time) || p.dynSize != q.dynSize) bits |= 0x800;
        if (Norm(p.delay) != Norm(q.delay) || p.dynOrientation != q.dynOrientation) bits |= 0x1000;
    }
    return bits;
}

VStatusDataMutableIterator::VStatusDataMutableIterator(StatusEntry* e) : VStatusDataIterator(e) {}

StatusParam* VStatusDataMutableIterator::GetMutableParam(unsigned i) const {
    if (isNull || !StatusParamUsed(*entry, i)) return nullptr;
    return &entry->params[i];
}

void VStatusDataMutableIterator::Copy(const VStatusDataIterator& from, const VFuncFilter& f, bool values,
                                      bool times, bool dynamics) {
    StatusEntry* to = GetMutableHeader();
    if (to == nullptr) return;
    const StatusEntry& src = *from.GetHeader();
    if (values) {
        if (f.HasParam(k3DPositionIndex + 1)) {
            to->has3D = src.has3D;
            std::memcpy(to->pos3D, src.pos3D, sizeof to->pos3D);
        }
        if (f.HasParam(kFramingBlockIndex + 1)) {
            to->hasParam18 = src.hasParam18;
            std::memcpy(to->param18Data, src.param18Data, sizeof to->param18Data);
        }
    }
    if (times && f.HasParam(kStatusIntensityIndex + 1)) {
        to->downDelay = src.downDelay;
        to->downTime = src.downTime;
    }
    for (unsigned i = 0; i < kStatusParamCount; ++i) {
        if (!f.HasParam(i + 1)) continue;
        StatusParam* d = GetMutableParam(i);
        if (d == nullptr) continue;
        const StatusParam& s = *from.GetParam(i);
        if (values && i != k3DPositionIndex && i != kFramingBlockIndex) {
            d->flags = static_cast<uint8_t>((d->flags & ~kStatusValueFlag) | (s.flags & kStatusValueFlag));
            d->value = s.value;
            d->refWordBefore = s.refWordBefore;
            d->reference = s.reference;
            d->refWordAfter = s.refWordAfter;
        }
        if (times) {
            d->time = s.time;
            d->delay = s.delay;
        }
        if (dynamics) {
            d->dynType = s.dynType;
            d->dynRate = s.dynRate;
            d->dynSize = s.dynSize;
            d->dynOrientation = s.dynOrientation;
        }
    }
}

void VStatusData::DecRefCount() {
    if (--refCount <= 0) delete this;
}

VStatusData::VStatusData() : iterator(&entry) {}

VStatusData::VStatusData(const StatusEntryProfileInfo& info) : iterator(&entry) {
    Reset(info);
}

VStatusData::VStatusData(const VStatusData& other) : entry(other.entry), iterator(&entry) {}

VStatusData& VStatusData::operator=(const VStatusData& other) {
    if (this != &other) entry = other.entry;
    return *this;
}

void VStatusData::Clear() {
    entry = StatusEntry{};
}

void VStatusData::Reset() {
    const StatusEntryProfileInfo info = entry.info;
    entry = StatusEntry{};
    entry.info = info;
}

void VStatusData::Reset(const StatusEntryProfileInfo& info) {
    entry = StatusEntry{};
    entry.info = info;
    entry.online = true;
}

VStatusIterator::VStatusIterator(void* b) : block(static_cast<uint8_t*>(b)) {}

StatusEntry* VStatusIterator::Entry(unsigned d) const {
    if (block == nullptr) return const_cast<StatusEntry*>(VStatusDataIterator::NullEntry());
    if (d > kDevices) d = 0;
    return reinterpret_cast<StatusEntry*>(block + kBlockHeaderBytes) + d;
}

VStatusDataIterator VStatusIterator::GetDevice(uint16_t d) const {
    StatusEntry* e = Entry(d);
    return VStatusDataIterator(e->online ? e : Entry(0));
}

bool VStatusIterator::IsDeviceOnline(uint16_t d) const {
    return Entry(d)->online;
}

StatusEntry* VStatusIterator::GetDeviceHeader(uint16_t d) const {
    return Entry(d);
}

StatusParam* VStatusIterator::GetDeviceParamInfo(uint16_t d, unsigned i) const {
    if (i >= kStatusParamCount) return nullptr;
    return &Entry(d)->params[i];
}

VStatusDataIterator VStatusIterator::Scan(unsigned from) {
    for (unsigned d = from; d <= kDevices; ++d) {
        StatusEntry* e = Entry(d);
        if (e->online && e->stamp > filter) {
            device = d;
            return VStatusDataIterator(e);
        }
    }
    atEnd = true;
    device = 0;
    return VStatusDataIterator(Entry(0));
}

VStatusDataIterator VStatusIterator::FirstDevice(int f) {
    filter = f;
    atEnd = false;
    return Scan(1);
}

VStatusDataIterator VStatusIterator::NextDevice() {
    if (atEnd) return VStatusDataIterator(Entry(0));
    return Scan(device + 1);
}
