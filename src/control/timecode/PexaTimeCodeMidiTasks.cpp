/*
 * Turns named controls of a MIDI patch into tasks, performs those tasks on the timecode input and
 * sends control-change feedback for them. midiTaskForControlName looks a name up in a fixed table,
 * returns a task and keeps a copy for feedback; midiControlParam later acts on the task's Param,
 * either calling the transport or storing one scrub digit. The digits, their commit switch and the
 * changed flag are process-wide atomics: they outlive the object, and one thread can write them
 * while updateMidiFeedbackTasks reads them on another.
 */
#include "control/timecode/PexaTimeCodeMidiTasks.h"

#include "app/PxOController.h"
#include "control/timecode/PexaTimeCodeInput.h"
#include "fixtures/FixtureEditServices.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

using platform::PlArray;
using platform::PlDictionary;
using platform::PlNumber;
using platform::PlObject;
using platform::PlString;

namespace {

// Not an owner: whoever makes the object also destroys it, and the destructor takes the pointer
// down.
std::atomic<PexaTimeCodeMidiTasks*> sInstance{nullptr};

// The digits a controller typed last, for the whole run.
std::atomic<int> sMidiHour{0};
std::atomic<int> sMidiMinute{0};
std::atomic<int> sMidiSecond{0};
std::atomic<int> sMidiFrame{0};
std::atomic<bool> sMidiEnable{false};
// The digits changed by MIDI since the last feedback pass.
std::atomic<bool> sMidiTCFeedbackChanged{false};

struct ControlName {
    std::string_view name;
    int param;
    int value; // -1: the task carries no value of its own
};

// Names are matched whole and case-sensitively. Two names may share a Param, as "Lock" and
// "RunLocked/Stop" do. 0 is a real value here, which is why "none" has to be -1.
constexpr ControlName kControlNames[] = {
    {"RunLocked/Stop", kTCMidiLock, -1},   {"Lock", kTCMidiLock, -1},
    {"Rewind", kTCMidiRewind, -1},          {"Play/Pause", kTCMidiPlayPause, -1},
    {"Forward", kTCMidiForward, -1},        {"Timecode Hour", kTCMidiHour, -1},
    {"Timecode Minute", kTCMidiMinute, -1}, {"Timecode Second", kTCMidiSecond, -1},
    {"Timecode Frame", kTCMidiFrame, -1},   {"Timecode Enable", kTCMidiEnable, -1},
    {"Run & Lock", kTCMidiRunAndLock, 1},   {"Unlock & Stop", kTCMidiUnlockAndStop, 0},
    {"Unlock", kTCMidiUnlockAndStop, 0},
};

// Frames counted per second at the current rate (30 at the 29.97 rates).
int FramesPerSecond() {
    // Rounds to the nearest whole number: 29.97 gives 30 and 23.976 gives 24. A rate that rounds
    // to 0 or less falls back to 30, so callers can divide by the result.
    const int n = static_cast<int>(gFPS.frameCount + 0.5);
    return n > 0 ? n : 30;
}

// The upper bound is the caller's, not 127: an hour sent as 100 with most = 23 becomes 23.
// Anything that is not a number counts as 0.
int Clamp7Bit(const PlObject& value, int most) {
    if (!value.isNumber()) return 0;
    const std::int64_t v = value.integerValue();
    return static_cast<int>(std::clamp<std::int64_t>(v, 0, most));
}

} // namespace

PexaTimeCodeMidiTasks::PexaTimeCodeMidiTasks(PexaTimeCodeInput& input) : input_(input) {}

PexaTimeCodeMidiTasks::~PexaTimeCodeMidiTasks() {
    PexaTimeCodeMidiTasks* self = this;
    // Clears the pointer only if it still names this object; an instance registered since then
    // stays in place.
    sInstance.compare_exchange_strong(self, nullptr);
}

PexaTimeCodeMidiTasks* PexaTimeCodeMidiTasks::instance() {
    return sInstance.load();
}

void PexaTimeCodeMidiTasks::setInstance(PexaTimeCodeMidiTasks* tasks) {
    sInstance.store(tasks);
}

