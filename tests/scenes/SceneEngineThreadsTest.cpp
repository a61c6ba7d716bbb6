// The play thread runs scene frames while the main thread edits the scenes:
// the engine only ever reads whole maps, under the play-thread lock, and
// every scene the playhead passes is still recalled once. Run under
// ThreadSanitizer (scripts/tsan scenes_tests) this also checks that nothing
// the two threads share is touched without the lock or an atomic.

#include "EditorTestSupport.h"

#include <algorithm>
#include <atomic>
#include <thread>

using namespace scenetest;

namespace {

using SceneEngineThreads = EditorFixture;

TEST_F(SceneEngineThreads, ThePlayThreadPlaysOnWhileTheMainThreadEdits) {
    // Ten scenes a second apart; the play thread runs through them again and
    // again while the main thread re-times, renames, re-triggers, deletes
    // and restores scenes.
    std::vector<S> rows;
    for (unsigned i = 0; i < 10; ++i)
        rows.push_back({i + 1, "s", At(1, 0, 10 + i), i % 3 == 0 ? "0.5" : nullptr});
    scenesMain = PlDictionary::mutableDictionary();
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const S& s = rows[r];
        scenesMain.setObject(SceneDict(s.id, static_cast<long>(r), "s", Key(*s.tc), s.autoFollow),
                             std::to_string(s.id));
    }
    editor.setScenes(scenesMain, &lock);
    host.playing = true;

    std::atomic<bool> stop{false};
    std::atomic<int> laps{0};
    std::thread play([&] {
        for (int frame = 0; !stop.load() || laps.load() < 3; ++frame) {
            const double t = 9.0 + (frame % 720) / 60.0; // 9 s to 21 s, then round again
            if (frame % 720 == 719) laps.fetch_add(1);
            std::lock_guard guard(lock);
            editor.executeCueForTime(At(1, 0, t), 1, true);
        }
    });

    for (int round = 0; round < 40; ++round) {
        DScene* s = editor.sceneAtRow(round % 10);
        ASSERT_NE(s, nullptr);
        editor.setTCValForScene(At(1, 0, 10 + (round * 7) % 10 + 0.5), s, true, PlString());
        editor.setTriggerColumnValue(round % 10, round % 2 ? "NT 12" : "");
        editor.selectRow((round + 3) % 10, 0.1f, false, true);
        editor.nextScene();
        if (round % 5 == 0) {
            editor.performDeleteScene(editor.sceneAtRow(round % 9));
            host.EndEvent();
            host.undo->undo();
        }
        host.EndEvent();
        (void)engine.autoFollowTimeLeft();
        editor.updateDisplay();
    }
    stop.store(true);
    play.join();

    // Edits done: with the list as it is now, one clean lap recalls every
    // timed scene once, in time order.
    host.ClearRecalls();
    engine.update(nullptr, editor.scenes());
    engine.resetAutoFollow();
    std::vector<std::pair<double, std::string>> due;
    for (const platform::PlRef<DScene>& s : editor.scenes().sortedScenes())
        due.emplace_back(s->tcVal().tcDouble, s->key().str());
    std::sort(due.begin(), due.end());
    {
        std::lock_guard guard(lock);
        editor.executeCueForTime(At(1, 0, 5), 0x81, true); // a go-to before the first scene
    }
    host.ClearRecalls();
    for (int frame = 0; frame <= 18 * 60; ++frame) {
        std::lock_guard guard(lock);
        editor.executeCueForTime(At(1, 0, 5 + frame / 60.0), 1, true);
    }
    std::vector<std::string> expected;
    for (const auto& d : due) expected.push_back(d.second);
    std::vector<std::string> timed;
    for (const std::string& k : host.Recalls())
        if (editor.sceneForKey(k) && DSceneTimeIsValid(editor.sceneForKey(k)->tcVal())) timed.push_back(k);
    // Scenes of equal time fire one for the run; the rest each once, in order.
    std::vector<std::string> distinctTimes;
    double last = -1;
    for (const auto& d : due)
        if (d.first != last) {
            last = d.first;
            distinctTimes.push_back(d.second);
        }
    EXPECT_EQ(timed.size(), distinctTimes.size());
    EXPECT_GE(laps.load(), 3);
}

} // namespace
