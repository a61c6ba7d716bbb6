// The scene engine: its map, the timecode step with its catch-up and
// resynchronisation, triggers by MIDI, OSC and scene number, and the last
// recalled scene. Auto-follow, links and loops are in
// DScenesPlaythreadAutoFollow.cpp.

#include "scenes/DScenesPlaythread.h"

#include "foundation/VNSStringUtilCategory.h"
#include "foundation/VTaskManager.h"
#include "platform/runloop/MainThread.h"
#include "scenes/DScene.h"
#include "scenes/DSceneList.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

using platform::PlArray;
using platform::PlDictionary;
using platform::PlNumber;
using platform::PlObject;
using platform::PlString;

namespace {

constexpr const char* kConsoleNotificationName = "OrvelConsoleFixtureControllerNotification";
constexpr const char* kCueFromSceneName = "<cue # from scene name>";

bool Valid(TCVal t) {
    return DSceneTimeIsValid(t);
}

// One frame of the timecode (at least one play-thread frame) and a
// millisecond: how far back timecode may waver without counting as run back.
double kJitterSeconds() {
    return std::max(gFPS.frameDuration, 1.0 / 60.0) + 0.001;
}

} // namespace

DScenesPlaythread::DScenesPlaythread() = default;
DScenesPlaythread::~DScenesPlaythread() = default;

DScenesPlaythread& DScenesPlaythread::instance() {
    static DScenesPlaythread* sInstance = new DScenesPlaythread();
    return *sInstance;
}

void DScenesPlaythread::setPlaythreadLock(platform::RecursiveLock* lock) {
    lock_.store(lock);
}

platform::RecursiveLock& DScenesPlaythread::playthreadLock() const {
    platform::RecursiveLock* lock = lock_.load();
    return lock ? *lock : ownLock_;
}

// ---- Map maintenance ----

void DScenesPlaythread::RegisterTrigger(DSceneMapEntry& e, DScene& scene) {
    const PlString trigger = scene.trigger();
    if (trigger.isNil()) return;
    scene.setTriggerError(PlString());
    e.hasTrigger = true;
    PlDictionary task = PlDictionary::mutableDictionaryWith({{"SceneUniqueID", e.key}});
    const std::string& t = trigger.str();
    if (t.starts_with("CC") || t.starts_with("NT")) {
        std::size_t first = t.find_first_of("0123456789");
        std::size_t last = t.find_last_of("0123456789");
        long n = -1;
        if (first != std::string::npos) {
            const std::string digits = t.substr(first, last - first + 1);
            n = std::strtol(digits.c_str(), nullptr, 10);
            if (digits.size() > 3) n = -1;
        }
        if (n < 0 || n > 127) {
            scene.setTriggerError("? <0-127>");
            return;
        }
        task.setObject(PlNumber::numberWithInt(static_cast<int>(n)),
                       t.starts_with("CC") ? "Control" : "NoteOn");
    } else if (t.starts_with("GO")) {
        PlString show = trigger;
        if (trigger.containsString(kCueFromSceneName)) {
            const std::uint32_t cue = scene.cueNumFromSceneName();
            if (cue == 0) {
                scene.setTriggerError("GO ?name ####.## prefix ");
                return;
            }
            show = PlString::stringWithFormat("GO %@", VNSStringUtilCategory::stringFromCueSpec(cue));
        }
        task.setObject(show, "ShowControl");
    } else {
        return;
    }
    if (DScenesMidiTasks* midi = midi_.load()) {
        std::lock_guard guard(playthreadLock());
        const PlString complaint = midi->addMidiTask(task, this);
        if (complaint.length() > 0)
            scene.setTriggerError(PlString::stringWithFormat("%@ %@", trigger, complaint));
    }
}

