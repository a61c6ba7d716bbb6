#pragma once

#include <cstddef>

// Base of engine objects that rely on their memory starting at zero: every
// field a constructor does not set reads 0, exactly as the console code that
// was written against a zero-filling allocator expects. The base has no data.
class ZeroNew {
public:
    // Largest object we hand out; anything bigger is a corrupted size, not a
    // real request.
    static constexpr std::size_t kMaxSize = 0xFFFFFFF;

    // Answers null (so the new-expression yields null and runs no
    // constructor) for a refused size or when memory runs out.
    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* p, std::size_t size) noexcept;
};
