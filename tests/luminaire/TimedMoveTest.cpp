/*
 * Steps a parameter through its moves frame by frame and compares value, flags, device commands
 * and outputs with what the delay and fade times call for. A move call stores the goal and the
 * remaining times in the parameter, and the frames after it run those times down. Frames come
 * sixty to the second, so 100 hundredths take 60 of them. The top bits of a time give its class:
 * 0x4000 hundredths, 0x8000 whole seconds, 0xA000 S-shaped hundredths for a fade, 0xC000 a rate.
 * RecordingParam keeps the commands and counts the outputs, so a test can also tell when nothing
 * was sent.
 */
#include "EngineTestSupport.h"

#include <vector>

namespace vlum::test {
namespace {

class TimedMoveTest : public EngineTest {
protected:
    // A parameter standing at 100, every command and output so far forgotten.
    RecordingParam& At100() {
        // The jump itself sends a command and raises status flags, so it comes first and the
        // records are wiped after it; counts in a test then start at its own move.
        param.SetupImmediateMove(100);
        param.commands.clear();
        param.output.outputs = 0;
        param.Hot().mStatusFlags = 0;
        return param;
    }

    RecordingParam param{7, 255, fixture.get()};
};

// What a step may change, as far as anyone can see.
struct StepState {
    // The command and output counts are compared along with the value, so a step that only repeats
    // an output still counts as a change.
    std::uint16_t value;
    std::int32_t target;
    std::uint32_t position, flags;
    std::int32_t fade, delay, delta, ifcb;
    std::uint16_t status;
    std::int32_t offset;
    std::int16_t phase;
    int outputs;
    std::size_t commands;
    bool operator==(const StepState&) const = default;
};

StepState StateOf(const RecordingParam& p) {
    // The values are matched to the StepState fields by position. Several neighbours share a type,
    // so a swapped pair would compile and merely mislabel the state.
    return {p.Hot().mCurrentValue,  p.Hot().mTarget,         p.Hot().mPosition,     p.Hot().mMoveFlags,
            p.Hot().mFadeRemaining, p.Hot().mDelayRemaining, p.Hot().mOutputDelta,  p.Hot().mIfcbLevel,
            p.Hot().mStatusFlags,   p.mLiveDynamic.mOffset,  p.mLiveDynamic.mPhase, p.output.outputs,
            p.commands.size()};
}

TEST_F(TimedMoveTest, ASettledParameterIsOneWhoseStepChangesNothing) {
    struct Case {
        const char* what;
        void (*start)(RecordingParam&);
        // False stands for a case that must not report itself settled in any of the 120 frames,
        // such as a rock that keeps swinging or a highlight.
        bool settlesAgain; // once the move is over
    };
    const Case cases[] = {
        {"a jump", [](RecordingParam& p) { p.SetupImmediateMove(40); }, true},
        {"a linear fade", [](RecordingParam& p) { p.DoManualMove(200, kNoTime, 0x4000 + 30, 0); }, true},
        {"a delay, then a fade", [](RecordingParam& p) { p.DoManualMove(10, 0x4000 + 20, 0x4000 + 20, 0); },
         true},
        // Nothing to see, yet the counts run down.
        {"a fade to where it stands", [](RecordingParam& p) { p.DoManualMove(100, kNoTime, 0x4000 + 30, 0); },
         true},
        {"a delay where it stands", [](RecordingParam& p) { p.DoManualMove(100, 0x4000 + 30, kNoTime, 0); },
         true},
        {"an S-shaped fade", [](RecordingParam& p) { p.DoManualMove(250, kNoTime, 0xA000 + 40, 0); }, true},
        {"a rock",
         [](RecordingParam& p) {
             DynamicState& d = p.Hot().mCurSlot->mDynamic;
             d.mKind = DynamicState::kRock;
             d.mBaseRate = d.mRate = 1000;
             d.mBaseSize = d.mSize = 40;
             p.DoManualMove(128, kNoTime, kNoTime, 0);
         },
         false},
        {"a frozen move",
         [](RecordingParam& p) {
             p.DoManualMove(200, kNoTime, 0x4000 + 30, 0);
             p.Hot().mMoveFlags |= LParam::kMoveFrozen;
         },
         false},
        {"a highlight", [](RecordingParam& p) { p.DoManualMove(90, kNoTime, kNoTime, 1); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingParam p{7, 255, fixture.get()};
        // The value is brought to rest at 100 first, so that being unsettled later can only come
        // from the case's own start.
        p.SetupImmediateMove(100);
        // At rest on its value from the frame after the jump.
        Frame(p);
        ASSERT_TRUE(p.IsSettled());
        c.start(p);
        // Cleared after the start, which marks the fixture as moved; what is left to catch is a
        // mark made by a step.
        fixture->mMoved = 0;
        int settledFrames = 0;
        // 120 frames are two seconds. The longest moves here take 400 ms, so the settling cases
        // spend much of the loop at rest.
        for (int frame = 0; frame < 120; ++frame) {
            // Asked before the frame, because the answer is a promise about the step to come: one
            // that says settled could be skipped without a visible difference.
            const bool settled = p.IsSettled();
            const StepState before = StateOf(p);
            Frame(p);
            if (settled) {
                ++settledFrames;
                EXPECT_EQ(StateOf(p), before) << "frame " << frame;
            }
        }
        EXPECT_EQ(settledFrames > 0, c.settlesAgain);
        if (c.settlesAgain) {
            EXPECT_TRUE(p.IsSettled()) << "long after the move";
        }
        EXPECT_EQ(fixture->mMoved, 0) << "the steps themselves are no moves";
    }
}

TEST_F(TimedMoveTest, EveryWayOfMovingAParameterTellsItsFixture) {
    struct Case {
        const char* what;
        void (*move)(RecordingParam&);
    };
    const Case cases[] = {
        {"a manual move", [](RecordingParam& p) { p.DoManualMove(5, kNoTime, 0x4000 + 10, 0); }},
        {"a jump", [](RecordingParam& p) { p.SetupImmediateMove(5); }},
        {"a submaster move", [](RecordingParam& p) { p.SetupSubmasterMove(5, kNoTime, kNoTime, SubInfo{}); }},
        {"a scrub", [](RecordingParam& p) { p.SetupScrubMove(5, kNoTime, 0x4000 + 100, 0, 90, 500, 0); }},
        {"a slot change", [](RecordingParam& p) {
             p.StackSubmStart(0);
             p.StackSubmFinish(0);
         }},
        {"a stopped dynamic", [](RecordingParam& p) { p.StopDynamic(0); }},
    };
    for (const Case& c : cases) {
        RecordingParam p{7, 255, fixture.get()};
        p.SetupImmediateMove(100);
        Frame(p);
        // The jump to 100 has already marked the fixture, so the mark is cleared to see the one
        // made by the case.
        fixture->mMoved = 0;
        c.move(p);
        EXPECT_EQ(fixture->mMoved, 1) << c.what;
    }
}

TEST_F(TimedMoveTest, LinearFadeLandsOnItsFrame) {
    RecordingParam& p = At100();
    p.DoManualMove(200, kNoTime, 0x4000 + 100, 0);
    ASSERT_EQ(p.commands.size(), 1u);
    // The device gets the goal and the count of hundredths without the class bits.
    EXPECT_EQ(p.commands[0], (MotorCommand{200, 100}));

    std::vector<std::uint16_t> values;
    int changedFrames = 0;
    for (int frame = 1; frame <= 60; ++frame) {
        const std::uint16_t before = p.Hot().mCurrentValue;
        // Cleared before each step, so the remaining-time flag seen below was raised by this frame
        // and is not left from an earlier one.
        p.Hot().mStatusFlags = 0;
        Frame(p);
        if (p.Hot().mCurrentValue != before) {
            ++changedFrames;
            EXPECT_TRUE(p.Hot().mStatusFlags & LParam::kStatusRemaining) << "frame " << frame;
        }
        values.push_back(p.Hot().mCurrentValue);
    }
    // 50 ms of a 6553/65536-per-ms step: 4.99 units in.
    EXPECT_EQ(values[2], 104);
    EXPECT_EQ(values[58], 198);
    // A thousand steps of 6553 add up to just under 100 units, which cut off would read 199. The
    // last frame therefore has to take the goal itself rather than the sum.
    EXPECT_EQ(values[59], 200);
    for (std::size_t i = 1; i < values.size(); ++i) EXPECT_GE(values[i], values[i - 1]);
    // An output is made only on frames where the whole-number value changed.
    EXPECT_EQ(p.output.outputs, changedFrames);
    Frame(p);
    EXPECT_TRUE(p.Hot().mMoveFlags & LParam::kMoveAtRest);
    EXPECT_EQ(p.output.outputs, changedFrames) << "a value at rest is not output again";
}

TEST_F(TimedMoveTest, FallingFadeLandsOnItsFrame) {
    RecordingParam& p = At100();
    p.DoManualMove(0, kNoTime, 0x4000 + 50, 0); // half a second down
    // One frame short of the 30 that make up 500 ms, so the value must still be on its way.
    Frames(p, 29);
    EXPECT_GT(p.Hot().mCurrentValue, 0);
    EXPECT_LT(p.Hot().mCurrentValue, 100);
    Frame(p); // 500 ms
    EXPECT_EQ(p.Hot().mCurrentValue, 0);
}

TEST_F(TimedMoveTest, SCurveStartsSlowerAndArrivesOnTheSameFrame) {
    RecordingParam linear{7, 255, fixture.get()};
    RecordingParam curved{7, 255, fixture.get()};
    linear.SetupImmediateMove(100);
    curved.SetupImmediateMove(100);
    linear.DoManualMove(200, kNoTime, 0x4000 + 100, 0);
    curved.DoManualMove(200, kNoTime, 0xA000 + 100, 0);
    EXPECT_TRUE(curved.Hot().mMoveFlags & LParam::kMoveSCurve);

    // Each parameter has its own clock, so both see the same run of frame lengths. One clock
    // advanced twice per pass would hand them alternate frames.
    FrameCadence linearClock, curvedClock;
    for (int frame = 1; frame <= 60; ++frame) {
        linearClock.Next();
        linear.GenericExecuteMove(1);
        curvedClock.Next();
        curved.GenericExecuteMove(1);
        // The curve eases in, so over the first sixth of the time it stays strictly behind the
        // straight line.
        if (frame <= 10) {
            EXPECT_LT(curved.Hot().mCurrentValue, linear.Hot().mCurrentValue) << "frame " << frame;
        }
        if (frame < 60) {
            EXPECT_LT(curved.Hot().mCurrentValue, 200) << "frame " << frame;
        }
        if (frame == 30) {
            EXPECT_NEAR(curved.Hot().mCurrentValue, 150, 2) << "halfway in time, halfway in value";
        }
    }
    EXPECT_EQ(linear.Hot().mCurrentValue, 200);
    EXPECT_EQ(curved.Hot().mCurrentValue, 200);
}

TEST_F(TimedMoveTest, SCurveOfAnyLengthStaysInsideItsTable) {
    // Fades shorter than one frame, one frame, and a few frames: the curve's
    // angle must never run past its end, and each lands on the goal.
    struct Case {
        std::uint16_t time;
        int framesToArrive;
    };
    // Without the class bits the times are 0, 10, 20, 30 and 100 ms. A frame lasts about 17 ms, so
    // they need 1, 1, 2, 2 and 6 frames; a fade of no length still arrives on its first step.
    const Case cases[] = {{0xA000, 1}, {0xA001, 1}, {0xA002, 2}, {0xA003, 2}, {0xA00A, 6}};
    for (const Case& c : cases) {
        RecordingParam p{7, 255, fixture.get()};
        p.SetupImmediateMove(0);
        p.DoManualMove(255, kNoTime, c.time, 0);
        FrameCadence clock;
        int frames = 0;
        // The limit of 20 frames ends the loop if the goal is never reached, and the check after
        // it then fails instead of the test hanging.
        while (p.Hot().mCurrentValue != 255 && frames < 20) {
            clock.Next();
            p.GenericExecuteMove(1);
            ++frames;
            // The angle has 16 fraction bits and its end is at 90, which is a floor: a last step
            // longer than the time left must not take it lower.
            EXPECT_GE(p.mPhase, 90u << 16) << std::hex << c.time;
        }
        EXPECT_EQ(p.Hot().mCurrentValue, 255) << std::hex << c.time;
        EXPECT_LE(frames, c.framesToArrive) << std::hex << c.time;
        // Frames after arrival read nothing either.
        for (int i = 0; i < 3; ++i) {
            clock.Next();
            p.GenericExecuteMove(1);
        }
        EXPECT_EQ(p.Hot().mCurrentValue, 255);
    }
}

TEST_F(TimedMoveTest, RateMoveTakesItsDistanceOverTheSpeed) {
    RecordingParam& p = At100();
    p.DoManualMove(200, kNoTime, 0xC000 + 50, 0);
    EXPECT_EQ(p.Hot().mFadeRemaining, 200); // 100 × 1000 / (10 × 50)
    // At 500 units a second the 100 units take 200 ms, which is twelve frames; eleven must not be
    // enough.
    Frames(p, 11);                    // 184 ms
    EXPECT_LT(p.Hot().mCurrentValue, 200);
    Frame(p); // 200 ms
    EXPECT_EQ(p.Hot().mCurrentValue, 200);
}

TEST_F(TimedMoveTest, DelayHoldsTheValueAndTheFadeStartsTheFrameAfter) {
    RecordingParam& p = At100();
    p.DoManualMove(200, 0x8002, 0x4000 + 100, 0);
    EXPECT_TRUE(p.commands.empty()); // the device hears of the move when the delay ends
    Frames(p, 119);                  // 1984 ms
    EXPECT_EQ(p.Hot().mCurrentValue, 100);
    EXPECT_TRUE(p.commands.empty());
    Frame(p); // 2000 ms: the delay ends, nothing moves yet
    EXPECT_EQ(p.Hot().mCurrentValue, 100);
    EXPECT_EQ(p.Hot().mDelayRemaining, 0);
    ASSERT_EQ(p.commands.size(), 1u);
    EXPECT_EQ(p.commands[0], (MotorCommand{200, 100}));
    // The frame that used up the delay gave nothing to the fade, so the fade gets its full second:
    // this frame and the 59 after it.
    Frame(p);
    EXPECT_GT(p.Hot().mCurrentValue, 100);
    Frames(p, 59);
    EXPECT_EQ(p.Hot().mCurrentValue, 200);
}

TEST_F(TimedMoveTest, DelayClassesInMilliseconds) {
    struct Case {
        std::uint16_t delay;
        std::int32_t ms;
    };
    // A delay reads the flagged class in whole seconds, where a fade reads it in hundredths:
    // 0xA003 is 3000 ms here. A rate such as 0xC032 or a word without a known class gives no delay
    // at all.
    const Case cases[] = {
        {0x4000, 0},
        {0x4000 + 150, 1500},
        {0x8002, 2000},
        {0xA003, 3000}, // flagged: whole seconds
        {0xA000 + 150, 150000},
        {0xC032, 0},
        {0x1234, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DelayToMs(c.delay), c.ms) << std::hex << c.delay;
        RecordingParam p{7, 255, fixture.get()};
        p.DoManualMove(50, c.delay, 0x4000 + 10, 0);
        EXPECT_EQ(p.Hot().mDelayRemaining, c.ms) << std::hex << c.delay;
    }
}

TEST_F(TimedMoveTest, MoveToTheHeldValueCommandsOnceAndARepeatNotAtAll) {
    RecordingParam& p = At100();
    p.DoManualMove(150, kNoTime, 0x4000 + 10, 0);
    Frames(p, 10);
    ASSERT_EQ(p.Hot().mCurrentValue, 150);
    p.commands.clear();

    // The goal is the same as before but the time is not: the last move had a 100 ms fade and this
    // one has none. It is therefore a new move and sends one command; the identical call after it
    // sends none.
    p.DoManualMove(150, kNoTime, kNoTime, 0);
    ASSERT_EQ(p.commands.size(), 1u);
    EXPECT_EQ(p.commands[0], (MotorCommand{150, 0}));
    EXPECT_EQ(p.Hot().mCurrentValue, 150);

    p.DoManualMove(150, kNoTime, kNoTime, 0);
    EXPECT_EQ(p.commands.size(), 1u);
    Frames(p, 3);
    EXPECT_EQ(p.commands.size(), 1u);
    EXPECT_EQ(p.Hot().mCurrentValue, 150);
}

TEST_F(TimedMoveTest, RepeatedTimedMoveDoesNotRestartTheFade) {
    RecordingParam& p = At100();
    p.DoManualMove(200, kNoTime, 0x4000 + 100, 0);
    Frames(p, 30);
    const std::uint16_t midway = p.Hot().mCurrentValue;
    // Half a second is left here. Restarting on the repeat would put the count back to a full
    // second and make the fade arrive late.
    const std::int32_t left = p.Hot().mFadeRemaining;
    p.DoManualMove(200, kNoTime, 0x4000 + 100, 0);
    EXPECT_EQ(p.commands.size(), 1u);
    EXPECT_EQ(p.Hot().mFadeRemaining, left);
    EXPECT_EQ(p.Hot().mCurrentValue, midway);
}

TEST_F(TimedMoveTest, ManualGoalIsClampedToTheLimits) {
    RecordingParam& p = At100();
    p.mUpperLimit = 180;
    p.mLowerLimit = 20;
    p.DoManualMove(250, kNoTime, kNoTime, 0);
    EXPECT_EQ(p.Hot().mCurrentValue, 180);
    // The slot keeps the clamped goal, not the 250 asked for, so anything worked out from the slot
    // later stays inside the limits too.
    EXPECT_EQ(p.Hot().mCurSlot->mGoal, 180);
    // The goal is taken as a signed number; a negative one must reach the clamp as it is and end
    // on the lower limit of 20, not wrap to a large value.
    p.DoManualMove(-40, kNoTime, kNoTime, 0);
    EXPECT_EQ(p.Hot().mCurrentValue, 20);
}

TEST_F(TimedMoveTest, NewMoveStartsFromWhereTheFadeStands) {
    RecordingParam& p = At100();
    p.DoManualMove(200, kNoTime, 0x4000 + 100, 0);
    Frames(p, 30); // halfway, at 150
    const std::uint16_t midway = p.Hot().mCurrentValue;
    p.DoManualMove(100, kNoTime, 0x4000 + 50, 0);
    // The distance is a size without a sign, about 50 here, although the move goes down. It is
    // measured from where the fade stands, not from its old goal of 200.
    EXPECT_EQ(p.mDistance, static_cast<std::uint32_t>(midway - 100));
    Frame(p);
    EXPECT_LT(p.Hot().mCurrentValue, midway);
    Frames(p, 29);
    // The 500 ms of the new move are 30 frames counted from its own start, whatever was left of
    // the old one.
    EXPECT_EQ(p.Hot().mCurrentValue, 100);
}

TEST_F(TimedMoveTest, ScrubLandsWhereTheElapsedTimeSays) {
    struct Case {
        std::uint64_t elapsed;
        std::uint8_t hold;
        std::uint16_t expected;
    };
    const Case cases[] = {
        {0, 0, 50},      // still at the start
        {500, 0, 100},   // half a one-second fade from 50 to 150
        {1000, 0, 150},  // exactly the fade
        {60000, 1, 150}, // long past it: the goal
        {500, 1, 100},
    };
    for (const Case& c : cases) {
        RecordingParam p{7, 255, fixture.get()};
        // A known tick, so the checks below can tell whether the scrub put the clock back after
        // working out the elapsed part.
        SetEngineTick(17);
        const std::uint16_t landed = p.SetupScrubMove(150, kNoTime, 0x4000 + 100, 0, 50, c.elapsed, c.hold);
        // The start of 50 is an argument, since the parameter itself stands at 0. Half a second
        // gives 50 + 100 × 500 / 1000 = 100, and one unit is allowed for rounding.
        EXPECT_NEAR(landed, c.expected, 1) << c.elapsed;
        // The frame clock is back as it was.
        EXPECT_EQ(gCurrentTics, 17u);
        EXPECT_EQ(gCurrentTicMillisecs, 17u);

        FrameCadence clock;
        for (int i = 0; i < 10; ++i) {
            clock.Next();
            p.GenericExecuteMove(1);
        }
        if (c.hold) {
            EXPECT_EQ(p.Hot().mCurrentValue, landed) << "a held scrub stays put";
        } else if (landed != 150) {
            EXPECT_GT(p.Hot().mCurrentValue, landed) << "an unheld scrub fades on";
        }
    }
}

TEST_F(TimedMoveTest, HeldScrubStaysUntilTheNextMove) {
    RecordingParam p{7, 255, fixture.get()};
    p.SetupScrubMove(150, kNoTime, 0x4000 + 100, 0, 50, 500, 1);
    const std::uint16_t held = p.Hot().mCurrentValue;
    Frames(p, 30);
    EXPECT_EQ(p.Hot().mCurrentValue, held);
    // The next move needs no separate release: it clears the hold bit and jumps to 20 at once.
    p.DoManualMove(20, kNoTime, kNoTime, 0);
    EXPECT_EQ(p.Hot().mCurrentValue, 20);
    EXPECT_FALSE(p.Hot().mMoveFlags & LParam::kMoveScrubHold);
}

TEST_F(TimedMoveTest, HoldBitsStopTheStepButKeepOutputting) {
    struct Case {
        std::uint32_t bit;
        bool releasedWhenTheSubmasterLetsGo;
    };
    const Case cases[] = {
        {LParam::kMoveFrozen, false},
        {LParam::kMoveHeldBySub, true},
        {LParam::kMoveScrubHold, false},
    };
    for (const Case& c : cases) {
        RecordingParam p{7, 255, fixture.get()};
        p.SetupImmediateMove(100);
        p.DoManualMove(200, kNoTime, 0x4000 + 100, 0);
        Frames(p, 6);
        const std::uint16_t held = p.Hot().mCurrentValue;
        // The slot is given an owner first. A hold by a submaster lasts only while the slot has
        // one, so without it that case would let go before the check.
        p.Hot().mCurSlot->mValueSub = {4, 0};
        p.Hot().mMoveFlags |= c.bit;
        p.output.outputs = 0;
        Frames(p, 10);
        EXPECT_EQ(p.Hot().mCurrentValue, held) << c.bit;
        // One output for each of the ten frames, unlike a value at rest, which is not written
        // again.
        EXPECT_EQ(p.output.outputs, 10) << "the held value is still written";

        // Taking the owner away frees only the move held by its submaster; the frozen and scrub
        // bits ignore it and need their own release.
        p.Hot().mCurSlot->mValueSub = {};
        Frames(p, 3);
        if (c.releasedWhenTheSubmasterLetsGo) {
            EXPECT_GT(p.Hot().mCurrentValue, held) << c.bit;
        } else {
            EXPECT_EQ(p.Hot().mCurrentValue, held) << c.bit;
        }
    }
}

TEST_F(TimedMoveTest, ImmediateMoveJumpsAndComesToRest) {
    RecordingParam p{7, 255, fixture.get()};
    p.DoManualMove(200, kNoTime, 0x4000 + 100, 0);
    Frames(p, 5);
    p.SetupImmediateMove(30);
    EXPECT_EQ(p.Hot().mCurrentValue, 30);
    // The position carries the value in its upper 16 bits and a fraction below. Both are set
    // together, so the next fade starts from 30 and not from where the old one was.
    EXPECT_EQ(p.Hot().mPosition, 30u << 16);
    EXPECT_TRUE(p.Hot().mMoveFlags & LParam::kMoveAtRest);
    EXPECT_FALSE(p.Hot().mMoveFlags & LParam::kMoveTimed);
    EXPECT_EQ(p.commands.back(), (MotorCommand{30, 0}));
    // Had the old fade been left running, these frames would carry the value off towards 200.
    Frames(p, 5);
    EXPECT_EQ(p.Hot().mCurrentValue, 30);
}

TEST_F(TimedMoveTest, SixteenBitFadeCoversTheWholeRange) {
    RecordingParam p{7, 65535, fixture.get()};
    p.SetupImmediateMove(0);
    p.DoManualMove(65535, kNoTime, 0x4000 + 2, 0); // 20 ms
    Frame(p);
    // The first frame covers 16 or 17 of the 20 ms, which is at least 65535 × 16 / 20 = 52428.
    EXPECT_GT(p.Hot().mCurrentValue, 50000);
    EXPECT_LT(p.Hot().mCurrentValue, 65535);
    // The second frame runs past the 20 ms. At full range the position already fills its 32 bits,
    // so an overshoot would wrap; the step has to stop at the goal.
    Frame(p);
    EXPECT_EQ(p.Hot().mCurrentValue, 65535);
}

TEST_F(TimedMoveTest, TimesScaledByTheSubmasterRate) {
    CurrentMsg::mSubmasterRateRatio = 2048; // twice as fast
    struct Case {
        std::uint16_t in;
        std::uint16_t out;
    };
    // Times are divided by the speed and rates multiplied by it: 100 hundredths × 1024 / 2048 =
    // 50, or 0x32, while the rate of 50 becomes 100, or 0x64. The class bits are kept and halves
    // are cut off.
    const Case cases[] = {
        {0x4064, 0x4032}, // one second in hundredths: half a second
        {0x8001, 0x8000}, // one second in seconds: no whole second left
        {0xC032, 0xC064}, // a rate doubles
        {0x4000, 0x4000}, // no time stays no time
        {0x8014, 0x800A},
    };
    for (const Case& c : cases) {
        RecordingParam p{7, 255, fixture.get()};
        // Timing state 2 asks for the scaling, and mLastTime shows the time after it.
        p.SetupMove(100, kNoTime, c.in, 2);
        EXPECT_EQ(p.mLastTime, c.out) << std::hex << c.in;
    }
}

TEST_F(TimedMoveTest, SlowedTimesStayInsideTheirClass) {
    CurrentMsg::mSubmasterRateRatio = 256; // a quarter of the speed
    struct Case {
        std::uint16_t in;
        std::uint16_t out;
    };
    // The times grow fourfold. 5000 hundredths become 20000, more than the 16383 the class can
    // hold, so they turn into 200 seconds. 16000 seconds stop at 8191, since a larger count would
    // spill into the 0x2000 bit that marks a flagged time. The flagged class holds 8191
    // hundredths, so 16000 of them become 160 plain seconds and lose the S shape. The rate goes
    // the other way, 100 × 256 / 1024 = 25.
    const Case cases[] = {
        {0x4000 + 5000, 0x80C8}, // 200 s: too long for hundredths, in seconds
        {0x8000 + 4000, 0x9FFF}, // 16000 s: saturates, never a flagged time
        {0xA000 + 100, 0xA190},  // S-shaped one second: four, still S-shaped
        {0xA000 + 4000, 0x80A0}, // 160 s is too long for the flagged class
        {0xC000 + 100, 0xC019},  // a rate slows down
    };
    for (const Case& c : cases) {
        RecordingParam p{7, 255, fixture.get()};
        p.SetupMove(100, kNoTime, c.in, 2);
        EXPECT_EQ(p.mLastTime, c.out) << std::hex << c.in;
    }
}

TEST_F(TimedMoveTest, TimingStatesOtherThanScaling) {
    RecordingParam& p = At100();
    // State 1 ignores the one-second fade and jumps.
    p.SetupMove(200, kNoTime, 0x4000 + 100, 1); // immediate
    EXPECT_EQ(p.Hot().mCurrentValue, 200);

    p.SetupMove(50, kNoTime, 0x4000 + 100, 3); // waits for its submaster
    EXPECT_TRUE(p.Hot().mMoveFlags & LParam::kMoveHeldBySub);
    EXPECT_EQ(p.commands.back(), (MotorCommand{200, 0})) << "a waiting move does not start the device";

    // The hold left by the move before does not carry over: this one has no time and reaches 60 in
    // the call itself.
    p.SetupMove(60, kNoTime, kNoTime, 9); // unknown: taken as unchanged times
    EXPECT_EQ(p.Hot().mCurrentValue, 60);
}

TEST_F(TimedMoveTest, ComputeGoalWithDynamicClampsTheOffset) {
    RecordingParam& p = At100();
    p.mUpperLimit = 120;
    p.mLiveDynamic.mOffset = 40;
    // The offset is added to the goal before the limits apply: 100 + 40 is cut to 120, and 100 −
    // 150 would be −50 and gives 0. The offset never enters the stored goal, so with it back at 0
    // the answer is 100 again.
    EXPECT_EQ(p.ComputeGoalWithDynamic(), 120);
    p.mLiveDynamic.mOffset = -150;
    EXPECT_EQ(p.ComputeGoalWithDynamic(), 0);
    p.mLiveDynamic.mOffset = 0;
    EXPECT_EQ(p.ComputeGoalWithDynamic(), 100);
}

TEST_F(TimedMoveTest, ExecuteMoveOnAFeedbackParameterLetsTheDeviceRun) {
    RecordingParam p{7, 255, fixture.get()};
    p.mMotorFeedback = 1;
    p.Hot().mMoveFlags |= LParam::kMoveDynamic;
    cadence.Next();
    // Called through ExecuteMove, not GenericExecuteMove as in the tests above, because the output
    // mode for a feedback parameter is what is checked here.
    p.ExecuteMove();
    EXPECT_EQ(p.mOutputMode, 2);
}

} // namespace
} // namespace vlum::test
