#include "patch/VDMXAddress.h"

#include <climits>

namespace {

constexpr int kLastSlot = 512;

bool IsSpace(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool IsLetter(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}

} // namespace

bool ParseDMXAddressText(VString const& text, unsigned short& bus, int& slot) {
    unsigned char compact[256];
    int n = 0;
    unsigned char const* p = text.PStr();
    for (int i = 1; i <= p[0]; ++i)
        if (!IsSpace(p[i])) compact[n++] = p[i];
    if (n == 0 || !IsLetter(compact[0])) return false;
    int letters = (n > 1 && IsLetter(compact[1])) ? 2 : 1;
    if (letters >= n || !IsDigit(compact[letters])) return false;
    // Decimal digits up to the first other character, saturating like the
    // platform's string-to-integer conversion.
    long long value = 0;
    for (int i = letters; i < n && IsDigit(compact[i]); ++i) {
        value = value * 10 + (compact[i] - '0');
        if (value > INT_MAX) value = INT_MAX;
    }
    if (value < 1 || value > kLastSlot) return false;
    VStr255 letterText(compact, static_cast<unsigned char>(letters));
    bus = VDMXBus::NumberFromLetters(letterText);
    slot = static_cast<int>(value);
    return true;
}

VDMXAddress::VDMXAddress() = default;

VDMXAddress::VDMXAddress(unsigned short bus, VDMXBits const& footprint)
    : mFootprint(footprint), mValid(true) {
    mBus.SetBusNumber(bus);
    int first = footprint.FirstBit();
    mStart = first < 0 ? 0 : static_cast<unsigned short>(first + 1);
    Validate();
}

VDMXAddress::VDMXAddress(unsigned short bus, unsigned short start, VDMXBits const& footprint)
    : mStart(start), mFootprint(footprint), mValid(true) {
    mBus.SetBusNumber(bus);
    Validate();
}

VDMXAddress::VDMXAddress(unsigned short bus, unsigned short start, unsigned int count) : mStart(start) {
    mBus.SetBusNumber(bus);
    if (start == 0 || static_cast<unsigned long long>(start) + count - 1 > kLastSlot) return;
    if (count > 0) mFootprint.Set(start - 1, static_cast<int>(start + count - 2), true);
    mValid = true;
    Validate();
}

void VDMXAddress::Validate() {
    if (!mValid) return;
    mValid = mBus.IsValid() && mStart >= 1 && mStart <= kLastSlot && !mFootprint.IsClear() &&
             mFootprint.Get(mStart - 1);
}

VStr255 VDMXAddress::GetText() const {
    if (!mBus.IsValid()) return VStr255();
    VStr255 text = mBus.GetBusLetter();
    text.Append(static_cast<int>(mStart));
    return text;
}

bool VDMXAddress::SetText(VStr255 const& text) {
    unsigned short bus = 0;
    int slot = 0;
    if (!ParseDMXAddressText(text, bus, slot)) return false;
    mBus.SetBusNumber(bus);
    mStart = static_cast<unsigned short>(slot);
    return true;
}

bool VDMXAddress::operator==(VDMXAddress const& other) const {
    return mValid && other.mValid && mBus == other.mBus && mStart == other.mStart &&
           mFootprint == other.mFootprint;
}

VDMXAddress VDMXAddress::operator+(unsigned int slots) const {
    VDMXAddress moved(*this);
    moved += slots;
    return moved;
}

VDMXAddress& VDMXAddress::operator+=(unsigned int slots) {
    if (!mValid) return *this;
    // Valid, so the footprint is not empty.
    if (static_cast<unsigned long long>(mFootprint.LastBit()) + slots > kLastSlot - 1) {
        if (mWrapMode != kWrapToNextBus) {
            mValid = false;
            return *this;
        }
        // The footprint starts again at slot 1 of the next bus, as it stood
        // relative to its start; the distance itself is not carried over.
        mFootprint <<= mStart - 1;
        mBus.SetBusNumber(static_cast<unsigned short>(mBus.GetBusNumber() + 1));
        mStart = 1;
    } else {
        mStart = static_cast<unsigned short>(mStart + slots);
        mFootprint >>= static_cast<int>(slots);
    }
    Validate();
    return *this;
}

VDMXAddress VDMXAddress::operator-(unsigned int slots) const {
    VDMXAddress moved(*this);
    moved -= slots;
    return moved;
}

VDMXAddress& VDMXAddress::operator-=(unsigned int slots) {
    if (!mValid) return *this;
    if (static_cast<unsigned int>(mFootprint.FirstBit()) < slots) {
        mValid = false;
        return *this;
    }
    mStart = static_cast<unsigned short>(mStart - slots);
    mFootprint <<= static_cast<int>(slots);
    Validate();
    return *this;
}

VDMXAddress VDMXAddress::operator|(VDMXAddress const& other) const {
    if (!mValid || !other.mValid) return VDMXAddress();
    VDMXAddress result(*this);
    result |= other;
    return result;
}

VDMXAddress& VDMXAddress::operator|=(VDMXAddress const& other) {
    if (!mValid || !other.mValid) return *this;
    if (mBus != other.mBus) {
        mValid = false;
        return *this;
    }
    if (other.mStart < mStart) mStart = other.mStart;
    mFootprint |= other.mFootprint;
    Validate();
    return *this;
}

VDMXAddress VDMXAddress::operator&(VDMXAddress const& other) const {
    if (!mValid || !other.mValid) return VDMXAddress();
    VDMXAddress result(*this);
    if (mBus != other.mBus) {
        result.mValid = false;
        return result;
    }
    result.mFootprint &= other.mFootprint;
    int first = result.mFootprint.FirstBit();
    result.mStart = first < 0 ? 0 : static_cast<unsigned short>(first + 1);
    result.Validate();
    return result;
}

VDMXAddress& VDMXAddress::operator&=(VDMXAddress const& other) {
    if (!mValid || !other.mValid) return *this;
    if (mBus != other.mBus) {
        mValid = false;
        return *this;
    }
    mFootprint &= other.mFootprint;
    int first = mFootprint.FirstBit();
    if (first >= 0) mStart = static_cast<unsigned short>(first + 1);
    Validate();
    return *this;
}
