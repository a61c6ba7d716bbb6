// The timecode input's source, transport, jumps and notices to the play
// thread, and the intake of LTC records.

#include "control/timecode/PexaTimeCodeInput.h"

#include "app/PxOController.h"
#include "foundation/OvLog.h"
#include "runtime/SbPGlue.h"

#include "platform/foundation/PlUserDefaults.h"

#include <cmath>
#include <ctime>
#include <mutex>

#include <unistd.h>

using platform::PlNumber;
using platform::PlObject;
using platform::PlString;
using platform::PlTextRef;

namespace {

// 23:59:59 and 247/256 s: a time taken beyond it restarts the clock at
// midnight (so does the invalid marker, and a negative packed time).
constexpr std::uint32_t kLastDispatchablePacked = 391731703;
// After a chase notice the next ten dispatched times skip the range test, so a time that stays
// outside the range posts again on the eleventh.
constexpr int kChaseTestPause = 10;
constexpr int kPauseRepeats = 3;

// Midnight at the end, 86400.0, is already outside. The comparisons also fail for a NaN.
bool IsTimeOfTheDay(TCVal time) {
    return TCValIsValid(time) && time.tcDouble >= 0 && time.tcDouble < 86400.0;
}

// The notices goToTime() may post with a time; it refuses every other code.
bool IsGoToCode(int code) {
    return code == kPlayThreadTimeCodeTime || code == kPlayThreadGoToTimeDragging ||
           code == kPlayThreadGoToTime;
}

} // namespace

// ---- Defaults through the delegate ----------------------------------------------

PlObject StandardTimeCodeDelegate::getTimeCodePrefForKey(PlTextRef key) {
    return platform::PlUserDefaults::standardUserDefaults()->objectForKey(key);
}

void StandardTimeCodeDelegate::setTimeCodePref(const PlObject& value, PlTextRef key) {
    auto defaults = platform::PlUserDefaults::standardUserDefaults();
    defaults->setObject(value, key);
    defaults->synchronize();
}

void StandardTimeCodeDelegate::removeTimeCodePref(PlTextRef key) {
    auto defaults = platform::PlUserDefaults::standardUserDefaults();
    defaults->removeObjectForKey(key);
    defaults->synchronize();
}

PlObject PexaTimeCodeInput::Pref(PlTextRef key) {
    // Loaded once, so that the test and the call use the same pointer even if another thread sets
    // the delegate in between. Without a delegate the answer is an empty object, and the two
    // setters below do nothing.
    TimeCodeDelegate* delegate = timeCodeDelegate_.load();
    return delegate ? delegate->getTimeCodePrefForKey(key) : PlObject();
}

void PexaTimeCodeInput::SetPref(const PlObject& value, PlTextRef key) {
    if (TimeCodeDelegate* delegate = timeCodeDelegate_.load()) delegate->setTimeCodePref(value, key);
}

void PexaTimeCodeInput::RemovePref(PlTextRef key) {
    if (TimeCodeDelegate* delegate = timeCodeDelegate_.load()) delegate->removeTimeCodePref(key);
}

// ---- Life ------------------------------------------------------------------------

PexaTimeCodeInput::PexaTimeCodeInput() = default;

platform::PlRef<PexaTimeCodeInput> PexaTimeCodeInput::create() {
    return platform::PlRef<PexaTimeCodeInput>(new PexaTimeCodeInput());
}

PexaTimeCodeInput* PexaTimeCodeInput::instance() {
    // The static reference keeps the input alive until the program ends; callers get a plain
    // pointer and hold no reference through it.
    static const platform::PlRef<PexaTimeCodeInput> sTimecodeInput = create();
    return sTimecodeInput.get();
}

PexaTimeCodeInput::~PexaTimeCodeInput() {
    // The reader calls back into this object, so it must be detached first. An installed reader
    // therefore has to outlive this object or be replaced before it goes.
    if (services_.reader) services_.reader->setClient(nullptr);
    if (tc_skt >= 0) ::close(tc_skt);
}

void PexaTimeCodeInput::installServices(const PexaTimeCodeInputServices& services) {
    // A reader that is replaced loses its client, or it would go on delivering records here beside
    // the new one.
    if (services_.reader && services_.reader != services.reader) services_.reader->setClient(nullptr);
    services_ = services;
    if (services_.reader) services_.reader->setClient(this);
}

void PexaTimeCodeInput::setTimeCodeDelegate(TimeCodeDelegate* delegate) {
    timeCodeDelegate_.store(delegate);
}

