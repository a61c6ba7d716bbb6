#include "TimecodeTestSupport.h"

#include "foundation/ScopedTZ.h"
#include "foundation/VNSDateCategory.h"
#include "platform/foundation/PlNotificationCenter.h"

#include <chrono>
#include <thread>

using namespace tctest;
using namespace std::chrono_literals;

namespace {

class TimecodeGeneratorTest : public TimecodeFixture {
protected:
    // The generator playing from `seconds`, the notices so far taken.
    void PlayFrom(double seconds) {
        StartSource(kTimeCodeSourceGenerator);
        input->allowChasing(true, false, At(0, 0, 0), At(23, 59, 59));
        ASSERT_TRUE(input->goToTime(TCValWithDouble(seconds), false, kPlayThreadGoToTime));
        input->play(true);
        Notices();
        TakeSent();
    }
    // One pass 10 ms after the last.
    void Pass() {
        Advance(10ms);
        EXPECT_EQ(input->generatorPass(), 10'000'000u);
    }
};

// Waits (spinning, on real time) until `done` holds; false after 20 s, so a
// broken thread fails the test instead of hanging it.
bool SpinUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

std::int64_t VTime(const TimecodeSyncPacket::Bytes& b) {
    std::int64_t v = 0;
    for (int i = 16; i < 24; ++i) v = v << 8 | b[i];
    return v;
}

} // namespace

TEST_F(TimecodeGeneratorTest, TheWorkedExampleGoesOutByteForByte) {
    PlayFrom(3600.5);
    input->generatorPass(); // no time has passed since play
    const auto sent = TakeSent();
    ASSERT_EQ(sent.size(), 1u);
    const TimecodeSyncPacket::Bytes expected = {
        'T',  'C',  'R',  'D',  0x00, 0x00, 0x01, 0x00, 0x00, 0x0F, 0x1E, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0xA3, 0x27, 0x43, 0x02, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    };
    EXPECT_EQ(sent[0], expected);
}

TEST_F(TimecodeGeneratorTest, EachPassWhilePlayingPostsTheAdvancedTime) {
    // Off the frame and bit boundaries, so that rounding cannot move a field.
    PlayFrom(3600.0021);
    for (int i = 1; i <= 100; ++i) {
        Pass();
        const std::vector<Notice> notices = Notices();
        ASSERT_EQ(Codes(notices), std::vector<int>{kPlayThreadTimeCodeTime}) << "pass " << i;
        EXPECT_NEAR(notices[0].time, 3600.0021 + i * 0.01, 1e-9);
    }
    const auto sent = TakeSent();
    ASSERT_EQ(sent.size(), 100u);
    auto fields = [](const TimecodeSyncPacket::Bytes& b) {
        return std::vector<int>{b[6], b[7], b[8], b[9], b[10], b[11]};
    };
    // Hours, minutes, seconds, frames at 30 a second, the rate, the bit.
    EXPECT_EQ(fields(sent[49]), (std::vector<int>{1, 0, 0, 15, 30, 5}));
    EXPECT_EQ(fields(sent[52]), (std::vector<int>{1, 0, 0, 15, 30, 77}));
    EXPECT_EQ(fields(sent[99]), (std::vector<int>{1, 0, 1, 0, 30, 5}));
    EXPECT_EQ(VTime(sent[99]), static_cast<std::int64_t>(3601.0021 * 1953125.0));
}

TEST_F(TimecodeGeneratorTest, TheThreadPassesAHundredTimesASecondToAbsoluteDeadlines) {
    PlayFrom(3600.0);
    clock_.SetAutoAdvance(false);
    input->awakeFromNib();
    auto asleepAfter = [&](std::uint64_t passes) {
        return SpinUntil([&] { return input->generatorPasses() == passes && clock_.Sleepers() == 1; });
    };
    ASSERT_TRUE(asleepAfter(1));
    for (std::uint64_t n = 2; n <= 101; ++n) {
        Advance(10ms);
        ASSERT_TRUE(asleepAfter(n));
    }
    // A wake-up late by 25 ms: the missed deadline is made up at once, then
    // the schedule goes on where it was.
    Advance(25ms);
    ASSERT_TRUE(asleepAfter(103));
    Advance(5ms);
    ASSERT_TRUE(asleepAfter(104));
    const std::vector<Notice> notices = Notices();
    clock_.SetAutoAdvance(true);
    input->stopGeneratorThread();

    ASSERT_EQ(notices.size(), 104u);
    for (std::size_t i = 0; i < 101; ++i) {
        EXPECT_EQ(notices[i].code, kPlayThreadTimeCodeTime);
        EXPECT_NEAR(notices[i].time, 3600.0 + static_cast<double>(i) * 0.01, 1e-9) << i;
    }
    EXPECT_NEAR(notices[101].time, 3601.025, 1e-9);
    EXPECT_NEAR(notices[102].time, 3601.025, 1e-9);
    EXPECT_NEAR(notices[103].time, 3601.03, 1e-9);
}

