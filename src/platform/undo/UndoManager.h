#pragma once

// The platform's undo manager: stacks of undo and redo groups, nested
// grouping, grouping by event, a limit on the levels kept, action names,
// removal of one target's actions, task coalescing and change notifications.
//
// An action is a function that reverses one change. While an undo runs, the
// actions it registers form the group that redo performs, and while a redo
// runs they go back onto the undo stack. A registration outside undo and redo
// empties the redo stack.
//
// Groups: beginUndoGrouping/endUndoGrouping nest; only the outermost group
// becomes one level of undo, inner groups are undone with it as one step. With
// groupsByEvent on (the default) a registration made while no group is open
// opens a group of its own, which closes at the end of the current pass of the
// registering thread's run loop (or when processEndOfEvent() is called).
//
// Coalescing: when it is on, a registration with a selector that matches one
// already in the open group (the last one, or any one, by the coalescing kind)
// is dropped: the first registration of a group already restores the state
// before the group, so the later ones would only repeat work.
//
// Not thread-safe: one thread (the main thread, like the show data) uses a
// manager. It is made with PlMake and held in PlRef, since it is the sender of
// its notifications.

#include "platform/foundation/PlBase.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Posted on the default notification centre with the manager as sender.
inline constexpr const char* NSUndoManagerCheckpointNotification = "NSUndoManagerCheckpointNotification";
inline constexpr const char* NSUndoManagerDidOpenUndoGroupNotification =
    "NSUndoManagerDidOpenUndoGroupNotification";
inline constexpr const char* NSUndoManagerWillCloseUndoGroupNotification =
    "NSUndoManagerWillCloseUndoGroupNotification";
inline constexpr const char* NSUndoManagerDidCloseUndoGroupNotification =
    "NSUndoManagerDidCloseUndoGroupNotification";
inline constexpr const char* NSUndoManagerWillUndoChangeNotification =
    "NSUndoManagerWillUndoChangeNotification";
inline constexpr const char* NSUndoManagerDidUndoChangeNotification =
    "NSUndoManagerDidUndoChangeNotification";
inline constexpr const char* NSUndoManagerWillRedoChangeNotification =
    "NSUndoManagerWillRedoChangeNotification";
inline constexpr const char* NSUndoManagerDidRedoChangeNotification =
    "NSUndoManagerDidRedoChangeNotification";

class UndoManager : public PlBase {
public:
    // What an action belongs to, for removeAllActions(target); compared by identity.
    using Target = const void*;
    using Action = std::function<void()>;
    // Hands a call to the end of the current event (the run-loop pass).
    using EventEndScheduler = std::function<void(std::function<void()>)>;

    enum class CoalescingKind {
        kCoalesceLastTask,         // only the task registered last in the open group is compared
        kCoalesceAllMatchingTasks, // every task of the open group is compared
    };

    UndoManager();
    ~UndoManager() override;

    std::string className() const override { return "UndoManager"; }

    // Registering. A task with a selector can be coalesced; one without never is.
    // Nothing is recorded while registration is disabled.
    void registerUndo(Target target, Action action);
    void registerUndo(Target target, std::string_view selector, Action action);
    void disableUndoRegistration();
    // Unbalanced calls are ignored.
    void enableUndoRegistration();
    bool isUndoRegistrationEnabled() const { return disabled_ == 0; }

    // Grouping. An endUndoGrouping without an open group is logged and ignored.
    void beginUndoGrouping();
    void endUndoGrouping();
    int groupingLevel() const { return static_cast<int>(open_.size()); }
    // Whether the innermost open group holds nothing yet (true when none is
    // open): an observer of a group's closing tells a change from an empty group.
    bool isOpenGroupEmpty() const { return open_.empty() || open_.back()->isEmpty(); }
    void setGroupsByEvent(bool on) { groupsByEvent_ = on; }
    bool groupsByEvent() const { return groupsByEvent_; }
    // Closes the group that a registration opened for the current event, when
    // no group opened inside it is still open.
    void processEndOfEvent();
    // Where the end of the event is scheduled; by default a call performed on
    // the registering thread's run loop.
    void setEventEndScheduler(EventEndScheduler scheduler) { scheduler_ = std::move(scheduler); }

    // Undo and redo. Undo first closes an open outermost group; both refuse
    // (false, logged) while a group inside it is open, or while an undo or redo
    // runs. False also when there is nothing to do.
    bool canUndo() const;
    bool canRedo() const;
    bool undo();
    bool redo();
    bool isUndoing() const { return state_ == State::kUndoing; }
    bool isRedoing() const { return state_ == State::kRedoing; }

    // The number of outermost groups kept on each stack (0: no limit); the
    // oldest go first.
    void setLevelsOfUndo(std::size_t levels);
    std::size_t levelsOfUndo() const { return levels_; }
    std::size_t undoCount() const { return undo_.size(); }
    std::size_t redoCount() const { return redo_.size(); }

    // The name of the open outermost group, or else of the group undo would undo.
    void setActionName(std::string name);
    std::string undoActionName() const;
    // The name of the open outermost group, even while it is still empty;
    // empty when no group is open.
    std::string openGroupActionName() const { return open_.empty() ? std::string() : open_.front()->actionName; }
    std::string redoActionName() const;
    // "Undo" or "Undo <name>"; "Redo" or "Redo <name>".
    std::string undoMenuItemTitle() const;
    std::string redoMenuItemTitle() const;

    // Empties both stacks and the open groups and enables registration again.
    void removeAllActions();
    // Removes the target's tasks everywhere; groups left empty on the stacks go too.
    void removeAllActions(Target target);

    void enableUndoTaskCoalescing() { coalescing_ = true; }
    void disableUndoTaskCoalescing() { coalescing_ = false; }
    bool isUndoTaskCoalescingEnabled() const { return coalescing_; }
    void setCoalescingKind(CoalescingKind kind) { coalescingKind_ = kind; }
    CoalescingKind coalescingKind() const { return coalescingKind_; }

private:
    struct Group;
    struct Item {
        Target target = nullptr;
        std::string selector;
        Action action;
        std::unique_ptr<Group> group; // a nested group instead of a task
    };
    struct Group {
        std::vector<Item> items;
        std::string actionName;
        bool isEmpty() const;
        bool removeTarget(Target target); // true when the group is left empty
    };
    enum class State { kCollecting, kUndoing, kRedoing };

    void Record(Target target, std::string_view selector, Action action);
    void ScheduleEndOfEvent();
    void OpenGroup(bool post);
    void CloseGroup(bool post);
    bool Perform(bool isUndo);
    static void PerformGroup(Group& group);
    void Push(std::deque<std::unique_ptr<Group>>& stack, std::unique_ptr<Group> group);
    void Post(const char* name);

    std::deque<std::unique_ptr<Group>> undo_;
    std::deque<std::unique_ptr<Group>> redo_;
    std::vector<std::unique_ptr<Group>> open_; // outermost first
    State state_ = State::kCollecting;
    int disabled_ = 0;
    std::size_t levels_ = 0;
    bool groupsByEvent_ = true;
    bool eventGroupOpen_ = false;
    bool eventEndPending_ = false;
    // Lets a scheduled end of event find out that the manager has gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool coalescing_ = false;
    CoalescingKind coalescingKind_ = CoalescingKind::kCoalesceLastTask;
    EventEndScheduler scheduler_;
};

} // namespace platform
