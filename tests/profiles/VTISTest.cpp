#include "ProfileBytesTestSupport.h"

#include "profiles/VProfile.h"
#include "profiles/VTIS.h"

#include "foundation/TRef.h"
#include "foundation/VCDesc.h"
#include "foundation/VCDescStream.h"
#include "foundation/VOBufferStream.h"
#include "showdata/VBlob.h"
#include "showdata/VShowDataHooks.h"
#include "showdata/VStatusData.h"
#include "showdata/VStatusEntry.h"

#include "platform/foundation/PlArray.h"
#include "platform/foundation/PlNumber.h"
#include "platform/foundation/PlString.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

using platform::PlDictionary;
using profilebytes::LoggedLines;

namespace {

// A device of intensity, pan, tilt (with its 3D position), a colour, zoom,
// shutter and framing.
StatusEntryProfileInfo Layout() {
    StatusEntryProfileInfo info{};
    info.deviceType = 7;
    for (unsigned id : {1u, 2u, 3u, 4u, 5u, 12u, 13u, 19u}) info.usedParams.SetParam(id);
    info.slotCount = 19;
    info.cueHeaderLength = 1;
    info.presetHeaderLength = 2;
    info.twoByteValues.SetParam(2).SetParam(3).SetParam(4);
    info.twoByteValuesPreset = info.twoByteValues;
    return info;
}

void Value(StatusEntry& e, unsigned i, uint16_t v) {
    e.params[i].value = v;
    e.params[i].flags |= kStatusValueFlag;
}

VStatusData Sample() {
    VStatusData data(Layout());
    StatusEntry& e = data.GetEntry();
    Value(e, 0, 200);
    e.params[0].delay = 0x8002;
    e.params[0].time = 0x4000 + 250;
    e.downDelay = 0x8002;
    e.downTime = 0x8001;
    Value(e, 1, 40000);
    e.params[1].delay = 0x8002; // the delays of pan, tilt, colour and zoom repeat intensity's
    e.params[2].delay = 0x8002;
    e.has3D = true;
    e.pos3D[0] = 100;
    e.pos3D[1] = 0xFFFF;
    e.pos3D[2] = 3;
    Value(e, 4, 77);
    e.params[4].delay = 0x8002;
    e.params[4].time = 0x8003;
    e.params[4].flags |= kStatusDynamicsFlag;
    e.params[4].dynType = 2;
    e.params[4].dynRate = -40;
    e.params[4].dynOrientation = 9;
    Value(e, 11, 3000);
    e.params[11].delay = 0x8002;
    e.params[11].time = 0xC000 + 40;
    e.params[11].reference = 1500;
    Value(e, 12, 5);
    e.params[12].time = 0xA000 + 150; // an S-shaped fade of 1.5 s
    e.params[12].reference = 2007;
    e.hasParam18 = true;
    for (int k = 0; k < 9; ++k) e.param18Data[k] = static_cast<uint8_t>(k + 1);
    e.params[18].reference = 3004;
    return data;
}

// The device's items in the TIS form, inside a list of their own.
std::vector<uint8_t> ToTIS(const VStatusData& data, VFuncFilter filter = kFullFilter) {
    VCDescStream out(256);
    out.OpenList(1);
    VStatusDataIterator it = data.GetIterator();
    VTIS::StatusDeviceToTIS(it, out, filter);
    out.CloseList();
    const uint8_t end[2] = {0, 0};
    out.GetStream()->Write(end, 2);
    const VOBufferStream& s = *out.GetStream();
    return std::vector<uint8_t>(s.GetBuffer(), s.GetBuffer() + s.GetPosition());
}

// Key -> value of a parameter's list, and the device-level descriptors.
std::map<uint16_t, std::map<uint16_t, int32_t>> Lists(const std::vector<uint8_t>& tis,
                                                      std::vector<uint16_t>* plain = nullptr) {
    std::map<uint16_t, std::map<uint16_t, int32_t>> lists;
    const VCDesc device = VCDesc::CreateVCDesc(tis.data(), static_cast<uint32_t>(tis.size()));
    for (VCDesc d = device.FirstItem(); !d.IsTerminator(); d = d.NextDesc()) {
        if (!d.IsList()) {
            if (plain) plain->push_back(d.GetKey());
            continue;
        }
        auto& items = lists[d.GetKey()];
        for (VCDesc i = d.FirstItem(); !i.IsTerminator(); i = i.NextDesc()) items[i.GetKey()] = i.ToSInt32();
    }
    return lists;
}

VStatusData FromTIS(const std::vector<uint8_t>& tis, VFuncFilter filter = kFullFilter) {
    VStatusData back(Layout());
    const VCDesc device = VCDesc::CreateVCDesc(tis.data(), static_cast<uint32_t>(tis.size()));
    EXPECT_NE(VTIS::TISToStatusDevice(device, back.GetMutableIterator(), filter), nullptr);
    return back;
}

} // namespace

