#include "foundation/VOBufferStream.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

VOBufferStream::VOBufferStream(unsigned int initialSize, bool throwOnAllocFail)
    : mGrowBy(initialSize), mOwnsBuffer(true), mThrowOnAllocFail(throwOnAllocFail) {
    if (initialSize > 0) {
        mBuffer = static_cast<unsigned char*>(std::malloc(initialSize));
        // Without memory the stream starts empty and tries again on the first write.
        if (mBuffer) mCapacity = initialSize;
    }
}

VOBufferStream::VOBufferStream(void* buffer, unsigned int capacity)
    : mBuffer(static_cast<unsigned char*>(buffer)), mCapacity(buffer ? capacity : 0) {}

VOBufferStream::~VOBufferStream() {
    if (mOwnsBuffer) std::free(mBuffer);
}

unsigned char* VOBufferStream::GetBuffer() const {
    return mBuffer;
}

unsigned char* VOBufferStream::DetachBuffer() {
    if (!mOwnsBuffer) return nullptr;
    unsigned char* buffer = mBuffer;
    mBuffer = nullptr;
    mCapacity = 0;
    mPosition = 0;
    mFull = false;
    mOwnsBuffer = false;
    return buffer;
}

void VOBufferStream::Reset() {
    mPosition = 0;
    mFull = false;
}

bool VOBufferStream::IsFull() const {
    return mFull;
}

unsigned int VOBufferStream::GetPosition() const {
    return mPosition;
}

void VOBufferStream::SetPosition(unsigned int position) {
    mPosition = std::min(position, mCapacity);
    // A fixed buffer that is exactly used up takes no more writes. A growable
    // stream that is wound back to a mark at its capacity can still grow, so
    // the move alone must not make it refuse (and silently lose) what follows.
    if (!mOwnsBuffer) mFull = mPosition >= mCapacity;
}

bool VOBufferStream::WillFit(unsigned int count) const {
    return static_cast<unsigned long long>(mPosition) + count <= mCapacity;
}

VOBufferStream& VOBufferStream::Write(void const* bytes, unsigned int count) {
    if (mFull || count == 0 || !bytes) return *this;
    const unsigned long long end = static_cast<unsigned long long>(mPosition) + count;
    if (end > mCapacity || !mBuffer) {
        if (!mOwnsBuffer) {
            mFull = true;
            return *this;
        }
        const unsigned long long grown =
            static_cast<unsigned long long>(mCapacity) + std::max(mGrowBy, count);
        unsigned char* buffer = nullptr;
        if (grown <= std::numeric_limits<unsigned int>::max()) {
            buffer = static_cast<unsigned char*>(std::malloc(grown));
        }
        if (!buffer) {
            mFull = true;
            if (mThrowOnAllocFail) throw 1001;
            return *this;
        }
        if (mPosition > 0) std::memcpy(buffer, mBuffer, mPosition);
        std::free(mBuffer);
        mBuffer = buffer;
        mCapacity = static_cast<unsigned int>(grown);
    }
    std::memcpy(mBuffer + mPosition, bytes, count);
    mPosition += count;
    return *this;
}

void VOBufferStream::WriteAtPosition(void const* bytes, unsigned int count, unsigned int at) {
    if (!mBuffer || !bytes || static_cast<unsigned long long>(at) + count > mCapacity) return;
    if (count > 0) std::memcpy(mBuffer + at, bytes, count);
}

void VOBufferStream::DeleteAtPosition(unsigned int count, unsigned int at) {
    const unsigned long long end = static_cast<unsigned long long>(at) + count;
    if (count == 0 || mPosition < end) return;
    std::memmove(mBuffer + at, mBuffer + end, mPosition - end);
    mPosition -= count;
}

void VOBufferStream::PutValue(unsigned long long value, unsigned int size, unsigned char* at) const {
    if (mBigEndian) {
        for (unsigned int i = 0; i < size; ++i)
            at[i] = static_cast<unsigned char>(value >> (8 * (size - 1 - i)));
    } else {
        for (unsigned int i = 0; i < size; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
    }
}

void VOBufferStream::WriteAtPosition(unsigned int value, unsigned int at) {
    if (!mBuffer || static_cast<unsigned long long>(at) + 4 > mCapacity) return;
    PutValue(value, 4, mBuffer + at);
}

void VOBufferStream::WriteAtPosition(unsigned short value, unsigned int at) {
    if (!mBuffer || static_cast<unsigned long long>(at) + 2 > mCapacity) return;
    PutValue(value, 2, mBuffer + at);
}

void VOBufferStream::WriteAtPosition(unsigned char value, unsigned int at) {
    if (!mBuffer || at >= mCapacity) return;
    mBuffer[at] = value;
}

VOBufferStream& VOBufferStream::WriteBlobHeader(unsigned short blobClass, unsigned short subclass,
                                                unsigned short version, unsigned int index) {
    // Built whole and written at once, so a fixed buffer gets all of it or none.
    unsigned char header[24] = {};
    PutValue(blobClass, 2, header + 2);
    PutValue(subclass, 2, header + 4);
    PutValue(version == 0 ? 255 : version, 2, header + 12);
    PutValue(index, 4, header + 16);
    return Write(header, sizeof header);
}

VOBufferStream& VOBufferStream::WriteText(int number) {
    char text[16];
    const int n = std::snprintf(text, sizeof text, "%d", number);
    return Write(text, static_cast<unsigned int>(n));
}

VOBufferStream& VOBufferStream::WriteText(char const* text) {
    if (!text) return *this;
    return Write(text, static_cast<unsigned int>(std::strlen(text)));
}
