#include "foundation/VStringRef.h"

VStringRef::VStringRef(unsigned short capacity, unsigned char* buffer)
    : VString(mEmpty, 1, &CompareIgnoringCase) {
    SetStringRef(capacity, buffer);
}

VStringRef::VStringRef(VStringRef const& other) : VString(mEmpty, 1, other.mCompare) {
    if (other.mBuffer != other.mEmpty) {
        mBuffer = other.mBuffer;
        mCapacity = other.mCapacity;
    }
}

VStringRef::~VStringRef() = default;

VStringRef& VStringRef::operator=(VStringRef const& other) {
    if (&other == this) return *this;
    mCompare = other.mCompare;
    if (other.mBuffer != other.mEmpty) {
        mBuffer = other.mBuffer;
        mCapacity = other.mCapacity;
    } else {
        mEmpty[0] = 0;
        mBuffer = mEmpty;
        mCapacity = 1;
    }
    return *this;
}

void VStringRef::SetStringRef(unsigned short capacity, unsigned char* buffer) {
    if (buffer && capacity > 0) {
        mBuffer = buffer;
        mCapacity = capacity;
    } else {
        mEmpty[0] = 0;
        mBuffer = mEmpty;
        mCapacity = 1;
    }
}
