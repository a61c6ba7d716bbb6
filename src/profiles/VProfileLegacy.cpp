// The binary sections of profile records written before profiles became XML
// documents: the luminaire profile, the 3D profile, two forms of parameter
// labels, the colour and beam palettes and the colour-system table. Every
// section is big-endian. Counts and lengths come from the file, so each one
// is held against the bytes that are left before anything is allocated or
// read; a section whose records cannot be there is refused and logged.

#include "profiles/VProfile.h"

#include "foundation/VIBufferStream.h"
#include "foundation/VLog.h"
#include "foundation/VMsgSwap.h"
#include "showdata/StreamBytes.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int32_t kErrProfileVersion = -5501;
constexpr int16_t kErr3DProfileVersion = -5501;
constexpr int16_t kErrTooManyConstraints = -32009;
constexpr uint32_t kMaxConstraintRecords = 59;

// A section that claims more than it holds; the reader that catches it logs
// the section and keeps nothing of the part it was reading.
struct Truncated {
    const char* what;
};

class SectionReader {
public:
    explicit SectionReader(VIBufferStream& s) : in(s), order(s) {}

    uint8_t U8() {
        Need(1);
        return StreamRead8(in);
    }
    uint16_t U16() {
        Need(2);
        return StreamRead16(in);
    }
    int16_t S16() { return static_cast<int16_t>(U16()); }
    uint32_t U32() {
        Need(4);
        return StreamRead32(in);
    }
    int32_t S32() { return static_cast<int32_t>(U32()); }
    float F32() {
        const uint32_t bits = U32();
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    void Skip(uint32_t n) {
        Need(n);
        in.Read(nullptr, n);
    }
    void Bytes(void* to, uint32_t n) {
        Need(n);
        in.Read(to, n);
    }
    bool AtEnd() const { return in.IsEndOfData(); }
    uint32_t Left() const { return in.GetSizeRemaining(); }
    // Whether a read asked for bytes the section does not have (they read as zero).
    bool Overran() const { return overran; }
    // Refuses the part being read when a read ran past the end.
    void CheckComplete(const char* what) const {
        if (overran) throw Truncated{what};
    }

    // A count of items of at least minBytes each that must fit in what is
    // left; a negative count is none.
    uint32_t Count(int64_t count, uint32_t minBytes, const char* what) {
        if (count <= 0) return 0;
        if (static_cast<uint64_t>(count) * minBytes > Left()) throw Truncated{what};
        return static_cast<uint32_t>(count);
    }

    // A length byte and its text, kept at most 7 characters long.
    void PString(VStr255& to) {
        const uint8_t n = U8();
        if (n > Left()) throw Truncated{"name"};
        char text[256] = {};
        Bytes(text, n);
        to = VStr255(text, n);
    }

    // A 32-bit length and its text into an 8-byte label field; the stream
    // passes all of its bytes whatever the field keeps.
    void LString(char (&field)[TypeLabelNames::kFieldSize]) {
        const uint32_t n = U32();
        if (n > Left()) throw Truncated{"label"};
        char text[TypeLabelNames::kFieldSize] = {};
        const uint32_t kept = std::min<uint32_t>(n, TypeLabelNames::kFieldSize - 1);
        Bytes(text, kept);
        Skip(n - kept);
        TypeLabelNames::SetField(field, text);
    }

private:
    void Need(uint32_t n) {
        if (n > Left()) overran = true;
    }

    VIBufferStream& in;
    BigEndianScope<VIBufferStream> order;
    bool overran = false;
};

void ReadSteps(SectionReader& r, std::vector<uint16_t>& steps, const char* what) {
    steps.clear();
    const uint32_t n = r.Count(r.S32(), 2, what);
    steps.reserve(n);
    for (uint32_t i = 0; i < n; ++i) steps.push_back(r.U16());
}

ParamInfo FromVersion3(const uint8_t* bytes) {
    ParamInfo_Vers3 old;
    std::memcpy(&old, bytes, sizeof old);
    SWAP_ParamInfo_Vers3_FROM_BIG_ENDIAN_TO_NATIVE(old);
    ParamInfo p{};
    p.mParamID = old.mParamID;
    p.mDmxChannelOffset = old.mDmxChannelOffset;
    p.mEncoderMinVal = old.mEncoderMinVal;
    p.mEncoderMaxVal = old.mEncoderMaxVal;
    p.mHomeVal = old.mHomeVal;
    p.mDefaultOne = old.mEncoderMaxVal;
    p.mDefaultTwo = old.mEncoderMinVal;
    std::memcpy(reinterpret_cast<uint8_t*>(&p) + 12, old.mTail, sizeof old.mTail);
    // Version-3 records kept a sign there, not a channel.
    p.mDynamicDmxChannelOffset = p.mDynamicDmxChannelOffset < 0 ? -1 : 0;
    return p;
}

void LogRefused(const VProfile& profile, const char* section, const char* what) {
    VLog::LogFmt(2, "Profile %s: legacy %s section refused, its %s records run past its end",
                 profile.GetID().c_str(), section, what);
}

} // namespace

