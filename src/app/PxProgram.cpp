// The program's start-up composition: what each later subsystem installs in
// the lower ones, section by section in the order of building.

#include "app/PxProgram.h"
#include "app/PxFixtureDisplayTick.h"
#include "app/PxLeftovers.h"
#include "platform/foundation/PlDistributedNotificationCenter.h"
#include "ui/pseudo/PseudoView.h"
#include "app/document/PxDocument.h"
#include "app/window/PxStallWatch.h"
#include "servers/remote/PexaRemote.h"
#include "ui/windows/DkThemePexaWindow.h"
#include "ui/windows/VSeparableController.h"
#include "control/midi/MidiPrefsPage.h"

#include "app/PxAlertDisplay.h"
#include "app/netdmx/ArtNetTrigger.h"
#include "app/netdmx/NetworkController.h"
#include "app/netdmx/NetworkControllerHost.h"
#include "app/patchops/PxO_support.h"
#include "app/patchops/PxPatchOperations.h"
#include "control/ltc/PexaAudioDevices.h"
#include "control/osc/OscPlaythreadMgr.h"
#include "control/osc/OscPrefs.h"
#include "control/osc/OscStartup.h"
#include "control/serial/SerialStartup.h"
#include "control/ltc/PexaTimecodeReader.h"
#include "control/midi/MidiControl.h"
#include "control/midi/MidiPrefs.h"
#include "control/midi/MidiStartup.h"
#include "control/hotkeys/PxHotkeyMgr.h"
#include "control/timecode/PexaTimeCodeInput.h"
#include "control/timecode/PexaTimeCodeMidiTasks.h"
#include "control/timecode/PexaTimeCodePanel.h"

#include <QPointer>
#include <QScreen>
#include <QPushButton>
#include <QHeaderView>
#include "control/timecode/PexaTimeCodeSupportEnvironment.h"
#include "editors/palettes/PxPaletteController.h"
#include "editors/keyframes/FixtureTimeline.h"
#include "editors/keyframes/KeyframesProgram.h"
#include "editors/palettes/PxPaletteProgramHost.h"
#include "editors/palettes/PxPaletteWindowProgram.h"
#include "editors/timeline/SequenceListProgram.h"
#include "editors/timeline/RulerView.h"
#include "editors/timeline/TimelinePane.h"
#include "editors/timeline/SequenceTableView.h"
#include "fixtures/CueValueController.h"
#include "fixtures/FixtureServices.h"
#include "fixtures/FixtureSupport.h"
#include "foundation/VTaskManager.h"
#include "runtime/PexaEths.h"
#include "runtime/SbConsoleState.h"
#include "runtime/VMsgNSDispatcher.h"
#include "foundation/SbLog.h"
#include "platform/foundation/PlLog.h"
#include "platform/process/PlSignals.h"
#include "platform/runloop/MainThread.h"
#include "profiles/VProfile.h"
#include "profiles/VProfileRecordConverter.h"
#include "showdata/VBlob.h"
#include "showdata/VCueList.h"
#include "showdata/VShowData.h"
#include "patch/VShowDataPatchLink.h"
#include "profiles/PXShowData.h"
#include "scenes/DScenesAppGlue.h"
#include "app/window/PxMenus.h"
#include "scenes/window/DScenesControllerClipboardHost.h"
#include "scenes/DScene.h"
#include "scenes/window/DScenesWindow.h"
#include "views/media/MediaPicker.h"
#include "views/media/MediaLibrary.h"
#include "runtime/SbPModelTask.h"
#include "servers/PxPatchCommon.h"
#include "servers/citp/CitpClient.h"
#include "servers/status/PexaObject.h"
#include "servers/status/PxO_Control_Status.h"
#include "servers/status/PxServerStatusProgram.h"
#include "fixtures/FixtureCell.h"
#include "profiles/VProfileDeviceInfo.h"
#include "servers/PexaFormula.h"
#include "showfiles/SbDataLog.h"
#include "showfiles/SbDataMgr.h"
#include "showfiles/SbShowFileMgr.h"
#include "ui/windows/OverlayView.h"
#include "ui/fixturemenu/FixtureContextMenu.h"
#include "editors/values/ValueEditor.h"
#include "editors/values/ValuePresetField.h"
#include "editors/values/ValueEditorProgramServices.h"
#include "ui/windows/WindowServices.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QUrl>
#include "app/playback/PxUndoManager.h"
#include "app/update/InternetVersionCheck.h"
#include "app/window/NSApplicationEventCatcher.h"
#include "app/window/PrefController.h"
#include "app/window/PxModelStatusText.h"
#include "app/window/PxAboutBox.h"
#include "app/window/PxMainWindow.h"
#include "control/osc/OscPrefsTab.h"
#include "views/browser/BrowserProgram.h"
#include "views/patch/PxPatch.h"
#include "platform/appkit/PlApplication.h"
#include "ui/svg/VSVGDraw.h"
#include "ui/text/VNumericTextField.h"
#include "ui/text/ValueEditorFormatter.h"
#include "ui/util/ViewUtil.h"
#include "views/patch/PxPatchProgram.h"
#include "views/media/MediaLibrary.h"
#include "views/media/MediaPicker.h"
#include "views/media/MediaPickerProgram.h"
#include "views/fixtures/FixtureController.h"
#include "views/fixtures/FixtureControllerView.h"
#include "views/fixtures/FixtureViewsHost.h"
#include "editors/fixturepanel/ValueEditorPanelRows.h"
#include "editors/geometry/GeometryArea.h"
#include "editors/values/ValueEditor.h"
#include "editors/values/ValuePresetField.h"
#include "fixtures/FixtureEditServices.h"

#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// The one alert display of the process: the supervisor may ask before the
// program exists (another copy running) and after it is gone.
PxAlertDisplay& ProcessAlertDisplay() {
    static PxAlertDisplay display;
    return display;
}

// What the network DMX controller asks of the main controller.
class ControllerNetworkHost final : public NetworkControllerHost {
public:
    explicit ControllerNetworkHost(PxOController& controller) : c_(controller) {}
    std::uint32_t isFinishedLaunching() override { return c_.isFinishedLaunching(); }
    bool isSafeToDraw() override { return PxOController::isSafeToDraw(); }
    std::vector<std::uint32_t> sACNinterfaceListForUniverse(int universe) override {
        return c_.sACNinterfaceListForUniverse(universe);
    }

private:
    PxOController& c_;
};

// The timecode input keeps its settings through the main controller.
class ControllerTimeCodePrefs final : public TimeCodeDelegate {
public:
    explicit ControllerTimeCodePrefs(PxOController& controller) : c_(controller) {}
    platform::PlObject getTimeCodePrefForKey(platform::PlTextRef key) override {
        return c_.getTimeCodePrefForKey(key);
    }
    void setTimeCodePref(const platform::PlObject& value, platform::PlTextRef key) override {
        c_.setTimeCodePref(value, key);
    }
    void removeTimeCodePref(platform::PlTextRef key) override { c_.removeTimeCodePref(key); }

private:
    PxOController& c_;
};

// The play thread tells the parameter controllers the playhead's time.
class ProgramCueValues final : public CueValueControllerService {
public:
    void setCurrentTimeValue(double seconds, bool sceneMode) override {
        CueValueController::setCurrentTimeValue(seconds, sceneMode);
    }
};

// The play thread re-reads the listeners' interfaces when the list changed.
class ProgramInterfaceList final : public PexaEthsService {
public:
    int changeIncrement() override { return static_cast<int>(PexaEths::changeIncrement()); }
};

// The Art-Net trigger keeps its settings in the show data.
class ControllerTriggerShowData final : public ArtNetTriggerShowData {
public:
    explicit ControllerTriggerShowData(PxOController& controller) : c_(controller) {}
    platform::PlDictionary showDataDictForKey(const std::string& key, bool alsoUserDefaults) override {
        return c_.showDataDictForKey(key, alsoUserDefaults);
    }
    void setShowDataDict(const platform::PlDictionary& dict, const std::string& key, bool alsoUserDefaults) override {
        c_.setShowDataDict(dict, key, alsoUserDefaults);
    }
    void showStatusText(const std::string& text) override { c_.showStatusText(platform::PlString(text)); }

private:
    PxOController& c_;
};

// The timecode input tells the CITP endpoint when the operator chose
// another sync interface.
class CitpConfigForTimecode final : public CitpEthernetConfigService {
public:
    void EthernetConfigChanged() override { CitpClient::instance().ethernetConfigChanged(); }
};

// What the console log's cue and profile markers name, read from the show
// data, which only the main thread (the model's) may read.
class ShowDataLogLookup final : public SbLogShowDataLookup {
public:
    std::uint32_t CueNumberAtIndex(std::uint16_t index) override {
        VShowData* hub = platform::IsMainThread() ? VShowData::Existing() : nullptr;
        TRef<VCueList*> cues = hub ? hub->GetCueList() : TRef<VCueList*>();
        return cues ? cues->GetCueNumberByID(index) : 0;
    }
    bool ProfileName(std::uint8_t deviceType, VStr255& name) override {
        VShowData* hub = platform::IsMainThread() ? VShowData::Existing() : nullptr;
        VProfile* profile = hub ? hub->GetPatchProfile(deviceType) : nullptr;
        if (!profile) return false;
        name = profile->GetName();
        return true;
    }
};

ShowDataLogLookup& ProcessLogLookup() {
    static ShowDataLogLookup lookup;
    return lookup;
}

// Starts the program again in this process; returns only when that failed.
void ReplaceProcessImage(const std::vector<std::string>& argv) {
    if (argv.empty() || argv.front().empty() || argv.front()[0] != '/') return;
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::fflush(nullptr);
    // The new image neither knows this one's socket nor runs its exit clean-up.
    platform::PlDistributedNotificationCenter::removeSocketsOfThisProcess();
    ::execv(args.front(), args.data());
}

} // namespace

