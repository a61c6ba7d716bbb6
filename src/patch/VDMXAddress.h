#pragma once

#include "foundation/VDMXBits.h"
#include "foundation/VStr255.h"
#include "patch/VDMXBus.h"

#include <cstdint>

// The place of one device on a DMX bus: the bus, the first slot (1 to 512),
// the slots it occupies (slot n as bit n - 1), whether it is valid, and what
// happens when arithmetic pushes it past slot 512.
class VDMXAddress {
public:
    // With this mode an address pushed past slot 512 continues on the next
    // bus; with any other it becomes invalid.
    static constexpr int32_t kWrapToNextBus = 1;

    VDMXAddress();
    VDMXAddress(VDMXAddress const&) = default;
    VDMXAddress& operator=(VDMXAddress const&) = default;
    VDMXAddress(unsigned short bus, VDMXBits const& footprint);
    VDMXAddress(unsigned short bus, unsigned short start, VDMXBits const& footprint);
    VDMXAddress(unsigned short bus, unsigned short start, unsigned int count);

    // Clears valid unless the bus is valid, the start lies in 1 to 512 and
    // the footprint holds it.
    void Validate();

    VDMXBus const& GetBus() const { return mBus; }
    unsigned short GetBusNumber() const { return mBus.GetBusNumber(); }
    unsigned short GetStartAddress() const { return mStart; }
    VDMXBits const& GetFootprint() const { return mFootprint; }
    bool IsValid() const { return mValid; }
    int32_t GetWrapMode() const { return mWrapMode; }

    // Bus letters and the start in decimal ("A12"); empty without a bus.
    VStr255 GetText() const;
    // Takes the bus and start of an address text; footprint, validity and
    // wrap mode stay. False, and nothing changed, for a text that is not one.
    bool SetText(VStr255 const& text);

    // Both valid with the same bus, start and footprint.
    bool operator==(VDMXAddress const& other) const;
    bool operator!=(VDMXAddress const& other) const { return !(*this == other); }

    VDMXAddress operator+(unsigned int slots) const;
    VDMXAddress& operator+=(unsigned int slots);
    VDMXAddress operator-(unsigned int slots) const;
    VDMXAddress& operator-=(unsigned int slots);
    VDMXAddress operator|(VDMXAddress const& other) const;
    VDMXAddress& operator|=(VDMXAddress const& other);
    VDMXAddress operator&(VDMXAddress const& other) const;
    VDMXAddress& operator&=(VDMXAddress const& other);

private:
    VDMXBus mBus;
    unsigned short mStart = 0;
    VDMXBits mFootprint;
    bool mValid = false;
    int32_t mWrapMode = kWrapToNextBus;
};

// Reads an address text ("A12", "aa 1"): white space anywhere is ignored,
// one or two bus letters, then the slot 1 to 512. Shared with the
// operator-facing address values.
bool ParseDMXAddressText(VString const& text, unsigned short& bus, int& slot);
