#include "foundation/VTimeStat.h"

#include "foundation/VLog.h"
#include "foundation/VQueueGlue.h"

#include <mutex>

namespace {
std::mutex sLock;
VTimeStat* sTimeStats[VTimeStat::kSlots];
} // namespace

VTimeStat::VTimeStat(const char* name) : mName(name ? std::string(name).substr(0, 256) : std::string()) {
    mStart = VGlueMicroS();
    std::lock_guard<std::mutex> lock(sLock);
    for (int i = 0; i < kSlots; ++i)
        if (!sTimeStats[i]) {
            sTimeStats[i] = this;
            mIndex = static_cast<uint16_t>(i + 1);
            break;
        }
}

VTimeStat::~VTimeStat() {
    std::lock_guard<std::mutex> lock(sLock);
    if (mIndex) sTimeStats[mIndex - 1] = nullptr;
}

void VTimeStat::Start() {
    mStart = VGlueMicroS();
    ++mIntervals;
}

uint32_t VTimeStat::End() {
    uint32_t elapsed = VGlueMicroS() - mStart;
    mTotal += elapsed;
    return elapsed;
}

void VTimeStat::ResetStats() {
    std::lock_guard<std::mutex> lock(sLock);
    uint32_t now = VGlueMicroS();
    for (VTimeStat* s : sTimeStats)
        if (s) {
            s->mIntervals = 0;
            s->mTotal = 0;
            s->mStart = now;
        }
}

void VTimeStat::GetStats(bool log) {
    if (!log) return;
    std::lock_guard<std::mutex> lock(sLock);
    for (VTimeStat* s : sTimeStats)
        if (s) {
            uint64_t average = s->mIntervals ? s->mTotal / s->mIntervals : 0;
            VLog::LogFmt(0, "Time Stats For: %s  Idles: %u  Total Time: %llu  Avg Time: %llu",
                         s->mName.c_str(), s->mIntervals, static_cast<unsigned long long>(s->mTotal),
                         static_cast<unsigned long long>(average));
        }
}

VDepthLogger::VDepthLogger(const char* name, uint32_t depth)
    : mDepth(depth), mName(name ? std::string(name).substr(0, 256) : std::string()) {
    (void)mFlag;
    (void)mWords;
}
