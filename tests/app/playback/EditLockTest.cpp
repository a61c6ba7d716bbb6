#include "app/PlaythreadTestSupport.h"

#include "app/document/PxDocument.h"
#include "app/playback/PxUndoManager.h"
#include "foundation/OvLog.h"
#include "platform/foundation/PlNotificationCenter.h"

using namespace pttest;

namespace {

// Whether another thread could take the play-thread lock right now.
bool LockIsFree(PxOController& c) {
    bool free = false;
    std::thread probe([&] {
        free = c.playthreadLock.tryLock();
        if (free) c.playthreadLock.unlock();
    });
    probe.join();
    return free;
}

class EditLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        OvLogResetFloodState();
        PxUndoManager::safeAbortEdits();
        PxUndoManager::installStuckOnBreakpointCheck([this] { return stuck; });
        PxOController::setInstance(&h.controller);
    }
    void TearDown() override {
        PxUndoManager::safeAbortEdits();
        PxUndoManager::installStuckOnBreakpointCheck(nullptr);
        PxOController::setInstance(nullptr);
        h.controller.unlockPlaythreadApplyEdits();
    }

    // A clock that only the test moves, so that "1.5 s later" is exact.
    platform::ManualClock clock{100'000'000'000ULL};
    platform::ScopedClock scope{clock};
    Harness h{false};
    bool stuck = false;
};

} // namespace

TEST_F(EditLockTest, NestedEditsLockOnceAndApplyOnceWithTheOuterName) {
    h.controller.isInSceneMode = false;
    std::vector<std::string> namesSeen;
    h.fixture0.onKeyframeApply = [&] {
        namesSeen.push_back(PxUndoManager::customUndoActionName().UTF8String());
        EXPECT_EQ(h.controller.isPreparedForApplyEdits(), 1);
    };
    PxUndoManager::applyEdits(platform::PlString("Move Layer"), [&] {
        EXPECT_EQ(h.controller.isPreparedForApplyEdits(), 1);
        PxUndoManager::applyEdits(platform::PlString("Inner"), [&] {
            EXPECT_EQ(PxUndoManager::safeLockEditDepth(), 2);
            EXPECT_EQ(h.controller.isPreparedForApplyEdits(), 1);
        });
        EXPECT_EQ(h.fixture0.keyframeApplies, 0); // the inner apply only counted
    });
    EXPECT_EQ(h.fixture0.prepares, 1);
    EXPECT_EQ(h.fixture0.keyframeApplies, 1);
    EXPECT_EQ(namesSeen, std::vector<std::string>{"Move Layer"});
    EXPECT_TRUE(PxUndoManager::customUndoActionName().isNil());
    EXPECT_EQ(PxUndoManager::safeLockEditDepth(), 0);
    EXPECT_EQ(h.controller.isPreparedForApplyEdits(), 0);
    EXPECT_TRUE(LockIsFree(h.controller));
}

TEST_F(EditLockTest, AnApplyWithoutAPrepareIsLoggedAndAppliedOnce) {
    h.controller.isInSceneMode = false;
    testing::internal::CaptureStdout();
    PxUndoManager::safeApplyEdits(platform::PlString("Lost"));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("ERROR: invalid edit action.  Undo may not be available."), std::string::npos) << out;
    EXPECT_EQ(h.fixture0.keyframeApplies, 1);
    EXPECT_EQ(PxUndoManager::safeLockEditDepth(), 0);
    EXPECT_TRUE(LockIsFree(h.controller));
}

TEST_F(EditLockTest, APrepareLongAfterAnUnclosedOneStartsAgainUnlessTheProcessWasStopped) {
    struct Case {
        const char* name;
        bool stuck;
        double after;
        int depth;
        int prepares;
        bool logged;
    };
    const Case cases[] = {
        {"1.5 s later", false, 1.5, 1, 2, true},
        {"1.5 s later after a breakpoint", true, 1.5, 2, 1, false},
        {"0.5 s later: nested", false, 0.5, 2, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        h.controller.isInSceneMode = false;
        h.fixture0.prepares = 0;
        stuck = c.stuck;
        PxUndoManager::safePrepareForApplyEdits();
        h.controller.sanityCheckPlaythreadLock(); // the tick that finds the hold left open
        clock.Advance(std::chrono::milliseconds(static_cast<int>(c.after * 1000)));
        testing::internal::CaptureStdout();
        PxUndoManager::safePrepareForApplyEdits();
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out.find("ERROR: invalid edit.  Undo may not be available.") != std::string::npos, c.logged)
            << out;
        EXPECT_EQ(PxUndoManager::safeLockEditDepth(), c.depth);
        EXPECT_EQ(h.fixture0.prepares, c.prepares);
        PxUndoManager::safeAbortEdits();
        h.controller.unlockPlaythreadApplyEdits();
        h.alerts.shown.clear();
    }
}

