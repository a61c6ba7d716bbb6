#pragma once

#include <cstdint>

// Counted byte buffer of a data notification: a 32-bit byte count followed by
// the bytes, allocated with the C allocator.
class VData {
public:
    // Adopts a length-prefixed buffer (the queue reader's copy).
    explicit VData(unsigned int* buffer);
    // Copies the bytes behind a fresh count. mBuffer stays null when the
    // allocation fails.
    VData(const void* bytes, unsigned int n);
    VData(const VData&) = delete;
    VData& operator=(const VData&) = delete;
    ~VData();

    void IncRefCount() { ++mRefCount; }
    void DecRefCount();
    int GetRefCount() const { return mRefCount; }

    // Gives the buffer to the caller, who frees it with free().
    unsigned int* Detach();

    unsigned int* GetBuffer() const { return mBuffer; }
    unsigned int GetLength() const { return mBuffer ? mBuffer[0] : 0; }
    const uint8_t* GetBytes() const {
        return mBuffer ? reinterpret_cast<const uint8_t*>(mBuffer + 1) : nullptr;
    }

private:
    unsigned int* mBuffer;
    int32_t mRefCount = 0;
};
