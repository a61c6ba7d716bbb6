#include "app/document/PxDocument.h"

#include "app/PxOController.h"
#include "foundation/VTaskManager.h"
#include "platform/appkit/PlAlert.h"
#include "platform/foundation/PlFileIO.h"
#include "platform/foundation/PlLog.h"
#include "platform/text/MacRoman.h"
#include "platform/foundation/PlNotificationCenter.h"
#include "platform/runloop/Clock.h"

#include <atomic>

namespace {
constexpr std::size_t kLevelsOfUndo = 1000;
std::atomic<unsigned> sPxDocState{kPxDocIdle};
std::atomic<double> sFinishedLaunchingTime{0};
std::atomic<bool> sOpenFirstTime{true};

double NowSeconds() {
    return static_cast<double>(platform::AbsoluteToNanoseconds(platform::UpTime())) / 1e9;
}

// True when no show is open to switch away from: no show file (nor one to
// reopen), nothing edited, and a running show (or its mirror) without a
// fixture or a scene, as on the first start on a new account.
bool NothingToSwitchFrom(PxOController& c, const platform::PlString& currentPath, bool edited) {
    if (edited || currentPath.length() || c.lastSaveURL().length()) return false;
    const platform::PlDictionary running = c.showData.isNil() ? c.defaults().dictionaryForKey("Data") : c.showData;
    if (running.isNil()) return true;
    for (const char* key : {"DataByFixtureName", "ScenesMain"}) {
        const platform::PlDictionary d = running.dictionaryForKey(key);
        if (!d.isNil() && d.count() != 0) return false;
    }
    return true;
}
} // namespace

PxDocument::PxDocument(PxOController* controller)
    : controller_(controller), undoManager_(platform::PlMake<PxUndoManager>()) {
    undoManager_->enableUndoTaskCoalescing();
    undoManager_->setLevelsOfUndo(kLevelsOfUndo);
    // Only this document's own manager: a panel's or a dialog's manager of its
    // own changes no show data.
    auto& center = platform::PlNotificationCenter::defaultCenter();
    const platform::PlObject own(platform::PlRef<platform::UndoManager>(undoManager_.get()));
    center.addObserver(this, platform::NSUndoManagerWillCloseUndoGroupNotification, own,
                       [this](const platform::PlNotification& n) { undoGroupWillClose(n); });
    // An undo, like a redo, leaves the show unlike its file until it is saved:
    // both count as a change made, so that the question on quit comes.
    for (const char* name : {platform::NSUndoManagerDidUndoChangeNotification,
                             platform::NSUndoManagerDidRedoChangeNotification})
        center.addObserver(this, name, own,
                           [this](const platform::PlNotification&) { updateChangeCount(NSChangeRedone); });
    if (controller_) controller_->pxDocumentInitCalled(this);
}

PxDocument::~PxDocument() {
    platform::PlNotificationCenter::defaultCenter().removeObserver(this);
    if (controller_ && controller_->toDocument == this) controller_->toDocument = nullptr;
}

void PxDocument::registerForUndoGrouping() {
    if (registered_) return;
    registered_ = true;
    platform::PlNotificationCenter::defaultCenter().addObserver(
        this, platform::NSUndoManagerDidOpenUndoGroupNotification, platform::PlObject(),
        [this](const platform::PlNotification& n) { beginUndoGroup(n); });
    isManualChange_ = false;
}

void PxDocument::beginUndoGroup(const platform::PlNotification&) {
    if (undoManager_->groupingLevel() == 1) isManualChange_ = false;
}

void PxDocument::undoGroupWillClose(const platform::PlNotification&) {
    // Inner groups close into the outermost one, and an empty group is no
    // change. Counted while the group is still open, so that a manual change
    // flagged inside it is recognised.
    if (undoManager_->groupingLevel() != 1 || undoManager_->isOpenGroupEmpty()) return;
    updateChangeCount(NSChangeDone);
}

void PxDocument::updateChangeCount(NSDocumentChangeType change) {
    const bool manual = isManualChange_;
    isManualChange_ = false;
    const int kind = change & ~NSChangeDiscardable;
    if (kind == NSChangeDone && manual && undoManager_->groupingLevel() == 1) return;
    switch (kind) {
    case NSChangeDone:
    case NSChangeRedone:
        ++changeCount_;
        break;
    case NSChangeUndone:
        --changeCount_;
        break;
    case NSChangeCleared:
        changeCount_ = 0;
        break;
    default:
        break;
    }
}

void PxDocument::setFilePath(const platform::PlString& path) {
    filePath_ = path.length() ? path : platform::PlString();
}

