// The main controller's modes and scene operations.

#include "app/PxOController.h"

#include "app/netdmx/NetworkController.h"
#include "fixtures/FixtureCell.h"

#include <cmath>
#include <mutex>

namespace {
// The scene that holds the edits not yet stored into a scene.
constexpr std::int64_t kManualChangeSceneID = 1234567890;
} // namespace

void PxOController::recallScene(DScene* scene, FixtureCellService* fixture, int pbmode) {
    DScenesViewControllerService* scenes = services_.sceneEditor;
    if (!scene || !scenes) return;
    recallScene(scenes->sceneKey(scene), fixture, pbmode);
}

void PxOController::recallScene(const platform::PlString& sceneKey, FixtureCellService* fixture, int pbmode) {
    if (sceneKey.isNil() || sceneKey.length() == 0) return;
    std::lock_guard lock(playthreadLock);
    if (fixture) {
        fixture->recallScene(sceneKey, pbmode);
        return;
    }
    const std::int64_t key = sceneKey.longLongValue();
    if (key != kManualChangeSceneID && services_.sceneEditor)
        services_.sceneEditor->setLastRecalledSceneKey(key);
    for (FixtureCellService* f : fixtures) f->recallScene(sceneKey, pbmode);
}

TCVal PxOController::getSceneDuration(const platform::PlString& sceneKey) {
    TCVal longest = TCValWithDouble(0);
    for (const platform::PlRef<FixtureCell>& f : fixtureCells_) {
        const TCVal d = f->getSceneDuration(sceneKey);
        const bool valid = d.tcInt >= 0 && d.tcInt <= 0x175959FF && d.tcDouble >= 0 && d.tcDouble < 86400;
        if (valid && d.tcDouble > longest.tcDouble) longest = d;
    }
    return longest;
}

platform::PlString PxOController::updateScene(const platform::PlString& sceneKey, int dragType,
                                              const platform::PlDictionary& dict, bool createNew) {
    for (const platform::PlRef<FixtureCell>& f : fixtureCells_) f->updateScene(sceneKey, dragType, dict, createNew);
    const TCVal d = getSceneDuration(sceneKey);
    if (!(d.tcInt >= 0 && d.tcInt <= 0x175959FF && d.tcDouble >= 0 && d.tcDouble < 86400)) return "0.00";
    const bool whole = std::floor(d.tcDouble) == d.tcDouble;
    return platform::PlString::stringWithFormat(whole ? "%0.1f" : "%0.2f", d.tcDouble);
}

platform::PlDictionary PxOController::copyScene(const platform::PlString& sceneKey) {
    platform::PlDictionary out = platform::PlDictionary::mutableDictionary();
    for (const platform::PlRef<FixtureCell>& f : fixtureCells_) {
        const platform::PlData data = f->copyScene(sceneKey);
        if (!data.isNil()) out.setObject(data, f->fixtureName());
    }
    return out;
}

bool PxOController::hasManualUndo() {
    for (const platform::PlRef<FixtureCell>& f : fixtureCells_)
        if (f->hasManualUndo()) return true;
    return false;
}

void PxOController::discardManualEdits() {
    for (const platform::PlRef<FixtureCell>& f : fixtureCells_) f->discardManualEdits();
}

void PxOController::goToTimecodeInScene(TCVal sceneTime) {
    if (!(isPlaying && isPlaying->load())) return;
    if (!(sceneTime.tcInt >= 0 && sceneTime.tcInt <= 0x175959FF && sceneTime.tcDouble >= 0 &&
          sceneTime.tcDouble < 86400))
        return;
    if (goToTime(sceneTime, kPlayThreadGoToTime) && services_.cueValues)
        services_.cueValues->setCurrentTimeValue(sceneTime.tcDouble, isInSceneMode.load());
}

void PxOController::setBlind(bool blind) {
    if (services_.sceneEditor) services_.sceneEditor->setBlind(blind);
    if (NetworkController::sInstance) NetworkController::sInstance->SetBlind(blind ? 1 : 0);
    std::lock_guard lock(playthreadLock);
    for (const platform::PlRef<FixtureCell>& f : fixtureCells_) {
        f->incrementStatus();
        f->forceDmxOutput();
    }
}

platform::PlObject PxOController::getTimeCodePrefForKey(platform::PlTextRef key) {
    return defaults().objectForKey(key);
}

void PxOController::setTimeCodePref(const platform::PlObject& value, platform::PlTextRef key) {
    defaults().setObject(value, key);
    defaults().synchronize();
}

void PxOController::removeTimeCodePref(platform::PlTextRef key) {
    defaults().removeObjectForKey(key);
    defaults().synchronize();
}