std::unique_ptr<DSceneMap> DScenesPlaythread::BuildMap(DSceneList& scenes, bool registerTriggers) {
    auto map = std::make_unique<DSceneMap>();
    const std::vector<PlString>& keys = scenes.sortedKeys();
    map->entries.resize(keys.size());
    for (std::size_t p = 0; p < keys.size(); ++p) {
        DSceneMapEntry& e = map->entries[p];
        const std::int64_t id = DScene::integerValueOf(keys[p]);
        e.uniqueID =
            id > 0 && id <= static_cast<std::int64_t>(UINT32_MAX) ? static_cast<DSceneID>(id) : kNoSceneID;
        e.sortIndex = static_cast<std::int64_t>(p);
        e.key = DScene::keyFromUniqueID(e.uniqueID);
        DScene* scene = scenes.objectForKey(keys[p]);
        if (!scene) continue;
        DSceneMap::updateEntry(e, *scene);
        if (registerTriggers)
            RegisterTrigger(e, *scene);
        else
            e.hasTrigger = !scene->trigger().isNil();
    }
    map->sceneMapSort();
    return map;
}

void DScenesPlaythread::Arm() {
    prevTCVal_ = kTCValInvalid;
    prevTCValIdx_ = -1;
    prevTCValUniqueID_ = kNoSceneID;
    const DSceneMapEntry* first = map_ ? map_->at(0) : nullptr;
    nextTCVal_ = first ? first->tcVal : kTCValInvalid;
    nextTCValIdx_ = first ? 0 : -1;
    nextTCValUniqueID_ = first ? first->uniqueID : kNoSceneID;
}

void DScenesPlaythread::KeepPosition(TCVal oldPrev) {
    Arm();
    if (!Valid(oldPrev) || !map_) return;
    const DSceneMap& m = *map_;
    std::int32_t p = -1;
    for (std::int32_t i = 0; i <= m.lastSceneIdxWithTimecode; ++i)
        if (m.entries[static_cast<std::size_t>(i)].tcVal.tcInt <= oldPrev.tcInt) p = i;
    if (p < 0) return;
    // As the fire step leaves it: the scene after the previous one, past the
    // later members of its run of equal times.
    while (p > 0 && m.entries[static_cast<std::size_t>(p)].duplicateOrdinal > 1) --p;
    std::int32_t c = p + 1;
    while (c < m.count() && m.entries[static_cast<std::size_t>(c)].tcVal.tcInt ==
                                m.entries[static_cast<std::size_t>(p)].tcVal.tcInt)
        ++c;
    const DSceneMapEntry& prev = m.entries[static_cast<std::size_t>(p)];
    prevTCValIdx_ = p;
    prevTCVal_ = prev.tcVal;
    prevTCValUniqueID_ = prev.uniqueID;
    if (c < m.count()) {
        nextTCValIdx_ = c;
        nextTCVal_ = m.entries[static_cast<std::size_t>(c)].tcVal;
        nextTCValUniqueID_ = m.entries[static_cast<std::size_t>(c)].uniqueID;
    } else {
        nextTCValIdx_ = m.count();
        nextTCVal_ = kTCValInvalid;
        nextTCValUniqueID_ = kNoSceneID;
    }
}

void DScenesPlaythread::Publish(std::unique_ptr<DSceneMap> map, bool keepPosition) {
    std::unique_ptr<DSceneMap> old;
    {
        std::lock_guard guard(playthreadLock());
        old = std::move(map_);
        map_ = std::move(map);
        const TCVal oldPrev = prevTCVal_;
        if (keepPosition)
            KeepPosition(oldPrev);
        else
            Arm();
        if (map_->minTCVal.tcInt != minTCVal_.tcInt || map_->maxTCVal.tcInt != maxTCVal_.tcInt) {
            minTCVal_ = map_->minTCVal;
            maxTCVal_ = map_->maxTCVal;
            minMaxChanged_ = true;
        }
    }
    // The old map goes here, on the main thread, after the play thread let go.
}

void DScenesPlaythread::initScenes(DSceneList& scenes) {
    if (DScenesMidiTasks* midi = midi_.load()) {
        std::lock_guard guard(playthreadLock());
        midi->removeAllMidiTasksWithTarget(this);
    }
    Publish(BuildMap(scenes, true));
}

