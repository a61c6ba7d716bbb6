#include "ProfileBytesTestSupport.h"
#include "ProfileHubTestSupport.h"

#include "profiles/VProfile.h"
#include "profiles/VProfileDeviceInfo.h"
#include "profiles/VProfileRecordConverter.h"

#include "foundation/TRef.h"
#include "foundation/VIBufferStream.h"
#include "foundation/VOBufferStream.h"
#include "showdata/StreamBytes.h"
#include "showdata/VBlob.h"
#include "showdata/VLumParamData.h"
#include "showdata/VStatusData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

using profilebytes::LoggedLines;

namespace {

struct Param {
    uint8_t id;
    int8_t dmx;
    uint16_t max = 255;
    uint16_t home = 0;
};

// A profile of the given records with the layout the readers compute:
// parameter 4 joins pan and tilt, the flag headers are sized by the count.
TRef<VProfile*> Layout(std::initializer_list<Param> params, bool modelled = false, const char* id = "M/F/O") {
    TRef<VProfile*> p(new VProfile());
    p->mDeviceInfo->setFixtureID(id);
    p->mPlaceholder = !modelled;
    p->mLumPInfo.mDeviceType = 0x42;
    for (const Param& q : params) {
        ParamInfo r{};
        r.mParamID = q.id;
        r.mDmxChannelOffset = q.dmx;
        r.mEncoderMaxVal = q.max;
        r.mHomeVal = q.home;
        p->mParams.push_back(r);
        p->mLumPInfo.mParamBits.SetParam(q.id);
    }
    LumPInfo& l = p->mLumPInfo;
    int32_t count = static_cast<int32_t>(p->mParams.size());
    if (l.mParamBits.HasParam(2) && l.mParamBits.HasParam(3) && !l.mParamBits.HasParam(4)) {
        l.mParamBits.SetParam(4);
        ++count;
    }
    l.mParamCount = count;
    l.mStatusParamFlagSize = (count + 7) / 8;
    l.mPresetParamFlagSize = (count + 10) / 8;
    l.mCueParamFlagSize = 1;
    p->UpdateDerivedInfo();
    return p;
}

std::vector<uint8_t> Bytes(const VOBufferStream& out, uint32_t from = 0) {
    return std::vector<uint8_t>(out.GetBuffer() + from, out.GetBuffer() + out.GetPosition());
}

StatusParam& Slot(VStatusData& d, unsigned index) {
    return d.GetEntry().params[index];
}

void SetValue(VStatusData& d, unsigned index, uint16_t value) {
    Slot(d, index).value = value;
    Slot(d, index).flags |= kStatusValueFlag;
}

} // namespace

TEST(VProfileStreams, PresetWithoutValuesIsItsLengthAndHeader) {
    TRef<VProfile*> p = Layout({{1, 0}, {2, 1, 65535}, {3, 3, 65535}, {5, 5}});
    VStatusData data(p->mStatusEntryInfo);
    VOBufferStream out(64);
    p->StatusToTDPresetStream(out, data.GetMutableIterator(), kDefaultFilter & ~VFuncFilter().SetParam(127));
    EXPECT_EQ(Bytes(out), (std::vector<uint8_t>{1, 0}));
}

