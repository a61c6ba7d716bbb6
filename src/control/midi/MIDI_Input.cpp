#include "control/midi/MIDI_Input.h"

#include "control/midi/MidiPort.h"
#include "control/midi/MidiPrefs.h"
#include "fixtures/MidiProtocol.h"
#include "foundation/LogDropCounter.h"
#include "foundation/VLog.h"
#include "foundation/VNSStringUtilCategory.h"
#include "foundation/VSystemLog.h"
#include "platform/runloop/MainThread.h"
#include "runtime/SbPGlue.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using platform::PlArray;
using platform::PlDictionary;
using platform::PlNumber;
using platform::PlObject;
using platform::PlString;

namespace {

std::atomic<MIDI_Input*> sInstance{nullptr};

std::atomic<std::uint64_t> sMarkCycleTimeStamp{0};
std::atomic<std::uint64_t> sCurrentCycleTimeStamp{0};
std::atomic<std::uint64_t> sPrevCycleTimeStamp{0};
std::atomic<int> sPossibleFeedbackLoopCount{0};
std::atomic<int> sPossibleFeedbackLoopDuration{0};

constexpr std::uint64_t kEchoWindowNs = 2'000'000;
constexpr std::uint64_t kCCEchoWindowNs = 10'000'000;
constexpr std::uint64_t kMomentaryNs = 99'999'999;

// Whether a line of a kind that input can repeat without end is said now,
// at `now` (ns): the first, and then at most one a second; the rest are
// counted and the count goes out after the next line said. On the play
// thread, so nothing here allocates.
bool SayNow(MidiSaidOnce& said, std::uint64_t now) {
    if (said.said && now >= said.at && now - said.at < MidiSaidOnce::kIntervalNs) {
        ++said.unsaid;
        return false;
    }
    said.pending = said.unsaid;
    said.pendingSpan = said.said && now >= said.at ? now - said.at : 0;
    said.unsaid = 0;
    said.said = true;
    said.at = now;
    return true;
}

// After a line SayNow let out: how many like it went unsaid before it.
void SayUnsaid(MidiSaidOnce& said) {
    if (said.pending == 0) return;
    std::printf("  (%u more like it in the last %.1f s)\n", said.pending,
                static_cast<double>(said.pendingSpan) / 1e9);
    said.pending = 0;
}

MidiProtocol* TargetOf(const PlDictionary& task) {
    if (task.isNil()) return nullptr;
    const PlObject t = task.objectForKey("Target");
    return dynamic_cast<MidiProtocol*>(t.get());
}

std::string TrimCueKey(const std::string& text) {
    static constexpr const char* kKeep = "1234567890.,-";
    const std::size_t a = text.find_first_of(kKeep);
    if (a == std::string::npos) return {};
    const std::size_t b = text.find_last_of(kKeep);
    return text.substr(a, b - a + 1);
}

std::string ReplaceAll(std::string text, const std::string& what) {
    for (std::size_t at; (at = text.find(what)) != std::string::npos;) text.erase(at, what.size());
    return text;
}

} // namespace

// ---- Paths -----------------------------------------------------------------------

std::string MidiEndpointPath(const platform::MidiEndpointInfo& info) {
    std::string path;
    for (const std::string* part : {&info.manufacturer, &info.model, &info.name}) {
        if (part->empty()) continue;
        if (!path.empty()) path += '/';
        path += *part;
    }
    if (!path.empty()) path += '/';
    char id[16];
    std::snprintf(id, sizeof id, "%u", info.uniqueID);
    return path + id;
}

std::uint32_t MidiUniqueIDFromPath(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
    // The path may come from the settings file: a number no identifier
    // holds (4294967297 would wrap to 1 and name another device) names none.
    errno = 0;
    const long long id = std::strtoll(last.c_str(), nullptr, 10);
    if (errno == ERANGE || id < 0 || id > static_cast<long long>(UINT32_MAX)) return 0;
    return static_cast<std::uint32_t>(id);
}