// What the program keeps beside the controller for its whole run.
struct PxProgram::Parts {
    explicit Parts(PxProgram& program)
        : supportEnvironment(program.controller_->isInSceneMode, program.timecode_),
          scenes(*program.controller_, program.timecode_),
          networkHost(*program.controller_), timecodePrefs(*program.controller_),
          triggerShowData(*program.controller_), palettes(*program.controller_),
          sequences(*program.controller_) {}

    // The media-server engines read the timecode input's time lock and the
    // controller's mode through it.
    PexaTimeCodeSupportEnvironment supportEnvironment;
    // OSC input, feedback, settings and macros; made when the program installs
    // its services, since it adds itself to them.
    std::unique_ptr<OscStartup> osc;
    // Serial-over-Ethernet devices: the support engine, the connections and
    // the devices' reports.
    std::unique_ptr<SerialStartup> serial;
    // MIDI feedback of the fixtures, patch loading and the feedback cycle.
    std::unique_ptr<MidiControl> midi;
    // The scene editor and engine with what they install below them.
    DScenesAppGlue scenes;
    ControllerNetworkHost networkHost;
    ControllerTimeCodePrefs timecodePrefs;
    ControllerTriggerShowData triggerShowData;
    CitpConfigForTimecode citpConfig;
    ProgramCueValues cueValues;
    ProgramInterfaceList interfaceList;
    // The main-thread dispatcher the alert records are taken from.
    VMsgNSDispatcher* alertDispatcher = nullptr;
    // The palette store's fixtures, undo, edit lock and show data.
    PxPaletteProgramHost palettes;
    // The palette window's services, with a main window to show it from.
    std::unique_ptr<PxPaletteWindowProgram> paletteWindow;
    // The keyframe rows' callbacks for the fixtures and the main controller.
    std::unique_ptr<KeyframesProgram> keyframes;
    // The sequence list: the play thread asks it where chased timecode goes.
    SequenceListProgram sequences;
    // The main window, made when there is a window system to show it on.
    std::unique_ptr<PxMainWindow> mainWindow;
    std::unique_ptr<NSApplicationEventCatcher> eventCatcher;
    PxModelStatusText modelStatus{[](const std::string& text) {
        if (PxOController* c = PxOController::instance()) c->showStatusText(platform::PlString(text));
    }};
    // The timeline pane of the main window (the ruler, the time slider and
    // the sequence table); it goes before the window.
    std::unique_ptr<TimelinePane> timeline;
    // The timecode panel in the main window's info bar (the window owns it).
    PexaTimeCodePanel* timecodePanel = nullptr;
    // The space bar's play/pause and the F/V holds, with the window.
    std::unique_ptr<PxHotkeyMgr> hotkeys;
    // The server browser: the channel selection, its MIDI and OSC buttons
    // and, with a window, the strip; the value editor's edits follow it.
    std::unique_ptr<browser::BrowserProgram> browser;
    struct EditSelection final : editors::ValueEditorSelection {
        browser::BrowserController* browser = nullptr;
        std::vector<FixtureCell*> selectedFixtureCells(FixtureCell* fixture, bool) override {
            return browser ? browser->editTargetsFor(fixture) : std::vector<FixtureCell*>{fixture};
        }
    } editSelection;
    // The rows' editing mode, preset-mode switch and preset reveal.
    editors::ValueEditorProgramServices valueEditorServices;
    // The timecode transport and scrub digits as MIDI patches bind them.
    platform::PlRef<PexaTimeCodeMidiTasks> timecodeMidi;
    // The scene list in the main window (the window owns it).
    QPointer<DScenesWindow> sceneList;
    // A line in the log when the main thread stands still.
    std::unique_ptr<PxStallWatch> stallWatch;
    // The fixtures' parameter panels and their rows, with the window.
    std::unique_ptr<FixtureViewsHost> fixtureViews;
    ValueEditorPanelRows panelRows;
    GeometryAreaFactory geometryAreas;
};

void PxProgram::InstallProcessHooks() {
    // Alerts of the console code and the supervisor reach the operator.
    VAlert::InstallDisplay(&ProcessAlertDisplay());
    // The queues turn their blob records back into blobs.
    VBlob::InstallHooks();
    SbLog::InstallShowDataLookup(&ProcessLogLookup());
    // A moved channel's presets and cues follow it to its new device type.
    SbDataMgr::InstallRecordConverter(&VProfileRecordConverter::Shared());
    SbConsoleState::InstallWindowTestSwitch(&VTaskManager::TakeWindowTestSwitch);
    // The communication object makes the CITP client when its services start,
    // which is before the controller is made.
    CitpClient::installInApplication();
    // Profile pictures are drawn by our own SVG subset.
    VProfileDeviceInfo::InstallSVGPictureMaker(&ui::SVGProfilePicture);
    // The value editor's fields show and read values through the servers'
    // display formulas.
    ui::ValueEditorFormatter::InstallFormulas(
        {[](int formula, float raw) -> std::optional<QString> {
             const platform::PlString text = PexaFormulaApply(formula, raw, true, false, nullptr);
             if (text.isNil()) return std::nullopt;
             return QString::fromUtf8(text.UTF8String());
         },
         [](int formula, float entered, float current, const QString& text) {
             return PexaFormulaInverse(formula, entered, current, platform::PlString(text.toStdString()));
         }});
    InstallModelHooks();
}

void PxProgram::InstallModelHooks() {
    InstallPatchIntoShowData();
    SbPModelSetupHooks hooks;
    hooks.makeShowFileMgr = &SbShowFileMgr::MakeForModelTask;
    hooks.makeShowData = [] { PXShowData::Instance(); };
    hooks.makeDataMgr = &SbDataMgr::MakeForModelTask;
    hooks.makeDataLog = &SbDataLog::MakeForModelTask;
    SbPModelTask::InstallSetupHooks(hooks);
}

PxProgram::PxProgram(PxAppEnvironment environment)
    : controller_(std::make_unique<PxOController>()),
      network_(std::make_unique<NetworkController>(controller_->playthreadQueue)),
      timecode_(PexaTimeCodeInput::instance()) {
    controller_->setEnvironment(std::move(environment));
    parts_ = std::make_unique<Parts>(*this);
}

PxProgram::~PxProgram() {
    stop();
    if (!installed_) return;
    // Nothing below may reach this program's objects once they are gone.
    parts_->palettes.installBrowser({});
    InternetVersionCheck::instance().setEnvironment({});
    pxpatch::InstallPatchDialog(nullptr);
    pxmedia::InstallMediaPicker(nullptr);
    VTaskManager::InstallApplication({});
    ui::VNumericTextField::InstallServices({});
    editors::ValueEditor::installSelection(nullptr);
    editors::ValueEditor::installServices(nullptr);
    FixtureSupport::RemoveAllMakers();
    TCValInstallFpsSettingSaver(nullptr);
    if (NetworkControllerHost::Installed() == &parts_->networkHost) NetworkControllerHost::Install(nullptr);
    if (parts_->mainWindow) {
        PxOServices services = controller_->services();
        services.mainWindow = nullptr;
        services.ruler = nullptr;
        controller_->installServices(services);
        pxmedia::InstallMediaPaletteHooks({});
        parts_->paletteWindow.reset();
        if (OscPlaythreadMgr::instance().services().menu == parts_->hotkeys.get()) {
            OscPlaythreadMgrServices osc = OscPlaythreadMgr::instance().services();
            osc.menu = nullptr;
            OscPlaythreadMgr::instance().installServices(osc);
        }
        if (parts_->eventCatcher) parts_->eventCatcher->setEventVeto({});
        parts_->hotkeys.reset();
        if (parts_->fixtureViews) {
            FixtureServices fixtures = InstalledFixtureServices();
            fixtures.views = nullptr;
            InstallFixtureServices(fixtures);
            FixtureEditServices edit = InstalledFixtureEditServices();
            if (edit.statusWindow == parts_->fixtureViews.get()) edit.statusWindow = nullptr;
            InstallFixtureEditServices(edit);
            InstallFixturePanelMemberFactory(nullptr);
            InstallFixtureGeometryAreaFactory(nullptr);
            FixtureController::setHost({});
            // The panels' views go with the window; the fixtures let go of
            // the panels themselves.
            for (const platform::PlRef<FixtureCell>& f : controller_->fixtureCells())
                if (FixtureControllerInterface* panel = f->fixtureController()) panel->cleanup();
            parts_->fixtureViews.reset();
        }
        InstallFirstSceneStore({});
        parts_->timecodePanel = nullptr;
        parts_->timeline.reset();
        parts_->mainWindow.reset();
        parts_->eventCatcher.reset();
    }
    // Its windows go while the application still exists.
    PexaRemote::destroyInstance();
    ArtNetTrigger::InstallShowData(nullptr);
    InstallWindowServices({});
    SafeLogicalFocus::instance().installValueEditorFinder({});
    InstallFixtureMenuServices({});
    if (parts_->alertDispatcher) {
        parts_->alertDispatcher->removeHandler(&ProcessAlertDisplay());
        parts_->alertDispatcher->removeHandler(&CConsoleInfoDeprecated::sharedInstance());
        parts_->alertDispatcher->removeHandler(&parts_->modelStatus);
    }
    PexaSplashScreen::closeSplash();
    if (PexaTimeCodeMidiTasks::instance() == parts_->timecodeMidi.get()) PexaTimeCodeMidiTasks::setInstance(nullptr);
    timecode_->setTimeCodeDelegate(nullptr);
    timecode_->installServices({});
    timecode_->setPlaythreadQueue(nullptr);
}