void VProfile::ParseProfile(VIBufferStream& stream) {
    SectionReader r(stream);
    const uint16_t version = r.U16();
    if (version != 3 && version != 4) throw kErrProfileVersion;

    // Everything is read aside first, so that a refused section leaves the
    // profile as it was.
    LumPInfo l = mLumPInfo;
    VStr255 longName, shortName;
    std::vector<uint16_t> start, douse, reset;
    std::vector<ParamInfo> params;
    try {
        l.mDeviceType = static_cast<uint8_t>(r.U16());
        l.mFocusType = r.S16();
        l.mConfigFlags = r.U32();
        if (l.mConfigFlags & 0x100000) l.mConfigFlags |= 0x80;
        if (l.mConfigFlags & 0x200000) l.mConfigFlags |= 0x100;
        l.mPanOrthoValue = r.U16();
        l.mTiltOrthoValue = r.U16();
        l.mPanTravel = r.U16();
        l.mTiltTravel = r.U16();
        l.mOpenShutterValue = r.U8();
        l.mClosedShutterValue = r.U8();
        l.mNumDMXAddresses = r.U16();
        r.PString(longName);
        r.PString(shortName);
        ReadSteps(r, start, "start step");
        ReadSteps(r, douse, "douse step");
        ReadSteps(r, reset, "reset step");
        const uint32_t recordBytes = version == 4 ? sizeof(ParamInfo) : sizeof(ParamInfo_Vers3);
        const uint32_t n = r.Count(r.S32(), recordBytes, "parameter");
        params.reserve(n);
        for (uint32_t i = 0; i < n; ++i) {
            uint8_t bytes[sizeof(ParamInfo)] = {};
            r.Bytes(bytes, recordBytes);
            if (version == 4) {
                ParamInfo p;
                std::memcpy(&p, bytes, sizeof p);
                SWAP_ParamInfo_FROM_BIG_ENDIAN_TO_NATIVE(p);
                params.push_back(p);
            } else {
                params.push_back(FromVersion3(bytes));
            }
        }
        r.CheckComplete("parameter");
    } catch (const Truncated& t) {
        LogRefused(*this, "luminaire profile", t.what);
        return;
    }

    l.mParamBits.Clear();
    l.mTwoByteValueBits.Clear();
    for (const ParamInfo& p : params) {
        l.mParamBits.SetParam(p.mParamID);
        if (p.mParamFlags & kParamFlagTwoChannels) l.mTwoByteValueBits.SetParam(p.mParamID);
    }
    int32_t count = static_cast<int32_t>(params.size());
    if (l.mParamBits.HasParam(2) && l.mParamBits.HasParam(3) && !l.mParamBits.HasParam(4)) {
        l.mParamBits.SetParam(4);
        ++count;
    }
    l.mParamCount = count;
    l.mStatusParamFlagSize = (count + 7) / 8;
    l.mPresetParamFlagSize = (count + 3 + 7) / 8;
    l.mCueParamFlagSize = 1;

    mLumPInfo = l;
    mLongName = longName;
    mShortName = shortName;
    mStartSteps = std::move(start);
    mDouseSteps = std::move(douse);
    mResetSteps = std::move(reset);
    mParams = std::move(params);

    if (((l.mParamBits.HasParam(2) && l.mPanTravel == 0) ||
         (l.mParamBits.HasParam(3) && l.mTiltTravel == 0)) &&
        !GetID().empty())
        VLog::LogFmt(2, "Invalid profile %s: Zero pan/tilt travel", IDToHIName(GetID()).c_str());
    UpdateDerivedInfo();
}

