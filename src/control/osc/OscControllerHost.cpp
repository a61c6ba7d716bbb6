#include "control/osc/OscControllerHost.h"

#include "app/PxOController.h"
#include "app/document/PxDocument.h"
#include "app/playback/PxUndoManager.h"
#include "fixtures/FixtureCell.h"
#include "fixtures/FixtureServices.h"
#include "platform/appkit/PlAlert.h"
#include "platform/foundation/PlLog.h"
#include "platform/foundation/PlUserDefaults.h"

#include <algorithm>

using platform::PlDictionary;
using platform::PlString;

PxOControllerOscHost::PxOControllerOscHost(PxOController& controller) : controller_(controller) {}

PxOControllerOscHost::~PxOControllerOscHost() = default;

void PxOControllerOscHost::refreshRootFixtures() {
    // Asked every tick and nearly always the same: nothing is read of the
    // fixtures unless something changed that could change the list, and
    // then it is compared as plain addresses in a list kept for it, with
    // references taken only for a new one.
    const std::uint64_t generation = FixtureCell::rootsGeneration();
    if (rootsSeen_ && generation == rootsGeneration_) return;
    rootsSeen_ = true;
    rootsGeneration_ = generation;
    std::vector<FixtureCell*>& seen = seenRoots_;
    seen.clear();
    for (const platform::PlRef<FixtureCell>& f : controller_.fixtureCells())
        if (f && !f->isChild() && f->fixIndex() > 0) seen.push_back(f.get());
    std::sort(seen.begin(), seen.end(), [](const FixtureCell* a, const FixtureCell* b) {
        return a->fixIndex() < b->fixIndex();
    });
    {
        std::lock_guard guard(rootsLock_);
        if (std::equal(seen.begin(), seen.end(), roots_.begin(), roots_.end(),
                       [](const FixtureCell* a, const platform::PlRef<FixtureCell>& b) { return a == b.get(); }))
            return;
    }
    std::vector<platform::PlRef<FixtureCell>> roots;
    roots.reserve(seen.size());
    for (FixtureCell* f : seen) roots.emplace_back(f);
    std::lock_guard playthread(controller_.playthreadLock);
    std::lock_guard guard(rootsLock_);
    roots_.swap(roots);
}

bool PxOControllerOscHost::allowTriggerOnPlayThread(bool* runs) {
    const bool running = controller_.playthreadCanRun.load() && controller_.playthreadRunning.load();
    if (runs) *runs = running;
    DScenesViewControllerService* scenes = controller_.services().sceneEditor;
    return !(controller_.isInSceneMode.load() && scenes && scenes->isAutoApplyingEdits());
}

FixtureCell* PxOControllerOscHost::fixtureWithIndexOneBased(int index) {
    std::lock_guard guard(rootsLock_);
    for (const platform::PlRef<FixtureCell>& f : roots_)
        if (f->fixIndex() == index) return f.get();
    return nullptr;
}

std::vector<FixtureCell*> PxOControllerOscHost::rootFixtures() {
    std::lock_guard guard(rootsLock_);
    std::vector<FixtureCell*> list;
    for (const platform::PlRef<FixtureCell>& f : roots_) list.push_back(f.get());
    return list;
}

void PxOControllerOscHost::showStatusText(const PlString& text, FixtureStatusColor color) {
    if (PxOControllerInterface* c = InstalledFixtureServices().controller)
        c->showStatusText(text, color);
    else
        platform::PlLog(platform::PlLogLevel::Info, "status: " + text.str());
}

bool PxOControllerOscHost::postToPlaythread(int code, std::uintptr_t data2, std::uintptr_t data3) {
    platform::MPQueueID queue = controller_.playthreadQueue;
    return queue && queue->Notify(static_cast<std::uintptr_t>(code), data2, data3) == 0;
}

bool PxOControllerOscHost::isPlaythread() {
    return controller_.isPlaythread();
}

platform::RecursiveLock* PxOControllerOscHost::playthreadLock() {
    return &controller_.playthreadLock;
}

PlDictionary PxOControllerOscHost::showDataDictForKey(const PlString& key, bool alsoUserDefaults) {
    if (controller_.showData.isNil()) controller_.showData = PlDictionary::mutableDictionary();
    PlDictionary d = controller_.showData.dictionaryForKey(key);
    if (!d.isNil()) return d;
    if (alsoUserDefaults) {
        const PlDictionary stored = controller_.defaults().dictionaryForKey(key);
        if (!stored.isNil()) d = PlDictionary::cast(stored.deepMutableCopy());
    }
    if (d.isNil()) d = PlDictionary::mutableDictionary();
    controller_.showData.setObject(d, key);
    return d;
}

void PxOControllerOscHost::setShowDataDict(const PlDictionary& dict, const PlString& key, bool alsoUserDefaults) {
    if (controller_.showData.isNil()) controller_.showData = PlDictionary::mutableDictionary();
    const platform::PlObject old = controller_.showData.objectForKey(key);
    const bool changed = old.isNil() || !old.isEqual(dict);
    controller_.showData.setObject(dict, key);
    if (changed) documentChanged();
    if (alsoUserDefaults) {
        controller_.defaults().setObject(dict.deepMutableCopy(), key);
        controller_.defaults().synchronize();
    }
}

void PxOControllerOscHost::documentChanged() {
    if (controller_.toDocument) controller_.toDocument->updateChangeCount(NSChangeDone);
}

platform::UndoManager* PxOControllerOscHost::undoManager() {
    return controller_.undoManager();
}

void PxOControllerOscHost::runCriticalAlert(const PlString& title, const PlString& text, const PlString& button) {
    platform::PlAlertRequest alert;
    alert.title = title.str();
    alert.text = text.str();
    alert.style = platform::PlAlertStyle::Critical;
    alert.buttons = {button.str()};
    platform::PlAlertService::shared().runModal(alert);
}