void DScenesPlaythread::sceneDeleted(DSceneList& scenes) {
    if (DScenesMidiTasks* midi = midi_.load()) {
        std::lock_guard guard(playthreadLock());
        midi->removeAllMidiTasksWithTarget(this);
    }
    Publish(BuildMap(scenes, true), true);
    if (minMaxChanged_) {
        minMaxChanged_ = false;
        if (DScenesHost* host = host_.load()) host->calculateTimingRange(false);
    }
}

void DScenesPlaythread::update(DScene* scene, DSceneList& scenes) {
    bool inPlace = false;
    if (scene && map_ && static_cast<std::int64_t>(scenes.count()) == map_->count() &&
        !scene->trigger().containsString(kCueFromSceneName)) {
        const DSceneMapEntry* e = map_->atRow(scene->sortIndex());
        inPlace = e && e->uniqueID == scene->uniqueID() && e->sortIndex == scene->sortIndex() &&
                  !e->hasTrigger && scene->trigger().isNil() && scene->triggerError().isNil();
    }
    if (inPlace)
        Publish(BuildMap(scenes, false));
    else
        initScenes(scenes);
    if (minMaxChanged_) {
        minMaxChanged_ = false;
        if (DScenesHost* host = host_.load()) host->calculateTimingRange(false);
    }
}

// ---- Look-ups ----

std::int32_t DScenesPlaythread::sceneCount() const {
    return map_ ? map_->count() : 0;
}

const DSceneMapEntry* DScenesPlaythread::sceneMapEntry(const DScene* scene) const {
    if (!scene || !map_ || scene->sortIndex() < 0 || scene->sortIndex() >= map_->count()) return nullptr;
    return map_->atRow(scene->sortIndex());
}

const DSceneMapEntry* DScenesPlaythread::sceneMapEntryAtRow(std::int64_t row) const {
    return map_ ? map_->atRow(row) : nullptr;
}

const DSceneMapEntry* DScenesPlaythread::sceneMapEntryForTime(TCVal time) const {
    if (!map_) return nullptr;
    for (const DSceneMapEntry& e : map_->entries) {
        if (e.tcVal.tcInt == kTCValInvalidPacked) break;
        if (e.tcVal.tcInt == time.tcInt) return &e;
    }
    return nullptr;
}

const DSceneMapEntry* DScenesPlaythread::sceneMapEntryForUniqueID(DSceneID id) const {
    if (!map_ || id == kNoSceneID) return nullptr;
    for (const DSceneMapEntry& e : map_->entries)
        if (e.uniqueID == id) return &e;
    return nullptr;
}

std::int64_t DScenesPlaythread::findSortIdxByUniqueID(DSceneID id) const {
    const DSceneMapEntry* e = sceneMapEntryForUniqueID(id);
    return e ? e->sortIndex : kSceneNotFound;
}

std::int64_t DScenesPlaythread::RowOfID(DSceneID id) const {
    return findSortIdxByUniqueID(id);
}

bool DScenesPlaythread::validateCueSpecForRawDmx(std::uint32_t packed, int numFractionDigits) {
    std::uint32_t f = packed & 0xFFFF;
    if (f == 0) return true;
    while (f % 10 == 0) f /= 10;
    int digits = 0;
    for (; f; f /= 10) ++digits;
    return digits <= numFractionDigits;
}

namespace {

// The packed number a scene's fraction characters give for that many digits,
// or none.
std::optional<std::uint32_t> CueSpecForScene(const DSceneMapEntry& e, int d) {
    std::uint32_t v = 0;
    int read = 0;
    for (; read < 5 && e.lowChars[read] >= '0' && e.lowChars[read] <= '9'; ++read) {
        if (d != 1 && read >= d && e.lowChars[read] > '0') return std::nullopt;
        v = v * 10 + static_cast<std::uint32_t>(e.lowChars[read] - '0');
    }
    if (d != 1)
        for (int i = read; i < d; ++i) v *= 10;
    if (v > 65535) return std::nullopt;
    return v + (static_cast<std::uint32_t>(e.cueHigh) << 16);
}

} // namespace