// The hot-key manager's menu side: its items in the window's menus, the
// menus it fires for MIDI and OSC, and its neighbours.
void PxProgram::InstallHotkeyMenus(PxHotkeyMgr& hotkeys, PxMainWindow& window) {
    PxOController& c = *controller_;
    PxHotkeyMgrHooks hooks;
    hooks.mainMenu = [&window] { return window.menuBar()->actions(); };
    hooks.menusUpToDate = [&window] { window.updateMenus(); };
    hooks.mainWindow = [&window]() -> QWidget* { return &window; };
    hooks.showStatusText = [&window](const QString& text, const QColor& color) {
        if (color.isValid())
            window.showStatusText(text, color);
        else
            window.showStatusText(platform::PlString(text.toStdString()));
    };
    hooks.midiOutput = parts_->midi->midiOutput();
    hooks.reloadMidiPatch = [this] { parts_->midi->reloadMidiPatch(); };
    hooks.currentShowFolder = [&c]() -> std::string {
        const platform::PlString last = c.lastSaveURL();
        if (last.length()) return std::filesystem::path(last.str()).parent_path().string();
        const platform::PlString panels = c.defaults().stringForKey("NSNavLastRootDirectory");
        return panels.isNil() ? std::string() : panels.str();
    };
    hooks.openShowAndRelaunch = [&c](const std::string& path, bool remote) {
        // The show's file brings its own OSC settings: a show opened from
        // outside gets no more than what runs now until the operator allows it.
        const platform::PlObject limitsBefore = c.defaults().objectForKey(kOscLimitsKey);
        if (remote) OscPrefs::limitNextShowToRunningSettings();
        PxDocument::setPxDocState(kPxDocSwitching);
        const bool switched = c.openShowFile(platform::PlString(path), true);
        PxDocument::setPxDocState(kPxDocIdle);
        if (!switched) {
            // The running show stays, and with it the limits it ran under.
            if (limitsBefore.isNil())
                c.defaults().removeObjectForKey(kOscLimitsKey);
            else
                c.defaults().setObject(limitsBefore, kOscLimitsKey);
            return;
        }
        const std::uint32_t quit = gWantsToQuit.fetch_or(kQuitRelaunchWanted | kQuitRelaunchAtOnce) |
                                   kQuitRelaunchWanted | kQuitRelaunchAtOnce;
        platform::PlLog(platform::PlLogLevel::Info, "gWantsToQuit " + std::to_string(quit));
        if (c.environment().relaunch) c.environment().relaunch();
    };
    hooks.remoteShowSwitchAllowed = [] { return OscPlaythreadMgr::instance().allowsOpenShow(); };
    // The panels on screen follow the new mode at once, their rows with
    // them: what the rows edit (values, times, delays, presets) as much as a
    // held relative or fan key. A panel made later takes the mode as it is
    // built.
    hooks.editingFadeModeChanged = [&c](EditingFadeMode mode) {
        std::vector<FixtureCell*> fixtures;
        for (const platform::PlRef<FixtureCell>& f : c.fixtureCells()) fixtures.push_back(f.get());
        FixtureViewsHost::setEditingFadeMode(fixtures, mode.type, mode.mod);
    };
    hooks.showHelpText = [&window] { window.showHelp(); };
    hooks.revealPaletteClass = [](int paletteClass) { PxPaletteController::revealItemForPaletteItemID(0, paletteClass); };
    hooks.showPreferencesTab = [&window](const std::string& tab) { window.preferences().showTab(tab); };
    // The ruler's commands (the Timeline menu) and the media window's may run
    // during a drag.
    hooks.harmlessDuringDrag = [this, &window](QAction* item) {
        if (item == window.menuItem("Media Library")) return true;
        if (!parts_->timeline) return false;
        const std::vector<QAction*> ruler = parts_->timeline->menuActions();
        return std::find(ruler.begin(), ruler.end(), item) != ruler.end();
    };
    // The layer commands go to the panel of the fixture the browser shows.
    if (parts_->browser) {
        browser::BrowserController* strip = &parts_->browser->controller();
        hooks.layerMenuAction = [strip](QAction* item) {
            FixtureCell* shown = strip->currentShownFixtureCell();
            auto* panel = shown ? dynamic_cast<FixtureController*>(shown->fixtureController()) : nullptr;
            if (!panel || !item) return false;
            const QString title = item->text();
            return panel->layerMenuAction(title == QLatin1String("Hide Layer")   ? QStringLiteral("Toggle Hide Layer")
                                          : title == QLatin1String("Solo Layer") ? QStringLiteral("Toggle Solo Layer")
                                                                                 : title);
        };
    }
    // The browser's selection feedback waits for the browser (its hook
    // stays empty until then).
    hotkeys.installHooks(std::move(hooks));
    hotkeys.setModeItems(window.menuItem("Edit Fade Times"), window.menuItem("Edit Delays"),
                         window.menuItem("Edit Presets"));
    window.setHotkeyHandler([&hotkeys, &window](std::string_view title, QAction* item) {
        if (title == "Open Show By Number")
            window.performActionWithTag(9);
        else if (title == "Edit Fade Times")
            hotkeys.toggleTiming();
        else if (title == "Edit Delays")
            hotkeys.toggleDelay();
        else if (title == "Edit Presets")
            hotkeys.togglePreset();
        else if (title == "Fan Values (Hold)")
            hotkeys.clutchFan();
        else if (title == "Relative Values (Hold)")
            hotkeys.clutchRelative();
        else if (title == "Hide Layer" || title == "Solo Layer")
            hotkeys.layerMenuAction(item);
        else if (title == "Resend ALL MIDI & OSC Feedback")
            hotkeys.resendAllMidiFeedback();
        else if (title == "Move Pointer to Next Screen")
            hotkeys.cycleMouseCursorToNextScreen(QGuiApplication::keyboardModifiers() & Qt::ShiftModifier);
        else if (title == "Move Windows to Visible Screen")
            moveWindowsToVisibleScreen(nullptr, true);
        else if (title == "Cascade Windows")
            moveWindowsToVisibleScreen(nullptr, false);
        else if (title == "Helmar Help")
            hotkeys.helmarHelp();
        else if (title == "Keyboard Shortcuts")
            hotkeys.hotKeySummary();
        else if (title == "Tip of the Day")
            hotkeys.tipOfTheDay(true);
        else if (title == "Keyboard Macros...")
            hotkeys.showKeyboardMacros();
        else if (title == "Acknowledgements")
            hotkeys.showAcknowledgements();
    });
    // The OSC keyboard macros have a menu of their own before the Window
    // menu, rebuilt whenever the macros change.
    auto* macros = new QMenu(QStringLiteral("Macros"), &window);
    QAction* before = nullptr;
    for (QAction* menu : window.menuBar()->actions())
        if (menu->text() == QLatin1String("Window")) before = menu;
    window.menuBar()->insertMenu(before, macros);
    hotkeys.updateKeyboardMacrosMenu(macros);
    window.addUpdateHandler([&hotkeys, macros] { hotkeys.updateKeyboardMacrosMenu(macros); });
    // OSC menu commands fire the same items.
    OscPlaythreadMgrServices osc = OscPlaythreadMgr::instance().services();
    osc.menu = &hotkeys;
    OscPlaythreadMgr::instance().installServices(osc);
}

