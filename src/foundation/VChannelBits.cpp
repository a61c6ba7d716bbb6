#include "foundation/VChannelBits.h"

#include "foundation/BitImage.h"
#include "foundation/VLog.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <ostream>

std::atomic<int> VChannelBits::sErrorCount{0};

namespace {

constexpr int kSize = VChannelBits::kNumChannels;
constexpr int kValidBytes = VChannelBits::kChannelBytes;

bool Valid(int index) {
    return index >= 0 && index < kSize;
}

} // namespace

VChannelBits::VChannelBits() {
    std::memset(mBits, 0, sizeof mBits);
}

VChannelBits::VChannelBits(VChannelBits const* other) {
    if (other)
        std::memcpy(mBits, other->mBits, sizeof mBits);
    else
        std::memset(mBits, 0, sizeof mBits);
}

void VChannelBits::ClearAll() {
    std::memset(mBits, 0, sizeof mBits);
}

void VChannelBits::SetAll() {
    std::memset(mBits, 0xFF, kValidBytes);
}

void VChannelBits::InvertAll() {
    for (int i = 0; i < kValidBytes; ++i) mBits[i] = static_cast<unsigned char>(~mBits[i]);
}

bool VChannelBits::IsClear() const {
    return std::all_of(mBits, mBits + kValidBytes, [](unsigned char b) { return b == 0; });
}

bool VChannelBits::Get(int index) const {
    if (!Valid(index)) {
        DoError(index);
        return false;
    }
    return bitimage::Get(mBits, index);
}