bool PxDocument::readFromData(const platform::PlData& data, const platform::PlString& type) {
    if (!controller_ || type.str() != kType) return false;
    // The read hook only stores it as the settings' mirror, which keeps its
    // values immutable: read so, it is kept as it is.
    platform::PlDictionary dict = controller_->dictFromShowData(data, platform::PlMutability::Immutable);
    if (dict.isNil()) return false;
    controller_->readShowDataIfWanted(dict);
    return true;
}

bool PxDocument::readFromFile(const platform::PlString& path, std::string* error) {
    std::string bytes;
    std::string why;
    // A save of an earlier run that was cut short leaves its temporary beside the show.
    platform::PlRemoveStaleTemporaries(path.str());
    // A file that was checked for this open, and is unchanged, is not read again.
    if (controller_) {
        const platform::PlDictionary checked = controller_->takeCheckedShowFile(path);
        if (!checked.isNil()) {
            controller_->readShowDataIfWanted(checked);
            return true;
        }
    }
    if (!platform::PlReadFile(path.str(), kMaxShowFileBytes, bytes, &why)) {
        platform::PlAlertRequest alert;
        alert.title = "Unreadable Show File";
        alert.text = "'" + platform::DisplayText(path.str()) + "' cannot be read: " + why;
        alert.buttons = {"OK"};
        platform::PlAlertService::shared().runModal(alert);
        if (error) *error = why;
        return false;
    }
    // The reader's message names the file it refuses.
    if (controller_) controller_->showFileBeingRead = path;
    const bool ok = readFromData(platform::PlData::dataWithBytes(bytes.data(), bytes.size()),
                                 platform::PlString(kType));
    if (controller_) controller_->showFileBeingRead = platform::PlString();
    if (!ok && error) *error = "the show file was refused";
    return ok;
}

bool PxDocument::writeToURL(const platform::PlString& path, const platform::PlString& type) {
    // A failed save answers false, so that the document keeps its edited
    // state and the caller knows the file is behind.
    if (!controller_ || type.str() != kType) return false;
    return controller_->saveShowData(path);
}

void PxDocument::revertDocumentToSaved() {
    if (!hasFile()) return;
    platform::PlAlertRequest alert;
    alert.title = "Revert To Saved?";
    alert.text = justLaunched()
                     ? platform::PlString::stringWithFormat(
                           "The last time you quit Pexa Helmar, this show file had unsaved changes.\n"
                           "Revert to saved show file '%@'?",
                           filePath_)
                           .str()
                     : platform::PlString::stringWithFormat("Revert to saved show file '%@'?", filePath_).str();
    alert.buttons = {"Revert to Saved & Relaunch", "Cancel"};
    alert.escapeButton = 1;
    if (platform::PlAlertService::shared().runModal(alert).button == 0) revertShowData(true);
}

void PxDocument::revertShowData(bool relaunch) {
    if (!controller_) return;
    PxAppEnvironment& env = controller_->environment();
    auto finish = [&] {
        if (!relaunch) {
            env.exitProcess(0);
            return;
        }
        gRelaunchRequiredForPatchChg = true;
        gWantsToQuit.fetch_or(kQuitRelaunchWanted | kQuitShowDataHandled);
        env.relaunch();
    };
    if (!hasFile()) {
        finish();
        return;
    }
    setPxDocState(kPxDocReverting);
    std::string error;
    const bool ok = readFromFile(filePath_, &error);
    setPxDocState(kPxDocIdle);
    if (!ok) return; // the alert has told the operator; the running show stays
    finish();
}

bool PxDocument::canCloseDocument() {
    if (gWantsToQuit.load() == 0 && controller_) controller_->windowShouldClose(true);
    const bool shouldClose = gWantsToQuit.load() != 0;
    if (shouldClose && !isPxDocClosed_) close();
    return shouldClose;
}

void PxDocument::close() {
    isPxDocClosed_ = true;
}

unsigned PxDocument::pxDocState() {
    return sPxDocState.load();
}

void PxDocument::setPxDocState(unsigned state) {
    sPxDocState.store(state);
}

void PxDocument::setFinishedLaunching() {
    sFinishedLaunchingTime.store(NowSeconds());
}

double PxDocument::finishedLaunchingTime() {
    return sFinishedLaunchingTime.load();
}

bool PxDocument::justLaunched() {
    const double t = sFinishedLaunchingTime.load();
    return t == 0 || NowSeconds() - t < 2.0;
}

void PxDocument::resetClassState() {
    sPxDocState = kPxDocIdle;
    sFinishedLaunchingTime = 0;
    sOpenFirstTime = true;
}

