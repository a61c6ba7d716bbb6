#pragma once

#include "ProfileOpsTestSupport.h"
#include "ShowDataTestSupport.h"

#include "showdata/VLumParamData.h"
#include "showdata/VShowData.h"

// The hub with two test profiles in its profile set: a spot (type 7:
// intensity and two one-byte parameters) and a wash (type 9: intensity
// and a two-byte colour parameter at index 4).
class ParamStoreFixture : public ShowDataFixture {
protected:
    void SetUp() override {
        ShowDataFixture::SetUp();
        spot.info = MakeInfo(7, {0, 1, 2});
        spot.name = "Maker/Spot/Std";
        spot.hiName = "Maker-Spot-Std";
        wash.info = MakeInfo(9, {0, 4}, {4});
        wash.name = "Maker/Wash/Std";
        wash.hiName = "Maker-Wash-Std";
        Profiles()->profiles[7] = AsProfile(&spot);
        Profiles()->profiles[9] = AsProfile(&wash);
    }
    FakeProfileSet* Profiles() { return profileSetsMade.back(); }
    std::vector<uint8_t> TD(TestProfile& p, TRef<VStatusData*> entry) { return TDStream(ops, p, entry); }
    // The payloads of the blobs handed to storage since the last drain.
    std::vector<TRef<VBlob*>> Saved() { return Drain().blobs; }
    static std::vector<uint8_t> PayloadOf(const TRef<VBlob*>& blob) {
        const auto* p = static_cast<const uint8_t*>(blob->GetDataPtr());
        return std::vector<uint8_t>(p, p + blob->GetDataLength());
    }

    TestProfileOps ops;
    TestProfile spot, wash;
};