TEST_F(EditLockTest, DirectHoldsAreAllReleasedByOneApply) {
    h.controller.isInSceneMode = false;
    for (int i = 0; i < 3; ++i) h.controller.prepareForApplyEdits();
    EXPECT_EQ(h.controller.isPreparedForApplyEdits(), 3);
    EXPECT_EQ(h.fixture0.prepares, 3);
    EXPECT_FALSE(LockIsFree(h.controller));
    h.controller.applyEdits(platform::PlObject());
    EXPECT_EQ(h.controller.isPreparedForApplyEdits(), 0);
    EXPECT_TRUE(LockIsFree(h.controller));
    EXPECT_TRUE(h.controller.sUpdateNow.load());
}

TEST_F(EditLockTest, SequenceEditsRecordThePlayheadAsTheEditTime) {
    h.controller.isInSceneMode = false;
    h.PrepareLoop();
    h.controller.runPlayThread(true);
    h.PostTime(kPlayThreadTimeCodeTime, 7200.25);
    h.Frame();
    EXPECT_EQ(h.controller.editAtPlaythreadTime().tcInt, kTCValInvalidPacked);
    h.controller.prepareForApplyEdits();
    EXPECT_EQ(h.controller.editAtPlaythreadTime(), TCValWithDouble(7200.25));
    EXPECT_EQ(h.timeline.resets, 1);
    EXPECT_TRUE(h.fixture0.lastPrepareFlag);
    EXPECT_EQ(h.fixture0.lastPrepareScene, nullptr);
    EXPECT_FALSE(h.fixture0.lastPrepareSceneMode);
    h.controller.applyEdits(platform::PlObject());
    EXPECT_EQ(h.controller.editAtPlaythreadTime().tcInt, kTCValInvalidPacked);
    EXPECT_EQ(h.timeline.resets, 2);
}

