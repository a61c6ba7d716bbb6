#pragma once

// The channel data mover's conversion of one stored record to the profile
// of the device type its channel is patched with now: the preset (class 124)
// or cue (class 198) stream is read with the old profile, the values are
// carried over to the new one (parameters matched as the profiles say, the
// new profile's home values where nothing matches) and written again in the
// new profile's stream. Start-up installs the shared converter.

#include "showfiles/SbDataMgr.h"

class VProfileRecordConverter final : public SbDataMgrRecordConverter {
public:
    static VProfileRecordConverter& Shared();

    bool ConvertRecord(uint16_t classID, VProfile* oldProfile, VProfile* newProfile, uint8_t newType,
                       const uint8_t* stream, uint8_t length, std::vector<uint8_t>& out) override;
};
