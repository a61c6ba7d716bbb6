#include "profiles/VProfile.h"
#include "profiles/VProfileDeviceInfo.h"
#include "profiles/VProfileShowDataOps.h"

#include "foundation/VCDesc.h"
#include "foundation/VCDescStream.h"
#include "foundation/VIBufferStream.h"
#include "foundation/VOBufferStream.h"
#include "showdata/VStatusData.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Intensity and a two-byte colour parameter.
TRef<VProfile*> Wash() {
    TRef<VProfile*> p(new VProfile());
    p->mDeviceInfo->setFixtureID("Maker/Wash/Std");
    p->mPlaceholder = false;
    p->mLumPInfo.mDeviceType = 9;
    for (auto [id, max] : {std::pair<uint8_t, uint16_t>{1, 255}, {5, 2000}}) {
        ParamInfo r{};
        r.mParamID = id;
        r.mDmxChannelOffset = static_cast<int8_t>(id);
        r.mEncoderMaxVal = max;
        p->mParams.push_back(r);
        p->mLumPInfo.mParamBits.SetParam(id);
    }
    p->mLumPInfo.mParamCount = 2;
    p->mLumPInfo.mStatusParamFlagSize = 1;
    p->mLumPInfo.mPresetParamFlagSize = 1;
    p->mLumPInfo.mCueParamFlagSize = 1;
    p->UpdateDerivedInfo();
    return p;
}

TRef<VStatusData*> Entry(VProfile* p, uint16_t intensity, uint16_t colour) {
    StatusEntryProfileInfo info{};
    p->GetStatusEntryInfo(info);
    TRef<VStatusData*> e = new VStatusData(info);
    for (auto [index, value] : {std::pair<unsigned, uint16_t>{0, intensity}, {4, colour}}) {
        StatusParam* slot = e->GetMutableIterator().GetMutableParam(index);
        slot->value = value;
        slot->flags |= kStatusValueFlag;
    }
    return e;
}

TEST(VProfileShowDataOps, TheShowDataReachesTheProfilesStreamsAndIdentityThroughTheOperations) {
    VShowDataProfileOps* before = GetShowDataProfileOps();
    VProfileShowDataOps::Install();
    VShowDataProfileOps* ops = GetShowDataProfileOps();
    ASSERT_EQ(ops, &VProfileShowDataOps::Shared());
    TRef<VProfile*> wash = Wash();
    VProfile* p = wash.Get();

    struct Form {
        const char* name;
        bool preset;
    } forms[] = {{"cue", false}, {"preset", true}};
    for (const Form& f : forms) {
        SCOPED_TRACE(f.name);
        TRef<VStatusData*> in = Entry(p, 200, 1500);
        VOBufferStream out(300);
        if (f.preset)
            ops->StatusToTDPresetStream(p, out, in->GetMutableIterator(), kFFAllParms);
        else
            ops->StatusToTDCueStream(p, out, in->GetMutableIterator());
        ASSERT_GE(out.GetPosition(), 1u);
        EXPECT_EQ(out.GetBuffer()[0], out.GetPosition() - 1) << "the length byte counts the body";
        VStatusData back;
        VIBufferStream body(out.GetBuffer() + 1, out.GetBuffer()[0]);
        if (f.preset)
            ops->TDPresetStreamToStatus(p, body, back.GetMutableIterator());
        else
            ops->TDCueStreamToStatus(p, body, out.GetBuffer()[0], back.GetMutableIterator());
        EXPECT_TRUE(back.GetEntry().online);
        EXPECT_EQ(back.GetIterator().GetParam(0)->value, 200);
        EXPECT_EQ(back.GetIterator().GetParam(4)->value, 1500);
    }

    TRef<VStatusData*> in = Entry(p, 17, 1999);
    VCDescStream desc(256);
    desc.OpenList(3);
    ops->StatusDeviceToTIS(desc, in->GetIterator(), kFullFilter);
    desc.CloseList();
    VStatusData back;
    StatusEntryProfileInfo info{};
    ops->GetStatusEntryInfo(p, info);
    back.Reset(info);
    const VCDesc list = VCDesc::CreateVCDesc(desc.GetStream()->GetBuffer(), desc.GetStream()->GetPosition());
    ASSERT_TRUE(ops->TISToStatusDevice(list, back.GetMutableIterator(), kFullFilter));
    EXPECT_EQ(back.GetIterator().GetParam(4)->value, 1999);
    EXPECT_TRUE(ops->DictionaryFromStatus(in->GetIterator()).isDictionary());

    EXPECT_EQ(ops->GetDeviceType(p), 9);
    EXPECT_FALSE(ops->IsPlaceholder(p));
    EXPECT_FALSE(ops->IsDeprecated(p));
    EXPECT_EQ(ops->GetName(p), VStr255("Maker/Wash/Std"));
    EXPECT_EQ(ops->CompareProfiles(p, p), 0);
    InstallShowDataProfileOps(before);
}

} // namespace