void PxProgram::install() {
    installed_ = true;
    PxOController& c = *controller_;
    PxRemoveLeftoversOfEarlierRuns(c.defaults(), c.environment().applicationSupportPath);

    // ---- Process, model task and queues ---------------------------------
    InstallProcessHooks();
    if (gHIDispatcher) {
        parts_->alertDispatcher = gHIDispatcher;
        gHIDispatcher->registerEventHandler(&ProcessAlertDisplay(), VAlert::kAlertDataTag);
        // The console code's information blocks have a receiver, which shows none.
        gHIDispatcher->registerEventHandler(&CConsoleInfoDeprecated::sharedInstance(),
                                            CConsoleInfoDeprecated::kDataClass);
        // The model's status texts reach the status line.
        gHIDispatcher->registerEventHandler(&parts_->modelStatus, PxModelStatusText::kDataClass);
    }

    // ---- Process supervisor -------------------------------------------------
    // The process ends, or is replaced by a relaunch, only once the play
    // thread (and with it the Art-Net and sACN listeners) and the timecode
    // input have stopped: nothing may still run while statics go or the
    // image is swapped.
    std::function<void(int)> exitProcess = c.environment().exitProcess;
    c.environment().exitProcess = [this, &c, exitProcess](int status) {
        stop();
        c.sayExitFailures();
        if (exitProcess) exitProcess(status != 0 ? status : c.exitStatus());
    };
    VTaskManagerApplication app;
    app.savePreferencesAndState = [&c] { c.savePreferencesAndState(); };
    app.hasFinishedLaunching = [&c] { return (c.isFinishedLaunching() & kLaunchStartupComplete) != 0; };
    app.terminate = [&c] { c.terminate(); };
    app.exitProcess = [&c](int status) { c.environment().exitProcess(status); };
    app.replaceProcess = [this, &c](const std::vector<std::string>& argv) {
        // Told to end (a termination or interrupt came while the relaunch
        // was prepared): the program ends rather than starting again.
        if (platform::PlQuitSignalCaught()) {
            platform::PlLog(platform::PlLogLevel::Info, "termination requested: the relaunch is dropped");
            c.environment().exitProcess(c.exitStatus());
            return;
        }
        stop();
        c.defaults().synchronizeNow();
        ReplaceProcessImage(argv);
    };
    VTaskManager::InstallApplication(app);
    // A scrub-drag of a numeric field is one step of the document's undo;
    // the timeline and the hot keys answer once they exist.
    ui::VNumericTextField::InstallServices(
        {[&c]() -> platform::UndoManager* { return c.undoManager(); }, nullptr, nullptr,
         [&c] { return !c.defaults().objectForKey("VNumericTextFieldWarpOff").isNil(); }});

    // The main thread watched from a thread of its own.
    parts_->stallWatch = std::make_unique<PxStallWatch>(PxStallWatch::programEnvironment());
    parts_->stallWatch->start();

    // ---- Application and playback ------------------------------------------
    PxOServices services = c.services();
    services.NetControl = network_.get();
    services.tcInput = timecode_;
    parts_->osc = std::make_unique<OscStartup>(c, services);
    parts_->serial = std::make_unique<SerialStartup>(c, services);
    services.alerts = &ProcessAlertDisplay();
    // MIDI entries of the play-thread queue go to the running MIDI input.
    services.midi = &MidiStartup::instance();
    parts_->midi = std::make_unique<MidiControl>(c, services);
    parts_->browser = std::make_unique<browser::BrowserProgram>(c, services, parts_->midi.get());
    parts_->editSelection.browser = &parts_->browser->controller();
    // Palette and preset recalls go to the browser's selection; a group
    // recall selects the group's fixtures there.
    parts_->palettes.installBrowser(
        {[this] { return parts_->browser->controller().selectedFixtureCells(uint8_t{0}); },
         [this](const std::vector<FixtureCell*>& fixtures, int paletteID) {
             parts_->browser->controller().selectGroup(fixtures, static_cast<uint16_t>(paletteID));
         }});
    editors::ValueEditor::installSelection(&parts_->editSelection);
    editors::ValueEditor::installServices(&parts_->valueEditorServices);
    // The server status controller: started when the controller wakes, its
    // changes taken once per update, its server models found by address.
    services.serverStatus = InstallServerStatus();
    services.cueValues = &parts_->cueValues;
    services.pexaEths = &parts_->interfaceList;
    services.toSequenceController = &parts_->sequences.list();
    // With a window system the program has its main window (shown once the
    // controller woke); without one it runs headless.
    if (platform::PlApplication::hasWindowSystem()) {
        // The application object's screening of every event comes first.
        parts_->eventCatcher = std::make_unique<NSApplicationEventCatcher>(c);
        parts_->eventCatcher->install();
        parts_->mainWindow = std::make_unique<PxMainWindow>(c);
        services.mainWindow = parts_->mainWindow.get();
        // The timeline pane fills the window's timeline and is the ruler the
        // controller hands the range and the playhead; its commands and the
        // sequence list's sit in menus of their own before the Window menu.
        QWidget* pane = parts_->mainWindow->timelinePane();
        parts_->timeline = std::make_unique<TimelinePane>(c, parts_->sequences.list(), timecode_, pane);
        auto* paneLayout = new QVBoxLayout(pane);
        paneLayout->setContentsMargins(0, 0, 0, 0);
        paneLayout->addWidget(parts_->timeline.get());
        parts_->browser->placeIn(parts_->mainWindow->serverBrowserPane());
        QMenu* timelineMenu = new QMenu(QStringLiteral("Timeline"), parts_->mainWindow.get());
        for (QAction* action : parts_->timeline->menuActions()) timelineMenu->addAction(action);
        QAction* before = nullptr;
        for (QAction* menu : parts_->mainWindow->menuBar()->actions())
            if (menu->text() == QLatin1String("Window")) before = menu;
        parts_->mainWindow->menuBar()->insertMenu(before, timelineMenu);
        parts_->mainWindow->menuBar()->insertMenu(before, &parts_->timeline->sequenceMenu());
        services.ruler = parts_->timeline.get();
        // The timecode panel: source, transport and go-to in the info bar;
        // the Timecode menu's items go to it, and it follows every tick.
        PxMainWindow* window = parts_->mainWindow.get();
        auto* panel = new PexaTimeCodePanel(*timecode_, window);
        PexaTimeCodePanelHooks panelHooks;
        panelHooks.savePreferencesAndState = [&c] { c.savePreferencesAndState(); };
        panelHooks.goTo = [&c](TCVal time) {
            c.goToTime(time, kPlayThreadGoToTime);
            c.playheadScrubbed(time);
        };
        panelHooks.shownTime = [&c] { return c.shownTimecode(); };
        panelHooks.showFrameRatePreferences = [window] { window->preferences().selectFPS(); };
        panelHooks.citpRescan = [] { CitpClient::instance().ethernetConfigChanged(); };
        // While playback is locked only the ruler and the lock button take
        // clicks; the ruler's and the media window's key equivalents still run.
        panelHooks.isRuler = [this](QWidget* w) {
            if (!parts_->timeline) return false;
            QWidget* ruler = &parts_->timeline->ruler();
            return w == ruler || ruler->isAncestorOf(w);
        };
        panelHooks.harmlessKey = [this](const QKeySequence& key) {
            return parts_->hotkeys && parts_->hotkeys->doKeyEquivalentIfMostlyHarmless(key, false);
        };
        panel->installHooks(std::move(panelHooks));
        parts_->eventCatcher->setEventVeto([panel](QWidget* target, QEvent* event) {
            return panel->allowEvent(target, event);
        });
        panel->setMenuItems(window->menuItem("Play"), window->menuItem("Run & Lock"), window->menuItem("Unlock & Stop"));
        window->addInfoBarWidget(panel);
        window->setTransportHandler([panel](int tag) {
            if (tag >= kTCStepFrameForward && tag <= kTCStepSecondBack)
                panel->mainMenuAction(tag);
            else
                panel->actionProc(tag);
        });
        // Where the play button and the time box (its hours) sit on the
        // screen, once the window is shown and laid out: a script that drives
        // the window by pointer reads it.
        window->addUpdateHandler([&c, panel, logged = false]() mutable {
            panel->update();
            if (logged || !(c.isFinishedLaunching() & kLaunchStartupComplete) || !IsOnScreen(*panel)) return;
            logged = true;
            const QWidget& button = *panel->toPlayPauseButton;
            const QPoint at = button.mapToGlobal(button.rect().center());
            platform::PlLog(platform::PlLogLevel::Debug,
                            "play button on screen at " + std::to_string(at.x()) + "," + std::to_string(at.y()));
            const QWidget& box = *panel->toGoToField;
            const QPoint first = box.mapToGlobal(QPoint(4, box.height() / 2));
            platform::PlLog(platform::PlLogLevel::Debug, "time box on screen at " + std::to_string(first.x()) + "," +
                                                             std::to_string(first.y()));
        });
        parts_->timecodePanel = panel;
        InstallFixturePanels(c, *window);
        parts_->hotkeys = std::make_unique<PxHotkeyMgr>([&c] { c.playPause(); });
        parts_->hotkeys->installOnApplication();
        InstallHotkeyMenus(*parts_->hotkeys, *window);
        // The fetch progress, the followed layer, the catalogue of the show's
        // media server once the show is loaded.
        window->addUpdateHandler([&c] { pxmedia::UpdateTick(c); });
        // The menu commands whose windows come with later subsystems.
        parts_->mainWindow->setTagHandler(1, [] {
            if (PxPatch* patch = PxPatch::instance()) patch->showAddFixtureWindow();
        });
        parts_->mainWindow->setTagHandler(11, [this] {
            const platform::PlString name = parts_->sequences.list().nameOfSelectedSequence();
            if (name.length()) parts_->sequences.list().makeAliasOfSequence(name);
        });
        // The media library's fetch shows its progress on the status line.
        parts_->mainWindow->setSelectHandler([this](std::string_view title) {
            if (parts_->browser) parts_->browser->controller().selectFixtureFromMenu(std::string(title));
        });
        parts_->mainWindow->setProgressSource([](QString* text) {
            MediaLibrary& library = MediaLibrary::instance();
            const float progress = library.progress();
            const platform::PlString said = library.progString();
            if (progress != 0 && text && !said.isNil()) *text = QString::fromStdString(said.str());
            return progress;
        });
        // In scene mode the scene list fills the pane under the browser; it is
        // made the first time scene mode is shown.
        parts_->mainWindow->setSceneModeDisplays([this, &c](bool sceneMode) {
            QWidget* pane = parts_->mainWindow->serverBrowserPane();
            if (sceneMode && !parts_->sceneList) {
                DScenesWindowServices services;
                services.playTimecode = [this](bool play) { timecode_->play(play); };
                services.freshImage = [this](bool ownLayer) {
                    return parts_->browser ? parts_->browser->controller().freshImageData(ownLayer) : platform::PlData();
                };
                services.clipboardFixtures = std::make_shared<DScenesControllerClipboardHost>(c);
                parts_->sceneList = new DScenesWindow(parts_->scenes.editor(), parts_->scenes.editor().host(),
                                                      &c.defaults(), services, pane);
                parts_->sceneList->setObjectName(QStringLiteral("sceneList"));
                auto* column = qobject_cast<QVBoxLayout*>(pane->layout());
                if (!column) {
                    column = new QVBoxLayout(pane);
                    column->setContentsMargins(0, 0, 0, 0);
                }
                // Under the browser strip, taking the room the stretch had.
                column->insertWidget(std::min(1, column->count()), parts_->sceneList, 10);
                // The window first grows (as far as the screen has room) so
                // the pane shows every column of the table.
                QTimer::singleShot(0, parts_->sceneList, [list = QPointer<DScenesWindow>(parts_->sceneList)] {
                    QWidget* main = list ? list->window() : nullptr;
                    const int lacking = list ? list->widthForColumns() - list->width() : 0;
                    if (!main || !main->isVisible() || lacking <= 0) return;
                    const int room = main->screen() ? main->screen()->availableGeometry().width() : main->width();
                    main->resize(std::max(main->width(), std::min(main->width() + lacking, room)), main->height());
                });
            }
            if (!parts_->sceneList) return;
            if (parts_->sceneList->isVisibleTo(pane) != sceneMode && sceneMode)
                platform::PlLog(platform::PlLogLevel::Info, "scene list shown in the main window");
            parts_->sceneList->setVisible(sceneMode);
        });
        // A show loaded in scene mode switches without a mode command.
        parts_->mainWindow->addUpdateHandler([this, &c, shown = -1]() mutable {
            const int sceneMode = c.isInSceneMode.load() ? 1 : 0;
            if (sceneMode == shown || !(c.isFinishedLaunching() & kLaunchShowLoaded)) return;
            shown = sceneMode;
            parts_->mainWindow->updateSceneModeDisplays();
        });
        // The first server of an empty show in scene mode gives the scene list
        // its first scene (the list is there: it is made when scene mode is
        // shown).
        InstallFirstSceneStore([this] {
            if (!parts_->sceneList) return;
            if (DScene* first = parts_->sceneList->operations().addScene(false))
                platform::PlLog(platform::PlLogLevel::Info, "first scene stored: " + first->name().str());
        });
        // The Scene menu's commands go to the scene list (made in scene mode).
        for (const PxMenuItemSpec& item : PxMenuTable()) {
            if (item.menu != "Scene" || item.tag == 0) continue;
            parts_->mainWindow->setTagHandler(item.tag, [this, tag = item.tag, title = QString::fromUtf8(item.title.data(), static_cast<int>(item.title.size()))] {
                if (parts_->sceneList) parts_->sceneList->mainMenuAction(tag, title);
            });
        }
        // Opening the Scene menu enables its commands by their target and
        // ticks the restart option as the default says.
        for (QAction* top : parts_->mainWindow->menuBar()->actions()) {
            if (top->text() != QStringLiteral("Scene") || !top->menu()) continue;
            QMenu* sceneMenu = top->menu();
            QObject::connect(sceneMenu, &QMenu::aboutToShow, sceneMenu, [this, &c, sceneMenu] {
                if (parts_->sceneList) parts_->sceneList->setRightClickedSceneKey(platform::PlString());
                for (QAction* item : sceneMenu->actions()) {
                    const int tag = item->data().toInt();
                    if (tag == 0) continue;
                    item->setEnabled(parts_->sceneList ? parts_->sceneList->isTagEnabled(tag) : tag == 221);
                    if (tag == 221) item->setChecked(c.defaults().boolForKey("kRecallPreviousSceneOnTimecodeRestart"));
                }
            });
        }
        // The Remote window: the picked server's preferences and its commands.
        parts_->mainWindow->setTagHandler(30, [] {
            if (PexaRemote* remote = PexaRemote::instance()) remote->showWindow();
        });
        // The palette window: shown from the Window menu through the hot-key
        // manager, refreshed on the window's tick.
        PxMainWindow* main = parts_->mainWindow.get();
        parts_->paletteWindow = std::make_unique<PxPaletteWindowProgram>(
            c, [main](const QString& text, const QColor& colour) { main->showStatusText(text, colour); },
            [this] { return parts_->palettes.selectedFixtureCells(); });
        // The Preset class is the editors' preset mode.
        PxPaletteWindowServices paletteServices = PxPaletteController::services();
        paletteServices.editingFadeModeType = [this] { return int(parts_->hotkeys->editingFadeMode().type); };
        paletteServices.setEditingFadeModeType = [this](int type) {
            EditingFadeMode mode = parts_->hotkeys->editingFadeMode();
            mode.type = static_cast<std::uint8_t>(type);
            parts_->hotkeys->setEditingFadeMode(mode);
        };
        PxPaletteController::installServices(std::move(paletteServices));
        // The media picker's palettes button and class strip; the picker
        // and the palette window come and go together.
        pxmedia::InstallMediaPaletteHooks(
            {[] { PxPaletteController::showPaletteController(); },
             [](int paletteClass) { PxPaletteController::revealItemForPaletteItemID(0, paletteClass); },
             [this] { return int(parts_->hotkeys->editingFadeMode().type); },
             [this](int type) {
                 EditingFadeMode mode = parts_->hotkeys->editingFadeMode();
                 mode.type = static_cast<std::uint8_t>(type);
                 parts_->hotkeys->setEditingFadeMode(mode);
             },
             []() -> std::optional<bool> {
                 PxPaletteController* palettes = PxPaletteController::sharedController();
                 if (!palettes) return std::nullopt;
                 const QWidget* window = palettes->separableController().separateWindow();
                 return window && window->isVisible();
             },
             [] {
                 PxPaletteController* palettes = PxPaletteController::sharedController();
                 if (QWidget* window = palettes ? palettes->separableController().separateWindow() : nullptr)
                     window->hide();
             }});
        main->setTagHandler(31, [this] { parts_->hotkeys->showPalette(); });
        main->setTagHandler(32, [this] { parts_->hotkeys->showGroupPalette(); });
        main->addUpdateHandler([logged = false]() mutable {
            PxPaletteController::update();
            PxPaletteController* palettes = PxPaletteController::sharedController();
            if (logged || !palettes || !IsOnScreen(*palettes->presetGrid())) return;
            // Where the item grid sits on the screen: a script that drives
            // the window by pointer reads it.
            logged = true;
            const auto rect = [](const QWidget& w) {
                const QPoint at = w.mapToGlobal(QPoint(0, 0));
                return std::to_string(at.x()) + "," + std::to_string(at.y()) + " size " + std::to_string(w.width()) +
                       "x" + std::to_string(w.height());
            };
            platform::PlLog(platform::PlLogLevel::Debug, "palette grid on screen at " + rect(*palettes->presetGrid()) +
                                                             ", classes at " + rect(*palettes->groupStrip()));
        });
    }
    // The update check: a newer version is announced over the main window
    // (headless, in the log only).
    InternetVersionCheck::Environment update = InternetVersionCheck::programEnvironment();
    update.defaults = c.environment().defaults;
    if (PxMainWindow* window = parts_->mainWindow.get()) {
        update.showNotice = [window](const std::string& message, const std::string&,
                                     std::vector<std::pair<std::string, std::function<void()>>> buttons) {
            OverlayView* notice = OverlayView::addOverlayViewWithTitle(QString::fromStdString(message),
                                                                       window->centralWidget());
            if (!notice) return;
            int tag = 1;
            for (auto& [title, action] : buttons)
                notice->addButtonWithTitle(QString::fromStdString(title), tag++, [window, action = std::move(action)] {
                    action();
                    cancelOverlayView(window);
                });
        };
        update.openLink = [](const std::string& link) {
            QDesktopServices::openUrl(QUrl(QString::fromStdString(link)));
        };
    }
    InternetVersionCheck::instance().setEnvironment(std::move(update));

    // The preferences window's neighbours and its tabs of the external controls.
    PrefControllerHooks prefs;
    prefs.portChanged = [](const std::string& name) {
        CitpClient::instance().changePortName(platform::PlString(name));
        CitpClient::instance().ethernetConfigChanged();
    };
    prefs.liveImageFeedback = [](bool on) { PexaObject::setLiveImageFeedbackEnabled(on); };
    // The media window keeps or drops its place above the others at once.
    prefs.mediaWindowFloating = [](bool on) {
        if (MediaPicker* picker = MediaPicker::existingInstance()) picker->setFloating(on);
    };
    prefs.redrawTimelines = [this] {
        if (parts_->timeline) parts_->timeline->update();
        if (parts_->sceneList) parts_->sceneList->update();
    };
    prefs.resetLibrary = [] { MediaLibrary::instance().resetLibrary(); };
    PrefController::installHooks(std::move(prefs));
    PrefController::installTab("OSC", [](QTabWidget*) {
        auto* tab = new OscPrefsTab;
        tab->updatePrefs();
        return static_cast<QWidget*>(tab);
    });
    PrefController::installTab("MIDI", [](QTabWidget*) {
        return static_cast<QWidget*>(new MidiPrefsPage([] {
            if (PrefController* prefs = PrefController::instance()) prefs->setRelaunchRequired(true);
        }));
    });
    PrefController::installTab("Keyboard Macros", [](QTabWidget*) {
        auto* tab = new OscKeyboardMacrosTab;
        tab->updatePrefs();
        return static_cast<QWidget*>(tab);
    });
    c.installServices(services);
    NetworkControllerHost::Install(&parts_->networkHost);
    ArtNetTrigger::InstallShowData(&parts_->triggerShowData);
    // A frame rate read from an older setting is written back at once.
    TCValInstallFpsSettingSaver([&c] { c.savePreferencesAndState(); });
    // The support engines and the servers' blueprints, before the first show
    // builds its fixtures.
    InstallFixtureSupportEngines(&parts_->supportEnvironment);
    c.installPatchConsoleHandlers();

    // ---- Server status and control -----------------------------------------
    PxPatchCommon::installInApplication();

    // ---- External control ----------------------------------------------------
    // The generator moves the playhead in sequence mode; the play thread reads
    // the input's queue.
    timecode_->setPlaythreadQueue(c.playthreadQueue);
    timecode_->setTimeCodeDelegate(&parts_->timecodePrefs);
    // LTC from audio: the reader decodes the chosen input channel and hands
    // its records to the input; the device list says which inputs exist.
    PexaTimeCodeInputServices tc = timecode_->services();
    tc.reader = &PexaTimecodeReader::instance();
    tc.audioDevices = &PexaAudioDeviceList::instance();
    tc.alerts = &ProcessAlertDisplay();
    // MIDI timecode: the source switch makes sure a MIDI input runs.
    tc.midi = &MidiStartup::instance();
    // Another sync interface chosen: the CITP endpoint rescans the interfaces.
    tc.citp = &parts_->citpConfig;
    // MIDI patches bind the transport and the scrub digits; their feedback
    // goes out through the running MIDI input.
    parts_->timecodeMidi = platform::PlMake<PexaTimeCodeMidiTasks>(*timecode_);
    parts_->timecodeMidi->installHooks(
        {[](const std::string& text) {
             if (PxOController* controller = PxOController::instance())
                 controller->showStatusText(platform::PlString(text));
         },
         parts_->midi->midiOutput()});
    parts_->timecodeMidi->setMidiFeedbackTime(c.currTCEntry);
    PexaTimeCodeMidiTasks::setInstance(parts_->timecodeMidi.get());
    MidiStartup::instance().setAlerts(&ProcessAlertDisplay());
    MidiStartup::instance().setLaunchWoke([&c] { return (c.isFinishedLaunching() & kLaunchWoke) != 0; });
    timecode_->installServices(tc);

    // ---- Scenes ---------------------------------------------------------------
    // The play thread's scene hook, show loading and the edit lock's apply go
    // to the scene editor; triggers and the fixtures' scene list too.
    parts_->scenes.install();

    // ---- Editors -----------------------------------------------------------------
    // The palette store: loaded and saved with the show, recalled by OSC,
    // told by the fixtures of every preset an edit stores.
    parts_->palettes.install();
    // The keyframe rows: told by the fixtures of every keyframe stored or
    // deleted, and by the main controller of applied edits.
    parts_->keyframes = std::make_unique<KeyframesProgram>(c);
    parts_->keyframes->install();
    // The preset utilisation selects scenes in the scene editor, and the
    // editor's preset-keeping apply asks it whether edits can update presets.
    parts_->palettes.installSceneEditor(&parts_->scenes.editor());

    // ---- Interface ---------------------------------------------------------------
    // The themed windows hold their display passes back while drawing is
    // unsafe and before start-up is complete.
    DkWindowServices windows;
    windows.isSafeToDraw = [] { return PxOController::isSafeToDraw(); };
    windows.isFinishedLaunching = [&c] { return c.isFinishedLaunching(); };
    // The remembered value field takes the keyboard back on Tab.
    windows.clearPrevKeyboardFocus = [](QWidget* responder) { SafeLogicalFocus::instance().clearPrevKeyboardFocus(responder); };
    windows.editPrevKeyboardFocus = [] { return SafeLogicalFocus::instance().editPrevKeyboardFocus() != nullptr; };
    // It finds the field's row again by the fixture's name and the
    // parameter, in the fixture's panel or among its timeline rows.
    SafeLogicalFocus::instance().installValueEditorFinder(
        [](SafeLogicalFocus::Kind kind, const std::string& fixtureName, const std::string& rawTitle) -> PseudoView* {
            PxOControllerInterface* controller = InstalledFixtureServices().controller;
            FixtureCell* fixture = controller ? controller->fixtureWithName(platform::PlString(fixtureName)) : nullptr;
            if (!fixture) return nullptr;
            const QString title = QString::fromStdString(rawTitle);
            if (kind == SafeLogicalFocus::kValueEditorInTimeline) {
                auto* rows = dynamic_cast<FixtureTimeline*>(fixture->timeline());
                if (!rows) return nullptr;
                for (editors::ValueEditor* row : rows->calculateKeyViewLoopForView())
                    if (row->rawTitle() == title) return row;
                return nullptr;
            }
            auto* panel = dynamic_cast<FixtureController*>(fixture->fixtureController());
            FixturePanelMember* member = panel ? panel->findValueEditorByName(title) : nullptr;
            return member ? dynamic_cast<editors::ValueEditor*>(member->view()) : nullptr;
        });
    if (PxMainWindow* window = parts_->mainWindow.get())
        windows.addWindowToDocument = [window](QWidget* detached) { window->addWindowToDocument(detached); };
    InstallWindowServices(std::move(windows));

    // ---- Server and fixture views -----------------------------------------------
    // The patch dialog adds fixtures through the patch operations and posts
    // changes as reconfigure requests; a fixture's configuration request
    // opens it.
    pxpatch::InstallPatchDialog(&c);
    // The media catalogue and picker: the window menu's Media Library, the
    // console requests 9 and 11, remote content numbers.
    pxmedia::InstallMediaPicker(&c);
    // The fixture menu's commands: the patch sheet, the remote settings, the
    // server daemon's restart and the live model's reset, and the value
    // editor's pass-through label.
    FixtureMenuServices fixtureMenu;
    fixtureMenu.showUpdateWindow = [](FixtureCell& fixture, const platform::PlDictionary&, int, int, uint8_t,
                                      const platform::PlString&) {
        pxpatch::ShowUpdateWindowForFixtureNamed(fixture.fixtureName().str());
    };
    fixtureMenu.forceSendPexaRemoteCommand = [](uint32_t command, uint32_t address) {
        // The program's controller runs from the wake-up until the program ends.
        if (PxO_Control_Status* status = PxO_Control_Status::current())
            status->forceSendPexaRemoteCommand(command, address);
    };
    fixtureMenu.resetLiveModel = [](const platform::PlObject& live) {
        if (const platform::PlRef<PexaObject> server = live.as<PexaObject>()) server->resetForDaemonRestart();
    };
    fixtureMenu.showRemoteSettings = [](const platform::PlObject& live) {
        PexaRemote* remote = PexaRemote::instance();
        if (!remote) return;
        remote->showSettingsPanel(true);
        if (const platform::PlRef<PexaObject> server = live.as<PexaObject>()) remote->selectPexa(server.get());
    };
    fixtureMenu.passthroughArtnetString = [](const PassthroughArtnetInfo& info) {
        return editors::ValueEditor::passthroughArtnetString(info.enableSACN);
    };
    InstallFixtureMenuServices(std::move(fixtureMenu));
}

