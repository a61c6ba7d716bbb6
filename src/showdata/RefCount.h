#pragma once

#include <cstdint>

// The counted base of the show-data objects that are held through TRef: the
// count starts at 0 and the object deletes itself when a release brings it to
// 0 or below. Stores that combine two counted bases derive from it virtually,
// so that they carry one count.
class RefCount {
public:
    RefCount() = default;
    RefCount(const RefCount&) = delete;
    RefCount& operator=(const RefCount&) = delete;

    void IncRefCount() { ++refCount; }
    void DecRefCount() {
        if (--refCount <= 0) delete this;
    }
    int32_t GetRefCount() const { return refCount; }

protected:
    virtual ~RefCount() = default;

private:
    int32_t refCount = 0;
};
