#include "platform/undo/UndoManager.h"
#include "platform/foundation/PlNotificationCenter.h"
#include "platform/runloop/RunLoop.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using platform::PlMake;
using platform::PlRef;
using platform::UndoManager;

namespace {

// A value whose setter registers its own reverse, as the show's editors do.
struct Value {
    UndoManager& um;
    int value = 0;
    void set(int v) {
        const int old = value;
        um.registerUndo(this, "set", [this, old] { set(old); });
        value = v;
    }
};

PlRef<UndoManager> NewManager() {
    auto um = PlMake<UndoManager>();
    um->setGroupsByEvent(false);
    return um;
}

} // namespace

TEST(UndoManager, NestedGroupsUndoAsOneStepAndRedoRestoresIt) {
    auto um = NewManager();
    Value a{*um}, b{*um};
    um->beginUndoGrouping();
    a.set(1);
    um->beginUndoGrouping();
    b.set(2);
    a.set(3);
    um->endUndoGrouping();
    EXPECT_EQ(um->groupingLevel(), 1);
    um->endUndoGrouping();
    EXPECT_EQ(um->undoCount(), 1u);

    ASSERT_TRUE(um->undo());
    EXPECT_EQ(a.value, 0); // the first change of a is taken back last
    EXPECT_EQ(b.value, 0);
    EXPECT_FALSE(um->canUndo());
    ASSERT_TRUE(um->canRedo());
    ASSERT_TRUE(um->redo());
    EXPECT_EQ(a.value, 3);
    EXPECT_EQ(b.value, 2);
    ASSERT_TRUE(um->undo());
    EXPECT_EQ(a.value, 0);
}

TEST(UndoManager, ANewChangeClearsRedoButRedoingDoesNot) {
    auto um = NewManager();
    Value v{*um};
    for (int i = 1; i <= 2; ++i) {
        um->beginUndoGrouping();
        v.set(i);
        um->endUndoGrouping();
    }
    ASSERT_TRUE(um->undo());
    ASSERT_TRUE(um->undo());
    ASSERT_TRUE(um->redo());
    EXPECT_TRUE(um->canRedo()); // the second step is still there
    EXPECT_EQ(v.value, 1);
    um->beginUndoGrouping();
    v.set(7);
    um->endUndoGrouping();
    EXPECT_FALSE(um->canRedo());
    ASSERT_TRUE(um->undo());
    EXPECT_EQ(v.value, 1);
}

TEST(UndoManager, KeepsOnlyTheNewestLevels) {
    auto um = NewManager();
    um->setLevelsOfUndo(3);
    Value v{*um};
    for (int i = 1; i <= 5; ++i) {
        um->beginUndoGrouping();
        v.set(i);
        um->endUndoGrouping();
    }
    EXPECT_EQ(um->undoCount(), 3u);
    int undone = 0;
    while (um->undo()) ++undone;
    EXPECT_EQ(undone, 3);
    EXPECT_EQ(v.value, 2);

    // Lowering the limit drops the oldest at once.
    for (int i = 0; i < 3; ++i) um->redo();
    um->setLevelsOfUndo(1);
    EXPECT_EQ(um->undoCount(), 1u);
}