std::string MidiPathWithoutID(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// ---- Life ---------------------------------------------------------------------------

MIDI_Input* MIDI_Input::create(platform::MidiHardware* hardware, MainThreadPerformer performOnMain,
                               ConfigReader readConfig) {
    if (!performOnMain) performOnMain = [](std::function<void()> fn) { platform::PerformOnMainThread(std::move(fn)); };
    if (!readConfig) readConfig = [] { return MidiPrefs::readUserDefaults(); };
    auto* input = new MIDI_Input(hardware, std::move(performOnMain), std::move(readConfig));
    sInstance.store(input);
    return input;
}

MIDI_Input* MIDI_Input::instance() {
    return sInstance.load();
}

void MIDI_Input::destroyInstance() {
    delete sInstance.exchange(nullptr);
}

MIDI_Input::MIDI_Input(platform::MidiHardware* hardware, MainThreadPerformer performOnMain, ConfigReader readConfig)
    : hardware_(hardware), performOnMain_(std::move(performOnMain)), readConfig_(std::move(readConfig)) {}

MIDI_Input::~MIDI_Input() {
    {
        std::lock_guard lock(signalMu_);
        exit_ = true;
    }
    signalCv_.notify_all();
    if (monitor_.joinable()) monitor_.join();
}

bool MIDI_Input::safeStartWaitUntilDone(bool wait) {
    {
        std::lock_guard lock(configMu_);
        const int increment = mainThreadConfig.increment;
        mainThreadConfig = readConfig_();
        mainThreadConfig.increment = increment;
    }
    if (!monitorStarted_) {
        monitorStarted_ = true;
        sMonitorThreadBusy.store(true);
        monitor_ = std::thread([this] { midiMonitorThreadMain(); });
    }
    if (!wait) return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(7);
    while (sMonitorThreadBusy.load()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return true;
}

void MIDI_Input::setSource(std::uint32_t source, std::uint32_t dest, bool listenToAll, bool enabled) {
    {
        std::lock_guard lock(configMu_);
        MIDIConfig& c = mainThreadConfig;
        if (c.sourceUniqueID == source && c.destUniqueID == dest && c.listenToAll == listenToAll &&
            c.enabled == enabled)
            return;
        c.prevListenToAll = c.listenToAll;
        c.sourceUniqueID = source;
        c.destUniqueID = dest;
        c.listenToAll = listenToAll;
        c.enabled = enabled;
        ++c.increment;
    }
    SignalMIDIMonitorThread();
}

std::vector<std::string> MIDI_Input::sources() const {
    std::lock_guard lock(configMu_);
    return sMainThreadState.sources;
}

std::vector<std::string> MIDI_Input::dests() const {
    std::lock_guard lock(configMu_);
    return sMainThreadState.dests;
}

// ---- Monitor thread --------------------------------------------------------------

void MIDI_Input::SignalMIDIMonitorThread() {
    {
        std::lock_guard lock(signalMu_);
        signalled_ = true;
    }
    signalCv_.notify_all();
}

void MIDI_Input::midiMonitorThreadMain() {
    if (!clientCreated_.load() && hardware_) {
        hardware_->createClient("Helmar", [this](int kind) {
            static constexpr const char* kNames[] = {
                "kMIDIMsgSetupChanged", "kMIDIMsgObjectAdded", "kMIDIMsgObjectRemoved", "kMIDIMsgPropertyChanged",
                "kMIDIMsgThruConnectionsChanged", "kMIDIMsgSerialPortOwnerChanged", "kMIDIMsgIOError"};
            if (kind >= 1 && kind <= 7) VLog::LogFmt(0, "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2 CoreMIDI Notify %s", kNames[kind - 1]);
            SignalMIDIMonitorThread();
        });
        hardware_->createInputPort("Input port",
                                   [this](const std::uint8_t* b, std::size_t n, std::uint64_t stamp,
                                          std::uintptr_t ctx) { readPackets(b, n, stamp, ctx); });
        const int status = hardware_->createOutputPort("Helmar");
        if (status != 0)
            VLog::LogFmt(0, "MIDI out create status %d", status);
        else
            outputPortOK_.store(true);
        clientCreated_.store(true);
    }
    for (;;) {
        MIDIState state = scanForInputsAndOutputs();
        performOnMain_([this, state = std::move(state)] { configUpdated(state); });
        // Only once the scan's results are queued for the main thread is the
        // start-up wait over: a waiter that then drains its queue sees them.
        sMonitorThreadBusy.store(false);
        std::unique_lock lock(signalMu_);
        signalCv_.wait(lock, [this] { return signalled_ || exit_; });
        if (exit_) return;
        signalled_ = false;
    }
}

MIDIState MIDI_Input::scanForInputsAndOutputs() {
    MIDIState state;
    {
        std::lock_guard lock(configMu_);
        state.config = mainThreadConfig;
    }
    if (hardware_) {
        const auto src = hardware_->sources();
        numInputs_.store(static_cast<int>(src.size()));
        for (const auto& e : src) state.sources.push_back(MidiEndpointPath(e));
        for (const auto& e : hardware_->destinations()) state.dests.push_back(MidiEndpointPath(e));
    }
    return state;
}

void MIDI_Input::configUpdated(const MIDIState& state) {
    MIDIConfig current;
    {
        std::lock_guard lock(configMu_);
        current = mainThreadConfig;
    }
    if (state.config.increment != current.increment) {
        SignalMIDIMonitorThread();
        return;
    }
    {
        std::lock_guard lock(configMu_);
        sMainThreadState = state;
    }
    if (!hardware_) return;
    const MIDIConfig& c = state.config;
    const std::uint32_t oldSource = c.listenToAll ? 0 : mCoreMIDIInEndpoint.load();
    std::uintptr_t context = 0;
    for (const std::string& path : state.sources) {
        const std::uint32_t id = MidiUniqueIDFromPath(path);
        if (c.listenToAll || (id != 0 && id == c.sourceUniqueID)) {
            if (hardware_->findObject(id) == platform::kMidiObjectSource) {
                mCoreMIDIInEndpoint.store(id);
                if (hardware_->connectSource(id, ++context) != 0)
                    VLog::LogFmt(0, "%s CoreMIDI Source Connect Error", "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2");
            }
        } else if (current.prevListenToAll) {
            hardware_->disconnectSource(id);
        }
    }
    if (!c.listenToAll && oldSource != 0 && oldSource != mCoreMIDIInEndpoint.load())
        hardware_->disconnectSource(oldSource);
    bool matched = false;
    for (const std::string& path : state.dests) {
        const std::uint32_t id = MidiUniqueIDFromPath(path);
        if (id == 0 || id != c.destUniqueID) continue;
        matched = true;
        const std::uint32_t endpoint = hardware_->findObject(id) == platform::kMidiObjectDestination ? id : 0;
        if (mCoreMIDIOutEndpoint.exchange(endpoint) != endpoint) mCoreMIDIOutEndpointIncrement.fetch_add(1);
    }
    if (!matched) mCoreMIDIOutEndpoint.store(0);
    MidiPrefs::updateIfNeeded();
}

// ---- Read thread -------------------------------------------------------------------

void MIDI_Input::readPackets(const std::uint8_t* bytes, std::size_t length, std::uint64_t stamp,
                             std::uintptr_t context) {
    const bool duplicate = context != 0 && previousSource_ != 0 && previousSource_ != context &&
                           previousStamp_ != 0 && previousStamp_ == stamp && previousPacket_.size() == length &&
                           std::memcmp(previousPacket_.data(), bytes, length) == 0;
    if (duplicate && zub::MidiDrops().drop("two sources", "identical packet"))
        VLog::Log(0, "MIDI ignoring identical packet+timestamp from multiple sources!");
    previousPacket_.assign(bytes, bytes + length);
    previousStamp_ = stamp;
    previousSource_ = context;
    if (duplicate) return;
    zub::MidiPort& parser = zub::MidiPort::Instance();
    for (std::size_t i = 0; i < length; ++i) parser.BuildMessage(bytes[i], 0, stamp);
}

// ---- Tasks ----------------------------------------------------------------------------

MidiTriggerRecord* MIDI_Input::midi_CC_rec(int control, int channel) {
    if (control < 0 || control > 127 || channel < 0 || channel > 15) return nullptr;
    return &controlChanges[channel][control];
}

PlString MIDI_Input::addMidiTask(const PlDictionary& task) {
    if (task.isNil()) return PlString("no task");
    if (!TargetOf(task)) return PlString("bad target");
    if (task.containsKey("Control")) {
        const int control = task.intForKey("Control");
        if (control < 0 || control > 127) return PlString("bad CC");
        // A channel the table has no row for would be dropped unseen.
        const int channel = task.intForKey("MidiChannelIdx");
        if (channel < 0 || channel > 15) return PlString("bad channel");
        addMidiTaskCC(task, control);
        if (task.containsKey("ControlChangeReset")) {
            const int reset = task.intForKey("ControlChangeReset");
            if (reset < 0 || reset > 127) return PlString("bad CC");
            PlDictionary copy = PlDictionary::mutableDictionaryWithDictionary(task);
            copy.setObject(PlString("YES"), "IsResetTrigger");
            addMidiTaskCC(copy, reset);
        }
        return PlString();
    }
    if (task.containsKey("ShowControl")) {
        const std::string text = task.stringForKey("ShowControl").str();
        if (text.rfind("GO ", 0) != 0) return PlString();
        if (VNSStringUtilCategory::toCueSpec(PlString(ReplaceAll(text, "GO "))) == 0) return PlString("bad #");
        const std::string key = TrimCueKey(text);
        if (showControlGoCueDict.isNil()) showControlGoCueDict = PlDictionary::mutableDictionary();
        if (showControlGoCueDict.containsKey(key)) return PlString("duplicate");
        showControlGoCueDict.setObject(task, key);
        return PlString();
    }
    if (task.containsKey("NoteOn")) {
        const PlObject note = task.objectForKey("NoteOn");
        if (!note.isNumber() && !note.isString()) return PlString("bad trigger");
        const std::string key = std::to_string(note.intValue() & 0x7F);
        if (midiNoteDict.isNil()) midiNoteDict = PlDictionary::mutableDictionary();
        if (midiNoteDict.containsKey(key)) return PlString("duplicate");
        midiNoteDict.setObject(task, key);
        return PlString();
    }
    return PlString("bad trigger type");
}

void MIDI_Input::addMidiTaskCC(const PlDictionary& task, int control) {
    const int channel = task.containsKey("MidiChannelIdx") ? task.intForKey("MidiChannelIdx") : 0;
    MidiTriggerRecord* rec = midi_CC_rec(control, channel);
    if (!rec) return;
    if (rec->tasks.isNil() || rec->tasks.count() == 0) {
        rec->tasks = PlArray::arrayWithObjects({task});
        return;
    }
    const PlObject target = task.objectForKey("Target");
    const PlObject scene = task.objectForKey("SceneUniqueID");
    std::vector<PlObject> kept;
    for (const PlObject& o : rec->tasks.objects()) {
        const PlDictionary listed = o.asDictionary();
        if (listed.objectForKey("Target").get() == target.get()) {
            VSystemLog("possible ERROR: duplicate MIDI task target %s", target.description().str().c_str());
            if (!scene.isNil() && scene.isEqual(listed.objectForKey("SceneUniqueID"))) continue;
        }
        kept.push_back(o);
    }
    kept.push_back(task);
    rec->tasks = PlArray::arrayWithVector(kept);
}

void MIDI_Input::removeAllMidiTasksWithTarget(const void* owner) {
    auto belongs = [owner](const PlObject& o) {
        const MidiProtocol* t = TargetOf(o.asDictionary());
        return t && t->midiTaskOwner() == owner;
    };
    for (auto& channel : controlChanges)
        for (MidiTriggerRecord& rec : channel) {
            if (rec.tasks.isNil()) continue;
            std::vector<PlObject> kept;
            bool any = false;
            for (const PlObject& o : rec.tasks.objects()) {
                if (belongs(o))
                    any = true;
                else
                    kept.push_back(o);
            }
            if (any) rec.tasks = kept.empty() ? PlArray() : PlArray::arrayWithVector(kept);
        }
    for (PlDictionary* dict : {&showControlGoCueDict, &midiNoteDict}) {
        if (dict->isNil()) continue;
        for (const PlObject& key : dict->allKeys().objects())
            if (belongs(dict->objectForKey(key.asString()))) dict->removeObjectForKey(key.asString());
    }
}

void MIDI_Input::resetMidiTaskLists() {
    for (auto& channel : controlChanges)
        for (MidiTriggerRecord& rec : channel) {
            rec.tasks = PlArray();
            rec.inputValue.store(-1);
            rec.inputTimestamp.store(0);
            rec.outputValue.store(-1);
            rec.outputTimestamp.store(0);
            rec.sceneUniqueID = 0;
            rec.prevInputValue = 0;
            rec.prevInputTimestamp = 0;
            rec.isMomentaryTogglingOff = false;
        }
}

// ---- Play thread -----------------------------------------------------------------

MidiRawInputData MIDI_Input::latestControlChange() const {
    MidiRawInputData d;
    const std::uint64_t w = latestControlChange_.load();
    for (int i = 0; i < 8; ++i) d.bytes[i] = static_cast<std::uint8_t>(w >> (8 * i));
    return d;
}

void MIDI_Input::handleMsgInPlaythread(int status, std::uintptr_t data2w, std::uintptr_t data3w) {
    const std::uint64_t bytes = data2w;
    const std::uint64_t stamp = data3w;
    const int byte0 = static_cast<int>(bytes & 0xFF);
    const int data1 = static_cast<int>((bytes >> 8) & 0xFF);
    const int data2 = static_cast<int>((bytes >> 16) & 0xFF);
    const int channelIdx = byte0 & 0x0F;
    bool echo = false;
    std::int64_t echoDiff = -1;
    const std::uint64_t sentStamp = lastSendStamp_.load();
    const std::uint32_t sent = lastSendBytes_.load();
    if (stamp != 0 && status != 0xB0 && status != 0xF0) {
        const std::int64_t diff = static_cast<std::int64_t>(stamp - sentStamp);
        if (byte0 == static_cast<int>(sent & 0xFF) && static_cast<std::uint64_t>(std::llabs(diff)) < kEchoWindowNs &&
            data1 == static_cast<int>((sent >> 8) & 0xFF) &&
            (status != 0x90 || data2 == static_cast<int>((sent >> 16) & 0xFF))) {
            echo = true;
            echoDiff = diff;
        }
    }
    switch (status) {
    case 0x80:
    case 0x90:
        if (data1 >= 128) break;
        if (status == 0x80 || data2 == 0) {
            midiNotes_[data1].noteOn = false;
            midiNotes_[data1].noteOffVelocity = static_cast<std::uint8_t>(data2);
            latestNoteOff_.store(data1);
            latestNoteOffVelocity_.store(data2);
        } else {
            midiNotes_[data1].noteOn = true;
            midiNotes_[data1].noteOnVelocity = static_cast<std::uint8_t>(data2);
            latestNoteOn_.store(data1);
            latestNoteOnVelocity_.store(data2);
            if (!echo) midiNoteOn(data1);
        }
        break;
    case 0xB0: {
        if (data1 >= 128) break;
        MidiTriggerRecord& rec = controlChanges[channelIdx][data1];
        rec.inputTimestamp.store(stamp);
        rec.inputValue.store(data2);
        const std::int64_t diff = static_cast<std::int64_t>(stamp - rec.outputTimestamp.load());
        if (diff >= 0 && static_cast<std::uint64_t>(diff) < kCCEchoWindowNs && data2 == rec.outputValue.load()) {
            echo = true;
            echoDiff = diff;
            break;
        }
        latestControlChange_.store(bytes);
        if (!rec.tasks.isNil() && rec.tasks.count() > 0)
            midiControlChange(data1, channelIdx, false);
        else if (SayNow(rec.noTaskSaid, stamp)) {
            std::printf("CC %d = %d, chan %d (1based), diff %dms (no task)\n", data1, data2, channelIdx + 1,
                        static_cast<int>(diff / 1'000'000));
            SayUnsaid(rec.noTaskSaid);
        }
        break;
    }
    case 0xC0: {
        if (data1 >= 128 || echo) break;
        MidiTriggerRecord& rec = controlChanges[channelIdx][data1];
        if (!rec.tasks.isNil() && rec.tasks.count() > 0)
            midiControlChange(data1, channelIdx, true);
        else if (SayNow(rec.noTaskSaid, stamp)) {
            std::printf("Program Change %d (no task)\n", data1);
            SayUnsaid(rec.noTaskSaid);
        }
        break;
    }
    case 0xF0:
        // A show-control entry carries the command in place of the bytes.
        if (bytes == kMSCcmd_Set) {
            // A console's fader may send a set on every move (the entry
            // carries the set in place of a time).
            if (SayNow(mscSetSaid_, SbPGlue::UpTime())) {
                std::printf("kMSCcmd_Set CNum %d CValue %d\n", static_cast<int>(stamp >> 16),
                            static_cast<int>(stamp & 0xFFFF));
                SayUnsaid(mscSetSaid_);
            }
        } else if (bytes == kMSCcmd_Go) {
            latestShowControlGoCue_.store(static_cast<std::uint32_t>(stamp));
            midiShowControlGoCue(static_cast<std::uint32_t>(stamp));
        }
        break;
    default:
        break;
    }
    if (echo && echoDiff == 0) {
        if (status == 0xB0 || status == 0x90)
            VLog::LogFmt(132,
                         "Warning: detected & ignored MIDI feedback loop.  Check MIDI patch.  Packet %s %d val %d, "
                         "chan %01d(1based).",
                         zub::midiTypeStr(static_cast<std::uint8_t>(byte0)), data1, data2, channelIdx + 1);
        else
            VLog::LogFmt(132,
                         "Warning: detected & ignored MIDI feedback loop.  Check MIDI patch.  Packet %s %d, chan "
                         "%01d(1based).",
                         zub::midiTypeStr(static_cast<std::uint8_t>(byte0)), data1, channelIdx + 1);
    }
}

void MIDI_Input::midiControlChange(int number, int channelIdx, bool pc) {
    MidiTriggerRecord& rec = controlChanges[channelIdx][number];
    const PlArray tasks = rec.tasks;
    if (tasks.isNil()) return;
    const int latestValue = static_cast<int>((latestControlChange_.load() >> 16) & 0xFF);
    for (const PlObject& o : tasks.objects()) {
        const PlDictionary task = o.asDictionary();
        if (task.intForKey("Control") > 127) continue;
        MidiProtocol* target = TargetOf(task);
        if (!target) continue;
        const PlObject value =
            task.containsKey("Value") ? task.objectForKey("Value") : PlObject(PlNumber::numberWithInt(latestValue));
        if (!value.isNumber()) continue;
        PlDictionary copy = PlDictionary::mutableDictionaryWithDictionary(task);
        rec.isMomentaryTogglingOff = false;
        const std::uint64_t in = rec.inputTimestamp.load();
        const std::uint64_t gap = in > rec.prevInputTimestamp ? in - rec.prevInputTimestamp : rec.prevInputTimestamp - in;
        if (gap <= kMomentaryNs && latestValue == 0 && rec.prevInputValue > 0) {
            rec.isMomentaryTogglingOff = true;
            copy.setObject(PlString("YES"), "IsMomentaryToggleOff");
        }
        rec.prevInputValue = latestValue;
        rec.prevInputTimestamp = in;
        if (!pc) {
            target->midiControlParam(value, copy);
        } else if (task.containsKey("Control") && task.containsKey("ProgramChangeReset")) {
            copy.setObject(PlString("YES"), "IsResetTrigger");
            target->midiControlParam(value, copy);
        }
    }
}

void MIDI_Input::midiNoteOn(int note) {
    if (midiNoteDict.isNil()) return;
    const PlDictionary task = midiNoteDict.dictionaryForKey(std::to_string(note));
    if (MidiProtocol* target = TargetOf(task)) target->midiControlParam(PlObject(), task);
}

void MIDI_Input::midiShowControlGoCue(std::uint32_t cue) {
    if (showControlGoCueDict.isNil()) return;
    std::string key = "GO";
    std::string cueText;
    if (cue != 0) {
        cueText = VNSStringUtilCategory::stringFromCueSpec(cue).str();
        if (!cueText.empty()) key = "GO " + cueText;
    }
    PlDictionary task = showControlGoCueDict.dictionaryForKey(key);
    if (task.isNil() && !cueText.empty()) task = showControlGoCueDict.dictionaryForKey(cueText);
    if (MidiProtocol* target = TargetOf(task)) target->midiControlParam(PlObject(), task);
}

// ---- Feedback (main thread) -----------------------------------------------------

int MIDI_Input::Send(const std::uint8_t* bytes, std::size_t length) {
    const std::uint64_t now = SbPGlue::UpTime();
    std::uint32_t packed = 0;
    for (std::size_t i = 0; i < length && i < 3; ++i) packed |= static_cast<std::uint32_t>(bytes[i]) << (8 * i);
    lastSendStamp_.store(now);
    lastSendBytes_.store(packed);
    return hardware_->send(mCoreMIDIOutEndpoint.load(), now, bytes, length);
}

int MIDI_Input::outputCC(int control, int value, int channel) {
    if (!hardware_ || !isOutputtingFeedback()) return -1;
    if (control < 1 || control > 119) return -3;
    MidiTriggerRecord* rec = midi_CC_rec(control, channel);
    if (!rec) return -3;
    const std::uint8_t packet[3] = {static_cast<std::uint8_t>(0xB0 | (channel & 0x0F)),
                                    static_cast<std::uint8_t>(control), static_cast<std::uint8_t>(value & 0x7F)};
    const std::uint64_t in = rec->inputTimestamp.load();
    const std::uint64_t mark = sMarkCycleTimeStamp.load();
    if (mark > sCurrentCycleTimeStamp.load() && in > mark) sPossibleFeedbackLoopCount.fetch_add(1);
    const std::uint64_t prev = sPrevCycleTimeStamp.load();
    if (in > prev) sPossibleFeedbackLoopCount.fetch_add(1);
    const int v = packet[2];
    if (prev != 0 && in > prev && v == rec->inputValue.load() && v == rec->outputValue.load()) return 2;
    rec->outputTimestamp.store(SbPGlue::UpTime());
    rec->outputValue.store(v);
    return Send(packet, sizeof packet) == 0 ? 0 : -3;
}

int MIDI_Input::outputProgramChange(int program, int channel) {
    if (!hardware_ || !isOutputtingFeedback() || program < 1 || program > 119) return -1;
    const std::uint8_t packet[2] = {static_cast<std::uint8_t>(0xC0 | (channel & 0x0F)),
                                    static_cast<std::uint8_t>(program)};
    return Send(packet, sizeof packet) == 0 ? 0 : -3;
}

void MIDI_Input::forceOutputForCC(int control, int channel) {
    if (control < 1 || control > 119) return;
    if (MidiTriggerRecord* rec = midi_CC_rec(control, channel)) rec->inputTimestamp.store(0);
}

void MIDI_Input::markFeedbackCycle() {
    sMarkCycleTimeStamp.store(SbPGlue::UpTime() - 10'000'000);
}

void MIDI_Input::beginFeedbackCycle() {
    sPrevCycleTimeStamp.store(sCurrentCycleTimeStamp.load());
    sCurrentCycleTimeStamp.store(SbPGlue::UpTime());
    if (sPossibleFeedbackLoopCount.exchange(0) != 0) {
        if (sPossibleFeedbackLoopDuration.fetch_add(1) + 1 == 100)
            VSystemLog("hmmm... long MIDI feedbackloop duration");
    } else {
        sPossibleFeedbackLoopDuration.store(0);
    }
}