TEST_F(EditLockTest, SceneEditsWithAutoApplyStartFromTheSelectedScene) {
    auto* selected = reinterpret_cast<DScene*>(0x1000);
    struct Case {
        const char* name;
        bool autoApply;
        DScene* scene;
        std::int64_t lastRecalled;
        bool recalls;
        int prepares; // after two holds
    };
    const Case cases[] = {
        {"another scene was recalled last", true, selected, 77, true, 1},
        {"the selected scene was recalled last", true, selected, 42, false, 1},
        {"auto-apply off", false, selected, 77, false, 2},
        {"no scene selected", true, nullptr, 77, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness local{false};
        local.controller.isInSceneMode = true;
        local.scenes.keys[selected] = "42";
        local.scenes.selected = c.scene;
        local.scenes.autoApply = c.autoApply;
        local.scenes.lastRecalled = c.lastRecalled;
        local.controller.prepareForApplyEdits();
        local.controller.prepareForApplyEdits();
        EXPECT_EQ(local.fixture0.recalled,
                  c.recalls ? std::vector<std::string>{"42"} : std::vector<std::string>{});
        if (c.recalls) {
            EXPECT_EQ(local.scenes.lastRecalled, 42);
            const auto recalls = local.ctx.journal.Only("recallScene");
            ASSERT_FALSE(recalls.empty());
            EXPECT_EQ(recalls[0].mode, 10);
            EXPECT_TRUE(recalls[0].locked);
        }
        EXPECT_EQ(local.fixture0.prepares, c.prepares);
        EXPECT_EQ(local.fixture0.lastPrepareFlag, c.autoApply);
        EXPECT_EQ(local.fixture0.lastPrepareScene, c.scene);
        EXPECT_TRUE(local.fixture0.lastPrepareSceneMode);

        // Applying hands the edit to the scene editor, which lets go of the holds.
        local.controller.applyEdits(platform::PlObject());
        EXPECT_EQ(local.scenes.applies, 1);
        EXPECT_EQ(local.controller.isPreparedForApplyEdits(), 0);
        EXPECT_TRUE(LockIsFree(local.controller));
    }
}

TEST_F(EditLockTest, RecallingTheManualChangeSceneLeavesTheLastRecalledScene) {
    h.scenes.lastRecalled = 5;
    h.controller.recallScene(platform::PlString("1234567890"), nullptr, 10);
    EXPECT_EQ(h.scenes.lastRecalled, 5);
    EXPECT_EQ(h.fixture0.recalled, std::vector<std::string>{"1234567890"});
    EXPECT_EQ(h.fixture1.recalled, std::vector<std::string>{"1234567890"});
    h.controller.recallScene(platform::PlString("8"), &h.fixture1, 32);
    EXPECT_EQ(h.fixture0.recalled.size(), 1u);
    EXPECT_EQ(h.scenes.lastRecalled, 5);
}

TEST_F(EditLockTest, EditsOffTheMainThreadTakeNoLock) {
    h.controller.isInSceneMode = false;
    std::thread other([&] {
        h.controller.prepareForApplyEdits();
        EXPECT_FALSE(h.controller.playthreadLock.IsHeldByCurrentThread());
        h.controller.applyEdits(platform::PlObject());
    });
    other.join();
    EXPECT_EQ(h.controller.isPreparedForApplyEdits(), 0);
    EXPECT_EQ(h.fixture0.prepares, 0);
    EXPECT_EQ(h.fixture0.keyframeApplies, 0);
    EXPECT_TRUE(h.controller.sUpdateNow.load()); // the refresh request comes from any thread
    EXPECT_TRUE(LockIsFree(h.controller));
}

TEST_F(EditLockTest, TheUpdateTickReleasesAHoldLeftOpen) {
    h.controller.isInSceneMode = false;
    h.controller.prepareForApplyEdits();
    h.controller.prepareForApplyEdits();
    h.controller.sanityCheckPlaythreadLock();
    EXPECT_EQ(h.controller.isPreparedForApplyEdits(), 0);
    EXPECT_TRUE(LockIsFree(h.controller));
    ASSERT_EQ(h.alerts.shown.size(), 1u);
    EXPECT_EQ(h.alerts.shown[0].title, "Error");
    EXPECT_EQ(h.alerts.shown[0].button, "OK");
    const std::string& text = h.alerts.shown[0].text;
    EXPECT_EQ(text.rfind("Pexa Helmar failed to complete editing of scene data.", 0), 0u) << text;
    EXPECT_NE(text.find("Please Quit and Restart at your earliest convenience."), std::string::npos);

    // Nothing open: nothing to say.
    h.controller.sanityCheckPlaythreadLock();
    EXPECT_EQ(h.alerts.shown.size(), 1u);

    // While the mouse tracks the holds go all the same, without the alert.
    h.controller.prepareForApplyEdits();
    {
        platform::RunLoopModeScope tracking(platform::kRunLoopEventTrackingMode);
        h.controller.sanityCheckPlaythreadLock();
    }
    EXPECT_TRUE(LockIsFree(h.controller));
    EXPECT_EQ(h.alerts.shown.size(), 1u);
}

TEST_F(EditLockTest, TheAlertNamesTheSupportAddressOfTheSettings) {
    auto defaults = platform::PlUserDefaults::standardUserDefaults();
    defaults->setObject(platform::PlString("help@show.example"), "SupportEmailAddress");
    h.controller.prepareForApplyEdits();
    h.controller.sanityCheckPlaythreadLock();
    defaults->removeObjectForKey("SupportEmailAddress");
    ASSERT_EQ(h.alerts.shown.size(), 1u);
    EXPECT_NE(h.alerts.shown[0].text.find("help@show.example"), std::string::npos) << h.alerts.shown[0].text;
}

TEST_F(EditLockTest, ThePlayThreadWaitsWhileAnEditIsOpen) {
    // The real thread, with instant sleeps so that it runs frames back to back.
    TestClock fast;
    platform::ScopedClock fastScope(fast);
    h.controller.isInSceneMode = false;
    std::atomic<bool> editOpen{false};
    std::atomic<int> runsDuringEdit{0};
    h.fixture0.onRun = [&] {
        if (editOpen.load()) ++runsDuringEdit;
    };
    ASSERT_TRUE(h.controller.startPlaythread());
    h.controller.runPlayThread(true);
    ASSERT_TRUE(SpinUntil([&] { return h.fixture0.runs.load() > 3; }));

    h.PostTime(kPlayThreadTimeCodeTime, 4000.0);
    ASSERT_TRUE(SpinUntil([&] { return h.controller.safeReadPlayHeadTime().tcDouble == 4000.0; }));

    h.controller.prepareForApplyEdits();
    editOpen = true;
    h.PostTime(kPlayThreadTimeCodeTime, 5000.0);
    // Give the thread every chance to get past its lock: it would take the new
    // time at once, since its sleeps take no time.
    for (int i = 0; i < 20000; ++i) std::this_thread::yield();
    EXPECT_EQ(h.controller.safeReadPlayHeadTime().tcDouble, 4000.0);
    editOpen = false;
    h.controller.applyEdits(platform::PlObject());

    ASSERT_TRUE(SpinUntil([&] { return h.controller.safeReadPlayHeadTime().tcDouble == 5000.0; }));
    EXPECT_EQ(runsDuringEdit.load(), 0);
    h.controller.stopPlaythread();
}

TEST_F(EditLockTest, AManualChangeInTheOutermostGroupIsNotCounted) {
    PxDocument doc;
    h.controller.toDocument = &doc;
    PxUndoManager* um = h.controller.undoManager(); // lets the document follow the groups
    ASSERT_EQ(um, &doc.undoManager());
    um->setGroupsByEvent(false);

    um->beginUndoGrouping();
    doc.setIsManualChange(true);
    doc.updateChangeCount(NSChangeDone);
    EXPECT_EQ(doc.changeCount(), 0);
    EXPECT_FALSE(doc.isManualChange());
    doc.updateChangeCount(NSChangeDone); // the next change counts again
    EXPECT_EQ(doc.changeCount(), 1);
    um->endUndoGrouping();

    // Opening an outermost group forgets a flag set before it.
    doc.setIsManualChange(true);
    um->beginUndoGrouping();
    EXPECT_FALSE(doc.isManualChange());
    doc.updateChangeCount(NSChangeDone);
    EXPECT_EQ(doc.changeCount(), 2);
    // A nested group leaves the flag alone, and there a manual change is counted.
    doc.setIsManualChange(true);
    um->beginUndoGrouping();
    EXPECT_TRUE(doc.isManualChange());
    doc.updateChangeCount(NSChangeDone);
    EXPECT_EQ(doc.changeCount(), 3);
    um->endUndoGrouping();
    um->endUndoGrouping();

    doc.updateChangeCount(NSChangeUndone);
    EXPECT_EQ(doc.changeCount(), 2);
    doc.updateChangeCount(NSChangeCleared);
    EXPECT_FALSE(doc.isDocumentEdited());
}

TEST_F(EditLockTest, TheDocumentsUndoManagerCoalescesAndKeepsAThousandLevels) {
    PxDocument doc;
    PxUndoManager& um = doc.undoManager();
    EXPECT_TRUE(um.isUndoTaskCoalescingEnabled());
    EXPECT_EQ(um.levelsOfUndo(), 1000u);
    um.setGroupsByEvent(false);
    int target = 0;
    for (int i = 0; i < 1005; ++i) {
        um.beginUndoGrouping();
        um.registerUndo(&target, "set", [] {});
        um.endUndoGrouping();
    }
    EXPECT_EQ(um.undoCount(), 1000u);
}

TEST_F(EditLockTest, DiscardingTheUndoBufferStillMarksTheShowEdited) {
    PxDocument doc;
    h.controller.toDocument = &doc;
    PxUndoManager* um = h.controller.undoManager();
    um->setGroupsByEvent(false);
    int target = 0;
    um->beginUndoGrouping();
    um->registerUndo(&target, [] {});
    um->endUndoGrouping();
    ASSERT_TRUE(um->canUndo());
    EXPECT_EQ(doc.changeCount(), 1) << "the recorded step";
    doc.updateChangeCount(NSChangeCleared); // saved
    h.controller.recordNSChangeDoneAndDiscardUndoBuffer();
    EXPECT_FALSE(um->canUndo());
    EXPECT_EQ(doc.changeCount(), 1);
}