TEST_F(TimecodeGeneratorTest, WithNothingToTickTheThreadWaitsUntilPlayOrAScrubStep) {
    StartSource(kTimeCodeSourceGenerator);
    input->allowChasing(true, false, At(0, 0, 0), At(23, 59, 59));
    ASSERT_TRUE(input->goToTime(TCValWithDouble(3600.0), false, kPlayThreadGoToTime));
    Notices();
    clock_.SetAutoAdvance(false);
    input->awakeFromNib();
    ASSERT_TRUE(SpinUntil([&] { return input->generatorWaiting(); }));
    // Stopped: time passing wakes nothing (the thread does not sleep on the
    // clock at all).
    const std::uint64_t idle = input->generatorPasses();
    for (int i = 0; i < 50; ++i) Advance(10ms);
    EXPECT_EQ(input->generatorPasses(), idle);
    EXPECT_EQ(clock_.Sleepers(), 0);

    // Play wakes it at once and it goes back to passes on the clock.
    input->play(true);
    ASSERT_TRUE(SpinUntil([&] { return input->generatorPasses() == idle + 1 && clock_.Sleepers() == 1; }));
    Advance(10ms);
    ASSERT_TRUE(SpinUntil([&] { return input->generatorPasses() == idle + 2 && clock_.Sleepers() == 1; }));

    // Paused: the three frozen repeats, then it waits again; a scrub step
    // gives one more tick.
    input->play(false);
    const std::uint64_t playing = input->generatorPasses();
    TakeSent();
    for (std::uint64_t i = 1; i <= 3; ++i) {
        Advance(10ms);
        ASSERT_TRUE(SpinUntil([&] { return input->generatorPasses() == playing + i; }));
    }
    ASSERT_TRUE(SpinUntil([&] { return input->generatorWaiting(); }));
    const std::uint64_t paused = input->generatorPasses();
    EXPECT_EQ(paused, playing + 3);
    EXPECT_EQ(TakeSent().size(), 3u);
    input->setGlobalTimeLock(true);
    input->incrementScrubbed();
    ASSERT_TRUE(SpinUntil([&] { return input->generatorPasses() == paused + 1; }));
    ASSERT_TRUE(SpinUntil([&] { return input->generatorWaiting(); }));
    EXPECT_EQ(TakeSent().size(), 1u);
    clock_.SetAutoAdvance(true);
    input->stopGeneratorThread();
}

TEST_F(TimecodeGeneratorTest, AnotherSourceSlowsThePassesToTenASecond) {
    StartSource(kTimeCodeSourceLTC);
    EXPECT_EQ(input->generatorPass(), 100'000'000u);
    StartSource(kTimeCodeSourceTimeOfDay);
    EXPECT_EQ(input->generatorPass(), 10'000'000u);
    input->stop();
    EXPECT_EQ(input->generatorPass(), 100'000'000u);
}

TEST_F(TimecodeGeneratorTest, PausingSendsTheFrozenTimeThreeTimesWithThePausedBit) {
    PlayFrom(3600.5);
    Pass();
    ASSERT_EQ(TakeSent().size(), 1u);
    Notices();
    input->play(false);
    for (int i = 0; i < 6; ++i) Pass();
    EXPECT_TRUE(Notices().empty());
    const auto frozen = TakeSent();
    ASSERT_EQ(frozen.size(), 3u);
    for (const auto& b : frozen) {
        EXPECT_EQ(b, frozen[0]);
        EXPECT_EQ(b[36], kTimecodeFlagPaused);
        EXPECT_EQ(VTime(b), static_cast<std::int64_t>(3600.51 * 1953125.0));
    }

    // A scrub step while paused (global time lock on) sends exactly one more.
    input->setGlobalTimeLock(true);
    input->incrementScrubbed();
    Pass();
    Pass();
    EXPECT_EQ(TakeSent().size(), 1u);

    // Play resumes from the frozen time, not from before the pause.
    input->play(true);
    Pass();
    const std::vector<Notice> notices = Notices();
    ASSERT_EQ(Codes(notices), std::vector<int>{kPlayThreadTimeCodeTime});
    EXPECT_NEAR(notices[0].time, 3600.52, 1e-9);
    const auto resumed = TakeSent();
    ASSERT_EQ(resumed.size(), 1u);
    EXPECT_EQ(resumed[0][36], 0);
}

TEST_F(TimecodeGeneratorTest, AJumpWhileHeldGoesOutWithItsOwnTimeBytes) {
    PlayFrom(3600.0);
    input->play(false);
    for (int i = 0; i < 4; ++i) Pass();
    TakeSent();
    input->setGlobalTimeLock(true);
    // The play thread's drag: hold, a drag go-to, the frame's scrub step.
    input->setPausedWhileMouseDragging(true);
    ASSERT_TRUE(input->goToTime(At(2, 0, 0), false, kPlayThreadGoToTimeDragging));
    input->incrementScrubbed();
    Pass();
    const auto sent = TakeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ((std::vector<int>{sent[0][6], sent[0][7], sent[0][8], sent[0][9]}),
              (std::vector<int>{2, 0, 0, 0}));
    EXPECT_EQ(VTime(sent[0]), 7200LL * 1953125);
    EXPECT_EQ(sent[0][36], kTimecodeFlagPaused);
}