void PxProgram::wake(bool scheduleTimer) {
    PxOController& c = *controller_;
    c.beforeAwakeFromNib();
    c.awakeFromNib(scheduleTimer);
    // The audio device lists, kept up to date from here on; without a device
    // the log says so and LTC stays off.
    startAudioDeviceMonitoring();
    timecode_->awakeFromNib();
    c.applicationWillFinishLaunching();
    // The MIDI input starts once launch has woken; without a MIDI system the
    // log says MIDI is off and the program goes on.
    MidiStartup::instance().kickoffMIDIInput();
    if (parts_->mainWindow) {
        // The splash stays up until start-up completes (a relaunch shows none).
        if (!gFastRelaunch.load()) (new PexaSplashScreen)->orderFrontCenteredInPxWindowScreen(parts_->mainWindow.get());
        parts_->mainWindow->setWindowTitleFromShow();
        parts_->mainWindow->restoreSavedFrame();
        parts_->mainWindow->show();
        platform::PlLog(platform::PlLogLevel::Info, "main window shown: " + parts_->mainWindow->windowTitle().toStdString());
        // Where the timeline's ruler sits on the screen, once the window is
        // laid out and mapped: a script that drives the window by pointer
        // reads it here.
        if (TimelinePane* timeline = parts_->timeline.get())
            RunWhenOnScreen(timeline->ruler(), timeline, [timeline] {
                const QWidget& ruler = timeline->ruler();
                const QPoint at = ruler.mapToGlobal(QPoint(0, 0));
                const QWidget& add = timeline->addSequenceButton();
                const QPoint plus = add.mapToGlobal(add.rect().center());
                const QWidget& remove = timeline->deleteSequenceButton();
                const QPoint minus = remove.mapToGlobal(remove.rect().center());
                // The first row's name cell (whether the show has filled the
                // table yet or not); the rows below lie a row's height apart.
                SequenceTableView& table = timeline->sequenceTable();
                const int high = table.verticalHeader()->defaultSectionSize();
                const QPoint row = table.viewport()->mapToGlobal(
                    QPoint(table.columnViewportPosition(kSeqColumnName) + table.columnWidth(kSeqColumnName) / 2,
                           high / 2));
                const QRect first(0, 0, 0, high);
                platform::PlLog(platform::PlLogLevel::Debug,
                                "timeline ruler on screen at " + std::to_string(at.x()) + "," + std::to_string(at.y()) +
                                    " size " + std::to_string(ruler.width()) + "x" + std::to_string(ruler.height()) +
                                    ", add sequence at " + std::to_string(plus.x()) + "," + std::to_string(plus.y()) +
                                    ", delete sequence at " + std::to_string(minus.x()) + "," +
                                    std::to_string(minus.y()) + ", first sequence at " + std::to_string(row.x()) + "," +
                                    std::to_string(row.y()) + ", rows " + std::to_string(first.height()) + " high");
            });
    }
}

