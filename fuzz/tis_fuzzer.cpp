// The TIS form of a device's status: a keyed descriptor list read into a
// status entry, and console cue data turned into that form. The first byte
// picks the reader; the rest is its input.
#include "foundation/TRef.h"
#include "foundation/VCDesc.h"
#include "foundation/VSystemLog.h"
#include "profiles/VProfile.h"
#include "profiles/VTIS.h"
#include "showdata/VBlob.h"
#include "showdata/VShowDataHooks.h"
#include "showdata/VStatusData.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

class OneTypeSet : public VHubProfileSet {
public:
    OneTypeSet() : profile(new VProfile()) {
        for (uint8_t id : {1, 2, 3, 5, 19}) {
            ParamInfo r{};
            r.mParamID = id;
            r.mEncoderMaxVal = id == 2 ? 65535 : 255;
            profile->mParams.push_back(r);
            profile->mLumPInfo.mParamBits.SetParam(id);
        }
        profile->mLumPInfo.mParamBits.SetParam(4);
        profile->mLumPInfo.mParamCount = 6;
        profile->mLumPInfo.mCueParamFlagSize = 1;
        profile->mLumPInfo.mPresetParamFlagSize = 2;
        profile->UpdateDerivedInfo();
    }
    void Load(TRef<VBlob*>) override {}
    VProfile* GetPatchProfile(uint8_t) override { return profile.Get(); }
    VProfile* GetPatchProfile(const VStr255&) override { return nullptr; }
    TRef<VProfile*> profile;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Refused input is logged line by line; the lines would slow the run
    // and bury the fuzzer's own output.
    VSystemLogInstallSink([](const std::string&) {});
    if (!std::freopen("/dev/null", "w", stdout)) return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, std::size_t size) {
    if (size < 1 || size > (1u << 16)) return 0;
    static TRef<VHubProfileSet*> set(new OneTypeSet());
    const uint8_t* input = data + 1;
    const auto length = static_cast<uint32_t>(size - 1);
    if (data[0] & 1) {
        // The readers are handed streams that passed the descriptor check, as
        // the cue-data reader hands them: only a fatal result keeps a stream out.
        if (VCDesc::SanityCheck(input, length, 0xFFFF, false) > kDescFatalErrors) return 0;
        VStatusData status(static_cast<OneTypeSet*>(set.Get())->profile->mStatusEntryInfo);
        VTIS::TISToStatusDevice(VCDesc::CreateVCDesc(input, length), status.GetMutableIterator(),
                                kFullFilter);
        VStatusDataIterator it = status.GetIterator();
        (void)VTIS::DictionaryFromStatus(it);
    } else {
        auto* header = static_cast<BlobHeader*>(std::malloc(sizeof(BlobHeader) + length));
        if (!header) return 0;
        std::memset(header, 0, sizeof(BlobHeader));
        header->classID = 198;
        header->length = static_cast<uint32_t>(sizeof(BlobHeader) + length);
        if (length) std::memcpy(header + 1, input, length);
        TRef<VBlob*> blob(new VBlob(header, 0, false));
        (void)VTIS::BuildTISCueDataBlobFromTD(blob, set);
    }
    return 0;
}
