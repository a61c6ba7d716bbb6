#include "TimecodeTestSupport.h"

#include "foundation/CapturedLog.h"
#include "foundation/ScopedTZ.h"

using namespace tctest;
using platform::PlNumber;
using platform::PlObject;

namespace {

class PexaTimeCodeInputTest : public TimecodeFixture {};

TCRecord Record(std::uint64_t bitZero, bool valid, double seconds, std::uint8_t rate = 25) {
    TCRecord r;
    r.bitZeroTime = bitZero;
    r.valid = valid;
    r.frameTime = static_cast<std::uint64_t>(std::llround(seconds * 1e9));
    const int whole = static_cast<int>(seconds);
    r.hours = static_cast<std::uint8_t>(whole / 3600);
    r.minutes = static_cast<std::uint8_t>(whole / 60 % 60);
    r.seconds = static_cast<std::uint8_t>(whole % 60);
    r.frames = static_cast<std::uint8_t>((seconds - whole) * (rate & 0x7F));
    r.rateByte = rate;
    r.measuredRate = 24.97;
    r.bitPosition = 40;
    r.bitFraction = 0.5f;
    return r;
}

} // namespace

TEST_F(PexaTimeCodeInputTest, SourceNumbersOutsideTheKnownOnesSelectTheGenerator) {
    struct Case {
        int requested;
        int selected;
    } cases[] = {{7, 0}, {-3, 0}, {5, 0}, {2, 1}, {1, 1}, {4, 4}, {3, 3}, {0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.requested);
        input->setTimeCodeSource(c.requested, true);
        EXPECT_EQ(input->timeCodeSource(), c.selected);
        EXPECT_EQ(delegate.values["source_id"].intValue(), c.selected);
    }
    EXPECT_TRUE(alerts.shown.empty());
}

TEST_F(PexaTimeCodeInputTest, MidiTimecodeWhileMidiIsDisabledAlertsAndKeepsTheSource) {
    StartSource(kTimeCodeSourceTimeOfDay);
    midi.enabled = false;
    input->setTimeCodeSource(kTimeCodeSourceMTC, false);
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0],
              "MIDI Disabled | Must enable MIDI in MIDI Preferences Tab to use MIDI time code. | OK");
    EXPECT_EQ(input->timeCodeSource(), kTimeCodeSourceTimeOfDay);
    EXPECT_TRUE(input->isRunning());
    EXPECT_TRUE(input->useGenerator.load());
    EXPECT_EQ(midi.setUps, 0);
}

TEST_F(PexaTimeCodeInputTest, TheSameSourceAgainChangesNothingUnlessForced) {
    delegate.values["audioInputChannel"] = PlNumber::numberWithInt(1);
    StartSource(kTimeCodeSourceLTC);
    ASSERT_EQ(reader.starts, 1);
    const auto inputs = reader.inputs;
    const auto writes = delegate.writes.size();

    input->setTimeCodeSource(kTimeCodeSourceLTC, false);
    EXPECT_EQ(reader.starts, 1);
    EXPECT_EQ(reader.inputs, inputs);
    EXPECT_EQ(delegate.writes.size(), writes);

    // Forced: stopped, the defaults read again, started again.
    delegate.values["audioInputChannel"] = PlNumber::numberWithInt(2);
    input->setTimeCodeSource(kTimeCodeSourceLTC, true);
    EXPECT_EQ(reader.starts, 2);
    EXPECT_EQ(input->timeCodeChannel(), 2);
    EXPECT_EQ(reader.channels.back(), 2);
    EXPECT_EQ(reader.inputs.size(), inputs.size() + 1);
    EXPECT_TRUE(input->isRunning());
    EXPECT_TRUE(input->LTC.load());
}