void PxProgram::stop() {
    if (stopped_) return;
    stopped_ = true;
    if (parts_->stallWatch) parts_->stallWatch->stop();
    controller_->stopPlaythread();
    network_->sendStreamTerminated();
    // The source's own input (audio capture, MIDI timecode) and the generator.
    timecode_->stop();
    timecode_->stopGeneratorThread();
    // The server side's process-wide services (the status controller, the
    // CITP endpoint) end with the program: a program made later hears its
    // servers on sockets of its own.
    EndServerStatus();
}

void PxProgram::InstallFixturePanels(PxOController& c, PxMainWindow& window) {
    // A fixture's panel opens inline in the main window's panel area (or in
    // a window of its own) with the value editor rows made from its profile.
    InstallFixturePanelMemberFactory(&parts_->panelRows);
    // A layer's "Geometry" page shows the layer on its server's surface.
    InstallFixtureGeometryAreaFactory(&parts_->geometryAreas);
    parts_->fixtureViews = std::make_unique<FixtureViewsHost>(InstalledFixtureEditServices().statusWindow);
    // One host makes all of a fixture's views: its keyframe block comes from
    // the keyframe timeline. (The browser follows its own tiles' clicks; a
    // fixture asking it to show itself would undo the operator's choice.)
    parts_->fixtureViews->setTimelineMaker(
        [](FixtureCell* fixture, CueValueGroup* paramInfo) { return MakeFixtureTimeline(fixture, paramInfo); });
    FixtureServices fixtures = InstalledFixtureServices();
    fixtures.views = parts_->fixtureViews.get();
    InstallFixtureServices(fixtures);
    // A panel that opens makes its fixture the browser's shown and selected one.
    if (parts_->browser) {
        browser::BrowserController* browser = &parts_->browser->controller();
        parts_->fixtureViews->setSelectedFixtureUpdater([browser](FixtureCell* f) { browser->updateSelectedFixture(f); });
    }
    FixtureEditServices edit = InstalledFixtureEditServices();
    edit.statusWindow = parts_->fixtureViews.get();
    InstallFixtureEditServices(edit);
    FixtureControllerHost host;
    host.panelArea = [&window] { return window.fixtureControllerSuperView(); };
    host.prepareForApplyEdits = [&c] { c.prepareForApplyEdits(); };
    host.applyEdits = [&c](FixtureCell* fixture) { c.applyEdits(platform::PlObject(fixture)); };
    host.isBlind = [] { return NetworkController::IsBlind() != 0; };
    host.setBlind = [&c](bool blind) { c.setBlind(blind); };
    host.modifierFlags = [] { return editors::CurrentEventModifierFlags(); };
    host.passthroughArtnetString = [](bool sacn) { return editors::ValueEditor::passthroughArtnetString(sacn); };
    // A double click on a layer's picture in its panel: the picker shows the
    // layer's library, placed the first time where the panel proposes.
    host.showMediaPicker = [](FixtureCell* layer) {
        auto* panel = layer ? dynamic_cast<FixtureController*>(layer->fixtureController()) : nullptr;
        pxmedia::ShowMediaLibraryWindowForRow(layer, "Library", [panel](QWidget* window) {
            return panel ? panel->getFrameForFloatingWindow(window) : QRect();
        });
    };
    if (parts_->browser) {
        // The rows show differing values of the browser's selection; hide
        // and the drag-out reach the fixtures selected there.
        browser::BrowserController* strip = &parts_->browser->controller();
        host.selection = [strip] { return strip->selection(); };
        host.selectedFixtureCells = [strip] { return strip->selectedFixtureCells(0); };
        host.updateEncoderWarnings = [strip] { strip->updateEncoderWarnings(); };
    }
    host.inDefaultRunLoopMode = [] {
        return platform::RunLoop::Main().CurrentMode() == platform::kRunLoopDefaultMode;
    };
    FixtureController::setHost(std::move(host));
    // The pane is as wide as a panel from the first layout on; a small
    // screen's compact panels narrow it when the first one opens.
    window.setFixturePanelWidth(FixtureController::panelWidth());
    const bool browserShowsPanels = parts_->browser != nullptr;
    // The list of panels the log reads is the handler's own and kept from
    // tick to tick: a tick allocates nothing for it, and looks it up again
    // only when the fixtures or their panels changed.
    window.addUpdateHandler([&c, &window, browserShowsPanels, shown = false, log = std::make_shared<ShownPanelLog>(),
                             panels = std::make_shared<FixturePanelList>(),
                             displayTick = std::make_shared<PxFixtureDisplayTick>()]() mutable {
        if (!shown && (c.isFinishedLaunching() & kLaunchStartupComplete)) {
            shown = true;
            // Without the server browser, whose selected tile's panel the
            // area shows, it holds the first layer's.
            if (!browserShowsPanels) {
                std::vector<FixtureCell*> fixtures;
                for (const platform::PlRef<FixtureCell>& f : c.fixtureCells()) fixtures.push_back(f.get());
                ShowFirstLayerPanel(fixtures);
            }
        }
        // Every fixture's own display refresh, with the tick's count.
        displayTick->refresh(c.fixtureCells(), c.sUpdateCount);
        window.setFixturePanelWidth(FixtureController::panelWidth());
        if (shown) {
            panels->panels(c.fixtureCells(), FixtureCell::rootsGeneration());
            LogShownLayerPanel(*panels, log.get());
        }
    });
}

