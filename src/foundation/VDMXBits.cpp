#include "foundation/VDMXBits.h"

#include "foundation/BitImage.h"
#include "foundation/VLog.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <ostream>

std::atomic<int> VDMXBits::sErrorCount{0};

namespace {

constexpr int kSize = VDMXBits::kNumSlots;
constexpr int kValidBytes = VDMXBits::kSlotBytes;

bool Valid(int index) {
    return index >= 0 && index < kSize;
}

} // namespace

VDMXBits::VDMXBits() {
    std::memset(mBits, 0, sizeof mBits);
}

VDMXBits::VDMXBits(VDMXBits const* other) {
    if (other)
        std::memcpy(mBits, other->mBits, sizeof mBits);
    else
        std::memset(mBits, 0, sizeof mBits);
}

void VDMXBits::ClearAll() {
    std::memset(mBits, 0, sizeof mBits);
}

void VDMXBits::SetAll() {
    std::memset(mBits, 0xFF, kValidBytes);
}

void VDMXBits::InvertAll() {
    for (int i = 0; i < kValidBytes; ++i) mBits[i] = static_cast<unsigned char>(~mBits[i]);
}

bool VDMXBits::IsClear() const {
    return std::all_of(mBits, mBits + kValidBytes, [](unsigned char b) { return b == 0; });
}

bool VDMXBits::Get(int index) const {
    if (!Valid(index)) {
        DoError(index);
        return false;
    }
    return bitimage::Get(mBits, index);
}

bool VDMXBits::Get(int first, int last) const {
    if (!Valid(first)) {
        DoError(first);
        return false;
    }
    if (last < first || last >= kSize) {
        DoError(last);
        return false;
    }
    const int found = bitimage::NextSet(mBits, kSize, first);
    return found >= 0 && found <= last;
}

void VDMXBits::Set(int index, bool value) {
    if (!Valid(index)) return DoError(index);
    bitimage::Put(mBits, index, value);
}

void VDMXBits::Clear(int index) {
    Set(index, false);
}

void VDMXBits::Invert(int index) {
    if (!Valid(index)) return DoError(index);
    bitimage::Flip(mBits, index);
}

void VDMXBits::Set(int first, int last, bool value) {
    const int low = std::min(first, last);
    const int high = std::max(first, last);
    const bool badLow = !Valid(low);
    const bool badHigh = !Valid(high);
    if (badLow) DoError(low);
    if (badHigh) DoError(high);
    if (badLow || badHigh) return;
    for (int i = low; i <= high; ++i) bitimage::Put(mBits, i, value);
}

void VDMXBits::Clear(int first, int last) {
    Set(first, last, false);
}

void VDMXBits::Invert(int first, int last) {
    if (!Valid(first)) return DoError(first);
    if (last < first || last >= kSize) return DoError(last);
    for (int i = first; i <= last; ++i) bitimage::Flip(mBits, i);
}

void VDMXBits::Copy(VDMXBits const& other, int first, int last) {
    const int low = std::min(first, last);
    const int high = std::max(first, last);
    const bool badLow = !Valid(low);
    const bool badHigh = !Valid(high);
    if (badLow) DoError(low);
    if (badHigh) DoError(high);
    if (badLow || badHigh) return;
    for (int i = low; i <= high; ++i) bitimage::Put(mBits, i, bitimage::Get(other.mBits, i));
}

int VDMXBits::FirstBit() const {
    return bitimage::NextSet(mBits, kSize, 0);
}

int VDMXBits::LastBit() const {
    return bitimage::PrevSet(mBits, kSize);
}

int VDMXBits::NextBit(int index) const {
    if (index < 0) {
        DoError(index);
        return -1;
    }
    if (index >= kSize - 1) return -1;
    return bitimage::NextSet(mBits, kSize, index + 1);
}

int VDMXBits::PrevBit(int index) const {
    if (index < 0) {
        DoError(index);
        return -1;
    }
    if (index > kSize) return -1;
    return bitimage::PrevSet(mBits, index);
}

int VDMXBits::CountBits() const {
    int count = 0;
    for (unsigned char b : mBits) count += std::popcount(b);
    return count;
}

int VDMXBits::GetLastSet() const {
    return LastBit() + 1;
}

