#pragma once

// What the scene engine and the scene editor ask of their neighbours. The
// main controller, the MIDI input and the OSC output come earlier in the
// order of building or are not written yet, so each is reached through a
// small interface; start-up installs the real ones (DScenesAppGlue), tests
// their own. A neighbour that is not installed is skipped.

#include "fixtures/TCVal.h"
#include "platform/foundation/Foundation.h"

namespace platform {
class UndoManager;
}
class DScene;
class DScenesPlaythread;

// The main controller's scene operations, with the timecode transport it owns.
class DScenesHost {
public:
    virtual ~DScenesHost() = default;

    // Any thread; each takes the play-thread lock itself where it needs it.
    // Recalls the scene on every fixture and records it as the last recalled
    // scene (except the manual-change scene).
    virtual void recallScene(const platform::PlString& sceneKey, int pbmode) = 0;
    virtual TCVal safeReadPlayHeadTime() = 0;
    virtual void showStatusText(const platform::PlString& text) = 0;
    // The same in yellow.
    virtual void showStatusText(const platform::PlString& text, bool /*yellow*/) { showStatusText(text); }
    virtual bool isTimecodePlaying() = 0;

    // Main thread.
    virtual void calculateTimingRange(bool maximize) = 0;
    // Moves the playhead to the scene's timecode, only while timecode plays;
    // true when the playhead was sent there.
    virtual bool goToTimecodeInScene(const DScene& scene) = 0;
    // Every fixture stores (or merges, deletes...) the scene by the code; the
    // answer is the scene's duration text.
    virtual platform::PlString updateScene(const DScene& scene, int dragType,
                                           const platform::PlDictionary& dict, bool createNew) = 0;
    virtual bool hasManualUndo() = 0;
    virtual void discardManualEdits() = 0;
    // Every fixture prepares for the next edit (no scene).
    virtual void prepareForApplyEdits(bool autoApply) = 0;
    // Releases the play-thread lock as often as the edit path took it.
    virtual void unlockPlaythreadApplyEdits() = 0;
    // A manual change does not count as an edit of the document.
    virtual void setIsManualChange(bool manual) = 0;
    // The show document's undo manager; null when there is none.
    virtual platform::UndoManager* undoManager() = 0;
};

// The MIDI input's task lists, which turn scene triggers into recalls.
class DScenesMidiTasks {
public:
    virtual ~DScenesMidiTasks() = default;
    virtual void removeAllMidiTasksWithTarget(DScenesPlaythread* target) = 0;
    // Registers the task ("SceneUniqueID" and "Control", "NoteOn" or
    // "ShowControl"); answers the input's complaint, or nil.
    virtual platform::PlString addMidiTask(const platform::PlDictionary& task, DScenesPlaythread* target) = 0;
};

// OSC feedback of the recalled scene.
class DScenesOscFeedback {
public:
    virtual ~DScenesOscFeedback() = default;
    virtual bool isOutputtingFeedback() = 0;
    // The message of that address carrying one value, sent to every client.
    virtual void sendCommand(const platform::PlString& path, const platform::PlString& value) = 0;
};