PlDictionary PexaTimeCodeMidiTasks::midiTaskForControlName(const PlString& name, const PlDictionary& patchItem) {
    if (name.isNil()) return {};
    const std::string text = name.str();
    const ControlName* found = nullptr;
    for (const ControlName& c : kControlNames)
        if (c.name == text) found = &c;
    // An unknown name gives an empty dictionary and leaves no feedback task behind.
    if (!found) return {};

    PlDictionary task = PlDictionary::mutableDictionary();
    // The patch item's entries come first so that a file can never replace
    // what the task does or whom it calls.
    if (!patchItem.isNil()) task.addEntriesFromDictionary(patchItem);
    task.setObject(PlNumber::numberWithInt(found->param), "Param");
    task.setObject(PlObject(static_cast<platform::PlBase*>(this)), "Target");
    // For a table value of -1 nothing is written, so a "Value" entry of the patch item stays as it
    // is.
    if (found->value >= 0) task.setObject(PlNumber::numberWithInt(found->value), "Value");
    if (midiFeedbackTasks_.isNil()) midiFeedbackTasks_ = PlArray::mutableArray();
    // The feedback copy does not hold its owner (that would keep it alive).
    const PlDictionary copy = PlDictionary::mutableDictionaryWithDictionary(task);
    copy.removeObjectForKey("Target");
    // Each matched call adds a copy, without looking for an earlier one of the same name; the list
    // grows until resetMidiFeedbackTasks(true).
    midiFeedbackTasks_.addObject(copy);
    return task;
}

void PexaTimeCodeMidiTasks::midiControlParam(const PlObject& value, const PlDictionary& task) {
    const int param = task.intForKey("Param");
    // Clamped while still 64 bits wide, so that narrowing to int cannot turn a large value into 0
    // and read as "off".
    const int v = value.isNumber()
                      ? static_cast<int>(std::clamp<std::int64_t>(value.integerValue(), -(1 << 20), 1 << 20))
                      : 0;
    switch (param) {
    case kTCMidiLock:
        input_.engage(v != 0);
        return;
    case kTCMidiRewind:
        input_.rewind();
        return;
    case kTCMidiPlayPause:
        input_.playPause();
        return;
    case kTCMidiForward:
        input_.forward();
        return;
    case kTCMidiHour:
        // The digit cases break instead of returning, so they go on to the shared code below the
        // switch, which shows the time and perhaps jumps to it.
        sMidiHour.store(Clamp7Bit(value, 23));
        break;
    case kTCMidiMinute:
        sMidiMinute.store(Clamp7Bit(value, 59));
        break;
    case kTCMidiSecond:
        sMidiSecond.store(Clamp7Bit(value, 59));
        break;
    case kTCMidiFrame:
        // The limit follows the rate in force when the message arrives: 29 at 30 frames per
        // second, 24 at 25.
        sMidiFrame.store(Clamp7Bit(value, FramesPerSecond() - 1));
        break;
    case kTCMidiEnable:
        // Also falls through to the code below, so switching this on commits the digits already
        // typed without waiting for another one.
        sMidiEnable.store(v != 0);
        break;
    case kTCMidiRunAndLock:
        input_.engage(true);
        return;
    case kTCMidiUnlockAndStop:
        input_.engage(false);
        return;
    default:
        std::printf("midiControlParam %d, = %d\n", v, param);
        return;
    }

    const int h = sMidiHour.load(), m = sMidiMinute.load(), s = sMidiSecond.load(), f = sMidiFrame.load();
    // Both words are padded to 13 characters, which keeps the time at the same place in the status
    // line.
    const char* word = "(uncommitted)";
    if (sMidiEnable.load()) {
        // 01:02:03:15 at 30 frames per second is 3600 + 120 + 3 + 0.5 = 3723.5 seconds.
        const double seconds = h * 3600.0 + m * 60.0 + s + static_cast<double>(f) / FramesPerSecond();
        input_.goToTime(TCValWithDouble(seconds), false, kPlayThreadGoToTime);
        word = "(committed)  ";
    }
    char text[96];
    std::snprintf(text, sizeof text, "%s Scrubbing playhead via MIDI %02d:%02d:%02d:%02d", word, h, m, s, f);
    if (hooks_.showStatusText) hooks_.showStatusText(text);
    // Raised after the digit was stored, so a feedback pass that sees the flag also sees the
    // digit.
    sMidiTCFeedbackChanged.store(true);
}

