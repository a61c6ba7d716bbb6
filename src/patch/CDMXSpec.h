#pragma once

#include "foundation/VStr255.h"

#include <cstdint>

// A DMX bus number as an operator types it: A to Z for 1 to 26, AA to ZZ for
// 27 to 702, "-" for none (0).
class CDMXBus {
public:
    CDMXBus() = default;
    explicit CDMXBus(unsigned short number) : number(number) {}
    CDMXBus(CDMXBus const&) = default;
    CDMXBus& operator=(CDMXBus const&) = default;

    void SetBusNumber(unsigned short n) { number = n; }
    unsigned short GetBusNumber() const { return number; }
    bool IsValid() const { return number != 0; }
    // 0 unless the text starts with exactly one or two letters.
    void SetBusLetter(VStr255 const& text);
    VStr255 GetBusLetter() const;

    bool operator==(CDMXBus const& other) const { return number == other.number; }
    bool operator!=(CDMXBus const& other) const { return number != other.number; }
    // Number order, no bus after every real one.
    bool operator<(CDMXBus const& other) const;
    bool operator>(CDMXBus const& other) const;

    unsigned short number = 0;
};

// One DMX address as an operator types it: bus letters followed by the slot
// ("A12" is slot 12 of bus A).
class CDMXSpec {
public:
    CDMXSpec() = default;
    CDMXSpec(CDMXBus const& bus, short channel) : bus(bus), channel(channel) {}
    CDMXSpec(CDMXSpec const&) = default;
    CDMXSpec& operator=(CDMXSpec const&) = default;

    CDMXBus const& GetBus() const { return bus; }
    short GetChannel() const { return channel; }
    bool IsValid() const { return bus.IsValid() && channel >= 1 && channel <= 512; }
    void Clear() {
        bus.number = 0;
        channel = 0;
    }

    // Empty without a bus.
    VStr255 GetText() const;
    // False, and the value unchanged, for anything but one or two bus
    // letters and a slot 1 to 512 (white space anywhere is ignored).
    bool SetText(VStr255 const& text);

    bool operator==(CDMXSpec const& other) const { return bus == other.bus && channel == other.channel; }
    bool operator!=(CDMXSpec const& other) const { return !(*this == other); }
    // By bus, then by slot; a missing bus or slot sorts last.
    bool operator<(CDMXSpec const& other) const;
    bool operator>(CDMXSpec const& other) const { return other < *this; }

    CDMXBus bus;
    short channel = 0;
};