bool PxDocument::openPxDocument(const platform::PlString& path, bool) {
    PxOController* c = PxOController::instance();
    if (!c || path.pathExtension().str() != kType) return false;
    // The check's reading of the file serves this request's open, if any, and no other.
    struct ForgetChecked {
        PxOController* c;
        ~ForgetChecked() { c->forgetCheckedShowFile(); }
    } forgetChecked{c};
    // No question about switching to a file that would then be refused.
    if (c->refusesShowFile(path)) return false;
    PxDocument* current = c->toDocument;
    const platform::PlString currentPath = current ? current->filePath() : platform::PlString();
    platform::PlLog(platform::PlLogLevel::Info,
                    platform::PlString::stringWithFormat("Open %@ currShowPath %@ launchStatus %d", path, currentPath,
                                                         static_cast<int>(c->isFinishedLaunching()))
                        .str());
    PxAppEnvironment& env = c->environment();
    platform::PlAlertService& alerts = platform::PlAlertService::shared();
    auto switchTo = [&] {
        setPxDocState(kPxDocSwitching);
        c->openShowFile(path);
        setPxDocState(kPxDocIdle);
    };
    const bool edited = c->defaults().boolForKey("isDocumentEdited");
    if (c->isFinishedLaunching() & kLaunchWoke) {
        if (current && currentPath.isEqualToString(path)) {
            const bool first = sOpenFirstTime.exchange(false);
            if (first && current->isDocumentEdited() && !gForceUpdateProfiles.load()) current->revertDocumentToSaved();
            return true;
        }
        // Over an empty untitled show there is nothing to lose or to
        // relaunch: the file is opened at once.
        if (NothingToSwitchFrom(*c, currentPath, edited || (current && current->isDocumentEdited()))) {
            switchTo();
            return c->toDocument != nullptr;
        }
        platform::PlAlertRequest alert;
        alert.title = "Switch to Show File - Relaunch Required";
        if (current && current->isDocumentEdited()) {
            const char* first = justLaunched() ? "The previously loaded show file has changes that were not saved."
                                               : "The current show file has unsaved changes.";
            alert.text = platform::PlString::stringWithFormat("%@\nDiscard changes and switch to show file '%@'?",
                                                              platform::PlString(first), path)
                             .str();
            alert.buttons = {"Discard & Switch", "Cancel"};
        } else {
            alert.text = platform::PlString::stringWithFormat(
                             "Switch to show file '%@'?\n\nCurrent show file '%@'", path,
                             currentPath.length() ? currentPath : platform::PlString("Untitled"))
                             .str();
            alert.buttons = {"Switch & Relaunch", "Cancel"};
        }
        alert.escapeButton = 1;
        if (alerts.runModal(alert).button == 0) switchTo();
        return c->toDocument != nullptr;
    }
    // The file arrives while the application starts.
    const platform::PlString last = c->lastSaveURL();
    if (last.length() && last.isEqualToString(path)) {
        if (!edited) return c->toDocument != nullptr;
        platform::PlAlertRequest alert;
        alert.title = "Revert Show File";
        alert.text = "Revert to Saved?";
        alert.buttons = {"Revert", "Keep Changes", "Quit"};
        const int choice = alerts.runModal(alert).button;
        if (choice == 0) {
            setPxDocState(kPxDocReverting);
            if (c->toDocument && c->toDocument->readFromFile(path)) {
                c->defaults().setBool(false, "isDocumentEdited");
                c->defaults().synchronize();
                c->toDocument->updateChangeCount(NSChangeCleared);
            }
            setPxDocState(kPxDocIdle);
        } else if (choice == 1) {
            gWantsToQuit.store(kQuitRelaunchAtOnce);
            env.relaunch();
        } else {
            env.exitProcess(0);
        }
        return c->toDocument != nullptr;
    }
    if (edited) {
        platform::PlAlertRequest alert;
        alert.title = "Switch to Show File - Relaunch Required";
        const char* first = justLaunched() ? "The previously loaded show file has changes that were not saved."
                                           : "The current show file has unsaved changes.";
        alert.text = platform::PlString::stringWithFormat("%@\nDiscard changes and switch to show file '%@'?",
                                                          platform::PlString(first), path)
                         .str();
        alert.buttons = {"Discard & Switch", "Cancel"};
        alert.escapeButton = 1;
        if (alerts.runModal(alert).button != 0) {
            gWantsToQuit.store(kQuitRelaunchAtOnce);
            env.relaunch();
            return c->toDocument != nullptr;
        }
    }
    switchTo();
    return c->toDocument != nullptr;
}
