#include "showdata/VStatusEntry.h"

#include "foundation/VLog.h"
#include "showdata/StreamBytes.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kMaxHeaderBytes = VFuncFilter::kNumBytes;

bool Has(const VFuncFilter& set, unsigned index) {
    return set.HasParam(index + 1);
}

// The used indexes of the entry's device, ascending.
template <class Visit>
void ForEachUsed(const StatusEntry& entry, Visit visit) {
    const unsigned last = std::min<unsigned>(entry.info.slotCount, kStatusParamCount);
    for (unsigned i = 0; i < last; ++i)
        if (StatusParamUsed(entry, i)) visit(i);
}

// Reads a header of `length` bytes in the preset-header form. A header of no
// bytes holds ordinal 0 alone; bytes beyond the filter's 16 are skipped.
VFuncFilter ReadHeaderSet(VIBufferStream& in, uint32_t length) {
    VFuncFilter set;
    if (length == 0) {
        set.SetParam(1);
        return set;
    }
    uint8_t bytes[kMaxHeaderBytes] = {};
    const uint32_t kept = std::min<uint32_t>(length, kMaxHeaderBytes);
    in.Read(bytes, kept);
    if (length > kept) in.Read(nullptr, length - kept);
    set.SetFromPresetHeader(bytes, kept);
    return set;
}

void WriteHeaderSet(VOBufferStream& out, const VFuncFilter& set, uint32_t length) {
    const uint32_t written = std::min<uint32_t>(length, kMaxHeaderBytes);
    for (uint32_t position = written; position >= 1; --position)
        StreamWrite8(out, set.GetPresetHeaderByte(position, position == written));
}

void WriteDynamics(VOBufferStream& out, const StatusParam& p) {
    StreamWrite8(out, p.dynType);
    StreamWrite16(out, static_cast<uint16_t>(p.dynRate));
    StreamWrite16(out, static_cast<uint16_t>(p.dynSize));
    StreamWrite16(out, static_cast<uint16_t>(p.dynOrientation));
}

void ReadDynamics(VIBufferStream& in, StatusParam& p) {
    p.dynType = StreamRead8(in);
    p.dynRate = static_cast<int16_t>(StreamRead16(in));
    p.dynSize = static_cast<int16_t>(StreamRead16(in));
    p.dynOrientation = static_cast<int16_t>(StreamRead16(in));
}

// One delay or time field of a parameter other than intensity.
void ReadTiming(VIBufferStream& in, uint8_t flag, uint8_t zeroBit, uint8_t repeatBit, uint8_t presentFlag,
                uint16_t& field, uint16_t& last, uint8_t& flags) {
    const bool zero = flag & zeroBit;
    const bool repeat = flag & repeatBit;
    if (zero && repeat) return; // a record no coder writes: the field stays as it was
    if (zero) {
        field = 0;
        last = 0;
    } else if (repeat) {
        field = last;
    } else {
        field = StreamRead16(in);
        last = field;
    }
    flags |= presentFlag;
}

} // namespace

uint32_t VStatusEntry::CueStreamToStatusEntry(VIBufferStream& stream, StatusEntry* entry,
                                              unsigned char length, VFuncFilter) {
    if (entry == nullptr) return 0;
    BigEndianScope<VIBufferStream> order(stream);
    const uint32_t start = stream.GetPosition();
    const StatusEntryProfileInfo& info = entry->info;

    uint8_t header[kMaxHeaderBytes] = {};
    const uint32_t cueHeader = info.cueHeaderLength; // the record is packed: copy before use
    const uint32_t headerBytes = std::min(cueHeader, kMaxHeaderBytes);
    stream.Read(header, headerBytes);
    if (cueHeader > headerBytes) stream.Read(nullptr, cueHeader - headerBytes);
    const bool with3D = headerBytes > 0 && (header[0] & kCueHeader3D);

    uint16_t lastDelay = 0;
    uint16_t lastTime = 0;
    bool stopped = false;
    const unsigned last = std::min<unsigned>(info.slotCount, kStatusParamCount);
    for (unsigned i = 0; i < last; ++i) {
        if (!StatusParamUsed(*entry, i)) continue;
        if (stopped) return 0;
        if (i == k3DPositionIndex) {
            if (with3D) {
                for (uint16_t& w : entry->pos3D) w = StreamRead16(stream);
                entry->has3D = true;
            }
            continue;
        }
        if (stream.GetPosition() - start >= length) return stream.GetPosition();
        StatusParam& p = entry->params[i];
        const uint8_t flag = StreamRead8(stream);
        if (flag & kCuePresetReference) {
            p.reference = static_cast<uint16_t>((flag & kCueHighBits) << 8 | StreamRead8(stream));
        } else if (i == kFramingBlockIndex) {
            stream.Read(entry->param18Data, sizeof entry->param18Data);
            entry->hasParam18 = true;
        } else {
            if (Has(info.twoByteValues, i))
                p.value = StreamRead16(stream);
            else
                p.value = static_cast<uint16_t>((flag & kCueHighBits) << 8 | StreamRead8(stream));
            p.flags |= kStatusValueFlag;
            if (i == kStatusIntensityIndex && p.value == kCueStopIntensity) stopped = true;
        }
        if (i == kStatusIntensityIndex) {
            // Intensity's repeat bits speak of its down times, so its own
            // delay and time are either zero or given.
            p.delay = (flag & kCueDelayZero) ? 0 : StreamRead16(stream);
            if (!(flag & kCueDelayZero)) lastDelay = p.delay;
            p.time = (flag & kCueTimeZero) ? 0 : StreamRead16(stream);
            if (!(flag & kCueTimeZero)) lastTime = p.time;
        } else {
            ReadTiming(stream, flag, kCueDelayZero, kCueDelayRepeat, kStatusDelayFlag, p.delay, lastDelay,
                       p.flags);
            ReadTiming(stream, flag, kCueTimeZero, kCueTimeRepeat, kStatusTimeFlag, p.time, lastTime,
                       p.flags);
        }
        if (flag & kCueDynamicsFollow) {
            ReadDynamics(stream, p);
            p.flags |= kStatusDynamicsFlag;
        } else {
            p.dynType = 0;
            p.dynRate = 0;
            p.dynSize = 0;
            p.dynOrientation = 0;
        }
        if (i == kStatusIntensityIndex) {
            entry->downDelay = (flag & kCueDelayRepeat) ? p.delay : StreamRead16(stream);
            entry->downTime = (flag & kCueTimeRepeat) ? p.time : StreamRead16(stream);
        }
    }
    if (stopped) return 0;
    if (stream.GetPosition() - start < length) ParsePaletteStream(stream, entry);
    return 0;
}

