// The profile side of the per-channel parameter streams of cues, presets and
// palettes, and the conversion of a status entry recorded for one profile
// into another profile's layout.

#include "profiles/VProfile.h"

#include "profiles/VProfileConversionSpec.h"

#include "foundation/VLog.h"
#include "showdata/StreamBytes.h"
#include "showdata/VLumParamData.h"
#include "showdata/VShowData.h"
#include "showdata/VStatusData.h"
#include "showdata/VStatusEntry.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace {

constexpr unsigned kMaxHeaderBytes = VFuncFilter::kNumBytes;
constexpr uint8_t kPresetHeader3D = 0x80;
constexpr uint8_t kPresetHeaderPassed = 0x40;
constexpr uint8_t kRecordExtras = 0x80;
constexpr uint8_t kRecordShortValue = 0x40;
constexpr uint16_t kStoppedIntensity = 254;
constexpr uint16_t kLastPreset = 1000;

bool Used(const StatusEntry& e, unsigned index) {
    return index < std::min<unsigned>(e.info.slotCount, kStatusParamCount) && StatusParamUsed(e, index);
}

template <class Visit>
void ForEachUsed(const StatusEntry& e, Visit visit) {
    const unsigned last = std::min<unsigned>(e.info.slotCount, kStatusParamCount);
    for (unsigned i = 0; i < last; ++i)
        if (StatusParamUsed(e, i)) visit(i);
}

// The preset header: flags in the top two bits of the first byte, ordinal k
// as bit k mod 8 of byte P-1-k/8.
struct PresetHeader {
    uint8_t bytes[kMaxHeaderBytes] = {};
    unsigned length = 0;

    explicit PresetHeader(unsigned p) : length(std::min(p, kMaxHeaderBytes)) {}
    bool Ordinal(unsigned k) const {
        const unsigned byte = k / 8;
        return byte < length && (bytes[length - 1 - byte] & (1u << (k % 8)));
    }
    void SetOrdinal(unsigned k) {
        const unsigned byte = k / 8;
        if (byte < length) bytes[length - 1 - byte] |= static_cast<uint8_t>(1u << (k % 8));
    }
    uint8_t Flags() const { return length ? bytes[0] & 0xC0 : 0; }
    void SetFlag(uint8_t flag) {
        if (length) bytes[0] |= flag;
    }
};

PresetHeader ReadHeader(VIBufferStream& in, uint32_t declared) {
    PresetHeader h(declared);
    in.Read(h.bytes, h.length);
    if (declared > h.length) in.Read(nullptr, declared - h.length);
    return h;
}

void ZeroDynamics(StatusParam& p) {
    p.dynType = 0;
    p.dynRate = 0;
    p.dynSize = 0;
    p.dynOrientation = 0;
    p.flags &= static_cast<uint8_t>(~kStatusDynamicsFlag);
    p.extraFlags &= static_cast<uint8_t>(~1u);
}

// Closes a record opened by a zero length byte at `start`: a body of more
// than 255 bytes cannot be framed, so the record is stored empty.
void CloseRecord(VOBufferStream& out, uint32_t start) {
    const uint32_t length = out.GetPosition() - (start + 1);
    if (length >= 256 || out.IsFull()) {
        VLog::Log(2, "length overflow storing Cue");
        out.SetPosition(start + 1);
        return;
    }
    out.WriteAtPosition(static_cast<unsigned char>(length), start);
}

bool IsPresetReference(uint16_t reference) {
    const uint16_t r = reference & 0x0FFF;
    return r >= 1 && r <= kLastPreset;
}

} // namespace

void VProfile::PrepareStatusEntry(StatusEntry& entry) const {
    entry.kind = 4;
    entry.info = mStatusEntryInfo;
    entry.online = true;
}

void VProfile::TDCueStreamToStatus(VIBufferStream& stream, unsigned char length,
                                   VStatusDataMutableIterator& status, VFuncFilter) {
    StatusEntry* entry = status.GetMutableHeader();
    if (!entry) return;
    PrepareStatusEntry(*entry);
    VStatusEntry::CueStreamToStatusEntry(stream, entry, length, kFullFilter);
}