TEST(VProfileStreams, PresetRecordInThePositionsPlaceBelongsToTheNextParameter) {
    TRef<VProfile*> p = Layout({{1, 0}, {2, 1, 65535}, {3, 3, 65535}, {5, 5}});
    const struct {
        const char* name;
        std::vector<uint8_t> body;
        bool has3D;
        uint16_t index4;
    } cases[] = {
        {"older preset: ordinal 3 without the 3D flag", {0x08, 0x01, 0x2A}, false, 0x12A},
        {"3D flag: ordinal 3 is the position", {0x88, 0, 1, 0, 2, 0, 3}, true, 0},
        {"both: the position, then the next parameter", {0x98, 0, 1, 0, 2, 0, 3, 0x00, 0x07}, true, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VStatusData data;
        VIBufferStream in(c.body.data(), static_cast<unsigned>(c.body.size()));
        const VFuncFilter read = p->TDPresetStreamToStatus(in, data.GetMutableIterator());
        const StatusEntry& e = data.GetEntry();
        EXPECT_EQ(e.kind, 4u);
        EXPECT_TRUE(e.online);
        EXPECT_EQ(e.has3D, c.has3D);
        if (c.has3D) {
            EXPECT_EQ(e.pos3D[2], 3);
        }
        EXPECT_EQ(read.HasParam(5), c.index4 != 0);
        EXPECT_EQ(e.params[4].value, c.index4);
        EXPECT_EQ(in.GetSizeRemaining(), 0u);
    }
}

TEST(VProfileStreams, PresetStreamRoundTrip) {
    TRef<VProfile*> p = Layout({{1, 0}, {2, 1, 65535}, {3, 3, 65535}, {5, 5}, {12, 6, 4096}});
    VStatusData data(p->mStatusEntryInfo);
    StatusEntry& e = data.GetEntry();
    SetValue(data, 0, 200);
    SetValue(data, 1, 40000);
    SetValue(data, 4, 300);
    SetValue(data, 11, 3000);
    e.has3D = true;
    e.pos3D[0] = 11;
    e.pos3D[1] = 22;
    e.pos3D[2] = 33;
    StatusParam& colour = Slot(data, 4);
    colour.flags |= kStatusDynamicsFlag;
    colour.dynType = 2;
    colour.dynRate = -5;
    colour.dynSize = 7;
    colour.dynOrientation = 9;

    VOBufferStream out(128);
    p->StatusToTDPresetStream(out, data.GetMutableIterator(), kDefaultFilter);
    const std::vector<uint8_t> bytes = Bytes(out);
    // Length, then the header of two bytes: the 3D flag and the
    // passed-through flag, and ordinals 0, 1, 3, 4 and 5 (tilt holds nothing).
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(bytes[0], bytes.size() - 1);
    EXPECT_EQ(bytes[1], 0xC0);
    EXPECT_EQ(bytes[2], 0x3B);

    VStatusData back;
    VIBufferStream in(bytes.data() + 1, bytes[0]);
    const VFuncFilter read = p->TDPresetStreamToStatus(in, back.GetMutableIterator());
    EXPECT_EQ(in.GetSizeRemaining(), 0u);
    const StatusEntry& b = back.GetEntry();
    for (unsigned i : {0u, 1u, 4u, 11u}) {
        EXPECT_TRUE(read.HasParam(i + 1)) << i;
        EXPECT_EQ(b.params[i].value, e.params[i].value) << i;
        EXPECT_TRUE(b.params[i].flags & kStatusValueFlag) << i;
    }
    EXPECT_FALSE(read.HasParam(3));
    EXPECT_TRUE(b.has3D);
    EXPECT_EQ(b.pos3D[1], 22);
    EXPECT_EQ(b.params[4].dynType, 2);
    EXPECT_EQ(b.params[4].dynRate, -5);
    EXPECT_EQ(b.params[4].dynOrientation, 9);
    EXPECT_TRUE(b.params[4].flags & kStatusDynamicsFlag);
    EXPECT_EQ(b.params[0].dynType, 0);
    EXPECT_FALSE(b.params[0].flags & kStatusDynamicsFlag);

    // The palette form of the same header and values.
    VStatusData palette;
    const std::vector<uint8_t> paletteBody = {0x00, 0x02, 0x00, 0x9C, 0x40};
    VIBufferStream pin(paletteBody.data(), static_cast<unsigned>(paletteBody.size()));
    EXPECT_TRUE(p->TDPaletteStreamToStatus(pin, palette.GetMutableIterator(), kDefaultFilter).HasParam(2));
    EXPECT_EQ(palette.GetEntry().params[1].value, 40000);
}

TEST(VProfileStreams, CueStreamRoundTrip) {
    TRef<VProfile*> p = Layout({{1, 0}, {5, 1}, {12, 2, 4096}});
    VStatusData data(p->mStatusEntryInfo);
    SetValue(data, 0, 180);
    Slot(data, 0).time = 0x4000 + 250;
    SetValue(data, 4, 77);
    Slot(data, 4).delay = 0x8003;
    Slot(data, 4).flags |= kStatusDelayFlag;
    SetValue(data, 11, 2000);
    Slot(data, 11).reference = 2005;
    VOBufferStream out(128);
    p->StatusToTDCueStream(out, data.GetMutableIterator());
    const std::vector<uint8_t> bytes = Bytes(out);
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes[0], bytes.size() - 1);

    VStatusData back;
    VIBufferStream in(bytes.data() + 1, bytes[0]);
    p->TDCueStreamToStatus(in, bytes[0], back.GetMutableIterator(), VFuncFilter());
    const StatusEntry& b = back.GetEntry();
    EXPECT_EQ(b.kind, 4u);
    EXPECT_EQ(b.params[0].value, 180);
    EXPECT_EQ(b.params[0].time, 0x4000 + 250);
    EXPECT_EQ(b.params[4].value, 77);
    EXPECT_EQ(b.params[4].delay, 0x8003);
    EXPECT_EQ(b.params[11].value, 2000);
    EXPECT_EQ(b.params[11].reference & 0x0FFF, 2005);
}

