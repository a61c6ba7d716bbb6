#pragma once
// Whole-universe operations on slot sets that the patch edits combine:
// footprints piled on or taken off, and moved with their device.

#include "foundation/VDMXBits.h"
#include "patch/VPatch.h"

namespace patchbits {

// The slots moved by offset; slots moved outside the universe are lost.
inline VDMXBits Shifted(VDMXBits const& bits, int offset) {
    VDMXBits out;
    for (int s = 0; s < kDMXSlots; ++s) {
        const int t = s + offset;
        if (bits.Get(s) && t >= 0 && t < kDMXSlots) out.Set(t, true);
    }
    return out;
}

inline VDMXBits Union(VDMXBits const& a, VDMXBits const& b) {
    VDMXBits out;
    for (int s = 0; s < kDMXSlots; ++s)
        if (a.Get(s) || b.Get(s)) out.Set(s, true);
    return out;
}

inline VDMXBits Minus(VDMXBits const& a, VDMXBits const& b) {
    VDMXBits out;
    for (int s = 0; s < kDMXSlots; ++s)
        if (a.Get(s) && !b.Get(s)) out.Set(s, true);
    return out;
}

} // namespace patchbits