void VProfile::StatusToTDCueStream(VOBufferStream& stream, VStatusDataMutableIterator& status) {
    const StatusEntry* entry = status.GetMutableHeader();
    const uint32_t start = stream.GetPosition();
    StreamWrite8(stream, 0);
    if (!entry) return;
    VStatusEntry::BuildCueStream(entry, &stream);
    VStatusEntry::BuildCuePaletteStream(entry, &stream);
    CloseRecord(stream, start);
}

void VProfile::StatusToTDPresetStream(VOBufferStream& stream, VStatusDataMutableIterator& status,
                                      VFuncFilter filter) {
    const StatusEntry* entry = status.GetMutableHeader();
    BigEndianScope<VOBufferStream> order(stream);
    const uint32_t start = stream.GetPosition();
    StreamWrite8(stream, 0);
    if (!entry) return;
    const StatusEntry& e = *entry;
    auto inFilter = [&](unsigned i) { return filter.HasParam(i + 1); };

    PresetHeader header(e.info.presetHeaderLength);
    unsigned ordinal = 0;
    ForEachUsed(e, [&](unsigned i) {
        const bool holds = i == k3DPositionIndex ? e.has3D : (e.params[i].flags & kStatusValueFlag) != 0;
        if (inFilter(i) && holds) header.SetOrdinal(ordinal);
        ++ordinal;
    });
    if (e.has3D && Used(e, k3DPositionIndex) && inFilter(k3DPositionIndex)) header.SetFlag(kPresetHeader3D);
    if (filter.HasParam(127)) header.SetFlag(kPresetHeaderPassed);
    stream.Write(header.bytes, header.length);
    for (uint32_t extra = header.length; extra < e.info.presetHeaderLength; ++extra) StreamWrite8(stream, 0);

    ForEachUsed(e, [&](unsigned i) {
        if (!inFilter(i)) return;
        const StatusParam& p = e.params[i];
        if (i == k3DPositionIndex) {
            if (e.has3D)
                for (uint16_t w : e.pos3D) StreamWrite16(stream, w);
            return;
        }
        if (!(p.flags & kStatusValueFlag)) return;
        uint8_t flag = filter.HasParam(126) ? kRecordShortValue : 0;
        const bool extras =
            (p.flags & kStatusDynamicsFlag) && p.dynType != 0 && (p.dynType != 6 || filter.HasParam(127));
        if (extras) flag |= kRecordExtras;
        if (i == kFramingBlockIndex) {
            StreamWrite8(stream, flag);
            stream.Write(e.param18Data, sizeof e.param18Data);
        } else if (e.info.twoByteValues.HasParam(i + 1)) {
            StreamWrite8(stream, flag);
            StreamWrite16(stream, p.value);
        } else {
            StreamWrite8(stream, static_cast<uint8_t>(flag | (p.value >> 8 & 3)));
            StreamWrite8(stream, static_cast<uint8_t>(p.value & 0xFF));
        }
        if (extras) {
            StreamWrite8(stream, p.dynType);
            StreamWrite16(stream, static_cast<uint16_t>(p.dynRate));
            StreamWrite16(stream, static_cast<uint16_t>(p.dynSize));
            StreamWrite16(stream, static_cast<uint16_t>(p.dynOrientation));
        }
    });
    CloseRecord(stream, start);
}

VFuncFilter VProfile::TDPresetStreamToStatus(VIBufferStream& stream, VStatusDataMutableIterator& status) {
    VFuncFilter read;
    StatusEntry* entry = status.GetMutableHeader();
    if (!entry) return read;
    PrepareStatusEntry(*entry);
    StatusEntry& e = *entry;
    BigEndianScope<VIBufferStream> order(stream);
    const PresetHeader header = ReadHeader(stream, e.info.presetHeaderLength);
    const bool with3D = header.Flags() & kPresetHeader3D;

    unsigned ordinal = 0;
    bool skipIndex4 = false;
    ForEachUsed(e, [&](unsigned i) {
        const bool present = header.Ordinal(ordinal++);
        if (i == 4 && skipIndex4) return;
        if (!present) return;
        unsigned target = i;
        if (i == k3DPositionIndex) {
            if (with3D) {
                for (uint16_t& w : e.pos3D) w = StreamRead16(stream);
                e.has3D = true;
                ZeroDynamics(e.params[i]);
                read.SetParam(i + 1);
                return;
            }
            // Older presets put the record of the parameter after the 3D
            // position in the 3D position's place.
            target = 4;
            skipIndex4 = true;
        }
        StatusParam& p = e.params[target];
        const uint8_t flag = StreamRead8(stream);
        if (target == kFramingBlockIndex) {
            if (flag & kRecordShortValue) {
                p.value = static_cast<uint16_t>((flag & 3) << 8 | StreamRead8(stream));
            } else {
                stream.Read(e.param18Data, sizeof e.param18Data);
                e.hasParam18 = true;
            }
        } else if (e.info.twoByteValues.HasParam(target + 1)) {
            p.value = StreamRead16(stream);
        } else {
            p.value = static_cast<uint16_t>((flag & 3) << 8 | StreamRead8(stream));
        }
        p.flags |= kStatusValueFlag;
        read.SetParam(target + 1);
        if (flag & kRecordExtras) {
            p.dynType = StreamRead8(stream);
            p.dynRate = static_cast<int16_t>(StreamRead16(stream));
            p.dynSize = static_cast<int16_t>(StreamRead16(stream));
            p.dynOrientation = static_cast<int16_t>(StreamRead16(stream));
            p.flags |= kStatusDynamicsFlag;
            if (flag & kRecordShortValue)
                p.extraFlags |= 1;
            else
                p.extraFlags &= static_cast<uint8_t>(~1u);
        } else {
            ZeroDynamics(p);
        }
    });
    return read;
}