void PxProgram::ShowFirstLayerPanel(const std::vector<FixtureCell*>& fixtures) {
    for (FixtureCell* f : fixtures) {
        if (f->pxFixId() != kPxFixIdLayer || f->isBackup()) continue;
        f->showFixtureController(false);
        return;
    }
}

// What the two lines last reported, as the values they are made of: the
// lines are built only when one of these differs, not on every tick.
struct PxProgram::ShownPanelLog {
    // The row's text goes with its line but makes no new one: it moves on
    // every tick of a playing show, and the line says where the row is and
    // what it edits.
    struct Row {
        QString title;
        std::string kind;
        QPoint at;
        bool operator==(const Row&) const = default;
    };
    struct Field {
        QString title;
        QPoint at;
        int channel = 0;
        QPoint picture;
        QPoint pickerButton;
        bool operator==(const Field&) const = default;
    };
    std::optional<Row> row;
    std::optional<Field> field;
    std::string fieldLine;
    // A shown layer panel's opacity row and where its parts are on the
    // screen: read again only once a widget moved, showed, hid or a window
    // changed (or the panels did), since walking up the widgets for each
    // place on every tick costs a playing show more than all the lines.
    struct Shown {
        FixtureController* panel = nullptr;
        QPointer<editors::ValueEditor> editor;
        QPoint valueAt, timeAt, presetAt, picture;
        QPoint pickerButton{-1, -1};
    };
    std::vector<Shown> shown;
    bool placesRead = false;
    std::uint64_t geometry = 0;
    std::uint64_t panelBuilds = 0;
};

void PxProgram::LogShownLayerPanel(const FixturePanelList& panels, ShownPanelLog* log) {
    // Where a shown layer panel's opacity field sits on the screen, once laid
    // out, and again whenever another panel is shown or the field moves (a
    // dialog closing, the other mode's panes): a script that drives the
    // window by pointer reads the latest line.
    const std::uint64_t geometry = ScreenGeometryGeneration();
    bool placesGone = false;
    for (const ShownPanelLog::Shown& s : log->shown) placesGone = placesGone || !s.editor;
    if (!log->placesRead || placesGone || geometry != log->geometry || panels.builds() != log->panelBuilds) {
        log->placesRead = true;
        log->geometry = geometry;
        log->panelBuilds = panels.builds();
        log->shown.clear();
        for (const FixturePanelList::Entry& entry : panels.entries()) {
            FixtureController* panel = entry.layer ? entry.panel : nullptr;
            if (!panel || !panel->isVisible()) continue;
            // Not before the window is mapped: a click sent there would miss.
            if (const QWidget* header = panel->header(); header && !IsOnScreen(*header)) continue;
            FixturePanelMember* row = panel->findValueEditorByName(QStringLiteral("Opacity"));
            auto* editor = row ? dynamic_cast<editors::ValueEditor*>(row->view()) : nullptr;
            if (!editor) continue;
            // A field inside a tab page lives in the page's hidden tree: it
            // stands on screen where the page's root shows it.
            const auto onScreen = [editor](const QWidget& field, QPoint point) {
                QPoint offset;
                if (PseudoRootView* root =
                        PseudoView::livesInOffscreenWindow(&field) ? editor->onscreenRoot(&offset) : nullptr)
                    return root->mapToGlobal(offset + field.mapTo(editor, point));
                return field.mapToGlobal(point);
            };
            ShownPanelLog::Shown s;
            s.panel = panel;
            s.editor = editor;
            // The field of a value, time or delay, or the recall half of the
            // preset field, whichever the row shows.
            if (editor->toNumericValue && editor->toNumericValue->isVisible())
                s.valueAt = onScreen(*editor->toNumericValue, editor->toNumericValue->rect().center());
            if (editor->toTimeOrDelay && editor->toTimeOrDelay->isVisible())
                s.timeAt = onScreen(*editor->toTimeOrDelay, editor->toTimeOrDelay->rect().center());
            if (editors::ValuePresetField* preset = editor->toValuePresetField; preset && preset->isVisible()) {
                const QRect field = preset->rect();
                s.presetAt = onScreen(*preset, QPoint((field.center().x() + field.right()) / 2, field.center().y()));
            }
            // And where the header's picture is, and the library row's media
            // picker button while its page is shown (else -1,-1).
            if (FixtureControllerView* header = panel->header())
                s.picture = header->mapToGlobal(header->imageRect().center().toPoint());
            FixturePanelMember* library = panel->findValueEditorByName(QStringLiteral("Library"));
            if (auto* libraryRow = library ? dynamic_cast<editors::ValueEditor*>(library->view()) : nullptr) {
                QWidget* button = libraryRow->toMediaPicker;
                QPoint rowAt;
                PseudoRootView* root = button && libraryRow->isVisible() ? libraryRow->onscreenRoot(&rowAt) : nullptr;
                if (root && root->isVisible()) s.pickerButton = root->mapToGlobal(rowAt + button->geometry().center());
            }
            log->shown.push_back(std::move(s));
        }
    }
    for (const ShownPanelLog::Shown& s : log->shown) {
        FixtureController* panel = s.panel;
        editors::ValueEditor* editor = s.editor;
        // What the row edits now, and where.
        std::string kind;
        QPoint kindAt;
        QString kindText;
        if (editor->toNumericValue && editor->toNumericValue->isVisible()) {
            kind = "value";
            kindAt = s.valueAt;
            kindText = editor->toNumericValue->text();
        } else if (editor->toTimeOrDelay && editor->toTimeOrDelay->isVisible()) {
            kind = editor->editingFadeMode().type == 2 ? "delay" : "time";
            kindAt = s.timeAt;
            kindText = editor->toTimeOrDelay->text();
        } else if (editors::ValuePresetField* preset = editor->toValuePresetField; preset && preset->isVisible()) {
            kind = "preset";
            kindAt = s.presetAt;
            kindText = preset->idleText();
        }
        if (!kind.empty()) {
            ShownPanelLog::Row now{panel->rawTitle(), kind, kindAt};
            if (!log->row || !(*log->row == now)) {
                const std::string line = "opacity row of '" + now.title.toStdString() + "' edits " + kind + " at " +
                                         std::to_string(kindAt.x()) + "," + std::to_string(kindAt.y()) + ": '" +
                                         kindText.toStdString() + "'";
                platform::PlLog(platform::PlLogLevel::Debug, line);
                log->row = std::move(now);
            }
        }
        if (!editor->toNumericValue || !editor->toNumericValue->isVisible()) continue;
        const QPoint at = s.valueAt;
        const CueValueController* model = editor->cueValueController();
        ShownPanelLog::Field now{panel->rawTitle(), at, model ? model->dmxAddress : 0, s.picture, s.pickerButton};
        if (log->field && *log->field == now) return;
        const std::string line = "fixture panel of '" + now.title.toStdString() + "' shown, opacity field at " +
                                 std::to_string(at.x()) + "," + std::to_string(at.y()) + " channel " +
                                 std::to_string(now.channel) + ", picture at " + std::to_string(s.picture.x()) + "," +
                                 std::to_string(s.picture.y()) + ", picker button at " +
                                 std::to_string(s.pickerButton.x()) + "," + std::to_string(s.pickerButton.y());
        if (line != log->fieldLine) platform::PlLog(platform::PlLogLevel::Debug, line);
        log->fieldLine = line;
        log->field = std::move(now);
        return;
    }
}

