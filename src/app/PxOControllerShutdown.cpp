// The main controller's quit and relaunch decisions, what termination saves,
// and the autosave with its list of recent autosaves.

#include "app/document/PxDocument.h"
#include "app/PxOController.h"

#include "foundation/VTaskManager.h"
#include "platform/appkit/PlAlert.h"
#include "platform/foundation/PlFileIO.h"
#include "platform/foundation/PlLog.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>

namespace {
constexpr std::size_t kMaxRecentAutosaves = 10;

platform::PlString DateText() {
    // "MMMdd_hh_mm_ss": month abbreviation, day, 12-hour clock.
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buf[32];
    std::strftime(buf, sizeof buf, "%b%d_%I_%M_%S", &local);
    return platform::PlString(buf);
}

platform::PlString Fill(const char* format, const platform::PlString& x) {
    return platform::PlString::stringWithFormat(format, x);
}
} // namespace

bool PxOController::shouldExit(const platform::PlString& title, bool relaunch, const platform::PlString& msg) {
    if (gWantsToQuit.load() != 0) return true;
    if (services_.tcInput && services_.tcInput->engaged()) return false;
    const platform::PlString x(relaunch ? "Relaunch" : "Quit");
    platform::PlAlertRequest alert;
    // Quitting is a question; a relaunch forced by a change is the warning.
    alert.style = relaunch ? platform::PlAlertStyle::Critical : platform::PlAlertStyle::Question;
    alert.buttons = {x.str()};
    const bool edited = toDocument && toDocument->isDocumentEdited();
    std::string explanation;
    int saveIndex = -1, discardIndex = -1;
    if (!fixtureCells_.empty() && edited) {
        saveIndex = static_cast<int>(alert.buttons.size());
        alert.buttons.push_back(Fill("Save & %@", x).str());
        if (toDocument->hasFile()) {
            discardIndex = static_cast<int>(alert.buttons.size());
            alert.buttons.push_back(Fill("Discard & %@", x).str());
            explanation = Fill("There is unsaved show data.\n%@ - keep changes but don't save them to file\nSave - save "
                               "changes to file\nDiscard - Revert to last saved file",
                               x)
                              .str();
        } else {
            explanation =
                Fill("There is unsaved show data.\n%@ - keep changes but don't save them to file\nSave - save changes "
                     "to file",
                     x)
                    .str();
        }
    } else if (msg.isNil() && !relaunch) {
        gWantsToQuit.fetch_or(kQuitShowDataHandled);
        if (edited) {
            savePreferencesAndState();
            saveShowData({});
        }
        if (toDocument) toDocument->close();
        gWantsToQuit.fetch_or(kQuitQuitting);
        return true;
    }
    alert.buttons.push_back("Cancel");
    const int cancelIndex = static_cast<int>(alert.buttons.size()) - 1;
    alert.escapeButton = cancelIndex;
    if (relaunch) explanation += "\nHit ESC to Continue Anyway";
    if (!msg.isNil()) explanation = explanation + "\n" + msg.str();
    alert.title = title.str();
    alert.text = explanation;
    const int chosen = platform::PlAlertService::shared().runModal(alert).button;
    if (chosen == cancelIndex) return false;
    if (chosen == discardIndex) {
        gWantsToQuit.fetch_or(kQuitShowDataHandled);
        if (toDocument) toDocument->revertShowData(relaunch);
    } else if (chosen == saveIndex) {
        gWantsToQuit.fetch_or(kQuitQuitting);
        if (!toDocument->hasFile()) performSave(7);
        if (!gWaitingForDidSaveCallback.load() && toDocument->hasFile()) {
            // Only a save that reached the file counts the show data as handled;
            // otherwise the mirror keeps the changes for the next start.
            if (saveShowData(toDocument->filePath()))
                gWantsToQuit.fetch_or(kQuitShowDataHandled);
            else if (!relaunch)
                endsOnError("the show could not be saved to '" + toDocument->filePath().str() +
                            "' on quitting (the settings' mirror keeps the changes)");
            savePreferencesAndState();
        } else if (!gWaitingForDidSaveCallback.load() && !relaunch) {
            endsOnError("the show was not saved on quitting: it has no file (the settings' mirror keeps the changes)");
        }
    } else {
        gWantsToQuit.fetch_or(kQuitShowDataHandled);
        if (edited) {
            savePreferencesAndState();
            saveShowData({});
        }
    }
    if (!gWaitingForDidSaveCallback.load() && toDocument) toDocument->close();
    gWantsToQuit.fetch_or(relaunch ? kQuitRelaunchWanted : kQuitQuitting);
    return true;
}

