#include "ui/windows/DrawThrottle.h"

#include "platform/foundation/PlUserDefaults.h"

#include <chrono>
#include <thread>

int32_t gThrottlePercentage = 0;
int32_t gThrottlePercentageIncrement = 0;
uint64_t gDrawStartTime = 0;
int32_t gNumDrawsSinceStartTime = 0;
uint64_t gDisplayingIncrement = 1;
int32_t gWeAreLagging = 0;
uint64_t gDrawCocoa = 0;

namespace {

DrawThrottleClock& Clock() {
    static DrawThrottleClock clock;
    return clock;
}

constexpr uint64_t kSleepMicros = 33000;

} // namespace

void SetDrawThrottleClockForTesting(DrawThrottleClock clock) {
    Clock() = std::move(clock);
}

uint64_t DrawThrottleNowMillis() {
    if (Clock().nowMillis) return Clock().nowMillis();
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

void DrawThrottleStartPeriod() {
    gDrawStartTime = DrawThrottleNowMillis();
    gNumDrawsSinceStartTime = 0;
}

void waitIfNeeded() {
    const int32_t percent = gThrottlePercentage;
    if (percent <= 0 || percent > 99) return;
    const uint64_t budget = static_cast<uint64_t>(percent / 2 + 1);
    // Unsigned on purpose: a clock that stepped back counts as far over budget.
    const uint64_t elapsed = DrawThrottleNowMillis() - gDrawStartTime;
    const int32_t calls = gNumDrawsSinceStartTime++;
    if (elapsed <= budget) return;
    // The first five calls of a period may use three times the budget.
    if (calls <= 4 && elapsed <= 3 * budget) return;
    if (Clock().sleepMicros)
        Clock().sleepMicros(kSleepMicros);
    else
        std::this_thread::sleep_for(std::chrono::microseconds(kSleepMicros));
    DrawThrottleStartPeriod();
}

int32_t ThrottlePercentagePreference() {
    auto defaults = platform::PlUserDefaults::standardUserDefaults();
    const int64_t value = defaults->integerForKey("ThrottlePercentage");
    if (value < 5 || value > 100) {
        defaults->setInteger(100, "ThrottlePercentage");
        return 100;
    }
    return static_cast<int32_t>(value);
}