VDMXBits& VDMXBits::operator&=(VDMXBits const& other) {
    for (int i = 0; i < kImageBytes; ++i) mBits[i] &= other.mBits[i];
    return *this;
}

VDMXBits& VDMXBits::operator|=(VDMXBits const& other) {
    for (int i = 0; i < kImageBytes; ++i) mBits[i] |= other.mBits[i];
    return *this;
}

VDMXBits& VDMXBits::operator^=(VDMXBits const& other) {
    for (int i = 0; i < kImageBytes; ++i) mBits[i] ^= other.mBits[i];
    return *this;
}

VDMXBits& VDMXBits::operator-=(VDMXBits const& other) {
    for (int i = 0; i < kImageBytes; ++i) mBits[i] &= static_cast<unsigned char>(~other.mBits[i]);
    return *this;
}

VDMXBits VDMXBits::operator&(VDMXBits const& other) const {
    return VDMXBits(*this) &= other;
}
VDMXBits VDMXBits::operator|(VDMXBits const& other) const {
    return VDMXBits(*this) |= other;
}
VDMXBits VDMXBits::operator^(VDMXBits const& other) const {
    return VDMXBits(*this) ^= other;
}
VDMXBits VDMXBits::operator-(VDMXBits const& other) const {
    return VDMXBits(*this) -= other;
}

VDMXBits VDMXBits::operator~() const {
    VDMXBits result;
    for (int i = 0; i < kValidBytes; ++i) result.mBits[i] = static_cast<unsigned char>(~mBits[i]);
    return result;
}

bool VDMXBits::operator==(VDMXBits const& other) const {
    return std::memcmp(mBits, other.mBits, sizeof mBits) == 0;
}

bool VDMXBits::operator!=(VDMXBits const& other) const {
    return !(*this == other);
}

// A negative count moves the other way.
VDMXBits& VDMXBits::operator>>=(int count) {
    bitimage::Shift(mBits, kSize, count < 0 ? -static_cast<long long>(count) : count, count >= 0);
    return *this;
}

VDMXBits& VDMXBits::operator<<=(int count) {
    bitimage::Shift(mBits, kSize, count < 0 ? -static_cast<long long>(count) : count, count < 0);
    return *this;
}

VDMXBits VDMXBits::operator>>(int count) const {
    return VDMXBits(*this) >>= count;
}
VDMXBits VDMXBits::operator<<(int count) const {
    return VDMXBits(*this) <<= count;
}

void VDMXBits::SetBits(unsigned int const* words) {
    if (words) std::memcpy(mBits, words, sizeof mBits);
}

int VDMXBits::ToRunLength(unsigned char* buffer, int length) const {
    return bitimage::EncodeRunLength(
        [this](long long i) { return bitimage::Get(mBits, static_cast<int>(i)); }, GetLastSet(), buffer,
        length);
}

void VDMXBits::FromRunLength(unsigned char const* bytes, int count) {
    ClearAll();
    bitimage::DecodeRunLength(bytes, count, [this](long long first, int run) {
        const long long end = first + run;
        for (long long i = first; i < std::min<long long>(end, kSize); ++i)
            bitimage::Put(mBits, static_cast<int>(i), true);
        // One report for the part of the run that lies past the last slot.
        if (end > kSize)
            DoError(static_cast<int>(std::min<long long>(std::max<long long>(first, kSize), INT_MAX)));
    });
}

void VDMXBits::Dump(char const*) const {}

void VDMXBits::DoDump(std::ostream& out) const {
    bitimage::DumpRanges(out, FirstBit(), [this](int i) { return bitimage::NextSet(mBits, kSize, i + 1); });
}

void VDMXBits::DoError(int index) const {
    // Saturates instead of wrapping, so the silence after the hundredth report lasts.
    int count = sErrorCount.load();
    while (count < INT_MAX && !sErrorCount.compare_exchange_weak(count, count + 1)) {
    }
    if (count == INT_MAX) return;
    ++count;
    if (count <= 100) {
        VLog::LogFmt(66, "BITSERROR: Attempted access of invalid DMX channel %li",
                     static_cast<long>(index) + 1);
    }
    if (count == 100) VLog::Log(2, "No longer reporting reporting DMX channel errors to prevent flooding.");
}