TEST(VProfileStreams, BodiesOverLengthAreStoredEmpty) {
    // Forty two-byte parameters with second functions need ten bytes each.
    TRef<VProfile*> p(new VProfile());
    p->mDeviceInfo->setFixtureID("M/Big/O");
    for (uint8_t id = 5; id < 45; ++id) {
        ParamInfo r{};
        r.mParamID = id;
        r.mEncoderMaxVal = 2000;
        p->mParams.push_back(r);
        p->mLumPInfo.mParamBits.SetParam(id);
    }
    p->mLumPInfo.mParamCount = 40;
    p->mLumPInfo.mPresetParamFlagSize = 6;
    p->mLumPInfo.mCueParamFlagSize = 1;
    p->UpdateDerivedInfo();
    VStatusData data(p->mStatusEntryInfo);
    for (unsigned i = 4; i < 44; ++i) {
        SetValue(data, i, 1500);
        Slot(data, i).flags |= kStatusDynamicsFlag;
        Slot(data, i).dynType = 1;
        Slot(data, i).dynRate = 3;
    }
    for (int form = 0; form < 2; ++form) {
        SCOPED_TRACE(form == 0 ? "preset" : "cue");
        LoggedLines log;
        VOBufferStream out(64);
        StreamWrite8(out, 0xEE); // what came before stays
        if (form == 0)
            p->StatusToTDPresetStream(out, data.GetMutableIterator(), kDefaultFilter);
        else
            p->StatusToTDCueStream(out, data.GetMutableIterator());
        EXPECT_EQ(Bytes(out), (std::vector<uint8_t>{0xEE, 0}));
        EXPECT_TRUE(log.Contains("length overflow storing Cue"));
    }
}

namespace {

// A source without an XML model and a destination matched to it by DMX
// channel: intensity, and a zoom of 8 bits becoming one of 16; the
// destination's shutter has no partner.
struct Pair {
    TRef<VProfile*> source = Layout({{1, 0}, {12, 1}}, false, "Old/Lamp/Legacy");
    TRef<VProfile*> dest = Layout({{1, 0}, {12, 1, 65535}, {13, 5, 255, 99}}, true, "New/Lamp/Mode");
};

} // namespace

TEST(VProfileStreams, ConversionCarriesValuesTimesAndReferences) {
    Pair pair;
    VStatusData old(pair.source->mStatusEntryInfo);
    SetValue(old, 0, 200);
    old.GetEntry().downDelay = 0x4005;
    SetValue(old, 11, 100);
    Slot(old, 11).time = 0x4010;
    Slot(old, 11).flags |= kStatusTimeFlag;
    Slot(old, 11).reference = 5;
    Slot(old, 11).dynType = 3;
    Slot(old, 11).dynSize = 40;
    Slot(old, 11).flags |= kStatusDynamicsFlag;

    for (bool useHome : {false, true}) {
        SCOPED_TRACE(useHome);
        VStatusData entry = old;
        pair.dest->ConvertStatusToType(entry.GetMutableIterator(), nullptr, pair.source, useHome);
        const StatusEntry& e = entry.GetEntry();
        EXPECT_EQ(e.info.deviceType, pair.dest->mStatusEntryInfo.deviceType);
        EXPECT_TRUE(e.info.usedParams.HasParam(13));
        EXPECT_EQ(e.params[0].value, 200);
        EXPECT_EQ(e.downDelay, 0x4005);
        EXPECT_EQ(e.params[11].value, 100);
        EXPECT_EQ(e.params[11].time, 0x4010);
        EXPECT_TRUE(e.params[11].flags & kStatusTimeFlag);
        EXPECT_EQ(e.params[11].reference, 5);
        EXPECT_EQ(e.params[11].dynType, 3);
        EXPECT_EQ(e.params[11].dynSize, 40);
        // The unmatched shutter takes its home value only when asked.
        EXPECT_EQ(e.params[12].value, useHome ? 99 : 0);
        EXPECT_EQ((e.params[12].flags & kStatusValueFlag) != 0, useHome);
    }
    // The spec is made once for the source and kept.
    EXPECT_EQ(pair.dest->mConversionSpecs.count("Old/Lamp/Legacy"), 1u);
}

