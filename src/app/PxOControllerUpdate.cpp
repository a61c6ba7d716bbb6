// The main controller's 60 Hz tick, the queue of console notifications and
// the critical show alert.

#include "app/document/PxDocument.h"
#include "app/PxOController.h"
#include "ui/pseudo/PseudoView.h"
#include "ui/windows/DrawThrottle.h"
#include "app/patchops/PxPatchOperations.h"

#include "fixtures/FixtureCell.h"

#include "foundation/OvLog.h"
#include "foundation/VLog.h"
#include "foundation/VTaskManager.h"
#include "platform/appkit/PlAlert.h"
#include "platform/foundation/PlLog.h"
#include "platform/runloop/Clock.h"
#include "platform/runloop/MainThread.h"
#include "platform/runloop/RunLoop.h"
#include "runtime/SbPGlue.h"
#include "runtime/SbTaskQueue.h"

#include <cstdio>

#include <arpa/inet.h>
#include <netinet/in.h>

std::atomic<bool> gForceUpdateProfiles{false};
std::atomic<bool> gWaitingForDidSaveCallback{false};
// True only while runCriticalShowAlert has its alert open. applicationShouldOpenUntitledFile reads
// it and declines to open anything in the meantime.
std::atomic<bool> sRunningCriticalAlertPanel{false};

namespace {
// Requests dropped when a quit began during the tick.
bool DroppedWhileQuitting(int type) {
    // Types 1, 2, 3, 17 and 18, as well as unknown ones, are not in this list and are still
    // handled during a quit.
    switch (type) {
    case 5: case 7: case 8: case 9: case 11: case 12: return true;
    default: return false;
    }
}
} // namespace

// The time at which the latest tick began. Ticks that end early count too, because updateOnce
// stores the time before any of its checks.
std::uint64_t PxOController::lastTickMillis() const {
    return gThreadHeartbeat2.load();
}

// False once a quit or relaunch is under way, while a patch change waits for a relaunch, or while
// a document operation is running. updateOnce asks twice, because the console requests it handles
// in between can change the answer.
bool PxOController::isSafeToDraw() {
    return gWantsToQuit.load() == 0 && !gRelaunchRequiredForPatchChg.load() && PxDocument::pxDocState() == kPxDocIdle;
}

// A handler installed here takes the place of the built-in case for its type in
// HandleConsoleEvent. Passing an empty handler removes it, and the built-in case applies again.
void PxOController::setConsoleEventHandler(int type, ConsoleEventHandler handler) {
    if (handler)
        consoleHandlers_[type] = std::move(handler);
    else
        consoleHandlers_.erase(type);
}

std::size_t PxOController::pendingConsoleEvents() {
    std::lock_guard guard(consoleEventsLock_);
    return consoleEvents.size();
}

