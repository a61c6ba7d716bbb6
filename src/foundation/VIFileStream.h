#pragma once

#include "foundation/VFSSpec.h"
#include "foundation/VIBufferStream.h"

#include <string>

// An input stream over the bytes of a file, read whole when it is made.
class VIFileStream : public VIBufferStream {
public:
    enum : unsigned int { kToEnd = 0xFFFFFFFF };

    // Up to maxLength bytes from offset on. An empty file, an offset past the
    // end or any file error leaves the stream empty with the end marked; an
    // offset at the end gives a valid stream of 0 bytes.
    VIFileStream(const VFSSpec& spec, unsigned int offset, unsigned int maxLength);
    // Up to length bytes from offset on; empty unless at least one byte came.
    VIFileStream(const std::string& path, unsigned int offset, unsigned int length);
};