VFuncFilter VProfile::TDPaletteStreamToStatus(VIBufferStream& stream, VStatusDataMutableIterator& status,
                                              VFuncFilter filter) {
    VFuncFilter read;
    StatusEntry* entry = status.GetMutableHeader();
    if (!entry) return read;
    PrepareStatusEntry(*entry);
    StatusEntry& e = *entry;
    BigEndianScope<VIBufferStream> order(stream);
    const PresetHeader header = ReadHeader(stream, e.info.presetHeaderLength);
    unsigned ordinal = 0;
    ForEachUsed(e, [&](unsigned i) {
        if (!header.Ordinal(ordinal++) || !filter.HasParam(i + 1)) return;
        StatusParam& p = e.params[i];
        p = StatusParam{};
        const uint8_t flag = StreamRead8(stream);
        p.flags |= kStatusValueFlag;
        if (i == kFramingBlockIndex) {
            stream.Read(e.param18Data, sizeof e.param18Data);
            e.hasParam18 = true;
        } else if (mCuePresetTwoByteValueBits.HasParam(i + 1)) {
            p.value = StreamRead16(stream);
        } else {
            p.value = static_cast<uint16_t>((flag & 3) << 8 | StreamRead8(stream));
        }
        read.SetParam(i + 1);
    });
    return read;
}

