// The main controller's side of the show file: saving (the mirror, then the
// file), reading a show file's bytes, switching to another file, Save and
// Save As, and where the last saved show lies.

#include "app/document/PxDocument.h"
#include "app/PxOController.h"
#include "app/document/ShowFileReadAhead.h"
#include "platform/foundation/PlFolders.h"
#include "platform/foundation/PlBundle.h"
#include "app/playback/PxFixtureRunner.h"

#include "foundation/VTaskManager.h"
#include "platform/appkit/PlAlert.h"
#include "platform/appkit/PlFileChooser.h"
#include "platform/foundation/PlFileIO.h"
#include "platform/foundation/PlLog.h"
#include "platform/text/MacRoman.h"
#include "platform/process/ProcessInfo.h"
#include "platform/runloop/MainThread.h"
#include "platform/foundation/PlPropertyList.h"
#include "runtime/SbPGlue.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace {
bool sSaveAlertSuppressed = false;

void Log(platform::PlLogLevel level, const platform::PlString& text) {
    platform::PlLog(level, text.str());
}

void UnreadableAlert(const std::string& text) {
    platform::PlAlertRequest alert;
    alert.title = "Unreadable Show File";
    alert.text = text;
    alert.buttons = {"OK"};
    platform::PlAlertService::shared().runModal(alert);
}

// The shipped demo carries this key beside its show data. The program never
// writes it (a save writes the show data alone), so a file that has it is
// the program's own show wherever it lies: another checkout, an installed
// copy, a download.
constexpr const char* kShippedShowMark = "kPxShippedShow";
// The mark stands at the top of the shipped file: only a file that has it
// there is read whole a second time.
constexpr std::size_t kShippedShowMarkWithin = 4096;

