#pragma once

#include <cstdint>

class SbUtil {
public:
    SbUtil() = delete;
    enum : uint8_t { kMilliseconds = 1, kTicks = 2, kSeconds = 3 };
    // Blocks the calling thread; a tick counts 16 ms. Other units do not wait.
    static void Delay(uint32_t amount, uint8_t unit);
};
