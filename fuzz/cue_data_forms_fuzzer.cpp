// Cue-data blobs (class 198) in any of their forms, damaged in any way: the
// input is the payload of one blob. It is read as a stored TD blob (into the
// TIS and NS forms, for preset utilisation and the cue's maximum time), as a
// TIS blob (back into the TD form, and as log text) and as an NS archive
// (back into the TD form). Device types 1 to 8 have profiles.
#include "../tests/showdata/ProfileOpsTestSupport.h"

#include "showdata/VCueList.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

class FuzzCueList : public VCueListBase {
public:
    FuzzCueList() {
        for (uint8_t t = 1; t <= 8; ++t) {
            profiles[t].info = MakeInfo(t, {0, 1, 2, 3, static_cast<unsigned>(t + 3), 18}, {t % 2 ? 1u : 4u}, {2});
            profiles[t].name = "Fuzz/Device/" + std::to_string(t);
        }
    }
    void SetCueEditEnabled(bool) override {}
    uint32_t GetSelectedCue() override { return 0; }
    void NotifyCue(TRef<VCue*>, int16_t) override {}
    void RequestBlobs(uint16_t) override {}
    void StoreBlob(TRef<VBlob*>) override {}
    void SetLoaded() override {}
    VProfile* GetProfile(uint8_t type) override {
        return type >= 1 && type <= 8 ? AsProfile(&profiles[type]) : nullptr;
    }

    TestProfile profiles[9];
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) return 0;
    static TestProfileOps ops;
    static FuzzCueList list;
    TRef<VBlob*> blob = new VBlob(data, static_cast<uint32_t>(size), 198, 0, 5, 2);
    list.BuildTISCueDataBlobFromTD(blob);
    list.BuildNSCueDataBlobFromTD(blob);
    VPresetUtilizationBuilder builder;
    list.GetPresetUtilizations(blob, builder);
    list.SetMaxCueTime(blob, 500);
    list.BuildTDCueDataBlobFromTIS(blob);
    list.BuildTDCueDataBlobFromNS(blob);
    std::string text;
    list.TISBlobToLogText(blob, text);
    if (TRef<VBlob*> tis = list.BuildTISCueDataBlobFromTD(blob)) list.BuildTDCueDataBlobFromTIS(tis);
    return 0;
}
