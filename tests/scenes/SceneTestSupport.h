#pragma once
// Shared pieces of the scene tests: fixed sun times, a recording main
// controller (the fixture store the scene editor applies to), and scene
// dictionaries as a show file holds them.

#include "platform/foundation/Foundation.h"
#include "platform/undo/UndoManager.h"
#include "scenes/DScene.h"
#include "scenes/DScenesServices.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace scenetest {

using platform::PlDictionary;
using platform::PlNumber;
using platform::PlObject;
using platform::PlString;

inline TCVal At(int h, int m, double s) {
    return TCValWithDouble(h * 3600.0 + m * 60.0 + s);
}
inline PlString Key(TCVal t) {
    return TCvalToKey(t);
}

// Installed for the life of the object.
class FixedSunTimes final : public DSceneSunTimes {
public:
    FixedSunTimes(double sunsetHours, double sunriseHours) : set_(sunsetHours), rise_(sunriseHours) {
        DScene::InstallSunTimes(this);
    }
    ~FixedSunTimes() override { DScene::InstallSunTimes(nullptr); }
    double sunset() override { return set_; }
    double sunrise() override { return rise_; }
    double set_, rise_;
};

// The main controller as the scene engine and editor see it, recording what
// they ask for. Each fixture's scene store is a map from scene key to the
// "live" value it held when stored, so applies and undos can be checked.
class RecordingHost final : public DScenesHost {
public:
    struct Call {
        std::string what;
        std::string key;
        int code = 0;
    };

    void recallScene(const PlString& key, int pbmode) override {
        std::lock_guard guard(mutex);
        calls.push_back({"recall", key.str(), pbmode});
        recalls.push_back(key.str());
        if (recallHook) recallHook(key, pbmode);
        // What a fixture does: its output becomes the stored scene.
        auto it = store.find(key.str());
        if (it != store.end()) live = it->second;
    }
    TCVal safeReadPlayHeadTime() override { return playhead; }
    void showStatusText(const PlString& text) override {
        std::lock_guard guard(mutex);
        status.push_back(text.str());
    }
    void showStatusText(const PlString& text, bool yellow) override {
        std::lock_guard guard(mutex);
        status.push_back((yellow ? "(yellow) " : "") + text.str());
    }
    bool isTimecodePlaying() override { return playing; }
    void calculateTimingRange(bool) override { ++rangeChanges; }
    bool goToTimecodeInScene(const DScene& scene) override {
        std::lock_guard guard(mutex);
        calls.push_back({"goTo", scene.key().str(), 0});
        return playing;
    }
    PlString updateScene(const DScene& scene, int code, const PlDictionary&, bool) override {
        std::lock_guard guard(mutex);
        calls.push_back({"update", scene.key().str(), code});
        const std::string key = scene.key().str();
        dataChanged = false;
        if (code == 21) {
            Change(key, std::nullopt);
        } else if (code == 20 || (code >= 22 && code <= 25)) {
            if (!store.count(key) || store[key] != live) {
                dataChanged = true;
                Change(key, live);
            }
            if (dataChangedHook && dataChanged) dataChangedHook();
        }
        return PlString(duration);
    }
    bool hasManualUndo() override {
        std::lock_guard guard(mutex);
        return store.count("1234567890") > 0;
    }
    void discardManualEdits() override {
        std::lock_guard guard(mutex);
        calls.push_back({"discard", "", 0});
        Change("1234567890", std::nullopt);
    }
    // What a fixture does with its own scene data: the change, and an undo
    // step of its own that puts back what was there.
    void Change(const std::string& key, std::optional<std::string> value) {
        std::lock_guard guard(mutex);
        std::optional<std::string> before;
        if (store.count(key)) before = store[key];
        if (before == value) return;
        if (value)
            store[key] = *value;
        else
            store.erase(key);
        undo->registerUndo(this, [this, key, before] { Change(key, before); });
    }
    void prepareForApplyEdits(bool autoApply) override {
        std::lock_guard guard(mutex);
        calls.push_back({"prepare", "", autoApply ? 1 : 0});
    }
    void unlockPlaythreadApplyEdits() override {
        std::lock_guard guard(mutex);
        calls.push_back({"unlock", "", 0});
    }
    void setIsManualChange(bool manual) override { manualChange = manual; }
    platform::UndoManager* undoManager() override { return undo.get(); }

    std::vector<std::string> Recalls() {
        std::lock_guard guard(mutex);
        return recalls;
    }
    void ClearRecalls() {
        std::lock_guard guard(mutex);
        recalls.clear();
        calls.clear();
    }
    int CountOf(const std::string& what, int code = -1) const {
        int n = 0;
        for (const Call& c : calls)
            if (c.what == what && (code < 0 || c.code == code)) ++n;
        return n;
    }

    // The play thread recalls while the main thread stores.
    std::recursive_mutex mutex;
    std::vector<Call> calls;
    std::vector<std::string> recalls;
    std::vector<std::string> status;
    std::map<std::string, std::string> store;
    std::string live = "dark";
    std::string duration = "0.0";
    TCVal playhead = TCValWithInt(0x01000000);
    bool playing = false;
    bool dataChanged = false;
    bool manualChange = false;
    int rangeChanges = 0;
    std::function<void()> dataChangedHook;
    std::function<void(const PlString&, int)> recallHook;
    // Every operation of a test is one event of its own: EndEvent closes it,
    // as the end of the run-loop pass would.
    platform::PlRef<platform::UndoManager> undo = [] {
        auto um = platform::PlMake<platform::UndoManager>();
        um->setEventEndScheduler([](std::function<void()>) {});
        return um;
    }();
    void EndEvent() { undo->processEndOfEvent(); }
};

// One scene's dictionary as a show file holds it (all text).
inline PlDictionary SceneDict(unsigned id, long row, const char* name, const PlString& timecode = PlString(),
                              const char* autoFollow = nullptr) {
    PlDictionary d = PlDictionary::mutableDictionaryWith({{"uniqueID", PlString(std::to_string(id))},
                                                          {"sortIndex", PlString(std::to_string(row))},
                                                          {"name", PlString(name)}});
    if (!timecode.isNil()) d.setObject(timecode, "timecode");
    if (autoFollow) d.setObject(PlString(autoFollow), "autoFollowTime");
    return d;
}

inline PlDictionary ScenesMain(std::initializer_list<PlDictionary> scenes) {
    PlDictionary main = PlDictionary::mutableDictionary();
    for (const PlDictionary& s : scenes) main.setObject(s, s.stringForKey("uniqueID"));
    return main;
}

// A tool setup.sh installs: missing on CI is a failure, elsewhere a skip.
#define PX_NEED_TOOL(path, name)                                                                             \
    do {                                                                                                     \
        if ((path).empty()) {                                                                                \
            const char* ci = std::getenv("CI");                                                              \
            if (ci && std::string(ci) == "true") FAIL() << name << " is not installed";                      \
            GTEST_SKIP() << name << " is not installed";                                                     \
        }                                                                                                    \
    } while (0)

} // namespace scenetest
