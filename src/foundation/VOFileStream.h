#pragma once

#include "foundation/VFSSpec.h"
#include "foundation/VOBufferStream.h"

#include <cstdint>
#include <string>

// An output stream written to one file once, when it is saved (at the
// latest when it is destroyed).
class VOFileStream : public VOBufferStream {
public:
    // A write whose buffer cannot grow throws 1001 when throwOnGrowFail is set.
    VOFileStream(const VFSSpec& spec, uint32_t type, uint32_t creator, unsigned int initialSize,
                 bool throwOnGrowFail);
    VOFileStream(const std::string& path, uint32_t type, uint32_t creator, unsigned int initialSize,
                 bool throwOnGrowFail);
    ~VOFileStream() override;

    // 0 when saved (or saved before); -108 when a write did not fit; a thrown
    // file error; 32767 for any other failure, also a file that could not be
    // opened or written whole. The path form answers 1 when it wrote the file.
    int Save();

private:
    VFSSpec mSpec;
    std::string mPath;
    bool mUsesPath;
    uint32_t mType;
    uint32_t mCreator;
    bool mSaved = false;
};