void VProfile::ConvertStatusToType(VStatusDataMutableIterator& status, VShowData* hub, TRef<VProfile*> source,
                                   bool useHome) {
    StatusEntry* entry = status.GetMutableHeader();
    if (!entry || !source) return;

    const std::string key = source->GetID();
    platform::PlRef<VProfileConversionSpec> spec;
    if (auto it = mConversionSpecs.find(key); it != mConversionSpecs.end())
        spec =
            platform::PlRef<VProfileConversionSpec>(dynamic_cast<VProfileConversionSpec*>(it->second.get()));
    if (!spec) {
        spec = VProfileConversionSpec::initWithProfiles(*source, *this);
        mConversionSpecs[key] = platform::PlRef<platform::PlBase>(spec.get());
    }

    const StatusEntry old = *entry;
    std::memset(static_cast<void*>(entry), 0, sizeof *entry);
    PrepareStatusEntry(*entry);
    StatusEntry& e = *entry;

    const bool oldStopped = Used(old, kStatusIntensityIndex) && old.params[0].value == kStoppedIntensity;
    std::set<uint16_t> colorSystems, beamPalettes, colorPalettes;
    ForEachUsed(old, [&, done = false](unsigned i) mutable {
        if (done) return;
        const uint16_t ref = old.params[i].reference & 0x0FFF;
        if (ref > 3000)
            colorSystems.insert(static_cast<uint16_t>(ref - 3000));
        else if (ref > 2000)
            beamPalettes.insert(static_cast<uint16_t>(ref - 2000));
        else if (ref > 1000)
            colorPalettes.insert(static_cast<uint16_t>(ref - 1000));
        if (i == kStatusIntensityIndex && oldStopped) done = true;
    });

    const unsigned last = oldStopped ? 1 : std::min<unsigned>(e.info.slotCount, kStatusParamCount);
    for (unsigned j = 0; j < last; ++j) {
        if (!StatusParamUsed(e, j)) continue;
        StatusParam& p = e.params[j];
        if (j == k3DPositionIndex) {
            if (old.has3D) {
                e.has3D = true;
                std::memcpy(e.pos3D, old.pos3D, sizeof e.pos3D);
            }
            continue;
        }
        platform::PlRef<VProfileParamConverter> c =
            spec->getParamConverterForParam(static_cast<uint16_t>(j + 1));
        if (c && c->getSourceParam() >= 1 && c->getSourceParam() <= kStatusParamCount) {
            const unsigned s = c->getSourceParam() - 1u;
            const StatusParam& o = old.params[s];
            if (c->getSourcePart() == kConvertPartValue) {
                if (j == kStatusIntensityIndex) {
                    e.downDelay = old.downDelay;
                    e.downTime = old.downTime;
                }
                if (o.dynType != 0 && o.dynType != 6) {
                    p.flags |= o.flags & kStatusDynamicsFlag;
                    p.extraFlags = static_cast<uint8_t>((p.extraFlags & ~1u) | (o.extraFlags & 1u));
                    p.dynType = o.dynType;
                    p.dynRate = o.dynRate;
                    const float scale = c->getScaleFactor() != 0 ? c->getScaleFactor() : 1.0f;
                    p.dynSize = static_cast<int16_t>(
                        std::clamp(static_cast<float>(o.dynSize) / scale, -32768.0f, 32767.0f));
                    p.dynOrientation = o.dynOrientation;
                }
                p.value = c->Convert(o.value);
                p.flags |= o.flags & (kStatusValueFlag | kStatusDelayFlag | kStatusTimeFlag);
                p.time = o.time;
                p.delay = o.delay;
                p.refWordBefore = o.refWordBefore;
                p.reference = o.reference;
                p.refWordAfter = o.refWordAfter;
                if (j == kFramingBlockIndex && s == kFramingBlockIndex && old.hasParam18) {
                    e.hasParam18 = true;
                    std::memcpy(e.param18Data, old.param18Data, sizeof e.param18Data);
                }
            } else if (c->getSourcePart() == kConvertPartDynamics) {
                p.value = c->Convert(static_cast<uint16_t>(o.dynRate));
                p.flags |= o.flags & kStatusValueFlag;
            }
        } else if (useHome) {
            if (const ParamInfo* info = GetInfoByParamID(static_cast<uint16_t>(j + 1)))
                p.value = info->mHomeVal;
            p.flags |= kStatusValueFlag;
        }
    }
    if (oldStopped) return;

    // References are kept in the classes of the status entry: a colour
    // palette n is 1000 + n, a beam palette 2000 + n, a colour of the
    // colour-system table 3000 + n.
    for (uint16_t c : colorSystems) {
        auto it = mZKCSColors.find(c);
        if (it == mZKCSColors.end()) continue;
        for (const SParamValuePair& pair : it->second.mValues) {
            if (pair.mParamID < 1 || !Used(e, pair.mParamID - 1u)) continue;
            StatusParam& p = e.params[pair.mParamID - 1];
            if (IsPresetReference(p.reference)) continue;
            p.value = pair.mValue;
            p.flags |= kStatusValueFlag;
            p.reference = static_cast<uint16_t>(c + 3000);
        }
    }
    if (!hub) return;
    auto applyPalettes = [&](const TRef<VLumParamData*>& store, const std::set<uint16_t>& numbers,
                             uint16_t base) {
        if (!store) return;
        for (uint16_t n : numbers) {
            const VLumParamData::VShowChannelData* item = store->GetItem(n);
            const uint8_t* record = item ? item->GetChannelPtr(GetDeviceType()) : nullptr;
            if (!record) continue;
            VStatusData palette;
            VIBufferStream in(record + 2, record[1]);
            const VFuncFilter read = TDPaletteStreamToStatus(in, palette.GetMutableIterator(), kFullFilter);
            const uint16_t reference = static_cast<uint16_t>(n + base);
            ForEachUsed(e, [&](unsigned i) {
                StatusParam& p = e.params[i];
                if (!read.HasParam(i + 1) || (p.reference & 0x0FFF) != reference) return;
                p.value = palette.GetEntry().params[i].value;
                p.flags |= kStatusValueFlag;
                p.reference = reference;
            });
        }
    };
    applyPalettes(hub->GetBeamPalettes(), beamPalettes, 2000);
    applyPalettes(hub->GetColourPalettes(), colorPalettes, 1000);
}