TEST(UndoManager, CoalescingDropsRepeatedTasksOfTheOpenGroup) {
    struct Case {
        const char* name;
        bool on;
        UndoManager::CoalescingKind kind;
        std::vector<std::string> selectors; // all on one target; "" = no selector
        size_t kept;
    };
    using K = UndoManager::CoalescingKind;
    const Case cases[] = {
        {"off keeps everything", false, K::kCoalesceLastTask, {"a", "a", "a"}, 3},
        {"last task: a run collapses", true, K::kCoalesceLastTask, {"a", "a", "a"}, 1},
        {"last task: interleaved stay", true, K::kCoalesceLastTask, {"a", "b", "a"}, 3},
        {"all matching: interleaved collapse", true, K::kCoalesceAllMatchingTasks, {"a", "b", "a", "b"}, 2},
        {"no selector never coalesces", true, K::kCoalesceAllMatchingTasks, {"", "", ""}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto um = NewManager();
        c.on ? um->enableUndoTaskCoalescing() : um->disableUndoTaskCoalescing();
        um->setCoalescingKind(c.kind);
        int target = 0;
        std::vector<size_t> performed;
        um->beginUndoGrouping();
        for (size_t i = 0; i < c.selectors.size(); ++i) {
            auto action = [&performed, i] { performed.push_back(i); };
            if (c.selectors[i].empty())
                um->registerUndo(&target, action);
            else
                um->registerUndo(&target, c.selectors[i], action);
        }
        um->endUndoGrouping();
        ASSERT_TRUE(um->undo());
        EXPECT_EQ(performed.size(), c.kept);
        // The first registration of a run is the one that survives.
        if (c.on && !c.selectors[0].empty()) {
            EXPECT_EQ(performed.back(), 0u);
        }
    }
}

TEST(UndoManager, CoalescingLeavesOtherTargetsAlone) {
    auto um = NewManager();
    um->enableUndoTaskCoalescing();
    Value a{*um}, b{*um};
    um->beginUndoGrouping();
    a.set(1);
    b.set(1);
    a.set(2);
    a.set(3);
    um->endUndoGrouping();
    ASSERT_TRUE(um->undo());
    EXPECT_EQ(a.value, 0);
    EXPECT_EQ(b.value, 0);
}

TEST(UndoManager, ActionNamesAndMenuTitles) {
    auto um = NewManager();
    Value v{*um};
    EXPECT_EQ(um->undoMenuItemTitle(), "Undo");
    um->beginUndoGrouping();
    v.set(1);
    um->setActionName("Edit Intensity");
    um->endUndoGrouping();
    EXPECT_EQ(um->undoActionName(), "Edit Intensity");
    EXPECT_EQ(um->undoMenuItemTitle(), "Undo Edit Intensity");
    um->undo();
    EXPECT_EQ(um->redoMenuItemTitle(), "Redo Edit Intensity");
    um->redo();
    EXPECT_EQ(um->undoMenuItemTitle(), "Undo Edit Intensity");
    // After the group is closed the name goes to the group undo would undo.
    um->setActionName("Renamed");
    EXPECT_EQ(um->undoActionName(), "Renamed");
}

TEST(UndoManager, RemovingOneTargetKeepsTheOthers) {
    auto um = NewManager();
    Value a{*um}, b{*um};
    um->beginUndoGrouping();
    a.set(1);
    um->endUndoGrouping();
    um->beginUndoGrouping();
    a.set(2);
    b.set(5);
    um->endUndoGrouping();
    um->beginUndoGrouping();
    a.set(3); // left open, as an edit in progress
    um->removeAllActions(&a);
    um->endUndoGrouping();

    EXPECT_EQ(um->undoCount(), 1u); // the groups holding only a's tasks are gone
    ASSERT_TRUE(um->undo());
    EXPECT_EQ(b.value, 0);
    EXPECT_EQ(a.value, 3);
    EXPECT_FALSE(um->canUndo());

    um->removeAllActions();
    EXPECT_FALSE(um->canRedo());
}

TEST(UndoManager, DisabledRegistrationRecordsNothing) {
    auto um = NewManager();
    Value v{*um};
    um->beginUndoGrouping();
    um->disableUndoRegistration();
    v.set(1);
    um->enableUndoRegistration();
    um->enableUndoRegistration(); // unbalanced: ignored
    EXPECT_TRUE(um->isUndoRegistrationEnabled());
    um->endUndoGrouping();
    EXPECT_FALSE(um->canUndo());
}

TEST(UndoManager, RefusesWhatWouldBreakTheGroups) {
    auto um = NewManager();
    Value v{*um};
    um->endUndoGrouping(); // nothing open: ignored
    EXPECT_EQ(um->groupingLevel(), 0);

    um->beginUndoGrouping();
    v.set(1);
    um->beginUndoGrouping();
    EXPECT_FALSE(um->undo()); // a nested group is open
    um->endUndoGrouping();
    // With only the outermost group open, undo closes it first.
    EXPECT_TRUE(um->undo());
    EXPECT_EQ(um->groupingLevel(), 0);
    EXPECT_EQ(v.value, 0);

    // Without grouping by event a registration outside a group is dropped.
    v.set(4);
    EXPECT_FALSE(um->canUndo());
}

TEST(UndoManager, AnActionThatThrowsLeavesTheManagerUsable) {
    auto um = NewManager();
    int target = 0;
    um->beginUndoGrouping();
    um->registerUndo(&target, [] { throw std::runtime_error("fails"); });
    um->endUndoGrouping();
    EXPECT_THROW(um->undo(), std::runtime_error);
    EXPECT_FALSE(um->isUndoing());
    EXPECT_EQ(um->groupingLevel(), 0);
    Value v{*um};
    um->beginUndoGrouping();
    v.set(1);
    um->endUndoGrouping();
    EXPECT_TRUE(um->undo());
    EXPECT_EQ(v.value, 0);
}

TEST(UndoManager, PostsTheChangeNotificationsInOrder) {
    auto um = NewManager();
    std::vector<std::string> seen;
    auto& centre = platform::PlNotificationCenter::defaultCenter();
    centre.addObserver(&seen, "", platform::PlObject(um), [&](const platform::PlNotification& n) {
        std::string name = n.name().UTF8String();
        seen.push_back(name.substr(std::string("NSUndoManager").size()));
    });
    Value v{*um};
    um->beginUndoGrouping();
    um->beginUndoGrouping();
    v.set(1);
    um->endUndoGrouping();
    um->endUndoGrouping();
    um->undo();
    um->redo();
    centre.removeObserver(&seen);

    const std::vector<std::string> expected = {
        "DidOpenUndoGroupNotification", "CheckpointNotification",         "DidOpenUndoGroupNotification",
        "CheckpointNotification",       "WillCloseUndoGroupNotification", "DidCloseUndoGroupNotification",
        "CheckpointNotification",       "WillCloseUndoGroupNotification", "DidCloseUndoGroupNotification",
        "WillUndoChangeNotification",   "DidUndoChangeNotification",      "WillRedoChangeNotification",
        "DidRedoChangeNotification",
    };
    EXPECT_EQ(seen, expected);
}

TEST(UndoManager, GroupsByEventCloseAtTheEndOfTheRunLoopPass) {
    // On a thread of its own, so that its run loop is a plain poll loop.
    std::thread worker([] {
        auto um = PlMake<UndoManager>();
        Value v{*um};
        auto loop = platform::RunLoop::Current();
        v.set(1);
        v.set(2);
        EXPECT_EQ(um->groupingLevel(), 1);
        loop.RunFor(std::chrono::nanoseconds(0));
        EXPECT_EQ(um->groupingLevel(), 0);
        v.set(3);
        loop.RunFor(std::chrono::nanoseconds(0));
        EXPECT_EQ(um->undoCount(), 2u); // one group per pass
        um->undo();
        EXPECT_EQ(v.value, 2);
        um->undo();
        EXPECT_EQ(v.value, 0);
    });
    worker.join();
}

TEST(UndoManager, AnEventGroupWaitsForTheGroupsOpenedInsideIt) {
    auto um = PlMake<UndoManager>();
    std::vector<std::function<void()>> ends;
    um->setEventEndScheduler([&](std::function<void()> end) { ends.push_back(std::move(end)); });
    Value v{*um};
    v.set(1);
    um->beginUndoGrouping();
    v.set(2);
    ASSERT_EQ(ends.size(), 1u);
    auto end = std::move(ends.back());
    ends.clear();
    end();
    EXPECT_EQ(um->groupingLevel(), 2); // still inside the explicit group
    um->endUndoGrouping();
    ASSERT_EQ(ends.size(), 1u); // tried again at the next event
    ends.back()();
    EXPECT_EQ(um->groupingLevel(), 0);
    EXPECT_EQ(um->undoCount(), 1u);

    // A manager gone before its event ended is not touched.
    v.set(3);
    ASSERT_EQ(ends.size(), 2u);
    um = nullptr;
    ends.back()();
}