uint32_t VStatusEntry::ParsePaletteStream(VIBufferStream& stream, StatusEntry* entry) {
    if (entry == nullptr) return 0;
    const StatusEntryProfileInfo& info = entry->info;
    const VFuncFilter set = ReadHeaderSet(stream, info.presetHeaderLength);
    unsigned ordinal = 0;
    ForEachUsed(*entry, [&](unsigned i) {
        if (Has(set, ordinal++)) {
            StatusParam& p = entry->params[i];
            if (Has(info.twoBytePalettes, i)) {
                const uint16_t v = StreamRead16(stream);
                p.reference = v <= 1000 ? static_cast<uint16_t>(v + 1000) : v;
            } else {
                p.reference = static_cast<uint16_t>(StreamRead8(stream) + 2000);
            }
        }
    });
    return 0;
}

void VStatusEntry::BuildCueStream(const StatusEntry* entry, VOBufferStream* stream) {
    if (entry == nullptr || stream == nullptr) return;
    BigEndianScope<VOBufferStream> order(*stream);
    const StatusEntryProfileInfo& info = entry->info;
    const uint32_t cueHeader = info.cueHeaderLength;
    const uint32_t headerBytes = std::min(cueHeader, kMaxHeaderBytes);
    for (uint32_t b = 0; b < headerBytes; ++b)
        StreamWrite8(*stream, b == 0 && entry->has3D ? kCueHeader3D : 0);

    uint16_t lastDelay = 0;
    uint16_t lastTime = 0;
    const unsigned last = std::min<unsigned>(info.slotCount, kStatusParamCount);
    for (unsigned i = 0; i < last; ++i) {
        if (!StatusParamUsed(*entry, i)) continue;
        if (i == k3DPositionIndex) {
            if (entry->has3D)
                for (uint16_t w : entry->pos3D) StreamWrite16(*stream, w);
            continue;
        }
        const StatusParam& p = entry->params[i];
        const bool intensity = i == kStatusIntensityIndex;
        uint8_t flag = 0;
        bool writeDelay = false, writeTime = false, writeDownDelay = false, writeDownTime = false;
        if (p.delay == 0)
            flag |= kCueDelayZero;
        else if (!intensity && p.delay == lastDelay)
            flag |= kCueDelayRepeat;
        else
            writeDelay = true;
        if (p.time == 0)
            flag |= kCueTimeZero;
        else if (!intensity && p.time == lastTime)
            flag |= kCueTimeRepeat;
        else
            writeTime = true;
        if (intensity) {
            if (entry->downDelay == p.delay)
                flag |= kCueDelayRepeat;
            else
                writeDownDelay = true;
            if (entry->downTime == p.time)
                flag |= kCueTimeRepeat;
            else
                writeDownTime = true;
        }
        const bool dynamics = (p.flags & kStatusDynamicsFlag) && p.dynType != 0;
        if (dynamics) flag |= kCueDynamicsFollow;

        const uint16_t ref = p.reference & 0x0FFF;
        if (ref >= 1 && ref <= 1000) {
            StreamWrite8(*stream,
                         static_cast<uint8_t>(flag | kCuePresetReference | (ref >> 8 & kCueHighBits)));
            StreamWrite8(*stream, static_cast<uint8_t>(ref & 0xFF));
        } else if (i == kFramingBlockIndex) {
            StreamWrite8(*stream, flag);
            stream->Write(entry->param18Data, sizeof entry->param18Data);
        } else if (Has(info.twoByteValues, i)) {
            StreamWrite8(*stream, flag);
            StreamWrite16(*stream, p.value);
        } else {
            StreamWrite8(*stream, static_cast<uint8_t>(flag | (p.value >> 8 & kCueHighBits)));
            StreamWrite8(*stream, static_cast<uint8_t>(p.value & 0xFF));
        }
        if (writeDelay) StreamWrite16(*stream, p.delay);
        if (writeTime) StreamWrite16(*stream, p.time);
        if (dynamics) WriteDynamics(*stream, p);
        if (writeDownDelay) StreamWrite16(*stream, entry->downDelay);
        if (writeDownTime) StreamWrite16(*stream, entry->downTime);

        // As the decoder will: a given value becomes the last one, a zero
        // outside intensity resets it, a repeat leaves it.
        if (writeDelay)
            lastDelay = p.delay;
        else if (!intensity && p.delay == 0)
            lastDelay = 0;
        if (writeTime)
            lastTime = p.time;
        else if (!intensity && p.time == 0)
            lastTime = 0;

        if (intensity && p.value == kCueStopIntensity) return;
    }
}