TEST(VProfileStreams, AStoppedChannelConvertsItsIntensityAlone) {
    Pair pair;
    VStatusData entry(pair.source->mStatusEntryInfo);
    SetValue(entry, 0, 254);
    SetValue(entry, 11, 100);
    pair.dest->ConvertStatusToType(entry.GetMutableIterator(), nullptr, pair.source, true);
    EXPECT_EQ(entry.GetEntry().params[0].value, 254);
    EXPECT_FALSE(entry.GetEntry().params[11].flags & kStatusValueFlag);
    EXPECT_FALSE(entry.GetEntry().params[12].flags & kStatusValueFlag);
}

TEST(VProfileStreams, ColourSystemReferencesTakeTheDestinationsColour) {
    Pair pair;
    pair.dest->mZKCSColors[7].mValues = {{12, 999}, {13, 5}};
    VStatusData entry(pair.source->mStatusEntryInfo);
    SetValue(entry, 11, 100);
    Slot(entry, 11).reference = 3007;
    pair.dest->ConvertStatusToType(entry.GetMutableIterator(), nullptr, pair.source, false);
    const StatusEntry& e = entry.GetEntry();
    EXPECT_EQ(e.params[11].value, 999);
    EXPECT_EQ(e.params[11].reference, 3007);
    EXPECT_EQ(e.params[12].value, 5);
    EXPECT_EQ(e.params[12].reference, 3007);

    // A parameter that follows a preset keeps its value: the colour is
    // named by intensity here, the zoom refers to preset 9.
    VStatusData preset(pair.source->mStatusEntryInfo);
    SetValue(preset, 0, 10);
    Slot(preset, 0).reference = 3007;
    SetValue(preset, 11, 100);
    Slot(preset, 11).reference = 9;
    pair.dest->ConvertStatusToType(preset.GetMutableIterator(), nullptr, pair.source, false);
    EXPECT_EQ(preset.GetEntry().params[11].value, 100);
    EXPECT_EQ(preset.GetEntry().params[11].reference, 9);
    EXPECT_EQ(preset.GetEntry().params[12].value, 5);
}

class StreamsWithHub : public librarytest::ProfileHubFixture {};

TEST_F(StreamsWithHub, PaletteReferencesTakeThePalettesValueForTheDestination) {
    Pair pair;
    // Beam palette 3 for the destination's device type: zoom (ordinal 1) at 0x4D4D.
    VOBufferStream out(64);
    out.WriteBlobHeader(126, 0, 1, 3);
    const uint8_t record[] = {0x42, 4, 0x02, 0x00, 0x4D, 0x4D, 0};
    out.Write(record, sizeof record);
    const uint32_t total = out.GetPosition();
    out.WriteAtPosition(total, static_cast<unsigned int>(offsetof(BlobHeader, length)));
    TRef<VBlob*> blob(new VBlob(reinterpret_cast<BlobHeader*>(out.DetachBuffer()), 0, false));
    ASSERT_TRUE(Hub()->GetBeamPalettes()->LoadBlob(blob));

    VStatusData entry(pair.source->mStatusEntryInfo);
    SetValue(entry, 11, 100);
    Slot(entry, 11).reference = 2003;
    VStatusData other = entry;
    Slot(other, 11).reference = 2004; // a palette the store lacks
    pair.dest->ConvertStatusToType(entry.GetMutableIterator(), Hub(), pair.source, false);
    pair.dest->ConvertStatusToType(other.GetMutableIterator(), Hub(), pair.source, false);
    EXPECT_EQ(entry.GetEntry().params[11].value, 0x4D4D);
    EXPECT_EQ(entry.GetEntry().params[11].reference, 2003);
    EXPECT_EQ(other.GetEntry().params[11].value, 100);
}

