// The generator thread: the internal clock. While the generator or the time
// of day is the source it advances the current time from the host clock a
// hundred times a second, dispatches it like any received timecode, keeps the
// time of day in step and watches the sunset. With nothing to tick (stopped,
// paused, another source) it sleeps until told otherwise.

#include "control/timecode/PexaTimeCodeInput.h"

#include "app/PxOController.h"
#include "foundation/OvLog.h"
#include "foundation/VNSDateCategory.h"
#include "runtime/SbPGlue.h"

#include "platform/foundation/PlNotificationCenter.h"
#include "platform/runloop/Clock.h"

#include <cmath>
#include <ctime>
#include <mutex>

namespace {

constexpr std::uint64_t kActivePassNanos = 10'000'000;
constexpr std::uint64_t kIdlePassNanos = 100'000'000;
// The day wraps here, not at 86400 s.
constexpr double kLastSecondOfDay = 86399.0;
constexpr double kGeneratorFrames = 30.0;
constexpr double kTimeOfDayTolerance = 0.5;
constexpr int kSunTimesChanged = 18;

} // namespace

TCVal PexaTimeCodeInput::get24hourTCVal() {
    const std::int64_t wall = platform::CurrentClock().WallNanos();
    std::int64_t secs = wall / 1'000'000'000;
    std::int64_t nanos = wall % 1'000'000'000;
    if (nanos < 0) {
        --secs;
        nanos += 1'000'000'000;
    }
    const std::time_t t = static_cast<std::time_t>(secs);
    std::tm local{};
    localtime_r(&t, &local);
    const double seconds =
        local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + static_cast<double>(nanos / 1000) / 1e6;
    return TCValWithDouble(seconds);
}

void PexaTimeCodeInput::awakeFromNib() {
    if (generatorThread_.Joinable()) return;
    generatorExit_.store(false);
    platform::ThreadOptions options;
    options.name = "TimecodeGen";
    // The thread keeps the input alive, as a thread keeps its target.
    platform::PlRef<PexaTimeCodeInput> self(this);
    generatorThread_ = platform::Thread::Start(options, [self] { self->generatorThread_Helmar(); });
    if (!generatorThread_.Joinable())
        OvLogNoFlood(kOvLogError, "the timecode generator thread could not be started");
}

void PexaTimeCodeInput::stopGeneratorThread() {
    generatorExit_.store(true);
    wakeGenerator();
    generatorThread_ = platform::Thread(); // joins
}

void PexaTimeCodeInput::wakeGenerator() {
    // Under the lock, so that a thread between its test and its wait cannot
    // miss the signal.
    generatorWake_.lock();
    generatorWake_.signal();
    generatorWake_.unlock();
}

bool PexaTimeCodeInput::generatorHasWork() const {
    return useGenerator.load() &&
           (playing.load() || userPauseRepeat.load() > 0 || scrubbed.load() != scrubbedIncrement.load());
}

void PexaTimeCodeInput::generatorThread_Helmar() {
    platform::AbsoluteTime deadline = platform::UpTime();
    while (!generatorExit_.load()) {
        if (!generatorHasWork()) {
            generatorWake_.lock();
            generatorWaiting_.store(true);
            while (!generatorExit_.load() && !generatorHasWork()) generatorWake_.wait();
            generatorWaiting_.store(false);
            generatorWake_.unlock();
            if (generatorExit_.load()) break;
            // The first tick of the work goes out now, the next a pass later.
            deadline = platform::UpTime();
        }
        const std::uint64_t pass = generatorPass();
        // The last repeat of a pause or a lone scrub step: wait for work
        // rather than sleep out a pass.
        if (!generatorHasWork()) continue;
        deadline += pass;
        const platform::AbsoluteTime now = platform::UpTime();
        // More than a pass behind (the machine slept, the process was
        // stopped): go on from now instead of racing through the missed ones.
        if (deadline + pass < now) deadline = now;
        platform::SleepUntil(deadline);
    }
}

std::uint64_t PexaTimeCodeInput::generatorPass() {
    generatorPasses_.fetch_add(1);
    if (!useGenerator.load()) return kIdlePassNanos;
    if (generatorHasWork()) GeneratorTick();
    return kActivePassNanos;
}

void PexaTimeCodeInput::GeneratorTick() {
    double tickTime;
    bool dragging;
    {
        std::lock_guard lock(timecodeSemaphore);
        // A scrub step while paused gives exactly one tick.
        scrubbedIncrement.store(scrubbed.load());
        const std::uint64_t now = SbPGlue::UpTime();
        dragging = pausedWhileMouseDragging_.load();
        if (dragging) {
            // The time resumes from the held value after the drag.
            absTime = now;
        } else if (playing.load()) {
            double t = actual_time + static_cast<double>(static_cast<std::int64_t>(now - absTime)) * 1e-9;
            absTime = now;
            if (t > kLastSecondOfDay || t < 0) t = 0;
            actual_time = t;
            generatorValid.store(true);
        } else if (userPauseRepeat.load() > 0) {
            userPauseRepeat.fetch_sub(1);
        }
        // Also while the time is held: a jump made meanwhile must not go out
        // with the time bytes of before.
        SetGeneratorTimeBytes(actual_time);
        tickTime = actual_time;
        lastRxTime = doubleToTCvalue(actual_time);
        dispatchTime();
    }

    if (timeCodeSource_.load() != kTimeCodeSourceTimeOfDay || dragging) return;
    const TCVal timeOfDay = get24hourTCVal();
    if (std::fabs(timeOfDay.tcDouble - tickTime) > kTimeOfDayTolerance)
        goToTime(timeOfDay, true, kPlayThreadGoToTime);

    const double todaysSunset =
        VNSDateCategory::sunsetForLongitude(longitude.load(), latitude.load(), nullptr);
    if (static_cast<float>(todaysSunset) != prevSunset_) {
        prevSunset_ = static_cast<float>(todaysSunset);
        sunset.store(todaysSunset);
        platform::PlDictionary info = platform::PlDictionary::mutableDictionary();
        info.setObject(platform::PlNumber::numberWithInt(kSunTimesChanged), "NotificationType");
        platform::PlNotificationCenter::defaultCenter().postNotificationName(
            "OrvelConsoleFixtureControllerNotification",
            platform::PlObject(platform::PlRef<PexaTimeCodeInput>(this)), info);
    }
}

void PexaTimeCodeInput::SetGeneratorTimeBytes(double t) {
    const int hours = static_cast<int>(t / 3600);
    const int minutes = static_cast<int>((t - hours * 3600) / 60);
    const int seconds = static_cast<int>(t - hours * 3600 - minutes * 60);
    const double fraction = t - hours * 3600 - minutes * 60 - seconds;
    const int frames = static_cast<int>(fraction * kGeneratorFrames);
    const int bits = static_cast<int>((fraction - frames / kGeneratorFrames) * 2400);
    tc_pkt.hours = static_cast<std::uint8_t>(hours);
    tc_pkt.minutes = static_cast<std::uint8_t>(minutes);
    tc_pkt.seconds = static_cast<std::uint8_t>(seconds);
    tc_pkt.frames = static_cast<std::uint8_t>(frames);
    tc_pkt.fps = static_cast<std::uint8_t>(kGeneratorFrames);
    tc_bits.store(bits);
    tc_bitsval.store(static_cast<float>(bits * 0.0125));
}
