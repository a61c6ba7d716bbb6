#include "app/playback/PxUndoManager.h"

#include "app/PxOController.h"
#include "foundation/OvLog.h"
#include "foundation/VTaskManager.h"
#include "platform/runloop/Clock.h"

namespace {

int sSafeLockEdit = 0;
double sSafeLockEditTime = 0; // seconds since the reference date; 0 none
platform::PlString sCustomUndoActionName;

std::function<bool()>& StuckOnBreakpointCheck() {
    static std::function<bool()> check;
    return check;
}

bool WasRecentlyStuckOnBreakpoint() {
    const auto& check = StuckOnBreakpointCheck();
    return check ? check() : VTaskManager::instance()->wasRecentlyStuckOnBreakpoint();
}

} // namespace

void PxUndoManager::safePrepareForApplyEdits() {
    const bool wasOpen = sSafeLockEdit > 0;
    ++sSafeLockEdit;
    const double now = platform::CurrentAbsoluteTime();
    if (wasOpen && sSafeLockEditTime != 0 && now - sSafeLockEditTime > 1.0 &&
        !WasRecentlyStuckOnBreakpoint()) {
        // The open edit was never applied: start a new one.
        OvLogNoFlood(kOvLogError, "ERROR: invalid edit.  Undo may not be available.");
        sSafeLockEdit = 1;
    }
    if (sSafeLockEdit != 1) return;
    sSafeLockEditTime = now;
    if (PxOController* controller = PxOController::instance()) controller->prepareForApplyEdits();
}

void PxUndoManager::safeApplyEdits(const platform::PlString& undoActionName) {
    const int depth = sSafeLockEdit--;
    if (depth >= 2) return;
    if (depth <= 0) {
        OvLogNoFlood(kOvLogError, "ERROR: invalid edit action.  Undo may not be available.");
        sSafeLockEdit = 0;
    }
    sCustomUndoActionName = undoActionName;
    if (PxOController* controller = PxOController::instance()) controller->applyEdits(platform::PlObject());
    sCustomUndoActionName = platform::PlString();
}

void PxUndoManager::applyEdits(const platform::PlString& undoActionName, const std::function<void()>& block) {
    safePrepareForApplyEdits();
    if (block) block();
    safeApplyEdits(undoActionName);
}

platform::PlString PxUndoManager::customUndoActionName() {
    return sCustomUndoActionName;
}

void PxUndoManager::safeAbortEdits() {
    sSafeLockEdit = 0;
    sSafeLockEditTime = 0;
}

int PxUndoManager::safeLockEditDepth() {
    return sSafeLockEdit;
}

void PxUndoManager::installStuckOnBreakpointCheck(std::function<bool()> check) {
    StuckOnBreakpointCheck() = std::move(check);
}
