#pragma once

// Device layouts for the status-data tests, made the way a profile makes
// them: used parameters by index, which of them take two-byte values or
// two-byte palette references.

#include "showdata/StatusEntryProfileInfo.h"
#include "showdata/VStatusData.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

inline VFuncFilter IndexSet(std::initializer_list<unsigned> indexes) {
    VFuncFilter set;
    for (unsigned i : indexes) set.SetParam(i + 1);
    return set;
}

inline StatusEntryProfileInfo MakeInfo(uint8_t deviceType, std::initializer_list<unsigned> used,
                                       std::initializer_list<unsigned> twoByte = {},
                                       std::initializer_list<unsigned> twoBytePalette = {}) {
    StatusEntryProfileInfo info{};
    info.deviceType = deviceType;
    unsigned highest = 0, n = 0;
    for (unsigned i : used) {
        info.usedParams.SetParam(i + 1);
        highest = i + 1 > highest ? i + 1 : highest;
        ++n;
    }
    info.slotCount = static_cast<uint8_t>(highest);
    info.bitmapBytes = (n + 7) / 8;
    info.cueHeaderLength = 1;
    info.presetHeaderLength = (n + 10) / 8;
    info.twoByteValues = IndexSet(twoByte);
    info.twoByteValuesPreset = info.twoByteValues;
    info.twoBytePalettes = IndexSet(twoBytePalette);
    return info;
}

// An online entry of the layout, otherwise zero.
inline StatusEntry MakeEntry(const StatusEntryProfileInfo& info) {
    StatusEntry e{};
    e.info = info;
    e.online = true;
    return e;
}
