#include "platform/undo/UndoManager.h"

#include "platform/foundation/PlLog.h"
#include "platform/foundation/PlNotificationCenter.h"
#include "platform/runloop/RunLoop.h"

#include <algorithm>
#include <utility>

namespace platform {

bool UndoManager::Group::isEmpty() const {
    return items.empty();
}

bool UndoManager::Group::removeTarget(Target target) {
    std::erase_if(items, [target](Item& item) {
        if (item.group) return item.group->removeTarget(target);
        return item.target == target;
    });
    return items.empty();
}

UndoManager::UndoManager() = default;

UndoManager::~UndoManager() {
    // A scheduled end of event may still be pending on a run loop.
    alive_.reset();
}

void UndoManager::registerUndo(Target target, Action action) {
    Record(target, {}, std::move(action));
}

void UndoManager::registerUndo(Target target, std::string_view selector, Action action) {
    Record(target, selector, std::move(action));
}

void UndoManager::disableUndoRegistration() {
    ++disabled_;
}

void UndoManager::enableUndoRegistration() {
    if (disabled_ > 0) --disabled_;
}

void UndoManager::Record(Target target, std::string_view selector, Action action) {
    if (disabled_ > 0 || !action) return;
    if (open_.empty()) {
        if (!groupsByEvent_) {
            PlLog(PlLogLevel::Error,
                  "undo manager: an action was registered outside an undo group and is dropped");
            return;
        }
        OpenGroup(true);
        eventGroupOpen_ = true;
        ScheduleEndOfEvent();
    }
    Group& group = *open_.back();
    if (coalescing_ && !selector.empty()) {
        auto matches = [&](const Item& item) {
            return !item.group && item.target == target && item.selector == selector;
        };
        if (coalescingKind_ == CoalescingKind::kCoalesceLastTask) {
            if (!group.items.empty() && matches(group.items.back())) return;
        } else if (std::any_of(group.items.begin(), group.items.end(), matches)) {
            return;
        }
    }
    // A new change makes what was undone before unreachable.
    if (state_ == State::kCollecting) redo_.clear();
    group.items.push_back(Item{target, std::string(selector), std::move(action), nullptr});
}

void UndoManager::ScheduleEndOfEvent() {
    if (eventEndPending_) return;
    eventEndPending_ = true;
    std::weak_ptr<bool> alive = alive_;
    auto end = [this, alive] {
        if (alive.expired()) return;
        eventEndPending_ = false;
        processEndOfEvent();
    };
    if (scheduler_)
        scheduler_(std::move(end));
    else
        RunLoop::Current().Perform(std::move(end));
}

void UndoManager::OpenGroup(bool post) {
    open_.push_back(std::make_unique<Group>());
    if (!post) return;
    if (open_.size() > 1) Post(NSUndoManagerCheckpointNotification);
    Post(NSUndoManagerDidOpenUndoGroupNotification);
}

void UndoManager::CloseGroup(bool post) {
    if (open_.empty()) return;
    if (post) {
        Post(NSUndoManagerCheckpointNotification);
        Post(NSUndoManagerWillCloseUndoGroupNotification);
        // An observer may have emptied everything.
        if (open_.empty()) return;
    }
    std::unique_ptr<Group> group = std::move(open_.back());
    open_.pop_back();
    if (!open_.empty()) {
        if (!group->isEmpty()) open_.back()->items.push_back(Item{nullptr, {}, {}, std::move(group)});
    } else {
        eventGroupOpen_ = false;
        if (!group->isEmpty()) Push(state_ == State::kUndoing ? redo_ : undo_, std::move(group));
    }
    if (post) Post(NSUndoManagerDidCloseUndoGroupNotification);
}

void UndoManager::beginUndoGrouping() {
    OpenGroup(true);
}

void UndoManager::endUndoGrouping() {
    if (open_.empty()) {
        PlLog(PlLogLevel::Error, "undo manager: endUndoGrouping without an open group");
        return;
    }
    if (state_ != State::kCollecting && open_.size() == 1) {
        PlLog(PlLogLevel::Error,
              "undo manager: endUndoGrouping would close the group of a running undo or redo");
        return;
    }
    CloseGroup(true);
}

void UndoManager::processEndOfEvent() {
    if (!eventGroupOpen_ || state_ != State::kCollecting) return;
    if (open_.size() == 1) {
        CloseGroup(true);
    } else {
        // A group opened inside the event's group is still open: try again
        // at the end of the next event.
        ScheduleEndOfEvent();
    }
}

bool UndoManager::canUndo() const {
    if (!undo_.empty()) return true;
    return state_ == State::kCollecting && open_.size() == 1 && !open_.front()->isEmpty();
}

bool UndoManager::canRedo() const {
    return !redo_.empty();
}

bool UndoManager::undo() {
    return Perform(true);
}

bool UndoManager::redo() {
    return Perform(false);
}

bool UndoManager::Perform(bool isUndo) {
    const char* what = isUndo ? "undo" : "redo";
    if (state_ != State::kCollecting) {
        PlLog(PlLogLevel::Error,
              std::string("undo manager: ") + what + " refused while an undo or redo runs");
        return false;
    }
    if (open_.size() > 1 || (!isUndo && !open_.empty())) {
        PlLog(PlLogLevel::Error,
              std::string("undo manager: ") + what + " refused while an undo group is open");
        return false;
    }
    if (!open_.empty()) CloseGroup(true);
    auto& stack = isUndo ? undo_ : redo_;
    if (stack.empty()) return false;

    Post(isUndo ? NSUndoManagerWillUndoChangeNotification : NSUndoManagerWillRedoChangeNotification);
    std::unique_ptr<Group> group = std::move(stack.back());
    stack.pop_back();
    state_ = isUndo ? State::kUndoing : State::kRedoing;
    OpenGroup(false);
    open_.back()->actionName = group->actionName;
    {
        // What the actions register becomes the opposite step, also when one throws.
        struct Finish {
            UndoManager& m;
            ~Finish() {
                while (!m.open_.empty()) m.CloseGroup(false);
                m.state_ = State::kCollecting;
            }
        } finish{*this};
        PerformGroup(*group);
    }
    Post(isUndo ? NSUndoManagerDidUndoChangeNotification : NSUndoManagerDidRedoChangeNotification);
    return true;
}

void UndoManager::PerformGroup(Group& group) {
    // Reverse order: the last change is taken back first.
    for (auto it = group.items.rbegin(); it != group.items.rend(); ++it) {
        if (it->group)
            PerformGroup(*it->group);
        else
            it->action();
    }
}

void UndoManager::Push(std::deque<std::unique_ptr<Group>>& stack, std::unique_ptr<Group> group) {
    stack.push_back(std::move(group));
    while (levels_ > 0 && stack.size() > levels_) stack.pop_front();
}

void UndoManager::setLevelsOfUndo(std::size_t levels) {
    levels_ = levels;
    if (levels_ == 0) return;
    while (undo_.size() > levels_) undo_.pop_front();
    while (redo_.size() > levels_) redo_.pop_front();
}

void UndoManager::setActionName(std::string name) {
    if (!open_.empty())
        open_.front()->actionName = std::move(name);
    else if (!undo_.empty())
        undo_.back()->actionName = std::move(name);
}

std::string UndoManager::undoActionName() const {
    if (state_ == State::kCollecting && open_.size() == 1 && !open_.front()->isEmpty())
        return open_.front()->actionName;
    return undo_.empty() ? std::string() : undo_.back()->actionName;
}

std::string UndoManager::redoActionName() const {
    return redo_.empty() ? std::string() : redo_.back()->actionName;
}

std::string UndoManager::undoMenuItemTitle() const {
    const std::string name = undoActionName();
    return name.empty() ? std::string("Undo") : "Undo " + name;
}

std::string UndoManager::redoMenuItemTitle() const {
    const std::string name = redoActionName();
    return name.empty() ? std::string("Redo") : "Redo " + name;
}

void UndoManager::removeAllActions() {
    undo_.clear();
    redo_.clear();
    open_.clear();
    eventGroupOpen_ = false;
    disabled_ = 0;
}

void UndoManager::removeAllActions(Target target) {
    for (auto* stack : {&undo_, &redo_})
        std::erase_if(*stack, [target](std::unique_ptr<Group>& g) { return g->removeTarget(target); });
    for (auto& g : open_) g->removeTarget(target);
}

void UndoManager::Post(const char* name) {
    // A manager that no handle holds (one on the stack) cannot be handed out
    // as the sender: the handle would delete it when it lets go.
    PlObject sender;
    if (retainCount() > 0) sender = PlObject(PlRef<UndoManager>(this));
    PlNotificationCenter::defaultCenter().postNotificationName(name, sender);
}

} // namespace platform