bool PxOController::windowShouldClose(bool mainWindow) {
    if (!mainWindow) return true;
    const bool answer = shouldExit("Quit?", false, platform::PlString(""));
    return gWaitingForDidSaveCallback.load() ? false : answer;
}

bool PxOController::applicationShouldTerminate() {
    if (gWantsToQuit.load() != 0) return true;
    if (services_.tcInput && services_.tcInput->engaged()) return false;
    if (toDocument && toDocument->isDocumentEdited()) {
        if (!windowShouldClose(true)) return false;
        toDocument->close();
    }
    return true;
}

void PxOController::terminate() {
    static bool sRecursiveTerminate = false;
    if (sRecursiveTerminate) {
        platform::PlLog(platform::PlLogLevel::Warning, "sRecursiveTerminate");
        return;
    }
    sRecursiveTerminate = true;
    const bool go = gWantsToQuit.load() != 0 || shouldExit("Quit?", false, {});
    if (go && applicationShouldTerminate()) {
        applicationWillTerminate();
        env_.quitEventLoop();
    }
    sRecursiveTerminate = false;
}

void PxOController::terminateOnRequest() {
    platform::PlLog(platform::PlLogLevel::Info, "termination requested");
    // Ending is what was asked: a relaunch that was wanted is dropped.
    gWantsToQuit.store((gWantsToQuit.load() & kQuitShowDataHandled) | kQuitQuitting);
    savePreferencesAndState();
    terminate();
    // The request may have been taken inside an alert or another nested
    // loop, whose caller would go on (and might relaunch) once the loop
    // returns: the process ends here, its settings written.
    env_.exitProcess(exitStatus());
}

void PxOController::endsOnError(const std::string& why) {
    if (std::find(exitFailures_.begin(), exitFailures_.end(), why) != exitFailures_.end()) return;
    platform::PlLog(platform::PlLogLevel::Error, "The run ends on an error: " + why);
    exitFailures_.push_back(why);
}

void PxOController::sayExitFailures() {
    if (exitFailuresSaid_) return;
    exitFailuresSaid_ = true;
    for (const std::string& why : exitFailures_) std::fprintf(stderr, "helmar: %s\n", why.c_str());
    std::fflush(stderr);
}

void PxOController::applicationWillTerminate() {
    if (gWantsToQuit.load() & kQuitRelaunchWanted) defaults().setObject(platform::PlString("1"), "FastRelaunch");
    savePreferencesAndState();
    if (gWantsToQuit.load() == 0) {
        gWantsToQuit.fetch_or(kQuitShowDataHandled);
        saveShowData({});
    }
    if (toDocument) toDocument->close();
    runPlayThread(false);
    env_.performRelaunchIfWanted();
}

void PxOController::savePreferencesAndState() {
    const platform::PlString type(gFPS.typeName);
    const platform::PlNumber rate = platform::PlNumber::numberWithFloat(static_cast<float>(gFPS.frameRate));
    if (!showData.isNil()) {
        showData.setObject(type, "FPS_Type");
        showData.setObject(rate, "FPS_Setting");
        if (!(gWantsToQuit.load() & kQuitShowDataHandled)) defaults().setObject(showData, "Data");
    }
    defaults().setObject(type, "FPS_Type");
    defaults().setObject(rate, "FPS_Setting");
    // Before start-up selected the stored source the input's is not the operator's.
    if (services_.tcInput && timecodeSourceSelected_)
        defaults().setInteger(services_.tcInput->timeCodeSource(), "tc_source");
    defaults().setBool(toDocument && toDocument->isDocumentEdited(), "isDocumentEdited");
    std::string error;
    if (!defaults().synchronize(&error)) {
        platform::PlLog(platform::PlLogLevel::Error, "ERROR Saving user defaults: " + error);
        if (gWantsToQuit.load() & kQuitQuitting)
            endsOnError("the settings could not be written on quitting (" + error +
                        "): the running show did not reach the settings' mirror");
    }
}