bool VChannelBits::Get(int first, int last) const {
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

void VChannelBits::Set(int index, bool value) {
    if (!Valid(index)) return DoError(index);
    bitimage::Put(mBits, index, value);
}

void VChannelBits::Clear(int index) {
    Set(index, false);
}

void VChannelBits::Invert(int index) {
    if (!Valid(index)) return DoError(index);
    bitimage::Flip(mBits, index);
}

void VChannelBits::Set(int first, int last, bool value) {
    const int low = std::min(first, last);
    const int high = std::max(first, last);
    const bool badLow = !Valid(low);
    const bool badHigh = !Valid(high);
    if (badLow) DoError(low);
    if (badHigh) DoError(high);
    if (badLow || badHigh) return;
    for (int i = low; i <= high; ++i) bitimage::Put(mBits, i, value);
}

void VChannelBits::Clear(int first, int last) {
    Set(first, last, false);
}

void VChannelBits::Invert(int first, int last) {
    if (!Valid(first)) return DoError(first);
    if (last < first || last >= kSize) return DoError(last);
    for (int i = first; i <= last; ++i) bitimage::Flip(mBits, i);
}

void VChannelBits::Copy(VChannelBits const& other, int first, int last) {
    const int low = std::min(first, last);
    const int high = std::max(first, last);
    const bool badLow = !Valid(low);
    const bool badHigh = !Valid(high);
    if (badLow) DoError(low);
    if (badHigh) DoError(high);
    if (badLow || badHigh) return;
    for (int i = low; i <= high; ++i) bitimage::Put(mBits, i, bitimage::Get(other.mBits, i));
}

int VChannelBits::FirstBit() const {
    return bitimage::NextSet(mBits, kSize, 0);
}

int VChannelBits::LastBit() const {
    return bitimage::PrevSet(mBits, kSize);
}

int VChannelBits::NextBit(int index) const {
    if (index < 0) {
        DoError(index);
        return -1;
    }
    if (index >= kSize - 1) return -1;
    return bitimage::NextSet(mBits, kSize, index + 1);
}

int VChannelBits::PrevBit(int index) const {
    if (index < 0) {
        DoError(index);
        return -1;
    }
    if (index > kSize) return -1;
    return bitimage::PrevSet(mBits, index);
}

int VChannelBits::CountBits() const {
    int count = 0;
    for (unsigned char b : mBits) count += std::popcount(b);
    return count;
}

int VChannelBits::GetLastChannelNumber() const {
    return LastBit() + 1;
}

VChannelBits& VChannelBits::operator&=(VChannelBits const& other) {
    for (int i = 0; i < kImageBytes; ++i) mBits[i] &= other.mBits[i];
    return *this;
}

VChannelBits& VChannelBits::operator|=(VChannelBits const& other) {
    for (int i = 0; i < kImageBytes; ++i) mBits[i] |= other.mBits[i];
    return *this;
}

VChannelBits& VChannelBits::operator^=(VChannelBits const& other) {
    for (int i = 0; i < kImageBytes; ++i) mBits[i] ^= other.mBits[i];
    return *this;
}

VChannelBits& VChannelBits::operator-=(VChannelBits const& other) {
    for (int i = 0; i < kImageBytes; ++i) mBits[i] &= static_cast<unsigned char>(~other.mBits[i]);
    return *this;
}

VChannelBits VChannelBits::operator&(VChannelBits const& other) const {
    return VChannelBits(*this) &= other;
}
VChannelBits VChannelBits::operator|(VChannelBits const& other) const {
    return VChannelBits(*this) |= other;
}
VChannelBits VChannelBits::operator^(VChannelBits const& other) const {
    return VChannelBits(*this) ^= other;
}
VChannelBits VChannelBits::operator-(VChannelBits const& other) const {
    return VChannelBits(*this) -= other;
}

VChannelBits VChannelBits::operator~() const {
    VChannelBits result;
    for (int i = 0; i < kValidBytes; ++i) result.mBits[i] = static_cast<unsigned char>(~mBits[i]);
    return result;
}

bool VChannelBits::operator==(VChannelBits const& other) const {
    return std::memcmp(mBits, other.mBits, sizeof mBits) == 0;
}

bool VChannelBits::operator!=(VChannelBits const& other) const {
    return !(*this == other);
}

// A negative count moves the other way.
VChannelBits& VChannelBits::operator>>=(int count) {
    bitimage::Shift(mBits, kSize, count < 0 ? -static_cast<long long>(count) : count, count >= 0);
    return *this;
}

VChannelBits& VChannelBits::operator<<=(int count) {
    bitimage::Shift(mBits, kSize, count < 0 ? -static_cast<long long>(count) : count, count < 0);
    return *this;
}

VChannelBits VChannelBits::operator>>(int count) const {
    return VChannelBits(*this) >>= count;
}
VChannelBits VChannelBits::operator<<(int count) const {
    return VChannelBits(*this) <<= count;
}

void VChannelBits::SetBits(unsigned int const* words) {
    if (words) std::memcpy(mBits, words, sizeof mBits);
}

int VChannelBits::ToRunLength(unsigned char* buffer, int length) const {
    return bitimage::EncodeRunLength(
        [this](long long i) { return bitimage::Get(mBits, static_cast<int>(i)); }, GetLastChannelNumber(),
        buffer, length);
}

void VChannelBits::FromRunLength(unsigned char const* bytes, int count) {
    ClearAll();
    bitimage::DecodeRunLength(bytes, count, [this](long long first, int run) {
        const long long end = first + run;
        for (long long i = first; i < std::min<long long>(end, kSize); ++i)
            bitimage::Put(mBits, static_cast<int>(i), true);
        // One report for the part of the run that lies past the last channel.
        if (end > kSize)
            DoError(static_cast<int>(std::min<long long>(std::max<long long>(first, kSize), INT_MAX)));
    });
}

void VChannelBits::Dump(char const*) const {}

void VChannelBits::DoDump(std::ostream& out) const {
    bitimage::DumpRanges(out, FirstBit(), [this](int i) { return bitimage::NextSet(mBits, kSize, i + 1); });
}

void VChannelBits::DoError(int index) const {
    // Saturates instead of wrapping, so the silence after the hundredth report lasts.
    int count = sErrorCount.load();
    while (count < INT_MAX && !sErrorCount.compare_exchange_weak(count, count + 1)) {
    }
    if (count == INT_MAX) return;
    ++count;
    if (count <= 100) {
        // index + 1 without signed overflow at INT_MAX.
        VLog::LogFmt(66, "BITSERROR: Attempted access of invalid channel %d",
                     static_cast<int>(static_cast<unsigned int>(index) + 1u));
    }
    if (count == 100) VLog::Log(2, "No longer reporting reporting channel errors to prevent flooding.");
}