void PexaTimeCodeInput::setPlaythreadQueue(platform::MPQueueID queue) {
    playthreadQueue_.store(queue);
}

// ---- Notices ----------------------------------------------------------------------

void PexaTimeCodeInput::Post(int code, std::uintptr_t data2, std::uintptr_t data3) {
    // Without a queue the notice is dropped, not kept for later.
    if (platform::TaskQueue* queue = playthreadQueue_.load())
        queue->Notify(static_cast<std::uintptr_t>(code), data2, data3);
}

void PexaTimeCodeInput::PostTime(int code, double seconds) {
    // A notice carries only two free words, so the double is split over both.
    const PlaythreadTimeWords words = PlaythreadTimeToWords(seconds);
    Post(code, words.data2, words.data3);
}

// Takes the time just stored in lastRxTime and actual_time to the play thread. The caller holds
// timecodeSemaphore, as newTimecodeValueSmpte() does, since the times and the log fields are
// changed here without locking.
void PexaTimeCodeInput::dispatchTime() {
    CompleteAndSendPacket();
    // The cast makes a negative packed time huge (-1 becomes 4294967295), so one comparison
    // catches both ends.
    if (static_cast<std::uint32_t>(lastRxTime) > kLastDispatchablePacked) {
        const std::uint64_t now = SbPGlue::UpTime();
        absTime = now;
        lastRxTime = 0;
        actual_time = 0;
        log_start = log_last = now;
        log_bits = -80 - tc_bits.load();
        log_timecode_start = 0;
    }
    // The packet above goes out even when paused; the notices and currTime wait for play.
    if (!playing.load()) return;
    // A time that runs backwards restarts the sequence, and the play thread must hear of that
    // before it gets the earlier time.
    if (lastRxTime < currTime) Post(kPlayThreadSequenceStart);
    currTime = lastRxTime;
    PostTime(kPlayThreadTimeCodeTime, actual_time);
    if (ch_timer > 0) {
        --ch_timer;
    } else if (currTime < fromTcInt || currTime > toTcInt) {
        Post(kPlayThreadChaseSequence);
        ch_timer = kChaseTestPause;
    }
}

// ---- Source ------------------------------------------------------------------------

void PexaTimeCodeInput::setTimeCodeSource(int source, bool forceUpdate) {
    // Done on the first call, before any early return, so the stored position is read even when
    // the source does not change.
    if (!sourceSelectedOnce_) {
        sourceSelectedOnce_ = true;
        longitude.store(Pref("longitude").doubleValue());
        latitude.store(Pref("latitude").doubleValue());
        updateTimeCodeOutputInterface(PlString());
    }
    // An unknown number falls back to the generator, and 2 is taken as LTC, so a stored source of
    // either kind still selects something usable.
    if (source < 0 || source > kTimeCodeSourceTimeOfDay) source = kTimeCodeSourceGenerator;
    if (source == 2) source = kTimeCodeSourceLTC;
    if (source == timeCodeSource_.load() && !forceUpdate) return;

    // Refused before anything is stopped or stored: the former source stays selected and goes on
    // running.
    if (source == kTimeCodeSourceMTC && !(services_.midi && services_.midi->isMidiEnabled())) {
        if (services_.alerts)
            services_.alerts->runCriticalAlert(
                PlString("MIDI Disabled"),
                PlString("Must enable MIDI in MIDI Preferences Tab to use MIDI time code."), PlString("OK"));
        return;
    }

    const bool wasRunning = running.load();
    // Must come before the new source is stored, because stop() looks at the current source to
    // decide whether MIDI has to be stopped.
    if (wasRunning) stop();
    timeCodeSource_.store(source);
    SetPref(PlNumber::numberWithInt(source), "source_id");
    // Before the restart, since start() passes the channel set here to the reader.
    if (source == kTimeCodeSourceLTC) ApplyAudioInputChoice();
    if (wasRunning) start();
}