TEST(VProfileStreams, ConversionListForAnotherProfile) {
    TRef<VProfile*> a = Layout({{1, 0}, {12, 1, 255}, {41, 2, 100}});
    TRef<VProfile*> b = Layout({{1, 0}, {12, 1, 65535}, {19, 2}});
    TypeLabelNames::SetField(a->mProfileLabels[11].encoderName, "Zoom");
    const std::vector<ParamConversionSpec> list = a->GetConversionSpec(*b);
    auto find = [&](uint16_t source, uint16_t part) -> const ParamConversionSpec* {
        for (const auto& s : list)
            if (s.sourceParam == source && s.sourcePart == part) return &s;
        return nullptr;
    };
    const ParamConversionSpec* intensity = find(1, 296);
    ASSERT_TRUE(intensity);
    EXPECT_EQ(intensity->destParam, 1);
    EXPECT_DOUBLE_EQ(intensity->scale, 1.0);
    const ParamConversionSpec* zoom = find(12, 296);
    ASSERT_TRUE(zoom);
    EXPECT_EQ(zoom->destParam, 12);
    EXPECT_DOUBLE_EQ(zoom->scale, 65535.0 / 255.0);
    // A framing blade the other profile folds into its framing parameter.
    const ParamConversionSpec* blade = find(41, 296);
    ASSERT_TRUE(blade);
    EXPECT_EQ(blade->destParam, 19);
    EXPECT_EQ(blade->destPart, 40 + 53);
    EXPECT_EQ(sizeof(ParamConversionSpec), 24u);
}

TEST(VProfileStreams, AMovedChannelsRecordIsRewrittenForItsNewDeviceType) {
    Pair pair;
    VStatusData old(pair.source->mStatusEntryInfo);
    SetValue(old, 0, 200);
    SetValue(old, 11, 100);
    VProfileRecordConverter& converter = VProfileRecordConverter::Shared();
    for (uint16_t classID : {uint16_t{198}, uint16_t{124}}) {
        SCOPED_TRACE(classID);
        VStatusData entry = old;
        VOBufferStream recorded(300);
        if (classID == 198)
            pair.source->StatusToTDCueStream(recorded, entry.GetMutableIterator());
        else
            pair.source->StatusToTDPresetStream(recorded, entry.GetMutableIterator(), kFFAllParms);
        const std::vector<uint8_t> record = Bytes(recorded);
        ASSERT_GE(record.size(), 1u);
        std::vector<uint8_t> out = {0xEE}; // what the caller already wrote stays
        ASSERT_TRUE(converter.ConvertRecord(classID, pair.source.Get(), pair.dest.Get(), 0x43, record.data() + 1,
                                            record[0], out));
        ASSERT_GE(out.size(), 3u);
        EXPECT_EQ(out[0], 0xEE);
        EXPECT_EQ(out[1], 0x43) << "the new device type";
        ASSERT_EQ(out[2] + 3u, out.size()) << "the stream's own length byte";
        VStatusData read;
        VIBufferStream in(out.data() + 3, out[2]);
        if (classID == 198)
            pair.dest->TDCueStreamToStatus(in, out[2], read.GetMutableIterator(), kFullFilter);
        else
            pair.dest->TDPresetStreamToStatus(in, read.GetMutableIterator());
        EXPECT_EQ(read.GetEntry().params[0].value, 200);
        EXPECT_EQ(read.GetEntry().params[11].value, 100);
    }
    std::vector<uint8_t> untouched;
    const uint8_t defaults[2] = {1, 2};
    EXPECT_FALSE(converter.ConvertRecord(203, pair.source.Get(), pair.dest.Get(), 0x43, defaults, 2, untouched))
        << "the luminaire defaults are copied as they are";
    EXPECT_TRUE(untouched.empty());
}