void PexaTimeCodeMidiTasks::updateMidiFeedbackTasks() {
    FixtureMidiOutputInterface* out = hooks_.output;
    const int increment = out ? out->outputConfigIncrement() : 0;
    // Taken down before the digits are read: a digit that arrives during this pass raises the flag
    // again and is handled by the next one.
    const bool digitsChanged = sMidiTCFeedbackChanged.exchange(false);
    const int previousIncrement = midiFeedbackIncrement_;
    midiFeedbackIncrement_ = increment;
    if (midiFeedbackTasks_.isNil() || !out || !out->isOutputtingFeedback()) return;
    const bool reconfigured = increment != previousIncrement;
    for (const PlObject& o : midiFeedbackTasks_.objects()) {
        const PlDictionary task = o.asDictionary();
        const int param = task.intForKey("Param");
        int value = 0;
        switch (param) {
        case kTCMidiLock:
            value = input_.engaged() ? 127 : 0;
            break;
        case kTCMidiPlayPause:
            // Lit only while playing unlocked; an engaged transport shows on the lock button
            // instead.
            value = input_.engaged() ? 0 : (input_.isPlaying() ? 127 : 0);
            break;
        case kTCMidiHour:
            value = sMidiHour.load();
            break;
        case kTCMidiMinute:
            value = sMidiMinute.load();
            break;
        case kTCMidiSecond:
            value = sMidiSecond.load();
            break;
        case kTCMidiFrame:
            value = sMidiFrame.load();
            break;
        case kTCMidiEnable:
            value = sMidiEnable.load() ? 1 : 0;
            break;
        default:
            // The remaining actions, such as rewind and forward, have no state to show.
            continue;
        }
        const PlObject previous = task.objectForKey("PrevFeedbackVal");
        const bool isDigit = param >= kTCMidiHour && param <= kTCMidiEnable;
        // A first pass has no previous value and sends. After MIDI input the digits go out even
        // when unchanged: a minute sent as 90 is stored as 59, and if 59 was also the last
        // feedback, the controller still needs to hear it again.
        if (!previous.isNil() && !reconfigured && previous.intValue() == value && !(isDigit && digitsChanged))
            continue;
        out->outputCC(task.intForKey("Control"), value, task.intForKey("MidiChannelIdx"));
        task.setObject(PlNumber::numberWithInt(value), "PrevFeedbackVal");
    }
}

void PexaTimeCodeMidiTasks::resetMidiFeedbackTasks(bool reset) {
    if (reset) midiFeedbackTasks_ = PlArray();
}

void PexaTimeCodeMidiTasks::setMidiFeedbackTime(TCVal time) {
    // Written as a negated range so that NaN is refused too; a refused time leaves the digits as
    // they were.
    if (!TCValIsValid(time) || time.tcInt > 391731711 || !(time.tcDouble >= 0 && time.tcDouble < 86400)) return;
    const TCValTimeStruct t = TCValToTime(time);
    // The changed flag stays down here, so the next feedback pass sends just the digits that
    // differ from those sent last. The commit switch is not touched either.
    sMidiHour.store(t.hours);
    sMidiMinute.store(t.minutes);
    sMidiSecond.store(t.seconds);
    sMidiFrame.store(t.frames);
}

std::size_t PexaTimeCodeMidiTasks::feedbackTaskCount() const {
    return midiFeedbackTasks_.isNil() ? 0 : midiFeedbackTasks_.count();
}

PexaTimeCodeMidiTasks::Digits PexaTimeCodeMidiTasks::digits() {
    // Five separate loads, not one snapshot: a message arriving in between can mix old and new
    // digits.
    return {sMidiHour.load(), sMidiMinute.load(), sMidiSecond.load(), sMidiFrame.load(), sMidiEnable.load()};
}

void PexaTimeCodeMidiTasks::resetDigits() {
    sMidiHour.store(0);
    sMidiMinute.store(0);
    sMidiSecond.store(0);
    sMidiFrame.store(0);
    sMidiEnable.store(false);
    sMidiTCFeedbackChanged.store(false);
}
