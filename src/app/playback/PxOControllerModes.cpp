// The main controller's modes and scene operations.

#include "app/PxOController.h"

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