// Sorts a posted notification by type. Type 4, show control, is acted on right away and never
// queued; everything else is copied into consoleEvents for the next tick on the main thread. The
// poster may be on any thread, which is why the queue has a lock.
void PxOController::handleNotification(const platform::PlNotification& notification) {
    platform::PlDictionary dict = notification.userInfo().isNil()
                                      ? platform::PlDictionary::mutableDictionary()
                                      : platform::PlDictionary::mutableDictionaryWithDictionary(notification.userInfo());
    // The sender travels inside the copied dictionary, since only that is queued. The type 11
    // request reads it back to find its fixture.
    if (!notification.object().isNil()) dict.setObject(notification.object(), "Source");
    if (dict.intForKey("NotificationType") == 4) {
        const int ident = dict.intForKey("ControlIdent");
        const platform::PlString value = dict.stringForKey("ControlValue");
        if (ident == 3) {
            std::printf("kConsoleLoadSequence '%s'\n", value.UTF8String());
            // A show-controller cue posts this from inside a play-thread frame:
            // the sequence change rebuilds what that very frame is reading, so
            // the whole change runs on the main thread, between frames.
            if (platform::IsMainThread())
                setCurrentSequenceAndScenes(value);
            else
                performOnMainThread_([this, value] { setCurrentSequenceAndScenes(value); });
        } else if (ident == 1) {
            // The time comes from a cue's text in the show: one past 32 bits
            // or below zero goes nowhere rather than to the time it would
            // wrap to.
            const std::optional<TCVal> time = TCValFromHexText(value, TCValWithInt(0));
            if (!time) {
                OvLogNoFlood(kOvLogWarning, "Show control: go to time '%.40s' is no 32-bit time; ignored",
                             value.UTF8String());
                return;
            }
            if (services_.tcInput) services_.tcInput->goToTime(*time, true, kPlayThreadGoToTime);
        } else {
            std::printf("unknown kShowControlNotification event\n%s\n", dict.description().UTF8String());
        }
        return;
    }
    {
        // The lock is released before the timer is woken, and the request is queued first, so the
        // tick that is brought forward finds it.
        std::lock_guard guard(consoleEventsLock_);
        consoleEvents.push_back(dict);
    }
    wakeUpdateTimer();
}

void PxOController::HandleConsoleEvent(const platform::PlDictionary& request) {
    const int type = request.intForKey("NotificationType");
    // The quit test comes before the custom handlers, so an installed handler does not see these
    // types during a quit either.
    if (DroppedWhileQuitting(type) && gWantsToQuit.load() != 0) return;
    auto custom = consoleHandlers_.find(type);
    if (custom != consoleHandlers_.end()) {
        custom->second(request);
        return;
    }
    switch (type) {
    case 7: {
        const TCVal time = TCValWithInt(static_cast<std::int32_t>(request.integerForKey("Time")));
        // The direct way is only for a program without a timecode input. If there is one and it
        // refuses the time, the playhead stays where it is.
        if (!goToTime(time, kPlayThreadGoToTime) && !services_.tcInput && playthreadQueue) {
            const PlaythreadTimeWords words = PlaythreadTimeToWords(time.tcDouble);
            playthreadQueue->Notify(kPlayThreadGoToTime, words.data2, words.data3);
            currTCEntry = time;
        }
        return;
    }
    case 1:
    case 2:
    case 3:
        // The patch operations install these (installPatchConsoleHandlers).
        platform::PlLog(platform::PlLogLevel::Error,
                        "console notification " + std::to_string(type) + ": no patch operations installed");
        return;
    case 5: {
        // The play thread is held while the cue is removed, since it may be reading the same cues.
        // The earlier state is kept and put back afterwards, so a play thread that was already
        // stopped is not started by a deletion.
        const bool was = runPlayThread(false);
        FixtureCell* fixture = nullptr;
        // The search runs on after a match, so with two fixtures of the same name the later one in
        // the list is used.
        for (const platform::PlRef<FixtureCell>& f : fixtureCells_)
            if (f->fixtureName().isEqualToString(request.stringForKey("FixtureName"))) fixture = f.get();
        if (fixture) {
            TimelineParam param;
            param.row = request.intForKey("CueParameter");
            fixture->deleteCue(platform::PlString(request.objectForKey("CueNumber").stringValue().str()), param);
        }
        runPlayThread(was);
        return;
    }
    case 8:
        if (services_.cueInspector) services_.cueInspector->handleNotification(request);
        return;
    case 9:
        if (MediaPickerService* picker = services_.mediaPicker) {
            picker->refreshMediaLibraryWindow();
            picker->showMediaLibraryWindow();
        }
        savePreferencesAndState();
        return;
    case 11: {
        const platform::PlObject source = request.objectForKey("Source");
        // The controller is closed only when the sender really is a fixture; the thumbnails are
        // refreshed for any sender.
        if (platform::PlRef<FixtureCell> fixture = source.as<FixtureCell>()) fixture->showFixtureController(false);
        if (MediaPickerService* picker = services_.mediaPicker) {
            picker->refreshThumbnailsClicked(request);
            picker->refreshMediaLibraryWindow();
            picker->showMediaLibraryWindow();
        }
        savePreferencesAndState();
        return;
    }
    case 12:
        if (services_.sceneEditor) services_.sceneEditor->handleSceneTriggeredNotification(request);
        return;
    case 17: {
        in_addr parsed{};
        const std::string text = request.stringForKey("IP_Addr").str();
        if (inet_pton(AF_INET, text.c_str(), &parsed) != 1) {
            platform::PlLog(platform::PlLogLevel::Warning, "serial-device feedback from a bad address dropped: " + text);
            return;
        }
        const std::uint32_t address = ntohl(parsed.s_addr);
        for (const platform::PlRef<FixtureCell>& f : fixtureCells_)
            if (f->pxFixId() == kPxFixIdSerialDevice && f->ipAddr() == address)
                f->updateSerialDeviceFeedback(request);
        return;
    }
    case 18:
        if (services_.sceneEditor) services_.sceneEditor->sunsetChanged();
        return;
    default:
        std::printf("Notification type:%d dict:\n%s\n", type, request.description().UTF8String());
        return;
    }
}

