#include "foundation/VIBufferStream.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

VIBufferStream::VIBufferStream(void const* data, unsigned int size)
    : mSize(data ? size : 0), mData(static_cast<unsigned char const*>(data)), mEndReached(mSize == 0) {}

VIBufferStream::~VIBufferStream() {
    if (mOwnsData) std::free(const_cast<unsigned char*>(mData));
}

unsigned char const* VIBufferStream::GetBuffer() const {
    return mData;
}

unsigned int VIBufferStream::GetPosition() const {
    return mPosition;
}

void VIBufferStream::SetPosition(unsigned int position) {
    mPosition = std::min(position, mSize);
    mEndReached = mPosition >= mSize;
}

unsigned int VIBufferStream::GetSize() const {
    return mSize;
}

unsigned int VIBufferStream::GetSizeRemaining() const {
    return mSize - mPosition;
}

void VIBufferStream::AttachBuffer() {
    mOwnsData = true;
}

unsigned char const* VIBufferStream::Read(void* destination, unsigned int count) {
    unsigned char const* at = mData ? mData + mPosition : nullptr;
    const unsigned int available = std::min(count, mSize - mPosition);
    if (destination) {
        if (available > 0) std::memcpy(destination, at, available);
        if (available < count)
            std::memset(static_cast<unsigned char*>(destination) + available, 0, count - available);
    }
    // A skip stops at the end as well, so the returned addresses never leave the data.
    mPosition += available;
    if (mPosition >= mSize) mEndReached = true;
    return at;
}

unsigned char VIBufferStream::PeekByte() const {
    return mPosition < mSize ? mData[mPosition] : 0;
}

unsigned long long VIBufferStream::PeekValue(unsigned int size) const {
    if (static_cast<unsigned long long>(mPosition) + size > mSize) return 0;
    unsigned long long value = 0;
    for (unsigned int i = 0; i < size; ++i) {
        const unsigned int shift = mBigEndian ? 8 * (size - 1 - i) : 8 * i;
        value |= static_cast<unsigned long long>(mData[mPosition + i]) << shift;
    }
    return value;
}

unsigned short VIBufferStream::PeekWord() const {
    return static_cast<unsigned short>(PeekValue(2));
}

unsigned int VIBufferStream::PeekLong() const {
    return static_cast<unsigned int>(PeekValue(4));
}

unsigned int VIBufferStream::Search(unsigned char c) const {
    if (mPosition >= mSize) return 0;
    const void* found = std::memchr(mData + mPosition, c, mSize - mPosition);
    return found
               ? static_cast<unsigned int>(static_cast<unsigned char const*>(found) - (mData + mPosition)) + 1
               : 0;
}
