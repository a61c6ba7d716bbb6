#pragma once

#include "foundation/VString.h"

// The string operations laid over a buffer that the caller owns; the buffer
// must stay alive and hold capacity + 1 bytes. Copies share the buffer.
class VStringRef : public VString {
public:
    VStringRef(unsigned short capacity, unsigned char* buffer);
    VStringRef(VStringRef const& other);
    ~VStringRef() override;

    // Points this reference at the other's buffer.
    VStringRef& operator=(VStringRef const& other);
    // Copies another string's text into the buffer.
    using VString::operator=;
    void SetStringRef(unsigned short capacity, unsigned char* buffer);

private:
    // Stands in for a missing or zero-sized buffer, so that every operation
    // still has a length byte and a terminator to write.
    unsigned char mEmpty[2] = {0, 0};
};