void PexaTimeCodeInput::ApplyAudioInputChoice() {
    PexaTimecodeReaderService* reader = services_.reader;

    int channel = Pref("audioInputChannel").intValue();
    // A channel outside 0 to 3 becomes 0, and the corrected number is written back to the
    // defaults.
    if (channel < 0 || channel > 3) channel = 0;
    timeCodeChannel_.store(channel);
    SetPref(PlNumber::numberWithInt(channel), "audioInputChannel");
    if (reader) reader->setChannel(channel);

    const PlString none("None");
    const PlString uid = Pref("audioInputUID").stringValue();
    const bool namesDevice = !uid.isNil() && !uid.isEqualToString(none);
    PexaAudioDevicesService* devices = services_.audioDevices;
    // True only when the device service exists too, so the name lookup below needs no test of its
    // own.
    const bool present = namesDevice && devices && devices->hasAudioInputWithUID(uid);
    if (reader) reader->selectAudioInput(present ? uid : none);
    if (!namesDevice) return;
    // An absent device is remembered under its identifier, so that it is
    // taken again once it is back; only its name shows that none is used.
    if (present) {
        const PlString name = devices->deviceNameForUID(uid);
        if (!name.isNil()) SetPref(name, "audioInputName");
    } else {
        SetPref(none, "audioInputName");
    }
}

void PexaTimeCodeInput::audioSourceSelected(const PlString& uid) {
    if (uid.isNil()) return;
    SetPref(uid, "audioInputUID");
    setTimeCodeSource(timeCodeSource_.load(), true);
    setTimeCodeSource(timeCodeSource_.load(), true);
}

void PexaTimeCodeInput::audioChannelSelected(int index) {
    // Stored unchecked; ApplyAudioInputChoice() limits it when LTC is the source. The forced
    // update is needed because the source itself stays the same.
    SetPref(PlNumber::numberWithInt(index), "audioInputChannel");
    setTimeCodeSource(timeCodeSource_.load(), true);
}

void PexaTimeCodeInput::start() {
    if (running.load()) return;
    // Clears the flags of all sources first, so that only the chosen one is set below;
    // timecodeValid() and goToTime() rely on them to tell which source drives the time.
    resetTC();
    switch (timeCodeSource_.load()) {
    case kTimeCodeSourceGenerator:
        useGenerator.store(true);
        scrubbedIncrement.store(scrubbed.load());
        break;
    case kTimeCodeSourceLTC:
        if (PexaTimecodeReaderService* reader = services_.reader) {
            reader->setChannel(timeCodeChannel_.load());
            reader->start();
        }
        LTC.store(true);
        break;
    case kTimeCodeSourceMTC: {
        MidiTimecodeInputService* midi = services_.midi;
        // Returning here leaves running false, so a later start() tries again.
        if (!midi) return;
        if (!midi->hasMidiInput()) {
            if (!midi->isMidiEnabled()) return;
            midi->setUpMIDIInput();
        }
        MTC.store(true);
        midi->safeStartWaitUntilDone(true);
        break;
    }
    case kTimeCodeSourceTimeOfDay:
        scrubbedIncrement.store(scrubbed.load());
        // Set before the jump: while engaged, goToTime() accepts an override only when the
        // generator is in use.
        useGenerator.store(true);
        goToTime(get24hourTCVal(), true, kPlayThreadGoToTime);
        break;
    default:
        break;
    }
    // Only now, with the source's flags in place, is the generator woken to look at them.
    running.store(true);
    wakeGenerator();
}

void PexaTimeCodeInput::stop() {
    if (!running.load()) return;
    // Clearing LTC is what ends the LTC intake: newTimecodeValueSmpte() then just notes the
    // record's bitZeroTime.
    resetTC();
    if (timeCodeSource_.load() == kTimeCodeSourceMTC && services_.midi) services_.midi->stop();
    running.store(false);
}

// Touches the source's flags and validity, not playing, engaged_ or the current time, so the
// playhead stays where it is across a change of source.
void PexaTimeCodeInput::resetTC() {
    smptePaused.store(false);
    smpteValid.store(false);
    midiValid.store(false);
    generatorValid.store(false);
    midiPresent.store(false);
    MTC.store(false);
    LTC.store(false);
    useGenerator.store(false);
    inited.store(false);
    smpteTrueFPS.store(0);
    userPauseRepeat.store(0);
}

// ---- Transport ----------------------------------------------------------------------

