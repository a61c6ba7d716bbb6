#pragma once
// A scene editor of its own over a recording main controller, with the
// table's state kept by the table model and settings in a folder of the
// test's own.

#include "EngineTestSupport.h"

#include "platform/foundation/PlUserDefaults.h"
#include "scenes/DScenesTableView.h"
#include "scenes/DScenesViewController.h"

#include <filesystem>
#include <thread>

#include <unistd.h>

namespace scenetest {

class EditorFixture : public testing::Test {
protected:
    EditorFixture()
        : folder(std::filesystem::path(testing::TempDir()) /
                 ("editor-" + std::to_string(getpid()) + "-" +
                  testing::UnitTest::GetInstance()->current_test_info()->name())),
          defaults(platform::PlUserDefaults::defaultsWithFolder("test.scenes", folder.string())),
          editor(engine, defaults.get()) {}
    ~EditorFixture() override {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }

    void SetUp() override {
        editor.installHost(&host);
        editor.setTableView(&table);
        editor.awakeFromNib();
        // The unsaved state is the process's; each test starts clean.
        editor.setUnsavedChanges(false);
        // As the main controller does: a recall on every fixture is the
        // engine's last recalled scene, except the manual-change scene; a
        // fixture whose stored data changed tells the editor.
        host.recallHook = [this](const PlString& key, int) {
            const auto id = static_cast<DSceneID>(DScene::integerValueOf(key));
            if (id != kManualChangeSceneID) engine.setLastRecalledSceneKey(id);
        };
        host.dataChangedHook = [this] { editor.setApplyEditsDataChanged(); };
    }

    // The scenes as a show file holds them, loaded by the editor.
    void LoadRows(const std::vector<S>& rows) {
        scenesMain = PlDictionary::mutableDictionary();
        long row = 0;
        for (const S& s : rows) {
            PlDictionary d = SceneDict(s.id, row++, s.name, s.tc ? Key(*s.tc) : PlString(), s.autoFollow);
            if (s.link) d.setObject(PlString(std::to_string(s.link)), "linkUniqueID");
            if (s.loops) d.setObject(PlString(std::to_string(s.loops)), "loopCount");
            if (s.trigger) d.setObject(PlString(s.trigger), "trigger");
            if (s.maxtime) d.setObject(PlString(s.maxtime), "maxtime");
            scenesMain.setObject(d, std::to_string(s.id));
        }
        editor.setScenes(scenesMain, &lock);
        host.ClearRecalls();
    }

    std::filesystem::path folder;
    platform::PlRef<platform::PlUserDefaults> defaults;
    platform::RecursiveLock lock;
    RecordingHost host;
    DScenesPlaythread engine;
    DScenesTableModel table;
    DScenesViewController editor;
    PlDictionary scenesMain;
};

} // namespace scenetest
