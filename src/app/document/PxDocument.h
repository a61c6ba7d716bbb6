#pragma once

// The show document: the show file's path, the edited state, the undo
// manager, and the class-wide document state (reopening, reverting,
// switching) that the main controller's safe-to-draw test reads. Reading and
// writing go through the main controller, which holds the show data.

#include "app/playback/PxUndoManager.h"
#include "platform/foundation/Foundation.h"

#include <atomic>
#include <string>

class PxOController;

// The kinds of change a document counts, as the platform numbers them.
enum NSDocumentChangeType {
    NSChangeDone = 0,
    NSChangeUndone = 1,
    NSChangeCleared = 2,
    NSChangeReadOtherContents = 3,
    NSChangeAutosaved = 4,
    NSChangeRedone = 5,
    NSChangeDiscardable = 256,
};

class PxDocument {
public:
    // Its undo manager coalesces tasks and keeps 1000 levels. With a
    // controller, the document announces itself (pxDocumentInitCalled).
    explicit PxDocument(PxOController* controller = nullptr);
    ~PxDocument();
    PxDocument(const PxDocument&) = delete;
    PxDocument& operator=(const PxDocument&) = delete;

    PxUndoManager& undoManager() const { return *undoManager_; }

    // Follows the opening of undo groups of every undo manager (once).
    void registerForUndoGrouping();
    void beginUndoGroup(const platform::PlNotification& notification);
    // The document follows its own undo manager from the start: every
    // outermost group that closes with something in it is one change, and so
    // is every undo and every redo (each changes the show data again). Editors
    // need not count their changes themselves.
    void undoGroupWillClose(const platform::PlNotification& notification);
    // The next change counted inside the outermost undo group is the manual
    // change scene's and leaves the document as it was.
    void setIsManualChange(bool manual) { isManualChange_ = manual; }
    bool isManualChange() const { return isManualChange_; }

    void updateChangeCount(NSDocumentChangeType change);
    int changeCount() const { return changeCount_; }
    bool isDocumentEdited() const { return changeCount_ != 0; }

    // ---- The show file ----
    static constexpr const char* kType = "pexashow";
    const platform::PlString& filePath() const { return filePath_; }
    void setFilePath(const platform::PlString& path);
    bool hasFile() const { return filePath_.length() > 0; }
    // Reads a show file's bytes through the controller; false for another
    // type or data the controller refuses (the running show is untouched).
    bool readFromData(const platform::PlData& data, const platform::PlString& type);
    // Reads the file at the path (bounded by the largest show file we accept).
    bool readFromFile(const platform::PlString& path, std::string* error = nullptr);
    // Writes the show to the path; answers whether the save succeeded.
    bool writeToURL(const platform::PlString& path, const platform::PlString& type);
    void revertDocumentToSaved();
    void revertShowData(bool relaunch);
    bool canCloseDocument();
    void close();
    bool isClosed() const { return isPxDocClosed_; }

    // ---- Class-wide ----
    static unsigned pxDocState();
    static void setPxDocState(unsigned state);
    static void setFinishedLaunching();
    // Seconds (up-time) when start-up finished; 0 until then.
    static double finishedLaunchingTime();
    // Whether the finished-launching time is unset or less than 2 s old.
    static bool justLaunched();
    static bool openPxDocument(const platform::PlString& path, bool isMenuAction);
    static void resetClassState(); // tests
    static bool autosavesDrafts() { return false; }
    static bool autosavesInPlace() { return false; }

    // The largest show file read (a larger one is refused before reading).
    static constexpr std::size_t kMaxShowFileBytes = std::size_t(256) << 20;

private:
    PxOController* controller_;
    platform::PlRef<PxUndoManager> undoManager_;
    platform::PlString filePath_;
    bool isManualChange_ = false;
    bool registered_ = false;
    bool isPxDocClosed_ = false;
    int changeCount_ = 0;
};
