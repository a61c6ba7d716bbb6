#include "foundation/VBits.h"

#include "foundation/BitImage.h"
#include "foundation/VLog.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>

std::atomic<int> VBits::sErrorCount{0};

void VBits::Init(unsigned int size) {
    mSize = size;
    mWordCount = static_cast<unsigned int>((static_cast<unsigned long long>(size) + 31) / 32);
    mFullWordCount = size / 32;
    mLastWordIndex = mWordCount > 0 ? mWordCount - 1 : 0;
    mLastWordMask = (size % 32) ? ~(0xFFFFFFFFu >> (size % 32)) : 0;
}

VBits::VBits(unsigned int size) {
    Init(size);
    mWords = new unsigned int[mWordCount > 0 ? mWordCount : 1]();
    mOwnsBuffer = true;
}

VBits::VBits(void* buffer, unsigned int size) {
    Init(size);
    if (buffer) {
        mWords = static_cast<unsigned int*>(buffer);
        std::memset(mWords, 0, mWordCount * sizeof(unsigned int));
    } else {
        mWords = new unsigned int[mWordCount > 0 ? mWordCount : 1]();
        mOwnsBuffer = true;
    }
}

VBits::VBits(VBits const& other) {
    Init(other.mSize);
    mWords = new unsigned int[mWordCount > 0 ? mWordCount : 1]();
    mOwnsBuffer = true;
    std::memcpy(mWords, other.mWords, mWordCount * sizeof(unsigned int));
}

VBits& VBits::operator=(VBits const& other) {
    if (&other == this) return *this;
    std::memcpy(mWords, other.mWords, std::min(mWordCount, other.mWordCount) * sizeof(unsigned int));
    MaskLastWord();
    return *this;
}

VBits::~VBits() {
    if (mOwnsBuffer) delete[] mWords;
}

unsigned int VBits::Word(unsigned int i) const {
    return (i == mFullWordCount && mLastWordMask) ? (mWords[i] & mLastWordMask) : mWords[i];
}

void VBits::MaskLastWord() {
    if (mLastWordMask) mWords[mLastWordIndex] &= mLastWordMask;
}

void VBits::ClearAll() {
    std::memset(mWords, 0, mWordCount * sizeof(unsigned int));
}

void VBits::SetAll() {
    std::memset(mWords, 0xFF, mWordCount * sizeof(unsigned int));
    MaskLastWord();
}

void VBits::InvertAll() {
    for (unsigned int i = 0; i < mWordCount; ++i) mWords[i] = ~mWords[i];
    MaskLastWord();
}

bool VBits::IsClear() const {
    for (unsigned int i = 0; i < mWordCount; ++i) {
        if (Word(i)) return false;
    }
    return true;
}

bool VBits::Get(unsigned int index) const {
    if (index >= mSize) {
        DoError(index);
        return false;
    }
    return Bit(index);
}

bool VBits::Get(unsigned int first, unsigned int last) const {
    if (first > last || last >= mSize) return false;
    const long long found = NextSet(first);
    return found >= 0 && found <= last;
}

void VBits::Set(unsigned int index, bool value) {
    if (index >= mSize) return;
    const unsigned int mask = 0x80000000u >> (index & 31);
    if (value)
        mWords[index >> 5] |= mask;
    else
        mWords[index >> 5] &= ~mask;
}

void VBits::Clear(unsigned int index) {
    Set(index, false);
}

void VBits::Invert(unsigned int index) {
    if (index >= mSize) return;
    mWords[index >> 5] ^= 0x80000000u >> (index & 31);
}

void VBits::Set(unsigned int first, unsigned int last, bool value) {
    if (last >= mSize) return;
    for (unsigned long long i = first; i <= last; ++i) Set(static_cast<unsigned int>(i), value);
}

void VBits::Clear(unsigned int first, unsigned int last) {
    if (last >= mSize || last < first) return;
    Set(first, last, false);
}

void VBits::Invert(unsigned int first, unsigned int last) {
    if (last < first || last >= mSize) return;
    for (unsigned long long i = first; i <= last; ++i) Invert(static_cast<unsigned int>(i));
}

long long VBits::NextSet(unsigned long long from) const {
    for (unsigned long long i = from; i < mSize; i = (i | 31) + 1) {
        const unsigned int word = Word(static_cast<unsigned int>(i >> 5)) & (0xFFFFFFFFu >> (i & 31));
        if (word) {
            const unsigned long long index = (i & ~31ull) + static_cast<unsigned int>(std::countl_zero(word));
            return index < mSize ? static_cast<long long>(index) : -1;
        }
    }
    return -1;
}

long long VBits::PrevSet(unsigned long long below) const {
    for (long long i = static_cast<long long>(std::min<unsigned long long>(below, mSize)) - 1; i >= 0;
         i = (i & ~31ll) - 1) {
        const unsigned int word = Word(static_cast<unsigned int>(i >> 5)) & (0xFFFFFFFFu << (31 - (i & 31)));
        if (word) return (i & ~31ll) + 31 - std::countr_zero(word);
    }
    return -1;
}

int VBits::FirstBit() const {
    return static_cast<int>(NextSet(0));
}

int VBits::LastBit() const {
    return static_cast<int>(PrevSet(mSize));
}

int VBits::NextBit(unsigned int index) const {
    if (index == 0xFFFFFFFFu) return static_cast<int>(NextSet(0));
    return static_cast<int>(NextSet(static_cast<unsigned long long>(index) + 1));
}