const DSceneMapEntry* DScenesPlaythread::EntryForCueSpecNoLock(std::uint32_t a, int d) const {
    if (a == 0 || !map_) return nullptr;
    if (d == 2) {
        for (const DSceneMapEntry& e : map_->entries)
            if (e.cueNum == a) return &e;
        return nullptr;
    }
    if (d > 2 && !validateCueSpecForRawDmx(a, d)) return nullptr;
    for (const DSceneMapEntry& e : map_->entries) {
        if (e.cueHigh != (a >> 16)) continue;
        // A value computed at the scene's own digits, so 12.005 and 12.5 stay apart.
        const std::optional<std::uint32_t> spec = CueSpecForScene(e, d);
        if (spec && *spec == a) return &e;
    }
    return nullptr;
}

const DSceneMapEntry* DScenesPlaythread::sceneMapEntryForCueSpec(std::uint32_t packed, int d) const {
    return EntryForCueSpecNoLock(packed, d);
}

DScenesPlaythread::StepState DScenesPlaythread::stepState() const {
    std::lock_guard guard(playthreadLock());
    return {prevTCValIdx_, prevTCValUniqueID_, nextTCValIdx_, nextTCValUniqueID_};
}

// ---- Recalls ----

void DScenesPlaythread::Recall(const DSceneMapEntry& entry, std::uint64_t* incrementAfter) {
    if (DScenesHost* host = host_.load()) host->recallScene(entry.key, kScenePbRecall);
    if (incrementAfter) *incrementAfter = lastRecalledSceneKeyIncrement_.load();
}

void DScenesPlaythread::PostSceneTriggered(const DSceneMapEntry& entry) {
    const PlDictionary info = PlDictionary::mutableDictionaryWith(
        {{"NotificationType", PlNumber::numberWithInt(kSceneTriggeredNotificationType)},
         {"SceneKey", entry.key},
         {"lastRecalledSceneKeyIncrement",
          PlNumber::numberWithUnsignedInteger(lastRecalledSceneKeyIncrement_.load())}});
    platform::PlNotificationCenter::defaultCenter().postNotificationName(kConsoleNotificationName, PlObject(),
                                                                         info);
}

// ---- The timecode step ----

void DScenesPlaythread::timecodeRestarting(double seconds) {
    unstable_start_time_.store(-1);
    if (recallPreviousSceneOnTimecodeRestart_.load()) unstable_start_time_.store(seconds);
}