void PexaTimeCodeInput::play(bool flag) {
    // Asking for the present state does nothing, not even end a mouse drag.
    if (playing.load() == flag) return;
    {
        std::lock_guard lock(timecodeSemaphore);
        if (pausedWhileMouseDragging_.exchange(false))
            OvLogNoFlood(kOvLogInfo, "mouse scrub cancelled due to play/pause");
    }
    // The clock has moved on since the last jump, so both play and pause take the present time of
    // day. goToTime() locks for itself and is therefore called between the two locked blocks.
    if (timeCodeSource_.load() == kTimeCodeSourceTimeOfDay)
        goToTime(get24hourTCVal(), true, kPlayThreadGoToTime);
    // Outside the timecode lock: the scene editor may take the play-thread
    // lock, which is taken before this one.
    if (services_.sceneEditor) services_.sceneEditor->setIsPlaying(flag);
    {
        std::lock_guard lock(timecodeSemaphore);
        if (!flag) userPauseRepeat.store(kPauseRepeats);
        playing.store(flag);
        // Restarts the elapsed time from now, so that a pause is not counted as time played.
        absTime = SbPGlue::UpTime();
    }
    playChanged.store(true);
    wakeGenerator();
}

void PexaTimeCodeInput::engage(bool flag) {
    // Flagged here as well, because play() returns early when playback already has the wanted
    // state.
    if (engaged_.exchange(flag) != flag) playChanged.store(true);
    play(flag);
}

void PexaTimeCodeInput::playPause() {
    // While engaged, this toggle is ignored; engage(false) is what ends playback.
    if (engaged_.load()) return;
    play(!playing.load());
}

// Moves the playhead and tells the play thread, or returns false and changes no time. The code and
// the time are checked first, then who may move the time at present.
bool PexaTimeCodeInput::goToTime(TCVal time, bool override, int playthreadCmd) {
    if (!IsGoToCode(playthreadCmd)) {
        OvLogNoFlood(kOvLogError, "timecode go-to with notice code %d refused", playthreadCmd);
        return false;
    }
    if (!IsTimeOfTheDay(time)) {
        // The invalid marker's 5e9 s would become the playhead.
        OvLogNoFlood(kOvLogWarning, "Warning: timecode go-to a time outside the day refused (%g s)",
                     time.tcDouble);
        return false;
    }
    // While engaged, a jump needs both the override and the generator as the source; rewind() and
    // forward() pass no override and are refused.
    if (engaged_.load() && !(override && useGenerator.load())) return false;
    if ((playthreadCmd == kPlayThreadGoToTimeDragging || playthreadCmd == kPlayThreadGoToTime) &&
        (playing.load() || engaged_.load()) && !useGenerator.load()) {
        // An external source would overwrite the jump with its next time. The moment of the
        // refusal is noted in milliseconds.
        externalTimecodeCannotJumpTimer.store(SbPGlue::GetMilliS());
        return false;
    }
    std::lock_guard lock(timecodeSemaphore);
    // Posted before the new time, as in dispatchTime(): a jump from 10 s to 5 s sends the sequence
    // start first and then 5 s.
    if (currTime > time.tcInt) Post(kPlayThreadSequenceStart);
    currTime = time.tcInt;
    actual_time = time.tcDouble;
    absTime = SbPGlue::UpTime();
    PostTime(playthreadCmd, time.tcDouble);
    return true;
}

void PexaTimeCodeInput::rewind() {
    std::int32_t from;
    {
        std::lock_guard lock(timecodeSemaphore);
        // Copied under the lock, which is released before goToTime() takes it again.
        from = fromTcInt;
    }
    goToTime(TCValWithInt(from), false, kPlayThreadGoToTime);
}

void PexaTimeCodeInput::forward() {
    std::int32_t to;
    {
        std::lock_guard lock(timecodeSemaphore);
        to = toTcInt;
    }
    goToTime(TCValWithInt(to), false, kPlayThreadGoToTime);
}

void PexaTimeCodeInput::allowChasing(bool chase, bool freewheel, TCVal from, TCVal to) {
    can_chase.store(chase);
    canFreewheel.store(freewheel);
    std::lock_guard lock(timecodeSemaphore);
    fromTcInt = from.tcInt;
    toTcInt = to.tcInt;
    // Lets the next dispatched time be tested against the new range at once, instead of after the
    // rest of an old pause.
    ch_timer = 0;
}

void PexaTimeCodeInput::setPausedWhileMouseDragging(bool paused) {
    std::lock_guard lock(timecodeSemaphore);
    // Only a real change counts, so with the time lock allowed a whole drag adds two to scrubbed,
    // one at its start and one at its end.
    if (pausedWhileMouseDragging_.load() == paused) return;
    if (allowTimeLock.load()) scrubbed.fetch_add(1);
    pausedWhileMouseDragging_.store(paused);
    // The generator resumes from the held time, not from before the drag.
    if (useGenerator.load() && playing.load()) absTime = SbPGlue::UpTime();
    wakeGenerator();
}

