#include "foundation/VData.h"

#include <cstdlib>
#include <cstring>

VData::VData(unsigned int* buffer) : mBuffer(buffer) {}

VData::VData(const void* bytes, unsigned int n) {
    mBuffer = static_cast<unsigned int*>(malloc(static_cast<size_t>(n) + 4));
    if (!mBuffer) return;
    mBuffer[0] = n;
    if (n && bytes) std::memcpy(mBuffer + 1, bytes, n);
}

VData::~VData() {
    free(mBuffer);
}

void VData::DecRefCount() {
    if (--mRefCount == 0) delete this;
}

unsigned int* VData::Detach() {
    unsigned int* b = mBuffer;
    mBuffer = nullptr;
    return b;
}
