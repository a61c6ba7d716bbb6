#include "runtime/ZeroNew.h"

#include <cstdlib>

void* ZeroNew::operator new(std::size_t size) noexcept {
    if (size > kMaxSize) return nullptr;
    return std::calloc(1, size == 0 ? 1 : size);
}

void ZeroNew::operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