TEST_F(TimecodeGeneratorTest, ADragHoldsTheTimeAndPlayResumesFromIt) {
    PlayFrom(3600.0);
    Pass();
    input->setPausedWhileMouseDragging(true);
    Notices();
    for (int i = 0; i < 10; ++i) Pass();
    for (const Notice& n : Notices()) EXPECT_NEAR(n.time, 3600.01, 1e-9);
    const auto held = TakeSent();
    ASSERT_EQ(held.size(), 11u);
    EXPECT_EQ(held.back()[36], kTimecodeFlagPaused);

    input->setPausedWhileMouseDragging(false);
    Pass();
    const std::vector<Notice> notices = Notices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NEAR(notices[0].time, 3600.02, 1e-9);
}

TEST_F(TimecodeGeneratorTest, PastTheLastSecondOfTheDayTheClockStartsAgainAtMidnight) {
    PlayFrom(86398.505);
    std::vector<double> times;
    std::vector<int> codes;
    for (int i = 0; i < 51; ++i) {
        Pass();
        for (const Notice& n : Notices()) {
            codes.push_back(n.code);
            if (n.code == kPlayThreadTimeCodeTime) times.push_back(n.time);
        }
    }
    ASSERT_EQ(times.size(), 51u);
    EXPECT_NEAR(times[48], 86398.995, 1e-6);
    // 86399.005 is past 86399 s: the time wraps and rewinds the sequence.
    EXPECT_EQ(times[49], 0.0);
    EXPECT_NEAR(times[50], 0.01, 1e-9);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), kPlayThreadSequenceStart), 1);
    const auto sent = TakeSent();
    EXPECT_EQ((std::vector<int>{sent[48][6], sent[48][7], sent[48][8], sent[48][9]}),
              (std::vector<int>{23, 59, 58, 29}));
    EXPECT_EQ((std::vector<int>{sent[49][6], sent[49][7], sent[49][8], sent[49][9]}),
              (std::vector<int>{0, 0, 0, 0}));
}

TEST_F(TimecodeGeneratorTest, TimeOfDayFollowsTheWallClock) {
    ScopedTZ tz("UTC0");
    Advance(10h);
    StartSource(kTimeCodeSourceTimeOfDay);
    input->allowChasing(true, false, At(0, 0, 0), At(23, 59, 59));
    input->play(true);
    Notices();
    // In step with the wall clock: no correction.
    for (int i = 0; i < 5; ++i) Pass();
    for (const Notice& n : Notices()) EXPECT_EQ(n.code, kPlayThreadTimeCodeTime);

    // The system time moved by a second: the next tick jumps to it.
    clock_.SetWallNanos(clock_.WallNanos() + 1'000'000'000);
    Pass();
    std::vector<Notice> notices = Notices();
    ASSERT_FALSE(notices.empty());
    EXPECT_EQ(notices.back().code, kPlayThreadGoToTime);
    EXPECT_NEAR(notices.back().time, PexaTimeCodeInput::get24hourTCVal().tcDouble, 1e-9);

    // Paused, nothing corrects the clock until a tick is active again.
    input->play(false);
    for (int i = 0; i < 5; ++i) Pass();
    Notices();
    clock_.SetWallNanos(clock_.WallNanos() + 2'000'000'000);
    for (int i = 0; i < 5; ++i) Pass();
    EXPECT_TRUE(Notices().empty());
    input->setGlobalTimeLock(true);
    input->incrementScrubbed();
    Pass();
    notices = Notices();
    ASSERT_EQ(Codes(notices), std::vector<int>{kPlayThreadGoToTime});
    EXPECT_NEAR(notices[0].time, PexaTimeCodeInput::get24hourTCVal().tcDouble, 1e-9);
}

TEST_F(TimecodeGeneratorTest, TimeOfDayReportsANewSunsetOnce) {
    ScopedTZ tz("UTC0");
    delegate.values["longitude"] = platform::PlNumber::numberWithDouble(13.4);
    delegate.values["latitude"] = platform::PlNumber::numberWithDouble(52.5);
    std::vector<platform::PlNotification> seen;
    auto& center = platform::PlNotificationCenter::defaultCenter();
    const platform::PlObserverToken token =
        center.addObserverForName("OrvelConsoleFixtureControllerNotification", platform::PlObject(),
                                  [&](const platform::PlNotification& n) { seen.push_back(n); });
    StartSource(kTimeCodeSourceTimeOfDay);
    input->play(true);
    for (int i = 0; i < 3; ++i) Pass();
    center.removeObserver(token);

    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].userInfo().objectForKey("NotificationType").intValue(), 18);
    EXPECT_EQ(seen[0].object().get(), static_cast<platform::PlBase*>(input.get()));
    EXPECT_DOUBLE_EQ(input->sunset.load(), VNSDateCategory::sunsetForLongitude(13.4, 52.5, nullptr));
}
