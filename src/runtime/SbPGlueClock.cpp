#include "runtime/SbPGlue.h"

#include "platform/runloop/Clock.h"

namespace {

struct GlueClock {
    uint64_t absPerMicro = 1;
    uint64_t absPerMilli = 1;
    std::atomic<uint64_t> deltaBase{0};
};

GlueClock& Glue() {
    static GlueClock* glue = [] {
        auto* g = new GlueClock();
        g->absPerMicro = platform::DurationToAbsolute(platform::kDurationMicrosecond);
        g->absPerMilli = platform::DurationToAbsolute(platform::kDurationMillisecond);
        if (g->absPerMicro == 0) g->absPerMicro = 1;
        if (g->absPerMilli == 0) g->absPerMilli = 1;
        g->deltaBase = platform::UpTime();
        return g;
    }();
    return *glue;
}

} // namespace

void SbPGlue::InitGlue() {
    (void)Glue();
}

uint64_t SbPGlue::UpTime() {
    InitGlue();
    return platform::UpTime();
}

uint64_t SbPGlue::DurationToAbsolute(int duration) {
    return platform::DurationToAbsolute(duration);
}

int SbPGlue::AbsoluteToDuration(uint64_t absolute) {
    return platform::AbsoluteToDuration(absolute);
}

uint64_t SbPGlue::AbsoluteToMilliS(uint64_t absolute) {
    return absolute / Glue().absPerMilli;
}

uint64_t SbPGlue::GetMilliS() {
    return AbsoluteToMilliS(UpTime());
}

uint32_t SbPGlue::GetMicroS() {
    return static_cast<uint32_t>((UpTime() / Glue().absPerMicro) & 0x7FFFFFFF);
}

uint32_t SbPGlue::NextAbsoluteDelta() {
    GlueClock& g = Glue();
    uint64_t now = platform::UpTime();
    uint64_t previous = g.deltaBase.exchange(now);
    return static_cast<uint32_t>((now > previous ? now - previous : 0) / g.absPerMicro);
}