void VStatusEntry::BuildCuePaletteStream(const StatusEntry* entry, VOBufferStream* stream) {
    if (entry == nullptr || stream == nullptr) return;
    VStatusDataIterator it(entry);
    if (it.GetParam(kStatusIntensityIndex)->value == kCueStopIntensity) return;
    BigEndianScope<VOBufferStream> order(*stream);
    const StatusEntryProfileInfo& info = entry->info;
    VFuncFilter set;
    unsigned ordinal = 0;
    ForEachUsed(*entry, [&](unsigned i) {
        if ((entry->params[i].reference & 0x0FFF) >= 1001) set.SetParam(ordinal + 1);
        ++ordinal;
    });
    WriteHeaderSet(*stream, set, info.presetHeaderLength);
    ForEachUsed(*entry, [&](unsigned i) {
        const uint16_t ref = entry->params[i].reference & 0x0FFF;
        if (ref < 1001) return;
        if (Has(info.twoBytePalettes, i))
            StreamWrite16(*stream, ref <= 2000 ? static_cast<uint16_t>(ref - 1000) : ref);
        else
            StreamWrite8(*stream, static_cast<uint8_t>(ref - 2000));
    });
}

bool VStatusEntry::BuildPresetStream(const StatusEntry* entry, VOBufferStream* stream, VFuncFilter filter) {
    if (entry == nullptr || stream == nullptr) return false;
    BigEndianScope<VOBufferStream> order(*stream);
    const StatusEntryProfileInfo& info = entry->info;
    const uint32_t start = stream->GetPosition();
    StreamWrite8(*stream, info.deviceType);
    StreamWrite8(*stream, 0);

    VFuncFilter set;
    unsigned ordinal = 0;
    ForEachUsed(*entry, [&](unsigned i) {
        const bool holds =
            i == k3DPositionIndex ? entry->has3D : (entry->params[i].flags & kStatusValueFlag) != 0;
        if (Has(filter, i) && holds) set.SetParam(ordinal + 1);
        ++ordinal;
    });
    WriteHeaderSet(*stream, set, info.presetHeaderLength);

    ForEachUsed(*entry, [&](unsigned i) {
        if (!Has(filter, i)) return;
        const StatusParam& p = entry->params[i];
        if (i == k3DPositionIndex) {
            if (entry->has3D)
                for (uint16_t w : entry->pos3D) StreamWrite16(*stream, w);
            return;
        }
        if (!(p.flags & kStatusValueFlag)) return;
        uint8_t flag = filter.HasParam(126) ? 0x40 : 0;
        const bool dynamics =
            (p.flags & kStatusDynamicsFlag) && p.dynType != 0 && (p.dynType != 6 || filter.HasParam(127));
        if (dynamics) flag |= 0x80;
        if (i == kFramingBlockIndex) {
            StreamWrite8(*stream, flag);
            stream->Write(entry->param18Data, sizeof entry->param18Data);
        } else if (Has(info.twoByteValuesPreset, i)) {
            StreamWrite8(*stream, flag);
            StreamWrite16(*stream, p.value);
        } else {
            StreamWrite8(*stream, static_cast<uint8_t>(flag | (p.value >> 8 & kCueHighBits)));
            StreamWrite8(*stream, static_cast<uint8_t>(p.value & 0xFF));
        }
        if (dynamics) WriteDynamics(*stream, p);
    });

    const uint32_t count = stream->GetPosition() - (start + 2);
    if (count <= 255 && !stream->IsFull()) {
        stream->WriteAtPosition(static_cast<unsigned char>(count), start + 1);
        return true;
    }
    VLog::Log(2, "length overflow storing Preset");
    stream->SetPosition(start);
    return false;
}

bool VStatusEntry::HasPaletteError(const StatusEntry* entry) {
    if (entry == nullptr) return false;
    bool error = false;
    ForEachUsed(*entry, [&](unsigned i) {
        const StatusParam& p = entry->params[i];
        if ((p.flags & kStatusPaletteRefFlag) && (p.reference & 0x8000)) error = true;
    });
    return error;
}