std::vector<ParamConversionSpec> VProfile::GetConversionSpec(const VProfile& other) const {
    std::vector<ParamConversionSpec> list;
    auto factor = [](double destHigh, double destLow, double sourceHigh, double sourceLow) {
        const double s = sourceHigh - sourceLow;
        const double d = destHigh - destLow;
        return s == 0 || d == 0 ? 1.0 : d / s;
    };
    auto otherUses = [&](unsigned id) { return other.mLumPInfo.mParamBits.HasParam(id); };
    const unsigned lastID = mLumPInfo.mParamBits.GetLastParamID();
    for (unsigned i = 0; i < lastID; ++i) {
        if (!mLumPInfo.mParamBits.HasParam(i + 1)) continue;
        const uint16_t id = static_cast<uint16_t>(i + 1);
        const ParamInfo* r = GetInfoByParamID(id);
        const ParamInfo none{};
        const ParamInfo& s = r ? *r : none;
        const bool dynamicData = s.mMoreDataFlags & kMoreDataDynamic;
        auto dynamicsRecord = [&](uint16_t destParam, const ParamInfo& d) {
            list.push_back({id, kConvertPartDynamics, destParam, kConvertPartDynamics,
                            d.mDynamicEncoderMinVal, s.mDynamicEncoderMinVal,
                            factor(s.mDynamicEncoderMaxVal, s.mDynamicEncoderMinVal, d.mDynamicEncoderMaxVal,
                                   d.mDynamicEncoderMinVal)});
        };
        if (i == kFramingBlockIndex) {
            if (!otherUses(19)) continue;
            const ParamInfo* d = other.GetInfoByParamID(19);
            const ParamInfo& dr = d ? *d : none;
            list.push_back(
                {19, kConvertPartValue, 19, kConvertPartValue, dr.mEncoderMinVal, s.mEncoderMinVal,
                 factor(dr.mEncoderMaxVal, dr.mEncoderMinVal, s.mEncoderMaxVal, s.mEncoderMinVal)});
            if (dynamicData) dynamicsRecord(19, dr);
            continue;
        }
        if (i == k3DPositionIndex) {
            if (otherUses(4)) list.push_back({4, kConvertPartValue, 4, kConvertPartValue, 0, 0, 1.0});
            continue;
        }
        if (i >= 39 && i <= 47 && !otherUses(id) && otherUses(19)) {
            const uint16_t part =
                i == 47 ? kConvertPartLastBlade : static_cast<uint16_t>(i + kConvertPartBladeBase);
            list.push_back({id, kConvertPartValue, 19, part, 0, s.mEncoderMinVal, 1.0});
            if (dynamicData) dynamicsRecord(19, none);
            continue;
        }
        uint8_t dest = 0;
        bool dynamic = false;
        if (otherUses(id))
            dest = static_cast<uint8_t>(id);
        else if (!other.GetLabelParamMatch(mProfileLabels[i].encoderName, dest, dynamic))
            dest = 0;
        const ParamInfo* d = dest ? other.GetInfoByParamID(dest) : nullptr;
        const ParamInfo& dr = d ? *d : none;
        const uint16_t part = dynamic ? kConvertPartSecondFunction : kConvertPartValue;
        const double scale =
            i == 0    ? 1.0
            : dynamic ? factor(dr.mDynamicEncoderMaxVal, dr.mDynamicEncoderMinVal, s.mEncoderMaxVal,
                               s.mEncoderMinVal)
                      : factor(dr.mEncoderMaxVal, dr.mEncoderMinVal, s.mEncoderMaxVal, s.mEncoderMinVal);
        list.push_back({id, kConvertPartValue, dest, part,
                        dynamic ? dr.mDynamicEncoderMinVal : dr.mEncoderMinVal, s.mEncoderMinVal, scale});
        const bool mine = s.mDynamicFlags & 0x04;
        const bool theirs = dr.mDynamicFlags & 0x04;
        if (mine && theirs)
            dynamicsRecord(dest, dr);
        else if (!mine && !theirs)
            list.push_back({id, kConvertPartDynamics, dest, kConvertPartDynamics, 0, 0, 1.0});
    }
    return list;
}