// Runs requests in the order they were posted until the queue is empty, including those posted by
// the handlers themselves. The lock is held only to copy the front entry and to remove it, not
// while the handler runs, so a handler can post further requests. The entry stays in the queue
// until it is done, so pendingConsoleEvents counts the request being worked on.
void PxOController::handleConsoleEvents() {
    for (;;) {
        platform::PlDictionary request;
        {
            std::lock_guard guard(consoleEventsLock_);
            if (consoleEvents.empty()) return;
            request = consoleEvents.front();
        }
        const int type = request.intForKey("NotificationType");
        try {
            HandleConsoleEvent(request);
        } catch (const std::exception& e) {
            // A failing request is dropped so that the ones behind it run.
            platform::PlLog(platform::PlLogLevel::Error,
                            "console notification " + std::to_string(type) + " failed: " + e.what());
            // A failed deletion or configuration change may leave the patch half changed, so the
            // alert offers no way to continue: each of its choices ends or relaunches the program.
            // Failures of other types are only logged.
            if (type == 1 || type == 2)
                runCriticalShowAlert(type == 1 ? "An unrecoverable error occurred while deleting a fixture."
                                               : "An unrecoverable error occurred while changing configuration.",
                                     "ERROR", {}, 3);
        }
        std::lock_guard guard(consoleEventsLock_);
        if (!consoleEvents.empty()) consoleEvents.pop_front();
    }
}