TEST(VTIS, KeyedListsOfADevice) {
    std::vector<uint16_t> plain;
    const auto lists = Lists(ToTIS(Sample()), &plain);
    EXPECT_EQ(plain, (std::vector<uint16_t>{3})); // the 3D position
    ASSERT_EQ(lists.size(), 7u);
    EXPECT_FALSE(lists.count(4));
    const std::map<uint16_t, std::map<uint16_t, int32_t>> expected = {
        // Intensity: its delay in whole seconds, 2.5 s in hundredths, and its
        // down delay left out as it equals the delay.
        {1, {{1, 200}, {10, 2}, {11, 250}, {15, 0x8001}}},
        {2, {{1, 40000}, {12, 0}}},
        {3, {}}, // tilt holds nothing, and repeats the running times
        {5, {{1, 77}, {12, 3}, {16, 2}, {17, -40}, {19, 9}}},
        {12, {{1, 3000}, {6, 500}, {13, 40}}},
        {13, {{1, 5}, {7, 7}, {10, 0}, {11, 150}, {20, 0}}},
        {19, {{4, 0}, {8, 4}, {12, 0}}},
    };
    for (const auto& [param, items] : expected) {
        ASSERT_TRUE(lists.count(param)) << param;
        std::map<uint16_t, int32_t> got = lists.at(param);
        for (auto& [k, v] : got)
            if (k == 4 || k == 20) v = 0; // data and keyword items have no number
        EXPECT_EQ(got, items) << "parameter " << param;
    }
}

TEST(VTIS, ReadingBackRestoresTheEntry) {
    const VStatusData sample = Sample();
    const VStatusData back = FromTIS(ToTIS(sample));
    const StatusEntry& a = sample.GetEntry();
    const StatusEntry& b = back.GetEntry();
    EXPECT_TRUE(b.has3D);
    EXPECT_EQ(std::memcmp(a.pos3D, b.pos3D, sizeof a.pos3D), 0);
    EXPECT_TRUE(b.hasParam18);
    EXPECT_EQ(std::memcmp(a.param18Data, b.param18Data, 9), 0);
    EXPECT_EQ(b.downDelay, 0x8002);
    EXPECT_EQ(b.downTime, 0x8001);
    for (unsigned i : {0u, 1u, 4u, 11u, 12u, 18u}) {
        SCOPED_TRACE(i);
        const StatusParam& p = a.params[i];
        const StatusParam& q = b.params[i];
        EXPECT_EQ(q.value, p.value);
        EXPECT_EQ(q.reference, p.reference);
        EXPECT_EQ(q.delay, p.delay);
        EXPECT_EQ(q.time, p.time);
        EXPECT_EQ(q.dynType, p.dynType);
        EXPECT_EQ(q.dynRate, p.dynRate);
        EXPECT_EQ(q.dynOrientation, p.dynOrientation);
        EXPECT_TRUE(q.flags & kStatusDelayFlag);
    }
    // A parameter outside the filter is not read.
    const VStatusData filtered = FromTIS(ToTIS(sample), VFuncFilter(kFullFilter).ClearParam(5));
    EXPECT_FALSE(filtered.GetEntry().params[4].flags & kStatusValueFlag);
    EXPECT_EQ(filtered.GetEntry().params[11].value, 3000);
}

TEST(VTIS, AStoppedDeviceCarriesItsIntensityAlone) {
    VStatusData data = Sample();
    data.GetEntry().params[0].value = 254;
    const auto lists = Lists(ToTIS(data));
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists.at(1).at(2), 254);
}