void PxOController::relaunch(const platform::PlString& msg, const platform::PlString& buttonText) {
    if (!(gWantsToQuit.load() & kQuitRelaunchWanted)) {
        gWantsToQuit.fetch_or(kQuitRelaunchWanted);
        platform::PlAlertRequest alert;
        alert.title = "Relaunch Required";
        alert.style = platform::PlAlertStyle::Critical;
        if (!defaults().boolForKey("sBetaFeatureDeleteFixture")) {
            alert.text = msg.str();
            alert.buttons = {buttonText.str()};
            platform::PlAlertService::shared().runModal(alert);
        } else {
            alert.buttons = {"OK", "DEBUG ONLY: Continue at your own risk"};
            if (platform::PlAlertService::shared().runModal(alert).button == 1) {
                gWantsToQuit.store(0);
                gRelaunchRequiredForPatchChg.store(false);
                return;
            }
        }
    }
    env_.relaunch();
}

void PxOController::promptForRelaunch() {
    savePreferencesAndState();
    shouldExit("Relaunch required", true, "An option was changed which requires a relaunch to take effect.\n");
}

platform::PlString PxOController::autosaveFileName(const platform::PlString& baseName, const platform::PlString& reason,
                                                   const platform::PlString& dateText) {
    std::string base = baseName.str();
    if (dateText.str().size() >= 2) {
        const std::string marker = "." + dateText.str().substr(0, 2);
        const std::size_t at = base.find(marker);
        if (at != std::string::npos) base.resize(at);
    }
    return platform::PlString::stringWithFormat("%@.%@%@.%@", platform::PlString(base),
                                                reason.isNil() ? platform::PlString("") : reason, dateText,
                                                platform::PlString(kShowFileExtension));
}

platform::PlString PxOController::autosaveShow(const platform::PlString& reason, bool force) {
    std::string folder = defaults().stringForKey("AutosaveDirectory").str();
    if (folder.empty()) {
        if (!force || env_.applicationSupportPath.empty()) return {};
        folder = env_.applicationSupportPath + "/Autosaves";
    }
    std::string error;
    if (!platform::PlCreateDirectories(folder, 0777, &error)) {
        platform::PlAlertRequest alert;
        alert.title = "Autosave file/directory ERROR";
        alert.text = "Could not autosave show";
        alert.buttons = {"OK"};
        alert.style = platform::PlAlertStyle::Critical;
        platform::PlAlertService::shared().runModal(alert);
        return {};
    }
    const platform::PlString last = lastSaveURL();
    const platform::PlString base =
        last.length() ? last.lastPathComponent().stringByDeletingPathExtension() : platform::PlString("Untitled");
    const platform::PlString path =
        platform::PlString(folder).stringByAppendingPathComponent(autosaveFileName(base, reason, DateText()));
    if (!saveShowData(path, true)) return {};
    return path;
}

platform::PlArray PxOController::setupRecentItemsMenu(const platform::PlString& path, bool isAutosave) {
    platform::PlArray stored = defaults().arrayForKey("AutosaveFiles");
    std::vector<platform::PlString> list;
    if (!stored.isNil())
        for (std::size_t i = 0; i < stored.count(); ++i)
            if (stored.objectAtIndex(i).isString()) list.push_back(platform::PlString::cast(stored.objectAtIndex(i)));
    if (isAutosave && !path.isNil()) {
        std::erase_if(list, [&](const platform::PlString& p) { return p.isEqualToString(path); });
        list.insert(list.begin(), path);
    }
    if (list.size() > kMaxRecentAutosaves) list.resize(kMaxRecentAutosaves);
    platform::PlArray out = platform::PlArray::mutableArray();
    for (const platform::PlString& p : list) out.addObject(p);
    defaults().setObject(out, "AutosaveFiles");
    return out;
}

void PxOController::openAutosaved(int tag) {
    if (tag < 0) {
        defaults().removeObjectForKey("AutosaveFiles");
        setupRecentItemsMenu({}, false);
        return;
    }
    platform::PlArray list = defaults().arrayForKey("AutosaveFiles");
    if (list.isNil() || static_cast<std::size_t>(tag) >= list.count()) return;
    PxDocument::openPxDocument(platform::PlString::cast(list.objectAtIndex(tag)), true);
}