// Does one tick's work and returns whether the timer should keep its full pace. The steps are
// ordered: heartbeat first, then the reasons to stop early, then start-up and the model round, and
// only then requests, server changes and drawing.
bool PxOController::updateOnce() {
    // Ticks that end early (start-up under way, a modal window, a drag)
    // count as busy: the timer keeps its pace through them.
    try {
        const std::uint64_t now = SbPGlue::GetMilliS();
        // A gap well beyond the timer's own pace is the machine or the
        // process standing still.
        const std::uint64_t pace = updateIdle_.load(std::memory_order_relaxed) ? kIdleUpdateInterval.count() : 0;
        // At full pace a gap of 301 ms or more counts as a standstill. While idle, the interval
        // between ticks is added, so with ticks 250 ms apart the limit is 551 ms and normal idling
        // is not mistaken for sleep.
        if (now - gThreadHeartbeat2.load() >= 301 + pace) gLastMachineSleepOrBreakpoint.store(now);
        gThreadHeartbeat2.store(now);
        sanityCheckPlaythreadLock();
        if (!isSafeToDraw()) return true;
        if (env_.modalWindowOpen()) return true;
        if (env_.checkForFatalException())
            shouldExit("Error", true,
                       "Pexa Helmar encountered an exception.\nPlease restart at your earliest convenience.\nSee "
                       "Details in the system log (journalctl).\nFor recovery options, hold down the Command key "
                       "while restarting the app.");
        // Messages for the model (posted by any thread) are worked off by
        // this tick's model round: the next ticks follow at full pace.
        const SbTaskQueue* modelQueue = SbPGlue::IDToQ(kModelQueueID);
        bool busy = modelQueue && modelQueue->Count() > 0;
        if (!continueStartupIfNeeded()) return true;
        // The exchange consumes the request. Setting the count to 0 also makes the tests for every
        // fourth and every second tick pass, so the display is refreshed in this very tick.
        if (sUpdateNow.exchange(false)) {
            sUpdateCount = 0;
            busy = true;
        } else {
            ++sUpdateCount;
        }
        // During a drag only the timecode display and the ruler are kept up, on every fourth tick,
        // about 15 times a second at 60 Hz. Console requests, server changes and external controls
        // wait until the drag is over.
        const bool tracking = platform::RunLoop::Main().CurrentMode() == platform::kRunLoopEventTrackingMode;
        if (tracking) {
            if (sUpdateCount % 4 == 0) {
                const TCVal head = safeReadPlayHeadTime();
                if (head.tcInt != cueTime.tcInt) {
                    cueTime = head;
                    setTCdisplay(head);
                }
                if (services_.ruler) services_.ruler->updatePlayheadTime(head);
            }
            return true;
        }
        // The flag is cleared before the range is calculated, so a change that arrives during the
        // calculation is picked up by the next tick.
        if (sequenceChanged.exchange(false)) {
            calculateTimingRange(true);
            busy = true;
        }
        if (pendingConsoleEvents() > 0) {
            busy = true;
            handleConsoleEvents();
        }
        if (services_.serverStatus) {
            if (services_.serverStatus->hasKnownServers()) busy = true;
            const int serverChanges = services_.serverStatus->reportChangesAndClear();
            if (serverChanges != 0) busy = true;
            // Addresses, running state, presence and interfaces concern the patch.
            if (serverChanges & 0x33) {
                patchOperations().pexaServersChanged(serverChanges);
                if (services_.patchDialog) services_.patchDialog->pexaServersChanged();
            }
        }
        // Asked again because a request handled above may have begun a quit or a relaunch.
        if (isSafeToDraw()) {
            const TCVal head = safeReadPlayHeadTime();
            if (head.tcInt != cueTime.tcInt) {
                cueTime = head;
                setTCdisplay(head);
                busy = true;
            }
            // While drawing is throttled the ruler follows every second tick.
            if (services_.ruler && (gThrottlePercentage == 0 || sUpdateCount % 2 == 0))
                services_.ruler->updatePlayheadTime(head);
            for (ExternalControlService* control : services_.externalControl) {
                // Each control is served on every tick that gets here, also at the idle pace. One
                // that needs the full rate must say so through wantsSteadyTicks, or it is soon
                // served only a few times a second.
                control->updateTick();
                if (control->wantsSteadyTicks()) busy = true;
            }
            if (services_.mainWindow) {
                services_.mainWindow->updateInfoBar();
                if (services_.mainWindow->wantsSteadyTicks()) busy = true;
            }
            // The lag flag holds the themed windows' drawing back for this
            // many displays.
            if (gWeAreLagging > 0) {
                --gWeAreLagging;
                busy = true;
            }
        }
        return busy;
    } catch (const std::exception& e) {
        // An exception ends this tick but not the timer. The tick counts as busy, so the next one
        // follows at full pace.
        gExceptionOccurred.store(true);
        platform::PlLog(platform::PlLogLevel::Error, std::string("exception in the update tick: ") + e.what());
    }
    return true;
}

void PxOController::update() {
    // The panels' fields that the tick changes reach the widget system as
    // one region per panel, once the tick is done.
    const PseudoRootView::GatheredUpdates gathered;
    paceUpdateTimer(updateOnce());
}