TEST(VTIS, TimesReadFromHandWrittenLists) {
    const struct {
        const char* name;
        uint16_t key;
        uint32_t value;
        uint16_t time;
    } cases[] = {
        {"no hundredths is no time", 11, 0, 0},
        {"hundredths", 11, 250, 0x4000 + 250},
        {"seconds", 12, 3, 0x8003},
        {"speed", 13, 40, 0xC000 + 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VCDescStream out(64);
        out.OpenList(1);
        out.OpenList(5);
        out.WriteUInt(c.key, c.value);
        out.CloseList();
        out.OpenList(12); // takes the running time
        out.WriteUInt(1, 9);
        out.CloseList();
        out.CloseList();
        const VOBufferStream& s = *out.GetStream();
        const std::vector<uint8_t> tis(s.GetBuffer(), s.GetBuffer() + s.GetPosition());
        const VStatusData back = FromTIS(tis);
        EXPECT_EQ(back.GetEntry().params[4].time, c.time);
        EXPECT_EQ(back.GetEntry().params[11].time, c.time);
    }
}

TEST(VTIS, DictionaryForTheInterface) {
    VStatusData data = Sample();
    VStatusDataIterator it = data.GetIterator();
    PlDictionary d = VTIS::DictionaryFromStatus(it);
    auto param = [&](int n) { return d.dictionaryForKey(std::to_string(n)); };
    auto integer = [](const PlDictionary& p, const char* key) {
        return p.objectForKey(key).asNumber().intValue();
    };
    EXPECT_EQ(integer(param(1), "value"), 200);
    EXPECT_EQ(integer(param(1), "delay"), 200);
    EXPECT_EQ(integer(param(1), "time"), 250);
    EXPECT_EQ(integer(param(1), "down time"), 100);
    EXPECT_FALSE(param(1).containsKey("down delay"));
    EXPECT_EQ(integer(param(4), "3DX"), 100);
    EXPECT_EQ(integer(param(5), "dyn rate"), -40);
    EXPECT_FALSE(param(5).containsKey("dyn size"));
    EXPECT_FALSE(param(5).containsKey("delay"));
    EXPECT_EQ(integer(param(12), "color"), 500);
    EXPECT_EQ(integer(param(12), "speed"), 40);
    EXPECT_EQ(integer(param(13), "beam"), 7);
    EXPECT_EQ(integer(param(13), "time"), 150);
    EXPECT_TRUE(param(13).objectForKey("time s-curve").asNumber().boolValue());
    EXPECT_EQ(integer(param(19), "zk color"), 4);
    EXPECT_EQ(param(19).objectForKey("value").asArray().count(), 9u);

    data.GetEntry().params[0].value = 255;
    VStatusDataIterator marked = data.GetIterator();
    EXPECT_EQ(VTIS::DictionaryFromStatus(marked).dictionaryForKey("1").objectForKey("value").asString().str(),
              "marked");
    data.GetEntry().params[0].value = 254;
    VStatusDataIterator zero = data.GetIterator();
    PlDictionary off = VTIS::DictionaryFromStatus(zero);
    EXPECT_EQ(off.dictionaryForKey("1").objectForKey("value").asString().str(), "zero");
    EXPECT_EQ(off.count(), 1u);
}

namespace {

// A profile set of one device type.
class OneTypeSet : public VHubProfileSet {
public:
    explicit OneTypeSet(TRef<VProfile*> p) : profile(std::move(p)) {}
    void Load(TRef<VBlob*>) override {}
    VProfile* GetPatchProfile(uint8_t type) override { return type == 7 ? profile.Get() : nullptr; }
    VProfile* GetPatchProfile(const VStr255&) override { return nullptr; }
    TRef<VProfile*> profile;
};

TRef<VProfile*> SevenProfile() {
    TRef<VProfile*> p(new VProfile());
    for (uint8_t id : {1, 5}) {
        ParamInfo r{};
        r.mParamID = id;
        r.mEncoderMaxVal = 255;
        p->mParams.push_back(r);
        p->mLumPInfo.mParamBits.SetParam(id);
    }
    p->mLumPInfo.mDeviceType = 7;
    p->mLumPInfo.mParamCount = 2;
    p->mLumPInfo.mCueParamFlagSize = 1;
    p->mLumPInfo.mPresetParamFlagSize = 1;
    p->UpdateDerivedInfo();
    return p;
}

TRef<VBlob*> CueData(const std::vector<uint8_t>& payload, uint32_t index = 12) {
    VOBufferStream out(64);
    out.WriteBlobHeader(198, 0, 1, index);
    out.Write(payload.data(), static_cast<unsigned>(payload.size()));
    const uint32_t total = out.GetPosition();
    out.WriteAtPosition(total, static_cast<unsigned int>(offsetof(BlobHeader, length)));
    return TRef<VBlob*>(new VBlob(reinterpret_cast<BlobHeader*>(out.DetachBuffer()), 0, false));
}

void Put16(std::vector<uint8_t>& b, uint16_t v) {
    const auto* p = reinterpret_cast<const uint8_t*>(&v);
    b.insert(b.end(), p, p + 2);
}

} // namespace

TEST(VTIS, CueDataBlobInTheTISForm) {
    TRef<VProfile*> profile = SevenProfile();
    // A cue stream of device type 7: intensity 180 with no times, colour 33.
    VStatusData status(profile->mStatusEntryInfo);
    Value(status.GetEntry(), 0, 180);
    Value(status.GetEntry(), 4, 33);
    VOBufferStream stream(64);
    VStatusEntry::BuildCueStream(&status.GetEntry(), &stream);
    const std::vector<uint8_t> body(stream.GetBuffer(), stream.GetBuffer() + stream.GetPosition());

    std::vector<uint8_t> payload = {0xA1, 0xB2, 0xC3, 0xD4};
    Put16(payload, 40);
    payload.push_back(7);
    payload.push_back(static_cast<uint8_t>(body.size()));
    payload.insert(payload.end(), body.begin(), body.end());
    Put16(payload, 41); // a device type without a profile
    payload.insert(payload.end(), {9, 2, 0xFF, 0xFF});
    Put16(payload, 0);

    TRef<VHubProfileSet*> set(new OneTypeSet(profile));
    TRef<VBlob*> tis = VTIS::BuildTISCueDataBlobFromTD(CueData(payload), set);
    ASSERT_TRUE(tis);
    EXPECT_EQ(tis->GetClassID(), 198);
    EXPECT_EQ(tis->GetHeader()->version, 2);
    EXPECT_EQ(tis->GetIndex(), 12u);
    EXPECT_NE(tis->GetHeader()->stampSeconds, 0u);
    const auto* data = static_cast<const uint8_t*>(tis->GetDataPtr());
    EXPECT_EQ(std::vector<uint8_t>(data, data + 4), (std::vector<uint8_t>{0xA1, 0xB2, 0xC3, 0xD4}));
    std::vector<uint16_t> devices;
    for (VCDesc d = VCDesc::CreateVCDesc(data + 4, tis->GetDataLength() - 4); !d.IsTerminator();
         d = d.NextDesc()) {
        devices.push_back(d.GetKey());
        // The device type comes first; intensity's list shares its key.
        EXPECT_EQ(d.KeyItem(1).ToUInt32(), 7u);
        EXPECT_FALSE(d.KeyItem(1).IsList());
        std::map<uint16_t, uint32_t> values;
        for (VCDesc i = d.FirstItem(); !i.IsTerminator(); i = i.NextDesc())
            if (i.IsList()) values[i.GetKey()] = i.KeyItem(1).ToUInt32();
        EXPECT_EQ(values, (std::map<uint16_t, uint32_t>{{1, 180}, {5, 33}}));
    }
    EXPECT_EQ(devices, (std::vector<uint16_t>{40}));
}

TEST(VTIS, CueDataThatCannotBeConverted) {
    TRef<VHubProfileSet*> set(new OneTypeSet(SevenProfile()));
    EXPECT_FALSE(VTIS::BuildTISCueDataBlobFromTD(TRef<VBlob*>(), set));
    EXPECT_FALSE(VTIS::BuildTISCueDataBlobFromTD(CueData({}), set));
    {
        LoggedLines log;
        std::vector<uint8_t> payload = {0, 0, 0, 0};
        Put16(payload, 40);
        payload.insert(payload.end(), {7, 200, 1, 2});
        EXPECT_FALSE(VTIS::BuildTISCueDataBlobFromTD(CueData(payload), set));
        EXPECT_TRUE(log.Contains("runs past the cue data"));
    }
    LoggedLines log;
    EXPECT_FALSE(VTIS::BuildTDCueDataBlobFromTIS(CueData({0, 0, 0, 0, 0, 0}), set));
    EXPECT_TRUE(log.Contains("cannot be turned back into console cue data"));
}
