#include "foundation/VQueueGlue.h"

#include <atomic>
#include <chrono>

namespace {
std::atomic<VQueueGlue*> sGlue{nullptr};

std::chrono::steady_clock::time_point Start() {
    static const auto start = std::chrono::steady_clock::now();
    return start;
}
// Taken when the program starts, not at the first call.
[[maybe_unused]] const auto sStartAtLoad = Start();
} // namespace

VQueueGlue* InstallQueueGlue(VQueueGlue* glue) {
    return sGlue.exchange(glue);
}

VQueueGlue* GetQueueGlue() {
    return sGlue.load();
}

uint64_t VGlueMilliS() {
    if (VQueueGlue* g = sGlue.load()) return g->GetMilliS();
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - Start())
            .count());
}

uint32_t VGlueMicroS() {
    if (VQueueGlue* g = sGlue.load()) return g->GetMicroS();
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - Start())
            .count());
}