std::vector<PxProgram::ServicePoint> PxProgram::servicePoints() const {
    const PxOServices& s = controller_->services();
    std::vector<ServicePoint> points = {
        {"SbPModelTask::InstallSetupHooks", SbPModelTask::SetupHooksInstalled(), {}},
        {"VTaskManager::InstallApplication", static_cast<bool>(VTaskManager::Application().terminate), {}},
        {"PxOServices::NetControl", s.NetControl != nullptr, {}},
        {"PxOServices::tcInput", s.tcInput != nullptr, {}},
        {"InstallFixtureServices (controller)", InstalledFixtureServices().controller != nullptr, {}},
        {"InstallFixtureSupportEngines",
         FixtureSupport::isKnownSupportFile("PxO_support") && FixtureSupport::isKnownSupportFile("_ShowController"),
         {}},
        {"InstallPatchBlueprintMaker", PxPatchBlueprintMakerInstalled(), {}},
        {"InstallFixtureMenuServices", static_cast<bool>(InstalledFixtureMenuServices().forceSendPexaRemoteCommand), {}},
        {"SafeLogicalFocus::installValueEditorFinder", SafeLogicalFocus::instance().hasValueEditorFinder(), {}},
        {"PexaTimeCodeInput::setPlaythreadQueue", timecode_->playthreadQueue() != nullptr, {}},
        {"PexaTimeCodeInputServices::reader", timecode_->services().reader != nullptr, {}},
        {"PexaTimeCodeInputServices::audioDevices", timecode_->services().audioDevices != nullptr, {}},
        {"PexaTimeCodeInputServices::midi", timecode_->services().midi != nullptr, {}},
        {"PxOServices::midi", s.midi != nullptr, {}},
        {"InstallFixtureEditServices (midiOutput) and InstallFixtureServices (midi)",
         parts_->midi && parts_->midi->fixturesInstalled(), {}},
        {"MidiPrefs::installPatchLoader", MidiPrefs::patchLoaderInstalled(), {}},
        {"PxOServices::sceneEditor", parts_->scenes.editorInstalled(), {}},
        {"ArtNetTrigger::InstallScenes", parts_->scenes.artNetTriggerInstalled(), {}},
        {"InstallFixtureEditServices (sceneList)", parts_->scenes.fixtureSceneListInstalled(), {}},
        {"PexaTimeCodeInputServices::sceneEditor", parts_->scenes.playStateInstalled(), {}},
        {"DScene::InstallSunTimes", parts_->scenes.sunTimesInstalled(), {}},
        {"DScenesPlaythread::installMidiTasks", parts_->scenes.midiInstalled(), {}},
        {"DScenesPlaythread::installOscFeedback and the OSC scene addresses", parts_->scenes.oscInstalled(), {}},
        {"OscPlaythreadMgr::installServices (host)", parts_->osc && parts_->osc->hostInstalled(), {}},
        {"InstallFixtureEditServices (osc)", parts_->osc && parts_->osc->fixturesInstalled(), {}},
        {"PxOServices::osc", s.osc != nullptr, {}},
        {"PxOServices::serial", s.serial != nullptr, {}},
        {"FixtureSupport::InstallMaker (SerialDevice_support)", parts_->serial && parts_->serial->supportInstalled(), {}},
        {"InstallNetSerialCommandFormatter", parts_->serial && parts_->serial->formatterInstalled(), {}},
        {"InstallFixtureEditServices (statusWindow)", parts_->serial && parts_->serial->statusWindowInstalled(), {}},
        {"ValueEditorSerialCommand::installHost", parts_->serial && parts_->serial->editorHostInstalled(), {}},
        {"OscPlaythreadMgrServices::menu", OscPlaythreadMgr::instance().services().menu != nullptr,
         platform::PlApplication::hasWindowSystem() ? "" : "without a window system the program has no menus"},
        {"OscPlaythreadMgrServices::palettes", parts_->palettes.oscInstalled(), {}},
        {"PxPaletteShowData::installHost", parts_->palettes.storeInstalled(), {}},
        {"InstallFixtureEditServices (palette)", parts_->palettes.fixturesInstalled(), {}},
        {"PxOServices::palettes", parts_->palettes.controllerInstalled(), {}},
        {"OscPlaythreadMgrServices::browser", parts_->browser && parts_->browser->oscInstalled(), {}},
        {"MidiControl::setBrowserTarget", parts_->browser && parts_->browser->midiInstalled(), {}},
        {"InstallFixtureEditServices (browser)", parts_->browser && parts_->browser->fixturesInstalled(), {}},
        {"DPresetUtilization::installHost", parts_->palettes.utilizationInstalled(), {}},
        {"DScenesViewController::setCanUpdateWithPresetsCheck", parts_->palettes.sceneEditorInstalled(), {}},
        {"PexaTimeCodeInput::setTimeCodeDelegate", timecode_->timeCodeDelegate() != nullptr, {}},
        {"PexaTimeCodeInputServices::alerts", timecode_->services().alerts != nullptr, {}},
        {"NetworkControllerHost::Install", NetworkControllerHost::Installed() != nullptr, {}},
        {"ArtNetTrigger::InstallShowData", ArtNetTrigger::InstalledShowData() != nullptr, {}},
        {"PxOServices::alerts", s.alerts != nullptr, {}},
        {"PxOServices::cueValues", s.cueValues != nullptr, {}},
        {"PxOServices::pexaEths", s.pexaEths != nullptr, {}},
        // The neighbours of later subsystems: each says what it waits for, and
        // the subsystem that brings it installs it above and drops the reason.
        {"PxOServices::toSequenceController", s.toSequenceController != nullptr, {}},
        {"PxOServices::fixtureTimeline", parts_->keyframes && parts_->keyframes->controllerInstalled(), {}},
        {"InstallFixtureEditServices (timelineRows)", parts_->keyframes && parts_->keyframes->rowsInstalled(), {}},
        {"PxOServices::mediaPicker, MediaPicker::installHost and the media library's host",
         pxmedia::MediaPickerInstalled(), {}},
        {"PxOServices::cueInspector", parts_->keyframes && parts_->keyframes->inspectorInstalled(), {}},
        {"PxOServices::mainWindow", s.mainWindow != nullptr,
         platform::PlApplication::hasWindowSystem() ? "" : "without a window system the program runs headless"},
        {"PxOServices::ruler", s.ruler != nullptr,
         platform::PlApplication::hasWindowSystem() ? "" : "the ruler lives in the main window"},
        {"PxPaletteController::installServices", parts_->paletteWindow && parts_->paletteWindow->installed(),
         platform::PlApplication::hasWindowSystem() ? "" : "the palette window is shown from the main window"},
        {"PxOServices::frameObserver", s.frameObserver != nullptr, "only measuring programs and tests watch the frames"},
        {"InstallFixtureServices (views)", InstalledFixtureServices().views != nullptr,
         platform::PlApplication::hasWindowSystem() ? "" : "a fixture's panel and keyframe rows live in the main window"},
        {"InstallFirstSceneStore", FirstSceneStoreInstalled(),
         platform::PlApplication::hasWindowSystem() ? "" : "the scene list lives in the main window"},
        {"VAlert::InstallDisplay", VAlert::InstalledDisplay() != nullptr, {}},
        {"InstallWindowServices", static_cast<bool>(WindowServices().isSafeToDraw), {}},
        {"main-thread alert records (data tag 98)", parts_->alertDispatcher != nullptr, {}},
        {"SbQueueBlob::InstallMaker (VBlob::InstallHooks)", SbQueueBlob::MakerInstalled(), {}},
        {"SbLog::InstallShowDataLookup", SbLog::InstalledShowDataLookup() != nullptr, {}},
        {"SbDataMgr::InstallRecordConverter", SbDataMgr::GetRecordConverter() != nullptr, {}},
        {"SbConsoleState::InstallWindowTestSwitch", SbConsoleState::WindowTestSwitchInstalled(), {}},
        {"PxOServices::serverStatus", s.serverStatus != nullptr, {}},
        {"PxPatch::installHost, InstallConfigurationDialogOpener and PxOServices::patchDialog",
         pxpatch::PatchDialogInstalled(), {}},
        {"InstallFixtureEditServices (serverStatus)", InstalledFixtureEditServices().serverStatus != nullptr, {}},
        {"PexaTimeCodeInputServices::citp", timecode_->services().citp != nullptr, {}},
        {"PexaTimeCodeMidiTasks::setInstance", PexaTimeCodeMidiTasks::instance() != nullptr, {}},
        {"PxStallWatch (main-thread stall log)", parts_->stallWatch != nullptr, {}},
        {"PrefControllerHooks (media window float, timeline redraw, library reset)",
         PrefController::hooks().mediaWindowFloating && PrefController::hooks().redrawTimelines &&
             PrefController::hooks().resetLibrary,
         {}},
    };
    return points;
}