// One busy tick restores the full pace at once, while slowing down takes an unbroken run of
// kQuietTicksBeforeIdle quiet ones. This keeps the timer from switching back and forth during work
// that comes in bursts.
void PxOController::paceUpdateTimer(bool busy) {
    // Nothing to do or show for half a second: the timer ticks four times a
    // second (the model's idlers, the heartbeat and whatever polls on) until
    // a change wakes it (input, a console request, the playhead, a status
    // text, an edit).
    if (busy) {
        quietTicks_ = 0;
        // The timer is moved only on the change from idle to busy; in a run of busy ticks it
        // simply keeps its own repeating schedule.
        if (updateIdle_.exchange(false, std::memory_order_relaxed) && updateTimer)
            updateTimer->SetNextFireTime(platform::SystemClock::Instance().UpTimeNanos() +
                                         static_cast<platform::AbsoluteTime>(kUpdateInterval.count()));
        return;
    }
    // The counter stops at the limit, so it cannot overflow however long the program sits idle.
    if (quietTicks_ < kQuietTicksBeforeIdle) ++quietTicks_;
    if (quietTicks_ < kQuietTicksBeforeIdle) return;
    updateIdle_.store(true, std::memory_order_relaxed);
    // Repeated on every idle tick, because the timer's own interval is still kUpdateInterval and
    // would bring the next tick back at full pace.
    if (updateTimer)
        updateTimer->SetNextFireTime(platform::SystemClock::Instance().UpTimeNanos() +
                                     static_cast<platform::AbsoluteTime>(
                                         std::chrono::nanoseconds(kIdleUpdateInterval).count()));
}

// May be called from any thread. At full pace there is nothing to do, since the next tick is near
// anyway. Off the main thread it signals the run loop source made in awakeFromNib, whose callback
// is wakeUpdateTimerOnMain, so the timer is touched on the main thread only.
void PxOController::wakeUpdateTimer() {
    if (!updateIdle_.load(std::memory_order_relaxed)) return;
    if (platform::IsMainThread())
        wakeUpdateTimerOnMain();
    else if (updateWake_)
        updateWake_->Signal();
}

void PxOController::wakeUpdateTimerOnMain() {
    // Reset even when the timer is not idle, so every wake is followed by a full quiet period
    // before it slows down. Of several wakes in a row, only the one that finds the idle flag up
    // moves the timer.
    quietTicks_ = 0;
    if (!updateIdle_.exchange(false, std::memory_order_relaxed)) return;
    if (updateTimer) updateTimer->SetNextFireTime(platform::SystemClock::Instance().UpTimeNanos());
}


void PxOController::showAddFixtureWindow() {
    if (services_.patchDialog)
        services_.patchDialog->showAddFixtureWindow();
    else
        platform::PlLog(platform::PlLogLevel::Warning, "no patch dialog in this program: servers cannot be added");
}