int VBits::PrevBit(unsigned int index) const {
    if (index == 0xFFFFFFFFu || index == 0) {
        DoError(index);
        return -1;
    }
    if (index > mSize) {
        DoError(index);
        index = mSize;
    }
    return static_cast<int>(PrevSet(index));
}

int VBits::CountBits() const {
    unsigned int count = 0;
    for (unsigned int i = 0; i < mWordCount; ++i) count += static_cast<unsigned int>(std::popcount(Word(i)));
    return static_cast<int>(count);
}

int VBits::GetLastSet() const {
    return LastBit() + 1;
}

VBits& VBits::operator&=(VBits const& other) {
    const unsigned int n = std::min(mWordCount, other.mWordCount);
    for (unsigned int i = 0; i < n; ++i) mWords[i] &= other.mWords[i];
    MaskLastWord();
    return *this;
}

VBits& VBits::operator|=(VBits const& other) {
    const unsigned int n = std::min(mWordCount, other.mWordCount);
    for (unsigned int i = 0; i < n; ++i) mWords[i] |= other.mWords[i];
    MaskLastWord();
    return *this;
}

VBits& VBits::operator^=(VBits const& other) {
    const unsigned int n = std::min(mWordCount, other.mWordCount);
    for (unsigned int i = 0; i < n; ++i) mWords[i] ^= other.mWords[i];
    MaskLastWord();
    return *this;
}

VBits& VBits::operator-=(VBits const& other) {
    const unsigned int n = std::min(mWordCount, other.mWordCount);
    for (unsigned int i = 0; i < n; ++i) mWords[i] &= ~other.mWords[i];
    MaskLastWord();
    return *this;
}

VBits VBits::operator&(VBits const& other) const {
    return VBits(*this) &= other;
}
VBits VBits::operator|(VBits const& other) const {
    return VBits(*this) |= other;
}
VBits VBits::operator^(VBits const& other) const {
    return VBits(*this) ^= other;
}
VBits VBits::operator-(VBits const& other) const {
    return VBits(*this) -= other;
}

VBits VBits::operator~() const {
    VBits result(*this);
    result.InvertAll();
    return result;
}

bool VBits::operator==(VBits const& other) const {
    const unsigned int n = std::min(mWordCount, other.mWordCount);
    return std::memcmp(mWords, other.mWords, n * sizeof(unsigned int)) == 0;
}

bool VBits::operator!=(VBits const& other) const {
    return !(*this == other);
}

void VBits::Shift(unsigned int count, bool up) {
    if (count == 0) return;
    if (count >= mSize) return ClearAll();
    MaskLastWord(); // raw loads may have left bits past the size
    const unsigned int whole = count / 32;
    const unsigned int rest = count % 32;
    const auto at = [&](long long i) -> unsigned int {
        return (i >= 0 && i < static_cast<long long>(mWordCount)) ? mWords[i] : 0u;
    };
    if (up) {
        for (long long i = static_cast<long long>(mWordCount) - 1; i >= 0; --i) {
            const long long source = i - whole;
            unsigned int value = at(source) >> rest;
            if (rest) value |= at(source - 1) << (32 - rest);
            mWords[i] = value;
        }
    } else {
        for (long long i = 0; i < static_cast<long long>(mWordCount); ++i) {
            const long long source = i + whole;
            unsigned int value = at(source) << rest;
            if (rest) value |= at(source + 1) >> (32 - rest);
            mWords[i] = value;
        }
    }
    MaskLastWord();
}

VBits& VBits::operator>>=(unsigned int count) {
    Shift(count, true);
    return *this;
}

VBits& VBits::operator<<=(unsigned int count) {
    Shift(count, false);
    return *this;
}

VBits VBits::operator>>(unsigned int count) const {
    return VBits(*this) >>= count;
}
VBits VBits::operator<<(unsigned int count) const {
    return VBits(*this) <<= count;
}

void VBits::SetBits(void const* bytes, unsigned int bitCount) {
    ClearAll();
    if (bitCount < mSize) DoError(bitCount);
    if (!bytes) return;
    const unsigned long long own = (static_cast<unsigned long long>(mSize) + 7) / 8;
    const unsigned long long given = (static_cast<unsigned long long>(bitCount) + 7) / 8;
    std::memcpy(mWords, bytes, static_cast<std::size_t>(std::min(own, given)));
}

int VBits::ToRunLength(unsigned char* buffer, int length) const {
    return bitimage::EncodeRunLength([this](long long i) { return Bit(static_cast<unsigned int>(i)); },
                                     GetLastSet(), buffer, length);
}

void VBits::FromRunLength(unsigned char const* bytes, int count) {
    ClearAll();
    bitimage::DecodeRunLength(bytes, count, [this](long long first, int run) {
        const long long end = std::min<long long>(first + run, mSize);
        for (long long i = first; i < end; ++i) Set(static_cast<unsigned int>(i), true);
    });
}

void VBits::DoError(unsigned int index) const {
    int count = sErrorCount.load();
    while (count < INT_MAX && !sErrorCount.compare_exchange_weak(count, count + 1)) {
    }
    if (count == INT_MAX) return;
    ++count;
    if (count <= 100) {
        VLog::LogFmt(66, "BITSERROR: VBits invalid access %d, max %d", static_cast<int>(index + 1u),
                     static_cast<int>(mSize));
    }
    if (count == 100) VLog::Log(2, "No longer reporting VBits errors to prevent flooding.");
}
