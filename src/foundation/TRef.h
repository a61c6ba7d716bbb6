#pragma once

#include <cstddef>
#include <utility>

template <class P>
class TRef;

// The counted reference of the console code. It holds one pointer, possibly
// null; holding takes a reference (IncRefCount) and letting go releases it
// (DecRefCount, which deletes the target when no holder remains). Assignment
// takes the new reference before it releases the old one, so assigning a
// reference to itself, or to a reference that owns the old target, is safe.
template <class T>
class TRef<T*> {
public:
    TRef() = default;
    TRef(std::nullptr_t) {}
    TRef(T* p) : mPtr(p) { Take(mPtr); }
    TRef(const TRef& other) : mPtr(other.mPtr) { Take(mPtr); }
    TRef(TRef&& other) noexcept : mPtr(std::exchange(other.mPtr, nullptr)) {}
    template <class U>
    TRef(const TRef<U*>& other) : mPtr(other.Get()) {
        Take(mPtr);
    }
    ~TRef() { Release(mPtr); }

    TRef& operator=(const TRef& other) { return Assign(other.mPtr); }
    TRef& operator=(TRef&& other) noexcept {
        if (this != &other) {
            T* old = mPtr;
            mPtr = std::exchange(other.mPtr, nullptr);
            Release(old);
        }
        return *this;
    }
    TRef& operator=(T* p) { return Assign(p); }
    TRef& operator=(std::nullptr_t) { return Assign(nullptr); }

    T* Get() const { return mPtr; }
    T* operator->() const { return mPtr; }
    T& operator*() const { return *mPtr; }
    explicit operator bool() const { return mPtr != nullptr; }
    bool operator==(const TRef& other) const { return mPtr == other.mPtr; }
    bool operator==(const T* p) const { return mPtr == p; }

private:
    static void Take(T* p) {
        if (p) p->IncRefCount();
    }
    static void Release(T* p) {
        if (p) p->DecRefCount();
    }
    TRef& Assign(T* p) {
        Take(p);
        T* old = mPtr;
        mPtr = p;
        Release(old);
        return *this;
    }

    T* mPtr = nullptr;
};
