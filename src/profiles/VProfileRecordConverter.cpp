#include "profiles/VProfileRecordConverter.h"

#include "foundation/VFuncFilter.h"
#include "foundation/VIBufferStream.h"
#include "foundation/VOBufferStream.h"
#include "profiles/VProfile.h"
#include "showdata/VShowData.h"
#include "showdata/VStatusData.h"

namespace {
constexpr uint16_t kPresetClass = 124;
constexpr uint16_t kCueClass = 198;
} // namespace

VProfileRecordConverter& VProfileRecordConverter::Shared() {
    static VProfileRecordConverter converter;
    return converter;
}

bool VProfileRecordConverter::ConvertRecord(uint16_t classID, VProfile* oldProfile, VProfile* newProfile,
                                            uint8_t newType, const uint8_t* stream, uint8_t length,
                                            std::vector<uint8_t>& out) {
    if ((classID != kPresetClass && classID != kCueClass) || !oldProfile || !newProfile || !stream) return false;
    VStatusData status;
    VIBufferStream in(stream, length);
    if (classID == kPresetClass)
        oldProfile->TDPresetStreamToStatus(in, status.GetMutableIterator());
    else
        oldProfile->TDCueStreamToStatus(in, length, status.GetMutableIterator(), kFullFilter);
    // The profiles are held by the show's profile set while the mover works;
    // the counted reference only borrows the old one.
    newProfile->ConvertStatusToType(status.GetMutableIterator(), VShowData::Existing(), TRef<VProfile*>(oldProfile),
                                    true);
    VOBufferStream written(2 + 255);
    written.Write(&newType, 1);
    if (classID == kPresetClass)
        newProfile->StatusToTDPresetStream(written, status.GetMutableIterator(), kFFAllParms);
    else
        newProfile->StatusToTDCueStream(written, status.GetMutableIterator());
    if (written.IsFull() || written.GetPosition() < 2) return false;
    out.insert(out.end(), written.GetBuffer(), written.GetBuffer() + written.GetPosition());
    return true;
}