// The file's top-level dictionary without its mark when it is a shipped
// show, else nil.
platform::PlDictionary ShippedShow(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string head(kShippedShowMarkWithin, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    if (head.find(std::string("<key>") + kShippedShowMark + "</key>") == std::string::npos) return {};
    std::string error;
    const platform::PlObject top = platform::PlPropertyList::readFromFile(
        platform::PlString(path), platform::PlMutability::MutableContainersAndLeaves, nullptr, &error);
    if (!top.isDictionary() || !top.asDictionary().boolForKey(kShippedShowMark)) return {};
    platform::PlDictionary show = top.asDictionary();
    show.removeObjectForKey(kShippedShowMark);
    return show;
}

bool FileExists(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

// A failure the operator must read before going on: an alert with its one OK.
void ShowFailureAlert(const std::string& title, const std::string& text) {
    platform::PlAlertRequest alert;
    alert.title = title;
    alert.text = text;
    alert.buttons = {"OK"};
    alert.style = platform::PlAlertStyle::Critical;
    platform::PlAlertService::shared().runModal(alert);
}
} // namespace

PxDocument* PxOController::makeDocument(const platform::PlString& path) {
    PxDocument* previous = toDocument;
    documents_.push_back(std::make_unique<PxDocument>(this));
    PxDocument* doc = documents_.back().get();
    doc->setFilePath(path);
    if (previous && previous != doc) prevDocument_ = previous;
    return doc;
}

bool PxOController::saveShowData(const platform::PlString& path, bool isAutosave) {
    if (showData.isNil()) showData = platform::PlDictionary::mutableDictionary();
    std::string failure;
    try {
        if (showData.integerForKey("kPxProfilesVersion") > kPxProfilesVersion &&
            showData.integerForKey("kPxProfilesVersionRevertedAndModified") <= kPxProfilesVersion - 1)
            showData.setObject(platform::PlNumber::numberWithInt(kPxProfilesVersion), "kPxProfilesVersionReverted");
        defaults().setObject(showData, "Data");
        std::string syncError;
        if (!defaults().synchronize(&syncError))
            Log(platform::PlLogLevel::Error, platform::PlString("ERROR Saving user defaults: " + syncError));
        Log(platform::PlLogLevel::Info,
            platform::PlString::stringWithFormat("Saving show to file %@", path.isNil() ? platform::PlString("") : path));
        if (path.isNil() || path.length() == 0) return true;
        platform::PlDictionary wrapper = platform::PlDictionary::dictionaryWith({{"Data", showData}});
        std::string why;
        // Encoded as it is written: a large show is never held whole as bytes.
        // A value that cannot be encoded leaves the file as it was.
        bool encoded = false;
        const std::uint64_t start = SbPGlue::GetMilliS();
        const bool written = platform::PlWriteFileAtomicallyFrom(
            path.str(), [&](const platform::PlFileWrite& write, std::string& reason) {
                encoded = platform::PlPropertyList::writePropertyList(wrapper, platform::PlPropertyListFormat::Binary,
                                                                      write, &reason);
                return encoded;
            },
            &why);
        if (!written && !encoded) {
            failure = why;
        } else {
            Log(platform::PlLogLevel::Info, "Success creating binary plist data for show.");
            if (written)
                Log(platform::PlLogLevel::Info,
                    platform::PlString::stringWithFormat("Success writing to show file %@, %0.2f seconds.", path,
                                                         (SbPGlue::GetMilliS() - start) / 1000.0));
            else
                failure = why;
        }
    } catch (const std::exception& e) {
        failure = path.isNil() ? platform::PlString::stringWithFormat("Exception saving temporary show data to disk.\n%s.",
                                                                      e.what())
                                     .str()
                               : platform::PlString::stringWithFormat("Exception saving show file to disk.\n%s.\nFile %@.",
                                                                      e.what(), path)
                                     .str();
    }
    if (failure.empty()) {
        if (isAutosave) {
            setupRecentItemsMenu(path, true);
        } else {
            defaults().setBool(false, "isDocumentEdited");
            defaults().synchronize();
            if (toDocument) toDocument->updateChangeCount(NSChangeCleared);
        }
        return true;
    }
    std::string text;
    if (isAutosave) {
        Log(platform::PlLogLevel::Error, platform::PlString("Error during autosave: " + failure));
        text = failure;
    } else {
        text = platform::PlString::stringWithFormat("Error Saving Show file to disk:\n%@\nerror: %@", path,
                                                    platform::PlString(failure))
                   .str();
    }
    if (!sSaveAlertSuppressed) {
        platform::PlAlertRequest alert;
        alert.title = "Error Saving Show";
        alert.text = text;
        alert.buttons = {"OK"};
        alert.suppressionBox = true;
        sSaveAlertSuppressed = platform::PlAlertService::shared().runModal(alert).suppress;
    }
    if (!path.isNil() && path.length()) performSave(8);
    return false;
}

platform::PlDictionary PxOController::showDataFromBytes(const platform::PlData& data, std::string* error,
                                                       platform::PlMutability mutability) {
    if (data.isNil()) return showDataFromBytes(nullptr, 0, error, mutability);
    return showDataFromBytes(data.bytes(), data.length(), error, mutability);
}

platform::PlDictionary PxOController::showDataFromBytes(const void* bytes, std::size_t length, std::string* error,
                                                       platform::PlMutability mutability) {
    auto fail = [error](std::string why) {
        if (error) *error = std::move(why);
        return platform::PlDictionary();
    };
    if (!bytes || length == 0) return fail("the show file is empty");
    if (length > PxDocument::kMaxShowFileBytes) return fail("the show file is too large");
    std::string why;
    platform::PlReadLimits limits;
    limits.maxBytes = PxDocument::kMaxShowFileBytes;
    platform::PlObject plist =
        platform::PlPropertyList::propertyListWithBytes(bytes, length, mutability, nullptr, &why, limits);
    if (plist.isNil()) return fail(why.empty() ? "the show file is no property list" : why);
    if (!plist.isDictionary()) return fail("the show file holds no dictionary");
    platform::PlDictionary top = platform::PlDictionary::cast(plist);
    // Fixtures or scenes that are not a dictionary would open as none, which
    // the next save would write over the file.
    auto checked = [&fail](const platform::PlDictionary& data) {
        for (const char* key : {"DataByFixtureName", "ScenesMain"})
            if (data.containsKey(key) && !data.objectForKey(key).isDictionary())
                return fail("'" + std::string(key) + "' is not a dictionary");
        return data;
    };
    platform::PlObject inner = top.objectForKey("Data");
    if (!inner.isNil()) {
        if (!inner.isDictionary()) return fail("'Data' in show file dictionary is not a dictionary");
        return checked(platform::PlDictionary::cast(inner));
    }
    // A file whose top level is the show data itself.
    if (top.containsKey("DataByFixtureName")) return checked(top);
    return fail("No 'Data' in show file dictionary");
}

platform::PlDictionary PxOController::dictFromShowData(const platform::PlData& data,
                                                      platform::PlMutability mutability) {
    std::string why;
    platform::PlDictionary dict = showDataFromBytes(data, &why, mutability);
    if (!dict.isNil()) return dict;
    const std::string text =
        showFileBeingRead.isNil()
            ? why
            : "'" + platform::DisplayText(showFileBeingRead.str()) + "' is not a show file this program can read: " + why;
    // The alert is the one message (headless, it is the log's error line).
    UnreadableAlert(text);
    return {};
}

bool PxOController::refusesShowFile(const platform::PlString& path) {
    // Asked twice for one request (when the file is handed over, and when it
    // is to be opened): the file is read once.
    const platform::PlFileStamp now = platform::PlStatFile(path.str());
    if (now.exists && !checkedShowFile_.data.isNil() && checkedShowFile_.path == path.str() &&
        checkedShowFile_.stamp == now)
        return false;
    forgetCheckedShowFile();
    platform::PlFileStamp read;
    if (const std::unique_ptr<ShowFileReadAhead> ahead = std::move(showFileReadAhead_)) {
        const platform::PlDictionary data = ahead->take(path.str(), &read);
        if (!data.isNil()) {
            checkedShowFile_ = {path.str(), read, data};
            return false;
        }
    }
    std::string bytes, why;
    if (!platform::PlReadFile(path.str(), PxDocument::kMaxShowFileBytes, bytes, &why, &read)) {
        UnreadableAlert("'" + platform::DisplayText(path.str()) + "' cannot be read: " + why);
        return true;
    }
    platform::PlDictionary data =
        showDataFromBytes(bytes.data(), bytes.size(), &why, platform::PlMutability::Immutable);
    if (!data.isNil()) {
        checkedShowFile_ = {path.str(), read, data};
        return false;
    }
    UnreadableAlert("'" + platform::DisplayText(path.str()) + "' is not a show file this program can read: " + why);
    return true;
}

void PxOController::setShowFileReadAhead(std::unique_ptr<ShowFileReadAhead> ahead) {
    showFileReadAhead_ = std::move(ahead);
}

platform::PlDictionary PxOController::takeCheckedShowFile(const platform::PlString& path) {
    CheckedShowFile checked = std::exchange(checkedShowFile_, {});
    if (checked.data.isNil() || checked.path != path.str() || !(platform::PlStatFile(path.str()) == checked.stamp))
        return {};
    return checked.data;
}

void PxOController::readShowDataIfWanted(const platform::PlDictionary& dict) {
    finishWakingIfNeeded();
    const unsigned state = PxDocument::pxDocState();
    if (state == kPxDocReopening || dict.isNil()) return;
    const bool playthreadWasRunning = runPlayThread(false);
    if (state == kPxDocReverting || state == kPxDocSwitching || (sFinishedLaunching.load() & kLaunchStartupComplete)) {
        if (recordingSwitch_) {
            // The program starts again from the settings' mirror: whether a
            // switch the settings do not hold may go on is openShowFile's
            // to decide, which knows whether a relaunch follows.
            switchDataBefore_ = defaults().objectForKey("Data");
            switchEditedBefore_ = defaults().boolForKey("isDocumentEdited");
            switchPlaythreadWasRunning_ = playthreadWasRunning;
            defaults().setObject(dict, "Data");
            defaults().setBool(false, "isDocumentEdited");
            std::string error;
            // A switch that relaunches must be in the file before the
            // relaunch, even while a load around it holds writes back.
            const bool written =
                switchOpensHere_ ? defaults().synchronize(&error) : defaults().synchronizeNow(&error);
            if (!written) {
                switchNotRecorded_ = error.empty() ? std::string("the settings could not be written") : error;
                return;
            }
            if (!fixtureCells_.empty()) gRelaunchRequiredForPatchChg.store(true);
            return;
        }
        defaults().setObject(dict, "Data");
        defaults().setBool(false, "isDocumentEdited");
        // The relaunch loads the new mirror.
        if (!fixtureCells_.empty()) gRelaunchRequiredForPatchChg.store(true);
        // A settings folder that is full or read-only must not hold the
        // program in a loop: the failure is said once and the write retried
        // in the background, while the program goes on and can still quit.
        synchronizeMirror();
    }
}

bool PxOController::synchronizeMirror() {
    // Inside an open that holds the writes back, the open writes them.
    if (defaults().writesHeld()) return true;
    std::string error;
    const bool written = defaults().synchronize(&error);
    mirrorWritten(written, error);
    return written;
}

void PxOController::synchronizeMirrorInBackground() {
    if (defaults().writesHeld()) return;
    // Nothing to report when it is written and nothing failed before.
    const bool failedBefore = mirrorFailureReported_ || mirrorRetryPending();
    defaults().synchronizeInBackground([this, failedBefore](bool written, const std::string& error) {
        // The writer's tables, as large as the show, are gone: their room
        // goes back as the start's own did.
        platform::ReleaseFreeHeapMemory();
        if (written && !failedBefore) return;
        platform::PerformOnMainThread([this, written, error] { mirrorWritten(written, error); });
    });
}

void PxOController::mirrorWritten(bool written, const std::string& error) {
    if (written) {
        if (mirrorFailureReported_) Log(platform::PlLogLevel::Info, "The settings were written after all");
        if (mirrorRetry_) mirrorRetry_->Invalidate();
        mirrorRetry_.reset();
        mirrorRetryDelay_ = std::chrono::milliseconds(0);
        mirrorFailureReported_ = false;
        return;
    }
    constexpr std::chrono::milliseconds kFirstRetry(1000), kLongestRetry(60000);
    mirrorRetryDelay_ = mirrorRetryDelay_.count() == 0 ? kFirstRetry : std::min(mirrorRetryDelay_ * 2, kLongestRetry);
    if (!mirrorFailureReported_) {
        mirrorFailureReported_ = true;
        const std::string text = "ERROR Saving user defaults: " + error +
                                 ".\nThe running show is kept; the settings are written again as soon as there "
                                 "is room.";
        Log(platform::PlLogLevel::Error, platform::PlString(text));
        if (fixtureHost_) fixtureHost_->showStatusText(platform::PlString(text), FixtureStatusColor{1, 0, 0, 1});
        ShowFailureAlert("ERROR Saving user defaults", text);
    } else {
        Log(platform::PlLogLevel::Info,
            platform::PlString::stringWithFormat("The settings are still not written; next try in %lld s",
                                                 static_cast<long long>(mirrorRetryDelay_.count() / 1000)));
    }
    if (!mirrorRetryPending())
        mirrorRetry_ = platform::RunLoop::Main().AddTimerAfter(
            mirrorRetryDelay_, std::chrono::nanoseconds(0), [this](platform::RunLoopTimer&) {
                mirrorRetry_.reset();
                synchronizeMirror();
            });
}

platform::PlString PxOController::operatorCopyOfShow(const platform::PlString& path) {
    if (path.isNil() || path.length() == 0) return path;
    const platform::PlDictionary shipped = ShippedShow(path.str());
    if (shipped.isNil() && !platform::PlBundle::mainBundle().isOwnResource(path)) return path;
    const platform::PlString documents = platform::PlFolders::pathForFolder(platform::PlFolder::Documents, true);
    if (documents.isNil()) return path;
    const std::string folder = documents.str() + "/Helmar";
    const std::string copy = folder + "/" + path.lastPathComponent().str();
    std::error_code ec;
    if (std::filesystem::exists(copy, ec)) {
        Log(platform::PlLogLevel::Info,
            platform::PlString("'" + path.str() + "' is the program's own show: opening your copy '" + copy + "'"));
        return platform::PlString(copy);
    }
    std::filesystem::create_directories(folder, ec);
    // The copy is the operator's show: it goes without the mark, so that it
    // is opened as it is from now on, wherever it is moved.
    std::string error;
    const bool copied =
        shipped.isNil() ? std::filesystem::copy_file(path.str(), copy, ec)
                        : platform::PlPropertyList::writeToFile(shipped, platform::PlString(copy),
                                                                platform::PlPropertyListFormat::XML, &error);
    if (!copied) {
        if (error.empty()) error = ec.message();
        Log(platform::PlLogLevel::Error,
            platform::PlString("'" + path.str() + "' is the program's own show and could not be copied to '" + copy +
                               "' (" + error + "): it is opened, but a save goes elsewhere"));
        return path;
    }
    std::filesystem::permissions(copy, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add, ec);
    Log(platform::PlLogLevel::Info,
        platform::PlString("'" + path.str() + "' is the program's own show: it was copied to '" + copy +
                           "', and saves go there"));
    return platform::PlString(copy);
}

bool PxOController::openShowFile(const platform::PlString& given, bool relaunchFollows) {
    // However a show is chosen (start-up, File > Open, a recent item), the
    // program's own show is opened as the operator's copy.
    const platform::PlString path = operatorCopyOfShow(given);
    PxDocument* previous = toDocument;
    // Before the first show is open, the one kept is the last, which opens as before.
    const platform::PlString runningPath = previous ? previous->filePath() : lastSaveURL();
    // A show that opens in this process changes the settings at several
    // steps (its mirror, where its file is, what the neighbours keep of it),
    // and the settings hold the whole show: they reach their file in one
    // write once the show is in. A relaunch starts from the mirror, so before
    // one it is written at once, and a refused switch is known as such.
    const bool opensHere =
        !relaunchFollows && !gRelaunchRequiredForPatchChg.load() && fixtureCells_.empty() && gWantsToQuit.load() == 0;
    std::optional<platform::PlUserDefaults::WriteHold> held;
    if (opensHere) held.emplace(defaults());
    PxDocument* doc = makeDocument(path);
    std::string error;
    recordingSwitch_ = true;
    switchOpensHere_ = opensHere;
    switchNotRecorded_.clear();
    const bool read = doc->readFromFile(path, &error);
    recordingSwitch_ = false;
    switchOpensHere_ = false;
    if (read && !switchNotRecorded_.empty()) {
        const bool relaunches =
            relaunchFollows || gRelaunchRequiredForPatchChg.load() || !fixtureCells_.empty() || gWantsToQuit.load() != 0;
        if (relaunches) {
            // The relaunch would reopen the running show from the old
            // mirror: the switch is refused, and the settings are as before.
            if (switchDataBefore_.isNil())
                defaults().removeObjectForKey("Data");
            else
                defaults().setObject(switchDataBefore_, "Data");
            defaults().setBool(switchEditedBefore_, "isDocumentEdited");
            if (switchPlaythreadWasRunning_) runPlayThread(true);
        } else {
            // The show opens in this process; the settings follow once they
            // can be written (said once, tried again on a growing delay).
            switchNotRecorded_.clear();
            synchronizeMirror();
        }
    }
    switchDataBefore_ = platform::PlObject();
    if (!read || !switchNotRecorded_.empty()) {
        // The file was refused (the alert said why), or the switch could not
        // be recorded: the running show and its document stay as they were.
        toDocument = previous;
        prevDocument_ = nullptr;
        std::erase_if(documents_, [doc](const std::unique_ptr<PxDocument>& d) { return d.get() == doc; });
        if (!switchNotRecorded_.empty()) {
            const std::string text =
                "'" + platform::DisplayText(path.str()) + "' was not opened: the settings, which the program starts "
                "again from, could not be written (" + switchNotRecorded_ + "), so the switch would be lost.\n" +
                "The running show " +
                (runningPath.length() ? "'" + platform::DisplayText(runningPath.str()) + "'" : std::string("(untitled)")) +
                " is kept and nothing was relaunched.";
            switchNotRecorded_.clear();
            Log(platform::PlLogLevel::Error, platform::PlString("Show Not Opened. " + text));
            if (fixtureHost_) fixtureHost_->showStatusText(platform::PlString(text), FixtureStatusColor{1, 0, 0, 1});
            ShowFailureAlert("Show Not Opened", text);
        }
        return false;
    }
    recordLastSaveURL();
    if (gRelaunchRequiredForPatchChg.load() || gWantsToQuit.load() != 0) {
        held.reset();
        gWantsToQuit.fetch_or(kQuitRelaunchWanted | kQuitShowDataHandled);
        relaunch("Reverting/Switching", "Finish reverting/switching to show (Relaunch)");
        return true;
    }
    showData = platform::PlDictionary();
    fixtureList = platform::PlDictionary();
    sFinishedLaunching.fetch_and(~static_cast<std::uint32_t>(kLaunchShowLoaded));
    finishLoadingShowData();
    sFinishedLaunching.fetch_or(kLaunchShowLoaded);
    if (held) {
        held->end();
        synchronizeMirrorInBackground();
    }
    return true;
}

bool PxOController::performSave(int tag) {
    if (gWantsToQuit.load() != 0) gWaitingForDidSaveCallback.store(true);
    if (!toDocument) makeDocument({});
    platform::PlString path = toDocument->filePath();
    if (!(path.length() && tag != 8)) {
        platform::PlFileChooserRequest request;
        request.title = "Save Show As";
        request.extension = kShowFileExtension;
        request.suggestedName = path.length() ? path.lastPathComponent().str() : "Untitled.pexashow";
        request.directory = path.length() ? path.stringByDeletingLastPathComponent().str() : std::string();
        std::optional<std::string> chosen = platform::PlFileChooser::shared().choose(request);
        if (!chosen) {
            documentDidSave(false);
            return false;
        }
        path = platform::PlString(*chosen);
    }
    const bool ok = toDocument->writeToURL(path, platform::PlString(kShowFileExtension));
    if (ok) toDocument->setFilePath(path);
    documentDidSave(ok);
    return ok;
}

void PxOController::documentDidSave(bool didSave) {
    if (didSave) {
        recordLastSaveURL();
        // A save is silent otherwise: the operator sees where it went.
        if (toDocument && toDocument->hasFile())
            showStatusText(platform::PlString("Saved \"" + toDocument->filePath().lastPathComponent().str() + "\""));
    }
    gWaitingForDidSaveCallback.store(false);
}

platform::PlString PxOController::lastSaveURL() {
    platform::PlData bookmark = defaults().dataForKey("LastSaveBookmark");
    std::string path;
    if (!bookmark.isNil()) path.assign(reinterpret_cast<const char*>(bookmark.bytes()), bookmark.length());
    if (path.empty()) path = defaults().stringForKey("LastSaveFile").str();
    if (path.empty()) return {};
    if (!FileExists(path)) {
        Log(platform::PlLogLevel::Error,
            platform::PlString("ERROR resolving original show file.  Use 'Save As...' to recover.  (reason: no file at " +
                               path + ")"));
        return {};
    }
    return platform::PlString(path);
}

void PxOController::recordLastSaveURL() {
    if (toDocument && toDocument->hasFile()) {
        const std::string& path = toDocument->filePath().str();
        const platform::PlData bookmark = platform::PlData::dataWithBytes(path.data(), path.size());
        // Already so in the settings (the open recorded it): nothing to
        // write, and nothing to wait for while the show's mirror, which an
        // open writes beside the start, is on its way to the disk.
        const bool recorded = bookmark.isEqualToData(defaults().dataForKey("LastSaveBookmark"));
        if (!recorded) defaults().setObject(bookmark, "LastSaveBookmark");
        setupRecentItemsMenu({}, false);
        if (!recorded) defaults().synchronize();
    }
    if (prevDocument_ && prevDocument_ != toDocument) prevDocument_->close();
    prevDocument_ = nullptr;
}

void PxOController::suggestLastLaunchPath(const platform::PlString& path) {
    if (suggestedLaunchPath_) return;
    suggestedLaunchPath_ = true;
    const platform::PlString last = lastSaveURL();
    const std::string launch = defaults().stringForKey("lastLaunchPath").str();
    const platform::PlDictionary mirror = defaults().dictionaryForKey("Data");
    if (!last.length() || !last.isEqualToString(path) || launch.empty() || launch == env_.bundlePath ||
        !FileExists(launch) || mirror.isNil() || mirror.integerForKey("kPxProfilesVersion") <= kPxProfilesVersion)
        return;
    // The newer program is started from an argument vector: nothing in the
    // stored path or the arguments reaches a shell.
    std::vector<std::string> argv = {launch};
    argv.insert(argv.end(), env_.arguments.begin(), env_.arguments.end());
    // The newer program starts from the settings: they are written before it
    // is started, even in the middle of an open that holds its writes back.
    const auto launchWithSettings = [&] {
        defaults().synchronizeNow();
        return env_.launchApplication(argv);
    };
    if (env_.hasArgument("-noprompt")) {
        if (launchWithSettings()) {
            Log(platform::PlLogLevel::Info, platform::PlString("noprompt auto switching to " + launch));
            env_.exitProcess(0);
        }
        return;
    }
    platform::PlAlertRequest alert;
    alert.title = "Running Old Software Version";
    alert.text = "Launch newer version?\n\nYou previously launched this newer version:\n" + launch;
    alert.buttons = {"Launch newer version", "Continue Anyway"};
    alert.style = platform::PlAlertStyle::Critical;
    if (platform::PlAlertService::shared().runModal(alert).button == 0 && launchWithSettings())
        env_.exitProcess(0);
}
