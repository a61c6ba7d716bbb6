#pragma once
// A scene engine of its own over a list of scenes, with the recording main
// controller, driven frame by frame on the test's thread.

#include "SceneTestSupport.h"

#include "scenes/DSceneList.h"
#include "scenes/DScenesPlaythread.h"

#include <optional>
#include <vector>

namespace scenetest {

// One scene of a test show, in row order.
struct S {
    unsigned id;
    const char* name = "**";
    std::optional<TCVal> tc = std::nullopt;
    const char* autoFollow = nullptr;
    unsigned link = 0;
    unsigned loops = 0;
    const char* trigger = nullptr;
    const char* maxtime = nullptr;
};

class EngineFixture : public testing::Test {
protected:
    void SetUp() override {
        engine.installHost(&host);
        engine.setPlaythreadLock(&lock);
        // As the main controller does: a recall on all fixtures is recorded
        // as the engine's last recalled scene.
        host.recallHook = [this](const PlString& key, int) {
            engine.setLastRecalledSceneKey(static_cast<DSceneID>(DScene::integerValueOf(key)));
        };
    }

    void Load(std::initializer_list<S> scenes) { Load(std::vector<S>(scenes)); }
    void Load(const std::vector<S>& scenes) {
        list.removeAllObjectsFromScenesDict();
        long row = 0;
        for (const S& s : scenes) {
            PlDictionary d = SceneDict(s.id, row++, s.name, s.tc ? Key(*s.tc) : PlString(), s.autoFollow);
            if (s.link) d.setObject(PlString(std::to_string(s.link)), "linkUniqueID");
            if (s.loops) d.setObject(PlString(std::to_string(s.loops)), "loopCount");
            if (s.trigger) d.setObject(PlString(s.trigger), "trigger");
            if (s.maxtime) d.setObject(PlString(s.maxtime), "maxtime");
            const platform::PlRef<DScene> scene = DScene::initWithDictionary(d);
            list.setValue(scene, scene->key());
        }
        list.reinitScenes();
        engine.initScenes(list);
    }

    // Seconds past 01:00:00.
    static TCVal T(double s) { return TCValWithDouble(3600.0 + s); }

    // One play-thread frame with timecode playing (or a go-to).
    std::vector<std::string> Frame(double s, int pbmode = 1) {
        host.ClearRecalls();
        std::lock_guard guard(lock);
        engine.executeCueForTime(T(s), pbmode);
        return host.Recalls();
    }
    // One frame with timecode stopped and the auto-follow box ticked.
    std::vector<std::string> StoppedFrame(double s = 0) {
        host.ClearRecalls();
        std::lock_guard guard(lock);
        engine.executeAutoFollow(T(s), 0x10, false);
        return host.Recalls();
    }
    // Frames 1/60 s apart from `from` up to `to`: every recall with its time.
    std::vector<std::pair<double, std::string>> Run(double from, double to, bool playing = true) {
        std::vector<std::pair<double, std::string>> out;
        const int frames = static_cast<int>((to - from) * 60 + 0.5);
        for (int i = 0; i <= frames; ++i) {
            const double t = from + i / 60.0;
            for (const std::string& k : playing ? Frame(t) : StoppedFrame(t)) out.emplace_back(t, k);
        }
        return out;
    }
    static std::vector<std::string> Keys(const std::vector<std::pair<double, std::string>>& run) {
        std::vector<std::string> k;
        for (const auto& r : run) k.push_back(r.second);
        return k;
    }

    platform::RecursiveLock lock;
    RecordingHost host;
    DScenesPlaythread engine;
    DSceneList list;
};

using Names = std::vector<std::string>;

} // namespace scenetest