void VProfile::Parse3DProfile(VIBufferStream& stream) {
    SectionReader r(stream);
    const uint16_t version = r.U16();
    if (version < 1 || version > 4) throw kErr3DProfileVersion;
    Lu3DProfileHeader& h = mLu3DInfo.mProfileHeader;
    h.version = version;
    h.beamOffset.x = r.F32();
    h.beamOffset.y = r.F32();
    h.beamOffset.z = r.F32();
    h.minBeamAngle = r.F32();
    h.maxBeamAngle = r.F32();
    h.maxBeamLength = r.F32() * 12;
    h.maxZoomRatio = r.F32();
    h.flags = version >= 3 ? r.U32() : 0;

    // The rest describes the drawing, which this program does not keep; it is
    // walked to check its counts.
    try {
        const uint32_t a = r.Count(r.S32(), version >= 3 ? 4 : 2, "drawing");
        for (uint32_t i = 0; i < a; ++i) {
            if (version >= 3) r.U16();
            const uint16_t kind = r.U16();
            if (kind == 2) {
                r.U8();
                r.Skip(6 * r.Count(r.S32(), 6, "colour"));
            } else if (kind == 1) {
                r.Skip(3);
            }
        }
        for (int section = 0; section < 2; ++section) r.Skip(4 * r.Count(r.S32(), 4, "outline"));
        r.CheckComplete("outline");
        if (version <= 2) return;
        for (int section = 0; section < 2; ++section) r.Skip(6 * r.Count(r.S32(), 6, "point"));
        const uint32_t f = r.Count(r.S32(), 9, "label");
        for (uint32_t i = 0; i < f; ++i) {
            r.U16();
            r.Skip(r.Count(r.U8(), 1, "label"));
            r.Skip(6);
        }
        const uint32_t g = r.Count(r.S32(), 8, "group");
        for (uint32_t i = 0; i < g; ++i) {
            r.Skip(4);
            r.Skip(2 * r.Count(r.S32(), 2, "group"));
        }
        const uint32_t constraints = r.U32();
        if (constraints > kMaxConstraintRecords) throw kErrTooManyConstraints;
        const bool older = version == 2;
        for (uint32_t i = 0; i < constraints; ++i) {
            r.U8();
            if (!older) r.U16();
            const uint32_t c = r.Count(r.S32(), older ? 5 : 7, "constraint");
            r.Skip(c * (older ? 5 : 7));
            const uint32_t ranges = r.Count(r.S32(), 13, "constraint range");
            for (uint32_t k = 0; k < ranges; ++k) {
                r.Skip(8);
                r.Skip(r.Count(r.U8(), 1, "constraint range"));
                r.Skip(2 * r.Count(r.S32(), 2, "constraint range"));
            }
        }
        r.CheckComplete("constraint");
    } catch (const Truncated& t) {
        LogRefused(*this, "3D profile", t.what);
    }
}

void VProfile::ParseV1ProfileLabels(VIBufferStream& stream) {
    struct Triple {
        uint8_t param;
        bool second;
    };
    // The fixed order in which the older consoles wrote their labels; the
    // fourth entry holds the three coordinates of the 3D position.
    static constexpr Triple kOrder[] = {
        {1, false},  {2, false},  {3, false},  {57, false}, {5, false},  {6, false},  {7, false},
        {8, false},  {9, false},  {10, false}, {11, false}, {12, false}, {13, false}, {14, false},
        {15, false}, {16, false}, {17, false}, {18, false}, {18, true},  {15, true},  {14, true},
        {8, true},   {20, false}, {20, true},  {16, true},  {3, true},   {21, true},  {21, false},
        {1, true},   {2, true},   {5, true},   {6, true},   {7, true},   {9, true},   {10, true},
        {11, true},  {12, true},  {13, true},  {17, true},
    };
    for (auto& l : mProfileLabels) l.SetUnused();
    SectionReader r(stream);
    auto read = [&](uint8_t param, bool second) {
        TypeLabelNames& l = mProfileLabels[param - 1];
        if (second) {
            r.LString(l.dynamicName);
            r.LString(l.dynamicDefaultOne);
            r.LString(l.dynamicDefaultTwo);
        } else {
            r.LString(l.encoderName);
            r.LString(l.defaultOne);
            r.LString(l.defaultTwo);
        }
    };
    auto reset = [&](uint8_t param, bool second, uint8_t owner) {
        // The 3D position has no record of its own when pan and tilt brought it.
        if (owner == 4 && mLumPInfo.mParamBits.HasParam(4)) return;
        const ParamInfo* record = GetInfoByParamID(owner);
        if (record && (!second || (record->mMoreDataFlags & kMoreDataDynamic))) return;
        TypeLabelNames& l = mProfileLabels[param - 1];
        if (second) {
            TypeLabelNames::SetField(l.dynamicName, "--");
            TypeLabelNames::SetField(l.dynamicDefaultOne, "");
            TypeLabelNames::SetField(l.dynamicDefaultTwo, "");
        } else {
            TypeLabelNames::SetField(l.encoderName, "--");
            TypeLabelNames::SetField(l.defaultOne, "");
            TypeLabelNames::SetField(l.defaultTwo, "");
        }
    };
    try {
        int n = 0;
        for (const Triple& t : kOrder) {
            ++n;
            if (t.param == 57) {
                for (uint8_t p = 57; p <= 59; ++p) read(p, false);
                for (uint8_t p = 57; p <= 59; ++p) reset(p, false, 4);
            } else {
                read(t.param, t.second);
                reset(t.param, t.second, t.param);
            }
            // Older sections end after the 27th triple; one that ends
            // before it is cut short.
            if (n == 27) {
                r.CheckComplete("label");
                if (r.AtEnd()) break;
            }
        }
    } catch (const Truncated& t) {
        LogRefused(*this, "label", t.what);
        for (auto& l : mProfileLabels) l.SetUnused();
    }
}