TEST_F(PexaTimeCodeInputTest, LtcDeviceAndChannelComeFromTheDefaults) {
    devices.names["dev-A"] = "Scarlett 2i2";
    struct Case {
        const char* name;
        PlObject channel;
        PlObject uid;
        int expectedChannel;
        std::string readerInput;
        std::string storedName; // "<absent>" when not written
        std::string storedUid;
    } cases[] = {
        {"channel out of range", PlNumber::numberWithInt(5), PlObject(), 0, "None", "<absent>", "<absent>"},
        {"negative channel", PlNumber::numberWithInt(-1), PlObject("None"), 0, "None", "<absent>", "None"},
        {"no channel", PlObject(), PlObject(), 0, "None", "<absent>", "<absent>"},
        {"present device", PlNumber::numberWithInt(3), PlObject("dev-A"), 3, "dev-A", "Scarlett 2i2",
         "dev-A"},
        // The absent device stays chosen, so that it is taken again once back.
        {"absent device", PlNumber::numberWithInt(2), PlObject("dev-B"), 2, "None", "None", "dev-B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        delegate.values.clear();
        if (!c.channel.isNil()) delegate.values["audioInputChannel"] = c.channel;
        if (!c.uid.isNil()) delegate.values["audioInputUID"] = c.uid;
        input->setTimeCodeSource(kTimeCodeSourceLTC, true);
        EXPECT_EQ(input->timeCodeChannel(), c.expectedChannel);
        EXPECT_EQ(delegate.values["audioInputChannel"].intValue(), c.expectedChannel);
        EXPECT_EQ(reader.channels.back(), c.expectedChannel);
        EXPECT_EQ(reader.inputs.back(), c.readerInput);
        EXPECT_EQ(delegate.Text("audioInputName"), c.storedName);
        EXPECT_EQ(delegate.Text("audioInputUID"), c.storedUid);
    }
}

TEST_F(PexaTimeCodeInputTest, ChoosingADeviceOrChannelAppliesTheSourceAgain) {
    devices.names["dev-A"] = "Scarlett 2i2";
    StartSource(kTimeCodeSourceLTC);
    const int starts = reader.starts;
    input->audioSourceSelected(platform::PlString("dev-A"));
    EXPECT_EQ(delegate.Text("audioInputUID"), "dev-A");
    EXPECT_EQ(reader.inputs.back(), "dev-A");
    EXPECT_EQ(reader.starts, starts + 2);

    input->audioChannelSelected(3);
    EXPECT_EQ(input->timeCodeChannel(), 3);
    EXPECT_EQ(reader.starts, starts + 3);

    input->audioSourceSelected(platform::PlString());
    EXPECT_EQ(reader.starts, starts + 3);
}

TEST_F(PexaTimeCodeInputTest, StartingASourceSetsItsOneIntakeAndStoppingClearsIt) {
    ScopedTZ tz("UTC0");
    struct Case {
        int source;
        bool generator, ltc, mtc;
    } cases[] = {
        {kTimeCodeSourceGenerator, true, false, false},
        {kTimeCodeSourceLTC, false, true, false},
        {kTimeCodeSourceMTC, false, false, true},
        {kTimeCodeSourceTimeOfDay, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        Advance(std::chrono::seconds(1));
        StartSource(c.source);
        EXPECT_TRUE(input->isRunning());
        EXPECT_EQ(input->useGenerator.load(), c.generator);
        EXPECT_EQ(input->LTC.load(), c.ltc);
        EXPECT_EQ(input->MTC.load(), c.mtc);
        const std::vector<Notice> notices = Notices();
        if (c.source == kTimeCodeSourceTimeOfDay) {
            // The time of day is where the clock starts.
            ASSERT_EQ(Codes(notices), std::vector<int>{kPlayThreadGoToTime});
            EXPECT_DOUBLE_EQ(notices[0].time, PexaTimeCodeInput::get24hourTCVal().tcDouble);
        } else {
            EXPECT_TRUE(notices.empty());
        }
        input->stop();
        EXPECT_FALSE(input->isRunning());
        EXPECT_FALSE(input->useGenerator.load() || input->LTC.load() || input->MTC.load());
    }
    EXPECT_EQ(reader.starts, 1);
    EXPECT_EQ(midi.setUps, 1);
    EXPECT_EQ(midi.startWaits, std::vector<bool>{true});
    EXPECT_EQ(midi.stops, 1);
}

TEST_F(PexaTimeCodeInputTest, MidiTimecodeDoesNotStartWithoutMidi) {
    input->setTimeCodeSource(kTimeCodeSourceMTC, true);
    midi.enabled = false;
    input->start();
    EXPECT_FALSE(input->isRunning());
    EXPECT_FALSE(input->MTC.load());
    EXPECT_EQ(midi.setUps, 0);
    EXPECT_TRUE(midi.startWaits.empty());
}

TEST_F(PexaTimeCodeInputTest, GoToRules) {
    struct Case {
        const char* name;
        int source;
        bool playing;
        bool engaged;
        bool override;
        int code;
        TCVal time;
        bool accepted;
        bool flashes; // refused because an outside source runs
    } cases[] = {
        {"generator paused, jump", 0, false, false, false, 9, At(1, 2, 3), true, false},
        {"generator playing, drag", 0, true, false, false, 7, At(1, 2, 3), true, false},
        {"engaged, plain go-to", 0, true, true, false, 2, At(1, 2, 3), false, false},
        {"engaged, override with the generator", 0, true, true, true, 9, At(1, 2, 3), true, false},
        {"engaged, override with LTC", 1, true, true, true, 9, At(1, 2, 3), false, false},
        {"LTC playing, jump", 1, true, false, false, 9, At(1, 2, 3), false, true},
        {"LTC playing, drag", 1, true, false, false, 7, At(1, 2, 3), false, true},
        {"LTC playing, plain go-to", 1, true, false, false, 2, At(1, 2, 3), true, false},
        {"LTC paused, jump", 1, false, false, false, 9, At(1, 2, 3), true, false},
        {"MIDI timecode playing, jump", 3, true, false, false, 9, At(1, 2, 3), false, true},
        {"no time", 0, false, false, false, 9, kTCValInvalid, false, false},
        {"past the day", 0, false, false, false, 9, TCValWithDouble(90000), false, false},
        {"not a go-to code", 0, false, false, false, 5, At(1, 2, 3), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        input->engage(false);
        StartSource(c.source);
        if (c.engaged)
            input->engage(true);
        else
            input->play(c.playing);
        input->externalTimecodeCannotJumpTimer = 0;
        Advance(std::chrono::milliseconds(5));
        Notices();

        EXPECT_EQ(input->goToTime(c.time, c.override, c.code), c.accepted);
        const std::vector<Notice> notices = Notices();
        if (c.accepted) {
            ASSERT_FALSE(notices.empty());
            EXPECT_EQ(notices.back().code, c.code);
            EXPECT_DOUBLE_EQ(notices.back().time, c.time.tcDouble);
        } else {
            EXPECT_TRUE(notices.empty());
        }
        EXPECT_EQ(input->externalTimecodeCannotJumpTimer.load() != 0, c.flashes);
    }
}

TEST_F(PexaTimeCodeInputTest, AGoToAnEarlierTimePostsTheSequenceStartFirst) {
    StartSource(kTimeCodeSourceGenerator);
    struct Step {
        TCVal time;
        std::vector<int> codes;
    } steps[] = {
        {At(1, 0, 0), {kPlayThreadTimeCodeTime}},
        {At(0, 59, 0), {kPlayThreadSequenceStart, kPlayThreadTimeCodeTime}},
        {At(0, 59, 0), {kPlayThreadTimeCodeTime}},
        {At(2, 0, 0), {kPlayThreadTimeCodeTime}},
    };
    for (const Step& s : steps) {
        EXPECT_TRUE(input->goToTime(s.time));
        EXPECT_EQ(Codes(Notices()), s.codes);
    }
}

TEST_F(PexaTimeCodeInputTest, APausedDispatchSendsTheDatagramButPostsNothing) {
    StartSource(kTimeCodeSourceGenerator);
    input->goToTime(At(1, 0, 0));
    input->play(false);
    input->userPauseRepeat = 1;
    Notices();
    input->generatorPass();
    EXPECT_TRUE(Notices().empty());
    EXPECT_EQ(TakeSent().size(), 1u);
}

TEST_F(PexaTimeCodeInputTest, LeavingTheChaseWindowPostsTheChaseNoticeOnceInElevenDispatches) {
    StartSource(kTimeCodeSourceGenerator);
    input->goToTime(At(1, 0, 0));
    input->play(true);
    struct Window {
        const char* name;
        TCVal from, to;
        std::vector<int> chaseAt; // dispatches (from 0) that post notice 3
    } windows[] = {
        {"outside", At(0, 0, 0), At(0, 30, 0), {0, 11, 22}},
        {"inside", At(0, 0, 0), At(23, 0, 0), {}},
    };
    for (const Window& w : windows) {
        SCOPED_TRACE(w.name);
        input->allowChasing(true, false, w.from, w.to);
        Notices();
        std::vector<int> chaseAt;
        for (int i = 0; i < 25; ++i) {
            Advance(std::chrono::milliseconds(10));
            input->generatorPass();
            for (const Notice& n : Notices())
                if (n.code == kPlayThreadChaseSequence) chaseAt.push_back(i);
        }
        EXPECT_EQ(chaseAt, w.chaseAt);
    }
}

TEST_F(PexaTimeCodeInputTest, ATimeAtTheEndOfTheDayRestartsTheClockAtMidnight) {
    StartSource(kTimeCodeSourceLTC);
    input->play(true);
    TCRecord r = Record(100, true, 86000.0);
    input->newTimecodeValueSmpte(&r);
    Notices();
    // 23:59:59 and 253/256 s is past the last time a dispatch takes.
    r = Record(200, true, 86399.99);
    input->newTimecodeValueSmpte(&r);
    const std::vector<Notice> notices = Notices();
    ASSERT_EQ(Codes(notices), (std::vector<int>{kPlayThreadSequenceStart, kPlayThreadTimeCodeTime}));
    EXPECT_EQ(notices[1].time, 0.0);
    std::lock_guard lock(input->timecodeSemaphore);
    EXPECT_EQ(input->actual_time, 0.0);
    EXPECT_EQ(input->lastRxTime, 0);
}

TEST_F(PexaTimeCodeInputTest, PlayAndPause) {
    const std::vector<std::string> quiet = CapturedLogLines([&] { input->play(false); });
    EXPECT_TRUE(quiet.empty());
    EXPECT_FALSE(input->playChanged.load());
    EXPECT_TRUE(scenes.told.empty());

    input->play(true);
    EXPECT_TRUE(input->isPlaying());
    EXPECT_TRUE(input->playChanged.exchange(false));
    EXPECT_EQ(input->userPauseRepeat.load(), 0);

    // A drag hold is cancelled by any play or pause.
    input->setPausedWhileMouseDragging(true);
    const std::vector<std::string> lines = CapturedLogLines([&] { input->play(false); });
    EXPECT_EQ(CountContaining(lines, "mouse scrub cancelled due to play/pause"), 1);
    EXPECT_FALSE(input->pausedWhileMouseDragging());
    EXPECT_FALSE(input->isPlaying());
    EXPECT_EQ(input->userPauseRepeat.load(), 3);
    EXPECT_EQ(scenes.told, (std::vector<bool>{true, false}));

    input->playPause();
    EXPECT_TRUE(input->isPlaying());
    input->playPause();
    EXPECT_FALSE(input->isPlaying());
}

TEST_F(PexaTimeCodeInputTest, EngagingLocksAndPlaysAndRefusesPlayPause) {
    input->engage(true);
    EXPECT_TRUE(input->engaged());
    EXPECT_TRUE(input->isPlaying());
    input->playPause();
    EXPECT_TRUE(input->isPlaying());
    input->playChanged = false;
    input->engage(false);
    EXPECT_TRUE(input->playChanged.load());
    EXPECT_FALSE(input->engaged());
    EXPECT_FALSE(input->isPlaying());
}

TEST_F(PexaTimeCodeInputTest, PlayingInTimeOfDayModeJumpsToTheTimeOfDayFirst) {
    ScopedTZ tz("EST5");
    StartSource(kTimeCodeSourceTimeOfDay);
    Advance(std::chrono::minutes(90));
    Notices();
    input->play(true);
    const std::vector<Notice> notices = Notices();
    ASSERT_FALSE(notices.empty());
    EXPECT_EQ(notices.back().code, kPlayThreadGoToTime);
    // 00:00 UTC plus the test's 1.5 hours, five hours behind.
    EXPECT_DOUBLE_EQ(notices.back().time, 20 * 3600.0 + 1800.0);
}

TEST_F(PexaTimeCodeInputTest, ScrubStepsCountOnlyWithTheGlobalTimeLock) {
    input->setPausedWhileMouseDragging(true);
    input->incrementScrubbed();
    input->setPausedWhileMouseDragging(false);
    EXPECT_EQ(input->scrubbed.load(), 0);

    const int increment = input->globalTimeLockIncrement();
    input->setGlobalTimeLock(true);
    EXPECT_TRUE(input->globalTimeLock());
    EXPECT_EQ(input->globalTimeLockIncrement(), increment + 1);
    input->setPausedWhileMouseDragging(true);
    input->setPausedWhileMouseDragging(true); // no change, no step
    input->incrementScrubbed();
    input->setPausedWhileMouseDragging(false);
    EXPECT_EQ(input->scrubbed.load(), 3);
}

TEST_F(PexaTimeCodeInputTest, LtcRecordsAreTakenWhenNewAndReportValidityChanges) {
    reader.complete = [](TCRecord& r) { r.pullDownTime = r.frameTime; };
    input->allowChasing(true, false, At(0, 0, 0), At(23, 59, 59));
    struct Step {
        const char* name;
        bool ltcOn;
        TCRecord record;
        std::vector<int> codes;
        int datagrams;
        double time; // of the last notice carrying one
    } steps[] = {
        {"intake off", false, Record(10, true, 3600.0), {}, 0, 0},
        {"became valid",
         true,
         Record(20, true, 3600.5),
         {kPlayThreadTimeCodeStarted, kPlayThreadTimeCodeTime},
         1,
         3600.5},
        {"nothing new", true, Record(20, true, 3600.5), {}, 0, 0},
        {"next frame", true, Record(30, true, 3600.54), {kPlayThreadTimeCodeTime}, 1, 3600.54},
        {"lost", true, Record(40, false, 3600.58), {kPlayThreadTimeCodeLost}, 0, 0},
        {"still lost", true, Record(50, false, 3600.62), {}, 0, 0},
        {"regained",
         true,
         Record(60, true, 3700.0),
         {kPlayThreadTimeCodeStarted, kPlayThreadTimeCodeTime},
         1,
         3700.0},
    };
    for (Step& s : steps) {
        SCOPED_TRACE(s.name);
        if (s.ltcOn && !input->isRunning()) {
            StartSource(kTimeCodeSourceLTC);
            input->play(true);
            Notices();
        }
        input->newTimecodeValueSmpte(&s.record);
        const std::vector<Notice> notices = Notices();
        EXPECT_EQ(Codes(notices), s.codes);
        if (!notices.empty() && CarriesTime(notices.back().code)) {
            EXPECT_DOUBLE_EQ(notices.back().time, s.time);
        }
        const auto datagrams = TakeSent();
        ASSERT_EQ(static_cast<int>(datagrams.size()), s.datagrams);
        if (s.datagrams) {
            const TimecodeSyncPacket::Bytes& b = datagrams.back();
            EXPECT_EQ(b[6], s.record.hours);
            EXPECT_EQ(b[7], s.record.minutes);
            EXPECT_EQ(b[8], s.record.seconds);
            EXPECT_EQ(b[9], s.record.frames);
            EXPECT_EQ(b[10], 25);
            EXPECT_EQ(b[11], 40);
            EXPECT_EQ(b[36], 0);
        }
    }
    EXPECT_TRUE(input->smpteValid.load());
    EXPECT_DOUBLE_EQ(input->trueFPS(), 24.97);
}

TEST_F(PexaTimeCodeInputTest, ATapeThatStoppedSendsThePausedBit) {
    StartSource(kTimeCodeSourceLTC);
    TCRecord r = Record(10, true, 3600.0, 30);
    r.paused = true;
    input->newTimecodeValueSmpte(&r);
    const auto datagrams = TakeSent();
    ASSERT_EQ(datagrams.size(), 1u);
    EXPECT_EQ(datagrams[0][36], kTimecodeFlagPaused);
}

TEST_F(PexaTimeCodeInputTest, ValidityAndRates) {
    EXPECT_FALSE(input->timecodeValid());
    EXPECT_FALSE(input->current().has_value());

    StartSource(kTimeCodeSourceGenerator);
    EXPECT_FALSE(input->timecodeValid()); // valid from its first advance
    input->goToTime(At(1, 0, 0));
    input->play(true);
    Advance(std::chrono::milliseconds(10));
    input->generatorPass();
    EXPECT_TRUE(input->timecodeValid());
    EXPECT_EQ(input->trueFPS(), 30.0);
    EXPECT_EQ(input->fps(), 30.0f);
    EXPECT_FALSE(input->dropFrame());
    ASSERT_TRUE(input->current().has_value());
    EXPECT_EQ(input->current()->hours, 1);
    input->play(false);
    EXPECT_EQ(input->trueFPS(), 0.0);

    StartSource(kTimeCodeSourceLTC);
    TCRecord r = Record(10, true, 3600.0, 158);
    input->newTimecodeValueSmpte(&r);
    EXPECT_TRUE(input->timecodeValid());
    EXPECT_FLOAT_EQ(input->fps(), 30.0f * 1000.0f / 1001.0f);
    EXPECT_TRUE(input->dropFrame());
    const auto datagrams = TakeSent();
    ASSERT_FALSE(datagrams.empty());
    EXPECT_EQ(datagrams.back()[10], 158);
    EXPECT_EQ(datagrams.back()[36], kTimecodeFlagDropFrame);
}

TEST_F(PexaTimeCodeInputTest, RewindForwardAndTheEndOfAScrub) {
    StartSource(kTimeCodeSourceGenerator);
    input->allowChasing(true, true, At(1, 0, 0), At(1, 10, 0));
    Notices();
    input->forward();
    input->rewind();
    input->notifyPlayThreadScrubEnded();
    const std::vector<Notice> notices = Notices();
    ASSERT_EQ(Codes(notices), (std::vector<int>{kPlayThreadGoToTime, kPlayThreadSequenceStart,
                                                kPlayThreadGoToTime, kPlayThreadScrubEnded}));
    EXPECT_DOUBLE_EQ(notices[0].time, 4200.0);
    EXPECT_DOUBLE_EQ(notices[2].time, 3600.0);
    EXPECT_EQ(notices[3].data2, 0u);
    EXPECT_EQ(notices[3].data3, 0u);
}

TEST_F(PexaTimeCodeInputTest, NothingIsPostedWithoutAQueue) {
    input->setPlaythreadQueue(nullptr);
    StartSource(kTimeCodeSourceGenerator);
    input->play(true);
    EXPECT_TRUE(input->goToTime(At(1, 0, 0), false, kPlayThreadGoToTime));
    Advance(std::chrono::milliseconds(10));
    input->generatorPass();
    EXPECT_TRUE(Notices().empty());
    EXPECT_EQ(TakeSent().size(), 1u);
}