void DScenesPlaythread::executeCueForTime(TCVal T, int pbmode) {
    if (!Valid(T)) return;
    const std::int32_t t = T.tcInt;
    {
        // The map is read only under the lock: the main thread replaces it
        // under the same lock.
        std::lock_guard guard(playthreadLock());
        if (!map_) return;
        const DSceneMap& m = *map_;
        const bool restartPending = unstable_start_time_.load() >= 0;
        const bool goTo = (pbmode & kScenePbGoTo) != 0;
        // The first go-to step after a trigger is the trigger's own.
        const DSceneID triggered = goTo && triggeredGoToTime_ == t ? triggeredGoToID_ : kNoSceneID;
        if (goTo) triggeredGoToID_ = kNoSceneID;
        const bool force = goTo || mayNeedAutofollowKickstart_.load() || restartPending;
        const bool ranBack = Valid(prevTCVal_) && prevTCVal_.tcInt >= t;
        if (force || ranBack) {
            bool done = false;
            if (Valid(prevTCVal_) && prevTCValIdx_ >= 0) {
                if (prevTCVal_.tcInt > t) {
                    // Timecode that wavers back by up to a frame has not run
                    // back: the scene just passed is not fired again.
                    const double back = prevTCVal_.tcDouble - T.tcDouble;
                    if (force || back > kJitterSeconds()) {
                        Arm();
                        done = true;
                    }
                } else if (force && prevTCVal_.tcInt == t) {
                    std::int32_t i = 0;
                    while (i < m.count()) {
                        if (m.entries[static_cast<std::size_t>(i)].tcVal.tcInt == t) break;
                        if (i >= m.lastSceneIdxWithTimecode) break;
                        if (i + 1 < m.count() && m.entries[static_cast<std::size_t>(i + 1)].tcVal.tcInt > t)
                            break;
                        ++i;
                    }
                    nextTCValIdx_ = i;
                    nextTCVal_ = m.entries[static_cast<std::size_t>(i)].tcVal;
                    nextTCValUniqueID_ = m.entries[static_cast<std::size_t>(i)].uniqueID;
                    done = true;
                } else if (restartPending && autoFollowUniqueID_ == kNoSceneID &&
                           m.lastSceneIdxWithTimecode >= 0) {
                    for (std::int32_t i = 0; i <= m.lastSceneIdxWithTimecode; ++i) {
                        const DSceneMapEntry& e = m.entries[static_cast<std::size_t>(i)];
                        const bool lastTimed = i == m.lastSceneIdxWithTimecode;
                        if (e.tcVal.tcInt <= t &&
                            (lastTimed || m.entries[static_cast<std::size_t>(i + 1)].tcVal.tcInt > t)) {
                            nextTCValIdx_ = i;
                            nextTCVal_ = e.tcVal;
                            nextTCValUniqueID_ = e.uniqueID;
                            if (DScenesHost* host = host_.load())
                                host->showStatusText("Recall Previous Scene on Timecode Start/Restart");
                            done = true;
                            break;
                        }
                    }
                }
            }
            if (!done && autoFollowUniqueID_ != kNoSceneID && autoFollowSortIdx_.load() != kSceneNotFound &&
                t < autoFollowCueTime_.tcInt)
                autoFollowCueTime_ = T;
        }
        unstable_start_time_.store(-1);

        std::int32_t n = nextTCValIdx_;
        if (nextTCVal_.tcInt <= t && n >= 0 && n < m.count()) {
            std::int32_t c = n + 1;
            while (c < m.count() && m.entries[static_cast<std::size_t>(c)].tcVal.tcInt <= t) {
                n = c;
                ++c;
                while (c < m.count() && m.entries[static_cast<std::size_t>(c)].duplicateOrdinal > 1) ++c;
            }
            const DSceneMapEntry& fired = m.entries[static_cast<std::size_t>(n)];
            if (fired.uniqueID != triggered) {
                Recall(fired, nullptr);
                PostSceneTriggered(fired);
            }
            prevTCValIdx_ = n;
            prevTCVal_ = fired.tcVal;
            prevTCValUniqueID_ = fired.uniqueID;
            if (c < m.count()) {
                nextTCValIdx_ = c;
                nextTCVal_ = m.entries[static_cast<std::size_t>(c)].tcVal;
                nextTCValUniqueID_ = m.entries[static_cast<std::size_t>(c)].uniqueID;
            } else {
                nextTCValIdx_ = m.count();
                nextTCVal_ = kTCValInvalid;
                nextTCValUniqueID_ = kNoSceneID;
            }
            resetAutoFollow();
            if (fired.hasAutoFollow && (fired.linkUniqueID != kNoSceneID || fired.sortIndex + 1 < m.count()))
                StartAutoFollowFrom(fired, Valid(fired.tcVal) ? fired.tcVal : T);
        }
    }
    executeAutoFollow(T, pbmode, true);
}

// ---- Triggers ----

void DScenesPlaythread::recalledBeforeGoTo(const DSceneMapEntry* entry) {
    std::lock_guard guard(playthreadLock());
    triggeredGoToID_ = entry && Valid(entry->tcVal) ? entry->uniqueID : kNoSceneID;
    triggeredGoToTime_ = entry ? entry->tcVal.tcInt : 0;
}

void DScenesPlaythread::triggerScene(const DSceneMapEntry& entry) {
    // Copied: the recall may hand the engine a new map.
    const DSceneMapEntry e = entry;
    recalledBeforeGoTo(&e);
    if (Valid(e.tcVal)) {
        const PlDictionary go =
            PlDictionary::mutableDictionaryWith({{"NotificationType", PlNumber::numberWithInt(4)},
                                                 {"ControlIdent", PlNumber::numberWithInt(1)},
                                                 {"ControlValue", TCvalToKey(e.tcVal)}});
        platform::PlNotificationCenter::defaultCenter().postNotificationName(kConsoleNotificationName,
                                                                             PlObject(), go);
    }
    Recall(e, nullptr);
    if (e.hasAutoFollow && isAutoFollowEnabled())
        setupAutoFollow(sceneMapEntryForUniqueID(e.uniqueID));
    else
        resetAutoFollow();
    PostSceneTriggered(e);
}

