#include "runtime/SbUtil.h"

#include <chrono>
#include <thread>

void SbUtil::Delay(uint32_t amount, uint8_t unit) {
    std::chrono::milliseconds ms{0};
    switch (unit) {
    case kMilliseconds:
        ms = std::chrono::milliseconds(amount);
        break;
    case kTicks:
        ms = std::chrono::milliseconds(uint64_t{amount} * 16);
        break;
    case kSeconds:
        ms = std::chrono::milliseconds(uint64_t{amount} * 1000);
        break;
    default:
        return;
    }
    std::this_thread::sleep_for(ms);
}
