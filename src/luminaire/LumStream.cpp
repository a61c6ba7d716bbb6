#include "luminaire/LumStream.h"

#include "luminaire/LumTypes.h"

namespace vlum {

LumStream::LumStream(std::uint16_t capacity)
    : mRunningDelay(kNoTime), mRunningTime(kNoTime), mCapacity(capacity), mOverflow(0),
      mStart(new std::uint8_t[capacity + 100u]()), mOwns(1), mCursor(mStart), mBigEndian(1) {}

LumStream::LumStream(std::uint8_t* buffer, std::uint16_t capacity, std::uint8_t bigEndian)
    : mRunningDelay(kNoTime), mRunningTime(kNoTime), mCapacity(capacity), mOverflow(0), mStart(buffer),
      mOwns(0), mCursor(buffer), mBigEndian(bigEndian) {}

LumStream::~LumStream() {
    if (mOwns) delete[] mStart;
}

void LumStream::Wrap(std::uint8_t* buffer, std::uint16_t capacity) {
    if (mOwns) delete[] mStart;
    mOwns = 0;
    mStart = buffer;
    mCursor = buffer;
    mCapacity = capacity;
    mOverflow = 0;
}

void LumStream::Rewind() {
    mCursor = mStart;
    mOverflow = 0;
}

void LumStream::ResetRunningTimes() {
    mRunningDelay = kNoTime;
    mRunningTime = kNoTime;
}

std::uint16_t LumStream::Remaining() const {
    if (mStart == nullptr) return 0;
    const std::uint16_t used = Position();
    return used < mCapacity ? static_cast<std::uint16_t>(mCapacity - used) : 0;
}

void LumStream::SetPosition(std::uint16_t position) {
    if (mStart == nullptr) return;
    mCursor = mStart + (position < mCapacity ? position : mCapacity);
}

bool LumStream::WriteByte(std::uint8_t value) {
    if (Remaining() < 1) {
        mOverflow = 1;
        return false;
    }
    *mCursor++ = value;
    return true;
}

bool LumStream::WriteWord(std::uint16_t value) {
    if (Remaining() < 2) {
        mOverflow = 1;
        return false;
    }
    const std::uint8_t hi = static_cast<std::uint8_t>(value >> 8);
    const std::uint8_t lo = static_cast<std::uint8_t>(value & 0xFF);
    *mCursor++ = mBigEndian ? hi : lo;
    *mCursor++ = mBigEndian ? lo : hi;
    return true;
}

bool LumStream::PutByteAt(std::uint16_t position, std::uint8_t value) {
    if (mStart == nullptr || position >= Position()) return false;
    mStart[position] = value;
    return true;
}

std::uint8_t LumStream::ReadByte() {
    if (Remaining() < 1) return 0;
    return *mCursor++;
}

std::uint16_t LumStream::ReadWord() {
    if (Remaining() < 2) {
        if (mStart) mCursor = mStart + mCapacity;
        return 0;
    }
    const std::uint8_t a = *mCursor++;
    const std::uint8_t b = *mCursor++;
    return mBigEndian ? static_cast<std::uint16_t>(a << 8 | b) : static_cast<std::uint16_t>(b << 8 | a);
}

} // namespace vlum