void DScenesPlaythread::midiControlParam(int, const PlDictionary& task) {
    const std::int64_t id = DScene::integerValueOf(task.objectForKey("SceneUniqueID"));
    if (id <= 0 || id > static_cast<std::int64_t>(UINT32_MAX)) return;
    std::lock_guard guard(playthreadLock());
    if (const DSceneMapEntry* e = sceneMapEntryForUniqueID(static_cast<DSceneID>(id))) triggerScene(*e);
}

PlString DScenesPlaythread::sceneStrForCueHigh(int high, int low, int d) {
    std::string s = std::to_string(high);
    char fraction[16] = {0};
    if (low != 0 && d >= 1 && d <= 4) {
        std::snprintf(fraction, sizeof fraction, ".%0*d", d, low);
        s += fraction;
    }
    return PlString(s);
}

PlString DScenesPlaythread::recallSceneByNumber(const PlString& number, int d) {
    const std::uint32_t a = d == 2 ? VNSStringUtilCategory::toCueSpec(number)
                                   : VNSStringUtilCategory::toCueSpec_raw16x16(number, 1);
    if (a == 0) return PlString::stringWithFormat("invalid scene number %@", number);
    PlString answer = PlString::stringWithFormat("scene %@ not found", number);
    std::lock_guard guard(playthreadLock());
    if (const DSceneMapEntry* e = EntryForCueSpecNoLock(a, d)) {
        answer = e->uniqueID == lastRecalledSceneKey_.load()
                     ? PlString()
                     : PlString::stringWithFormat("recall scene %@", number);
        triggerScene(*e);
    }
    return answer;
}

PlString DScenesPlaythread::oscMessage(const PlDictionary& message, const PlString& controlName) {
    PlString number = controlName;
    if (number.length() == 0) {
        const PlArray values = message.arrayForKey("values");
        if (values.count() < 1) return "no scene number found in message";
        number =
            PlString::stringWithFormat("%0.2f", static_cast<double>(values.objectAtIndex(0).floatValue()));
    }
    return recallSceneByNumber(number, 2);
}

// ---- Last recalled scene ----

void DScenesPlaythread::setLastRecalledSceneKey(DSceneID id) {
    if (id == kManualChangeSceneID || id == kBlindHoldingSceneID) return;
    std::lock_guard guard(playthreadLock());
    if (id == lastRecalledSceneKey_.load()) return;
    LoopTracking(id);
    lastRecalledSceneKey_.store(id);
    lastRecalledSceneKeyIncrement_.fetch_add(1);
    lastRecalledSceneKeyMainThread_.store(platform::IsMainThread());
    gRecoveryLastRecalledSceneKey.store(static_cast<std::int64_t>(id));
    DScenesOscFeedback* osc = osc_.load();
    if (osc && osc->isOutputtingFeedback()) sendOscFeedback();
}

void DScenesPlaythread::sendOscFeedback() {
    DScenesOscFeedback* osc = osc_.load();
    if (!osc) return;
    std::lock_guard guard(playthreadLock());
    const DSceneMapEntry* e = sceneMapEntryForUniqueID(lastRecalledSceneKey_.load());
    if (!e || e->cueNum == 0) return;
    if (sPrevCueSpec_ != 0 && sPrevCueSpec_ != e->cueNum)
        osc->sendCommand(PlString::stringWithFormat("/wy/scene/%@",
                                                    VNSStringUtilCategory::stringFromCueSpec(sPrevCueSpec_)),
                         "0");
    const PlString text = VNSStringUtilCategory::stringFromCueSpec(e->cueNum);
    osc->sendCommand(PlString::stringWithFormat("/wy/scene/%@", text), "1");
    osc->sendCommand("/wy/scene", text);
    sPrevCueSpec_ = e->cueNum;
}
