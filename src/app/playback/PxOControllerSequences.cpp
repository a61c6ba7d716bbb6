// The main controller's sequences: the current sequence, its start, and the
// timeline range that the sequence or the scenes span.

#include "app/document/PxDocument.h"
#include "app/PxOController.h"
#include "fixtures/FixtureCell.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace {
// A sequence's start or end from the show; the fallback when the show has
// none, none that reads, or one past 32 bits.
TCVal TCFromKey(const platform::PlString& key, std::int32_t fallback) {
    if (key.isNil() || key.length() == 0) return TCValWithInt(fallback);
    return TCValFromHexText(key, TCValWithInt(fallback)).value_or(TCValWithInt(fallback));
}

platform::PlString StringOf(const platform::PlObject& value) {
    if (value.isString()) return platform::PlString::cast(value);
    if (value.isNumber()) return platform::PlString(std::to_string(value.integerValue()));
    return {};
}
} // namespace

void PxOController::setCurrentShowSeqName(const platform::PlString& name) {
    std::lock_guard lock(playthreadLock);
    currentShowSeqName_ = name;
    showSeqNameChanges_.fetch_add(1, std::memory_order_release);
}

platform::PlString PxOController::currentShowSeqName() {
    std::lock_guard lock(playthreadLock);
    return currentShowSeqName_;
}

void PxOController::goToStartOfSequence() {
    if (isInSceneMode.load()) return;
    std::lock_guard lock(playthreadLock);
    for (FixtureCellService* f : fixtures) {
        f->goToStartOfCueList();
        f->goToDefaultState();
    }
}

platform::PlArray PxOController::sortedListOfSequences() {
    platform::PlArray out = platform::PlArray::mutableArray();
    const platform::PlDictionary times = showData.isNil() ? platform::PlDictionary() : showData.dictionaryForKey("ShowTimes");
    if (times.isNil()) return out;
    std::vector<std::pair<std::int32_t, std::string>> rows;
    for (const std::string& name : times.keys()) {
        const platform::PlDictionary seq = times.dictionaryForKey(name);
        const TCVal begins = TCFromKey(seq.isNil() ? platform::PlString() : seq.stringForKey("Begins"), 0x01000000);
        rows.emplace_back(begins.tcInt, name);
    }
    std::stable_sort(rows.begin(), rows.end());
    for (const auto& row : rows) out.addObject(platform::PlString(row.second));
    return out;
}

void PxOController::renameSequence(const platform::PlString& oldName, const platform::PlString& newName) {
    if (showData.isNil()) return;
    const platform::PlDictionary times = showData.dictionaryForKey("ShowTimes");
    const platform::PlString startup = showData.stringForKey("StartupShow");
    if (!startup.isNil() && startup.isEqualToString(oldName) && (times.isNil() || !times.containsKey(oldName))) {
        showData.setObject(newName, "StartupShow");
        if (toDocument) toDocument->updateChangeCount(NSChangeDone);
    }
    if (currentShowSeqName().isEqualToString(oldName)) setCurrentSequenceAndScenes(newName);
}