void VProfile::ParseV2ProfileLabels(VIBufferStream& stream) {
    SectionReader r(stream);
    if (r.Left() < sizeof mProfileLabels) {
        LogRefused(*this, "label", "label");
        return;
    }
    r.Bytes(mProfileLabels, sizeof mProfileLabels);
    for (int id = 1; id <= kNumProfileParams; ++id) {
        TypeLabelNames& l = mProfileLabels[id - 1];
        // The fields come straight from the file: each must end inside itself.
        for (char* field : {l.encoderName, l.defaultOne, l.defaultTwo, l.dynamicName, l.dynamicDefaultOne,
                            l.dynamicDefaultTwo})
            field[TypeLabelNames::kFieldSize - 1] = 0;
        const ParamInfo* record = GetInfoByParamID(static_cast<uint16_t>(id));
        if (!record) {
            TypeLabelNames::SetField(l.encoderName, "--");
            TypeLabelNames::SetField(l.defaultOne, "");
            TypeLabelNames::SetField(l.defaultTwo, "");
        }
        if (!record || !(record->mMoreDataFlags & kMoreDataDynamic)) {
            TypeLabelNames::SetField(l.dynamicName, "--");
            TypeLabelNames::SetField(l.dynamicDefaultOne, "");
            TypeLabelNames::SetField(l.dynamicDefaultTwo, "");
        }
    }
}

std::vector<CPaletteItem> VProfile::GetPalette(VIBufferStream& stream) {
    std::vector<CPaletteItem> items;
    SectionReader r(stream);
    if (r.U16() != 1) return items;
    try {
        const uint32_t n = r.Count(r.S16(), 4, "palette");
        items.reserve(n);
        for (uint32_t i = 0; i < n; ++i) {
            CPaletteItem item;
            item.mNumber = r.U16();
            const uint32_t values = r.Count(r.S16(), 4, "palette value");
            item.mValues.reserve(values);
            for (uint32_t k = 0; k < values; ++k) {
                SPaletteParamValue v{};
                v.mHasShiftValue = r.U8();
                v.mParamID = r.U8();
                v.mValue = r.U16();
                if (v.mHasShiftValue) v.mShiftValue = r.U16();
                item.mValues.push_back(v);
            }
            items.push_back(std::move(item));
        }
        r.CheckComplete("palette value");
    } catch (const Truncated& t) {
        LogRefused(*this, "palette", t.what);
        items.clear();
    }
    return items;
}

void VProfile::ParseZKCSColors(VIBufferStream& stream, std::map<uint16_t, CZKCSDeviceColorItem>& colors) {
    SectionReader r(stream);
    if (r.U16() != 1) return;
    std::map<uint16_t, CZKCSDeviceColorItem> read;
    try {
        const uint32_t n = r.Count(r.S16(), 5, "colour");
        for (uint32_t i = 0; i < n; ++i) {
            const uint16_t number = r.U16();
            CZKCSDeviceColorItem item;
            item.mFlag = r.U8();
            const uint32_t pairs = r.Count(r.S16(), 3, "colour value");
            item.mValues.reserve(pairs);
            for (uint32_t k = 0; k < pairs; ++k) {
                SParamValuePair pair{};
                pair.mParamID = r.U8();
                pair.mValue = r.U16();
                item.mValues.push_back(pair);
            }
            read.emplace(number, std::move(item)); // the first of a number stays
        }
        r.CheckComplete("colour value");
    } catch (const Truncated& t) {
        LogRefused(*this, "colour-system", t.what);
        return;
    }
    for (auto& [number, item] : read) colors.emplace(number, std::move(item));
}

void VProfile::ReadLegacySection(VProfile& profile, uint16_t key, const platform::PlData& section) {
    VIBufferStream in(section.bytes(), static_cast<unsigned>(section.length()));
    switch (key) {
    case 5:
        profile.ParseProfile(in);
        break;
    case 6:
        profile.Parse3DProfile(in);
        break;
    case 7:
    case 25:
        profile.ParseV1ProfileLabels(in);
        break;
    case 26:
        profile.ParseV2ProfileLabels(in);
        break;
    case 8:
        profile.mColorPalette = profile.GetPalette(in);
        break;
    case 9:
        profile.mBeamPalette = profile.GetPalette(in);
        break;
    case 10:
        profile.ParseZKCSColors(in, profile.mZKCSColors);
        break;
    default:
        break;
    }
}