// Shows the alert and carries out the choice. A nil canContinue means that the program cannot go
// on: no continue button is offered, and a crash log is written first unless the message speaks of
// a newer version. The function returns without asking when a quit is already under way.
void PxOController::runCriticalShowAlert(const platform::PlString& message, const platform::PlString& title,
                                         const platform::PlString& canContinue, int options) {
    if (gWantsToQuit.load() != 0) return;
    const bool newer = !message.isNil() && message.containsString("newer version");
    if (canContinue.isNil() && !newer && VTaskManager::instance()) VTaskManager::instance()->produceCrashLog(false);
    std::string t = title.isNil() ? "ERROR Loading show file" : title.str();
    std::string m = message.isNil() ? "An unknown exception occurred while loading show." : message.str();
    if (canContinue.isNil() && !newer) m += "\nA crash report was generated.";
    platform::PlAlertRequest alert;
    alert.title = t;
    alert.style = platform::PlAlertStyle::Critical;
    // Runs parallel to alert.buttons: each button added below must add its tag, because the answer
    // is a button index. With options 1 there is no reset button, so index 2 gives tag 6, while
    // with options 3 index 2 gives tag 5 and index 3 gives tag 6.
    std::vector<int> tags = {1, 2};
    alert.buttons = {"Save As...", "New Show"};
    if (options & 2) {
        m += "\n\n'Reset ALL Preferences' will clear Helmar's preferences, Helmar's thumbnail cache, and unsaved "
             "data.\n";
        alert.buttons.push_back("Reset ALL Preferences");
        tags.push_back(5);
    }
    // Either option bit brings the quit button, whereas the reset button needs bit 2.
    if (options & 3) {
        alert.buttons.push_back("Quit Now");
        tags.push_back(6);
    }
    if (!canContinue.isNil()) {
        if (canContinue.str() == "Cancel")
            m += "\n\nHit ESC to continue normal startup.";
        else
            m += "\n\nHit ESC to " + canContinue.str() + ".";
        alert.buttons.push_back(canContinue.str());
        tags.push_back(10);
        // The continue button is added last, so Escape points to the final index. Without it, no
        // escape button is set here.
        alert.escapeButton = static_cast<int>(alert.buttons.size()) - 1;
    }
    alert.text = m;
    sRunningCriticalAlertPanel.store(true);
    const int index = platform::PlAlertService::shared().runModal(alert).button;
    sRunningCriticalAlertPanel.store(false);
    // An index outside the list, as when no button was pressed, is treated as "Quit Now".
    const int tag = index >= 0 && index < static_cast<int>(tags.size()) ? tags[index] : 6;
    auto relaunchNow = [this] {
        gWantsToQuit.fetch_or(kQuitRelaunchWanted | kQuitShowDataHandled);
        env_.relaunch();
    };
    switch (tag) {
    case 1: {
        // A value other than zero makes isSafeToDraw false, so ticks stop early and do not touch
        // the show while it is being saved.
        if (gWantsToQuit.load() == 0) gWantsToQuit.store(kQuitRelaunchWanted);
        bool saved = false;
        try {
            // An exception leaves saved false and is treated like a declined save.
            saved = performSave(8);
        } catch (...) {
        }
        if (saved) {
            relaunchNow();
            return;
        }
        // A relaunch would only come back to this same show and this same
        // question (headless, without end): the program ends instead, the
        // show kept in the mirror.
        endsOnError("the show was not saved under another name (\"Save As...\" was declined or failed)");
        // Stored rather than added, which clears the relaunch bit set before the save.
        gWantsToQuit.store(kQuitQuitting);
        env_.exitProcess(exitStatus());
        return;
    }
    case 2:
        // Raised before the settings are cleared, so no tick works on the show while its stored
        // copy is being removed.
        gWantsToQuit.fetch_or(kQuitRelaunchWanted | kQuitShowDataHandled);
        // A new show: the relaunch starts from an empty mirror.
        defaults().removeObjectForKey("Data");
        defaults().removeObjectForKey("LastSaveFile");
        defaults().removeObjectForKey("LastSaveBookmark");
        defaults().removeObjectForKey("LastSaveURL");
        defaults().setBool(false, "isDocumentEdited");
        defaults().synchronize();
        relaunchNow();
        return;
    case 5:
        // Replaces the program's whole settings domain with an empty one, so the show kept under
        // "Data" goes along with the preferences.
        if (env_.defaults) env_.defaults->setPersistentDomain(platform::PlDictionary::dictionary());
        defaults().synchronize();
        relaunchNow();
        return;
    // The only answer that returns to the caller with the program running on; gWantsToQuit is left
    // untouched.
    case 10:
        return;
    default:
        gWantsToQuit.fetch_or(kQuitShowDataHandled);
        env_.exitProcess(exitStatus());
        return;
    }
}