void PxOController::setCurrentSequenceAndScenes(const platform::PlString& name) {
    if (!playthreadCanRun.load())
        for (const platform::PlRef<FixtureCell>& f : fixtureCells_) f->loadShowData();
    if (isInSceneMode.load()) {
        setCurrentShowSeqName({});
        calculateTimingRange(true);
        sequenceChanged.store(true);
        return;
    }
    if (showData.isNil()) showData = platform::PlDictionary::mutableDictionary();
    setCurrentShowSeqName(name);
    if (name.isNil())
        showData.removeObjectForKey("CurrentShow");
    else
        showData.setObject(name, "CurrentShow");
    platform::PlObject timesObject = showData.objectForKey("ShowTimes");
    if (!timesObject.isDictionary() || !timesObject.isMutable()) {
        timesObject = timesObject.isDictionary() ? timesObject.deepMutableCopy()
                                                 : platform::PlObject(platform::PlDictionary::mutableDictionary());
        showData.setObject(timesObject, "ShowTimes");
    }
    const platform::PlDictionary times = platform::PlDictionary::cast(timesObject);
    currentSequenceSettings = name.isNil() ? platform::PlDictionary() : times.dictionaryForKey(name);
    if (currentSequenceSettings.isNil() && !name.isNil()) {
        currentSequenceSettings = platform::PlDictionary::mutableDictionaryWith(
            {{"Begins", platform::PlString("01000000")},
             {"Ends", platform::PlString("01010000")},
             {"Active", platform::PlString("1")},
             {"Chase", platform::PlString("0")}});
        times.setObject(currentSequenceSettings, name);
    }
    const platform::PlString alias =
        currentSequenceSettings.isNil() ? platform::PlString() : currentSequenceSettings.stringForKey("AliasFor");
    {
        std::lock_guard lock(playthreadLock);
        const platform::PlString playing = alias.isNil() || alias.length() == 0 ? name : alias;
        for (const platform::PlRef<FixtureCell>& f : fixtureCells_) f->setCurrentSequence(playing, false);
    }
    if (alias.isNil() || alias.length() == 0) goToStartOfSequence();
    calculateTimingRange(true);
    const bool playing = isPlaying && isPlaying->load();
    if (!playing && services_.tcInput && !currentSequenceSettings.isNil())
        services_.tcInput->goToTime(TCFromKey(currentSequenceSettings.stringForKey("Begins"), 0x01000000), false,
                                    kPlayThreadGoToTime);
    sequenceChanged.store(true);
    const platform::PlString startup = showData.stringForKey("StartupShow");
    if (!startup.isNil() && !times.containsKey(startup)) showData.removeObjectForKey("StartupShow");
    // The list shows the rows (the name may be new) and marks the current one.
    if (SequenceListControllerService* list = services_.toSequenceController) {
        list->setData(times);
        list->setCurrentSequence(name);
    }
}

void PxOController::calculateTimingRange(bool maximize) {
    TCVal start = TCValWithInt(0x01000000);
    TCVal end = TCValWithInt(0x01010000);
    if (isInSceneMode.load()) {
        freewheel = false;
        if (services_.sceneEditor) services_.sceneEditor->sceneTimingRange(&start, &end);
    } else {
        chaseMode.store(0);
        if (!currentSequenceSettings.isNil()) {
            start = TCFromKey(currentSequenceSettings.stringForKey("Begins"), 0x01000000);
            end = TCFromKey(currentSequenceSettings.stringForKey("Ends"), 0x01010000);
            // Read saturated: a number too large for an int (4294967297 once
            // wrapped to 1) is never another setting.
            chaseMode.store(StringOf(currentSequenceSettings.objectForKey("Chase")).intValue());
            freewheel = StringOf(currentSequenceSettings.objectForKey("Freewheel")).intValue() != 0;
        }
    }
    maxTimelineValue = end;
    minTimelineValue = start;
    loopStartTime = start;
    showStartTime = start;
    loopEndTime = end;
    cueTime = kTCValInvalid;
    updateTimeRange(maximize);
    if (services_.tcInput) services_.tcInput->allowChasing(chaseMode.load() == 1, freewheel, start, end);
}

void PxOController::updateTimeRange(bool maximize) {
    RulerViewService* ruler = services_.ruler;
    if (!ruler) return;
    ruler->setMinTime(minTimelineValue.tcDouble, maxTimelineValue.tcDouble);
    if (maximize) ruler->setMaxView(true);
}

double PxOController::pixPerSecond() const {
    return services_.ruler ? services_.ruler->pixPerSecond() : 0;
}

void PxOController::playheadScrubbed(TCVal time) {
    if (services_.ruler) services_.ruler->playheadScrubbed(time);
}
