#pragma once

#include "foundation/VStr255.h"

#include <cstdint>

// A DMX bus (one universe of 512 slots) by number, 0 meaning no bus. Operators
// see the letter form: A to Z for buses 1 to 26, AA to ZZ for 27 to 702.
class VDMXBus {
public:
    VDMXBus() = default;
    VDMXBus(VDMXBus const&) = default;
    VDMXBus& operator=(VDMXBus const&) = default;

    void SetBusNumber(unsigned short number) { mNumber = number; }
    unsigned short GetBusNumber() const { return mNumber; }
    bool IsValid() const { return mNumber != 0; }

    // From the one or two letters that start the text; 0 for any other text.
    void SetBusLetter(VStr255& text);
    // "-" for no bus. Numbers past 702 (only reached by moving an address up
    // from the last bus) go on with three letters, AAA being 703.
    VStr255 GetBusLetter() const;

    bool operator==(VDMXBus const& other) const { return mNumber == other.mNumber; }
    bool operator!=(VDMXBus const& other) const { return mNumber != other.mNumber; }
    // Buses in number order, no bus after every real one.
    bool operator<(VDMXBus const& other) const;
    bool operator>(VDMXBus const& other) const;

    // The shared rules, also used by the operator-facing address values.
    static unsigned short NumberFromLetters(VString const& text);
    static VStr255 LettersFromNumber(unsigned short number);

private:
    unsigned short mNumber = 0;
};
