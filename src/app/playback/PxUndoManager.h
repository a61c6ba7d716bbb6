#pragma once

// The show document's undo manager. Its class calls are the nestable form of
// the main controller's edit lock: only the outermost prepare and the
// outermost apply reach the controller, and the apply carries the name the
// undo records of the edit are given.

#include "platform/foundation/Foundation.h"
#include "platform/undo/UndoManager.h"

#include <functional>

class PxUndoManager : public platform::UndoManager {
public:
    // Main thread.
    static void safePrepareForApplyEdits();
    static void safeApplyEdits(const platform::PlString& undoActionName);
    static void applyEdits(const platform::PlString& undoActionName, const std::function<void()>& block);
    // The name of the edit being applied, or nil.
    static platform::PlString customUndoActionName();
    // Forgets the open edits; the holds on the play-thread lock stay (the
    // caller releases them, or the next update tick does).
    static void safeAbortEdits();

    // How deep edits are nested now.
    static int safeLockEditDepth();
    // Whether the process was stopped or the machine slept lately: the
    // program asks the process supervisor; the hook is for tests only (null
    // restores the supervisor).
    static void installStuckOnBreakpointCheck(std::function<bool()> check);

    std::string className() const override { return "PxUndoManager"; }
};
