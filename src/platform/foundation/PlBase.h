#pragma once
// The reference-counted object base of the property-list layer and of every
// class ported from the platform's object runtime, with its counted handle.
//
// PlBase carries an intrusive, atomic reference count: a PlRef<T> (and every
// value handle, see PlObject.h) takes a reference when it is copied and
// releases it when it goes away; the object deletes itself when the last
// reference goes. Counting is safe from any thread, so a value may be handed
// to another thread; changing the same object from two threads at once is not.
//
// Classes ported from the platform derive from PlBase (not copyable, always on
// the heap, made with PlMake) and can then travel inside arrays, dictionaries
// and notifications. Reference cycles are not collected, as on the platform.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>

namespace platform {

// What a value is; Custom is any class that is not one of the property-list kinds.
enum class PlKind : std::uint8_t { Nil, String, Number, Data, Date, Array, Dictionary, Custom };

// The name of a kind as the platform's class would be named in messages ("dictionary").
const char* PlKindName(PlKind kind) noexcept;

class PlBase {
public:
    PlBase() = default;
    PlBase(const PlBase&) = delete;
    PlBase& operator=(const PlBase&) = delete;
    virtual ~PlBase() = default;

    void retain() const noexcept { refs_.fetch_add(1, std::memory_order_relaxed); }
    void release() const noexcept {
        if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }
    int retainCount() const noexcept { return refs_.load(std::memory_order_relaxed); }

    virtual PlKind kind() const noexcept { return PlKind::Custom; }
    // Readable class name (the C++ type for custom classes).
    virtual std::string className() const;
    // "<ClassName: 0x...>" unless a class has something better to say.
    virtual std::string description() const;
    // Identity unless a class compares by value; hash() must agree with it.
    virtual bool isEqual(const PlBase& other) const { return this == &other; }
    virtual std::size_t hash() const noexcept { return std::hash<const void*>()(this); }

private:
    mutable std::atomic<int> refs_{0};
};

// Counted reference to a PlBase-derived object (null allowed).
template <class T>
class PlRef {
public:
    PlRef() noexcept = default;
    PlRef(std::nullptr_t) noexcept {}
    // Takes a new reference to an existing object (also to `this` inside a member).
    explicit PlRef(T* raw) noexcept : p_(raw) {
        if (p_) p_->retain();
    }
    PlRef(const PlRef& o) noexcept : p_(o.p_) {
        if (p_) p_->retain();
    }
    PlRef(PlRef&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    template <class U>
    requires std::is_convertible_v<U*, T*> PlRef(const PlRef<U>& o)
    noexcept : p_(o.get()) {
        if (p_) p_->retain();
    }
    ~PlRef() {
        if (p_) p_->release();
    }
    PlRef& operator=(const PlRef& o) noexcept {
        // Take the new reference before dropping the old one: o may be owned by *p_.
        T* n = o.p_;
        if (n) n->retain();
        T* old = std::exchange(p_, n);
        if (old) old->release();
        return *this;
    }
    PlRef& operator=(PlRef&& o) noexcept {
        if (this != &o) {
            T* old = std::exchange(p_, std::exchange(o.p_, nullptr));
            if (old) old->release();
        }
        return *this;
    }
    PlRef& operator=(std::nullptr_t) noexcept {
        reset();
        return *this;
    }
    void reset() noexcept {
        if (T* old = std::exchange(p_, nullptr)) old->release();
    }

    T* get() const noexcept { return p_; }
    T* operator->() const noexcept { return p_; }
    T& operator*() const noexcept { return *p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }
    friend bool operator==(const PlRef& a, const PlRef& b) noexcept { return a.p_ == b.p_; }
    friend bool operator==(const PlRef& a, std::nullptr_t) noexcept { return a.p_ == nullptr; }

private:
    T* p_ = nullptr;
};

template <class T, class... Args>
PlRef<T> PlMake(Args&&... args) {
    return PlRef<T>(new T(std::forward<Args>(args)...));
}

} // namespace platform
