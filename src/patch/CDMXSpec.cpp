#include "patch/CDMXSpec.h"

#include "patch/VDMXAddress.h"
#include "patch/VDMXBus.h"

void CDMXBus::SetBusLetter(VStr255 const& text) {
    number = VDMXBus::NumberFromLetters(text);
}

VStr255 CDMXBus::GetBusLetter() const {
    return VDMXBus::LettersFromNumber(number);
}

bool CDMXBus::operator<(CDMXBus const& other) const {
    return number != 0 && (other.number == 0 || number < other.number);
}

bool CDMXBus::operator>(CDMXBus const& other) const {
    return other < *this;
}

VStr255 CDMXSpec::GetText() const {
    if (!bus.IsValid()) return VStr255();
    VStr255 text = bus.GetBusLetter();
    text.Append(static_cast<int>(channel));
    return text;
}

bool CDMXSpec::SetText(VStr255 const& text) {
    unsigned short number = 0;
    int slot = 0;
    if (!ParseDMXAddressText(text, number, slot)) return false;
    bus.number = number;
    channel = static_cast<short>(slot);
    return true;
}

bool CDMXSpec::operator<(CDMXSpec const& other) const {
    if (bus != other.bus) return bus < other.bus;
    if (channel == other.channel) return false;
    if (channel == 0) return false;
    if (other.channel == 0) return true;
    return channel < other.channel;
}