void PexaTimeCodeInput::notifyPlayThreadScrubEnded() {
    Post(kPlayThreadScrubEnded);
}

void PexaTimeCodeInput::incrementScrubbed() {
    {
        std::lock_guard lock(timecodeSemaphore);
        if (allowTimeLock.load()) scrubbed.fetch_add(1);
    }
    wakeGenerator();
}

void PexaTimeCodeInput::setGlobalTimeLock(bool flag) {
    allowTimeLock.store(flag);
    // Rises on each call, also when the flag keeps its value.
    globalTimeLockIncrement_.fetch_add(1);
}

// ---- LTC intake ----------------------------------------------------------------------

void PexaTimeCodeInput::newTimecodeValueSmpte(TCRecord* record) {
    if (!record) return;
    if (!LTC.load()) {
        // Remembered while LTC is off, so that the same record is not taken as new once LTC is
        // switched on.
        prevBitZeroTime_ = record->bitZeroTime;
        return;
    }
    if (services_.reader) services_.reader->getCurrentTC(record);
    // A record seen before is dropped unless its validity changed; a lost signal may keep the old
    // bitZeroTime and must still get through.
    if (record->bitZeroTime == prevBitZeroTime_ && record->valid == smpteValid.load()) return;
    prevBitZeroTime_ = record->bitZeroTime;

    std::lock_guard lock(timecodeSemaphore);
    const double frameSeconds = static_cast<double>(record->frameTime) / 1e9;
    // Compared before smpteValid is stored below, or the change would never show. The frame time
    // is in nanoseconds, so 3600000000000 is posted as 3600 s.
    if (record->valid != smpteValid.load() && playing.load()) {
        if (record->valid)
            PostTime(kPlayThreadTimeCodeStarted, frameSeconds);
        else
            Post(kPlayThreadTimeCodeLost);
    }
    tc_bitsval.store(record->bitFraction);
    tc_bits.store(record->bitPosition);
    smpteTrueFPS.store(record->measuredRate);
    smpteValid.store(record->valid);
    smptePaused.store(record->paused);
    // After a loss the flags are up to date, but the time and the packet keep the last good frame.
    if (!record->valid) return;
    actual_time = frameSeconds;
    lastRxTime = doubleToTCvalue(frameSeconds);
    tc_pkt.hours = record->hours;
    tc_pkt.minutes = record->minutes;
    tc_pkt.seconds = record->seconds;
    tc_pkt.frames = record->frames;
    tc_pkt.fps = record->rateByte;
    dispatchTime();
}

// ---- Validity and rate ------------------------------------------------------------

bool PexaTimeCodeInput::timecodeValid() const {
    if (LTC.load()) return smpteValid.load();
    // MIDI time code counts as valid once its stability count has come down to zero.
    if (MTC.load()) return midiStabilityCount.load() == 0;
    if (useGenerator.load()) return generatorValid.load();
    return false;
}

float PexaTimeCodeInput::fps() const {
    std::lock_guard lock(timecodeSemaphore);
    const std::uint8_t rate = tc_pkt.fps;
    const float nominal = static_cast<float>(rate & 0x7F);
    // The low seven bits hold the nominal rate. With the drop-frame flag, 30 becomes 30 * 1000 /
    // 1001, about 29.97.
    return rate & kTimecodeRateDropFrame ? nominal * 1000.0f / 1001.0f : nominal;
}

bool PexaTimeCodeInput::dropFrame() const {
    std::lock_guard lock(timecodeSemaphore);
    return (tc_pkt.fps & kTimecodeRateDropFrame) != 0;
}

double PexaTimeCodeInput::trueFPS() const {
    if (!timecodeValid() || !playing.load()) return 0;
    if (useGenerator.load()) return 30;
    if (LTC.load()) return smpteTrueFPS.load();
    std::lock_guard lock(timecodeSemaphore);
    // The difference is taken as signed, so a last time before the start gives a negative span and
    // the result 0, not a huge one.
    const double seconds = static_cast<double>(static_cast<std::int64_t>(log_last - log_start)) * 1e-9;
    // Eighty counts make one frame (0.0125 is 1/80): 2400 counts in one second give 30.
    return seconds > 0 ? log_bits * 0.0125 / seconds : 0;
}

std::optional<TimecodeSyncPacket> PexaTimeCodeInput::current() {
    if (!timecodeValid()) return std::nullopt;
    std::lock_guard lock(timecodeSemaphore);
    // Copied under the lock, so the caller gets the fields of one frame and never a mix of two.
    return tc_pkt;
}
