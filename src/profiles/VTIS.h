#pragma once

#include "foundation/TRef.h"
#include "foundation/VFuncFilter.h"

#include "platform/foundation/PlDictionary.h"

class VBlob;
class VCDesc;
class VCDescStream;
class VHubProfileSet;
class VStatusDataIterator;
class VStatusDataMutableIterator;

// One device's status entry (values, preset and palette references, delays,
// fade times, dynamics) in two portable forms: a keyed list of descriptors
// (the TIS form) and a property-list dictionary for the interface. Static
// functions only; nothing is kept between calls.
//
// Keys inside a parameter's list: 1 value, 2 intensity 254 or 255, 4 the
// framing block, 5 to 8 a preset, colour palette, beam palette or colour
// of the colour-system table by its number, 9/10 the delay in hundredths or
// whole seconds, 11/12 the fade time likewise, 13 a fade speed, 14/15 the
// intensity's down delay and down time as packed words, 16 to 19 the
// dynamics, and 20 a keyword that marks the fade time S-shaped (its
// hundredths stand under 11). At device level key 3 holds the 3D position.
class VTIS {
public:
    VTIS() = delete;

    // Appends the device's items to an open stream; the caller opens and
    // closes the device's own list.
    static void StatusDeviceToTIS(VStatusDataIterator& status, VCDescStream& out, VFuncFilter filter);
    // Keys are the parameter numbers + 1 as decimal text.
    static platform::PlDictionary DictionaryFromStatus(VStatusDataIterator& status);
    // Reads one device's items into an entry whose layout is installed;
    // returns where the items end (null when the entry has no header).
    static const void* TISToStatusDevice(const VCDesc& device, VStatusDataMutableIterator& status,
                                         VFuncFilter filter);

    // A cue-data blob whose devices' console cue streams are given in the
    // TIS form, for the devices whose type has a profile; null on failure.
    static TRef<VBlob*> BuildTISCueDataBlobFromTD(TRef<VBlob*> cueData, TRef<VHubProfileSet*> profiles);
    // The way back has no defined form of console cue data to produce, so it
    // is refused with a logged error rather than writing a blob that no
    // reader accepts: always null.
    static TRef<VBlob*> BuildTDCueDataBlobFromTIS(TRef<VBlob*> tisData, TRef<VHubProfileSet*> profiles);
};
