#include "scenes/DScenesAppGlue.h"

#include "app/PxOController.h"
#include "app/document/PxDocument.h"
#include "app/netdmx/ArtNetTrigger.h"
#include "app/playback/PxUndoManager.h"
#include "control/midi/MIDI_Input.h"
#include "control/osc/OscPlaythreadMgr.h"
#include "control/timecode/PexaTimeCodeInput.h"
#include "fixtures/FixtureEditServices.h"
#include "fixtures/MidiProtocol.h"
#include "foundation/VNSDateCategory.h"
#include "platform/foundation/PlLog.h"
#include "scenes/DSceneList.h"

using platform::PlDictionary;
using platform::PlObject;
using platform::PlString;

namespace {

bool IdFits(std::int64_t id) {
    return id > 0 && id <= static_cast<std::int64_t>(UINT32_MAX);
}

} // namespace

struct DScenesAppGlue::Adapters {
    Adapters(PxOController& c, PexaTimeCodeInput* t, DScenesPlaythread& e, DScenesViewController& v)
        : host(c, t), editorService(v, e), artNet(e), playState(v), sceneList(v, c), sun(t) {}

    // The main controller's scene operations.
    struct Host final : DScenesHost {
        Host(PxOController& c, PexaTimeCodeInput* t) : controller(c), timecode(t) {}
        void recallScene(const PlString& key, int pbmode) override {
            controller.recallScene(key, nullptr, pbmode);
        }
        TCVal safeReadPlayHeadTime() override { return controller.safeReadPlayHeadTime(); }
        void showStatusText(const PlString& text) override {
            platform::PlLog(platform::PlLogLevel::Info, "status: " + text.str());
        }
        void showStatusText(const PlString& text, bool yellow) override { controller.showStatusText(text, yellow); }
        bool isTimecodePlaying() override { return timecode && timecode->isPlaying(); }
        void calculateTimingRange(bool maximize) override { controller.calculateTimingRange(maximize); }
        bool goToTimecodeInScene(const DScene& scene) override {
            return controller.goToTimecodeInScene(scene.tcVal());
        }
        PlString updateScene(const DScene& scene, int code, const PlDictionary& dict,
                             bool createNew) override {
            return controller.updateScene(scene.key(), code, dict, createNew);
        }
        bool hasManualUndo() override { return controller.hasManualUndo(); }
        void discardManualEdits() override { controller.discardManualEdits(); }
        void prepareForApplyEdits(bool autoApply) override {
            controller.prepareForApplyEdits(autoApply, nullptr);
        }
        void unlockPlaythreadApplyEdits() override { controller.unlockPlaythreadApplyEdits(); }
        void setIsManualChange(bool manual) override {
            if (controller.toDocument) controller.toDocument->setIsManualChange(manual);
        }
        platform::UndoManager* undoManager() override { return controller.undoManager(); }
        PxOController& controller;
        PexaTimeCodeInput* timecode;
    } host;

    // The scene editor as the main controller calls it.
    struct EditorService final : DScenesViewControllerService {
        EditorService(DScenesViewController& v, DScenesPlaythread& e) : editor(v), engine(e) {}
        void executeCueForTime(TCVal time, int pbmode, bool isPlaying) override {
            editor.executeCueForTime(time, pbmode, isPlaying);
        }
        void timecodeRestarting(double seconds) override { editor.timecodeRestarting(seconds); }
        DScene* firstAndOnlySelectedSceneInTable() override {
            return editor.firstAndOnlySelectedSceneInTable();
        }
        bool isAutoApplyingEdits() override { return editor.isAutoApplyingEdits(); }
        std::int64_t lastRecalledSceneKey() override { return editor.lastRecalledSceneKey(); }
        void setLastRecalledSceneKey(std::int64_t key) override {
            if (IdFits(key)) editor.setLastRecalledSceneKey(static_cast<DSceneID>(key));
        }
        PlString sceneKey(DScene* scene) override { return scene ? scene->key() : PlString(); }
        std::int64_t sceneUniqueID(DScene* scene) override { return scene ? scene->uniqueID() : 0; }
        void applyEdits(const PlObject& sender) override { editor.applyEdits(sender); }
        void validateSceneIDs(const PlDictionary& showData) override {
            DSceneList::validateSceneIDs(showData);
        }
        void setScenes(const PlDictionary& scenes, platform::RecursiveLock* lock) override {
            editor.setScenes(scenes, lock);
        }
        bool sceneTimingRange(TCVal* first, TCVal* last) override {
            if (first) *first = engine.minTCVal();
            if (last) *last = engine.maxTCVal();
            return true;
        }
        void setBlind(bool blind) override { editor.setBlind(blind); }
        DScenesViewController& editor;
        DScenesPlaythread& engine;
    } editorService;

    // The Art-Net and sACN scene trigger.
    struct ArtNet final : ArtNetTriggerScenes {
        explicit ArtNet(DScenesPlaythread& e) : engine(e) {}
        std::string sceneStrForCueHigh(int high, int low, int digits) override {
            return DScenesPlaythread::sceneStrForCueHigh(high, low, digits).str();
        }
        std::optional<std::string> recallSceneByNumber(const std::string& number, int digits) override {
            const PlString answer = engine.recallSceneByNumber(PlString(number), digits);
            if (answer.isNil()) return std::nullopt;
            return answer.str();
        }
        DScenesPlaythread& engine;
    } artNet;

    // The timecode input's play and pause.
    struct PlayState final : DScenesPlayStateService {
        explicit PlayState(DScenesViewController& v) : editor(v) {}
        void setIsPlaying(bool playing) override { editor.setIsPlaying(playing); }
        DScenesViewController& editor;
    } playState;

    // The fixtures' view of the scene list.
    struct SceneList final : FixtureSceneListInterface {
        SceneList(DScenesViewController& v, PxOController& c) : editor(v), controller(c) {}
        PlString manualUndoRefSceneKey() override {
            return DScene::keyFromUniqueID(editor.manualUndoRefSceneKey());
        }
        void setApplyEditsDataChanged() override { editor.setApplyEditsDataChanged(); }
        bool isSceneSelected(const PlString& key) override {
            const platform::PlRef<DScene> dummy = DScene::dummySceneWithKey(key);
            return editor.isSelectedScene(dummy.get());
        }
        PlString onlySelectedSceneKey() override {
            const std::set<DSceneID>& ids = editor.sceneSelectedUniqueIDs();
            return ids.size() == 1 ? DScene::keyFromUniqueID(*ids.begin()) : PlString();
        }
        PlString lastRecalledSceneKey() override {
            return DScene::keyFromUniqueID(editor.lastRecalledSceneKey());
        }
        void setLastRecalledSceneKey(std::uint32_t key) override { editor.setLastRecalledSceneKey(key); }
        void setSceneToRecall(const PlString& key, const PlString&) override {
            if (DScene* scene = editor.sceneForKey(key)) {
                editor.setSceneToRecall(scene);
                return;
            }
            const platform::PlRef<DScene> dummy = DScene::dummySceneWithKey(key);
            editor.setSceneToRecall(dummy.get());
        }
        void recallManualEditScene() override {
            const platform::PlRef<DScene> manual =
                DScene::dummySceneWithKey(DScene::keyFromUniqueID(kManualChangeSceneID));
            editor.setSceneToRecall(manual.get());
        }
        DScenesViewController& editor;
        PxOController& controller;
    } sceneList;

    // OSC: the scene addresses go to the engine, and the engine's feedback
    // of a recalled scene goes out to every OSC client.
    struct OscScenes final : OscSceneHandler {
        explicit OscScenes(DScenesPlaythread& e) : engine(e) {}
        PlString oscMessage(const PlDictionary& message, const PlString& controlName) override {
            return engine.oscMessage(message, controlName);
        }
        void sendOscFeedback() override { engine.sendOscFeedback(); }
        DScenesPlaythread& engine;
    } oscScenes{artNet.engine};
    struct OscOut final : DScenesOscFeedback {
        bool isOutputtingFeedback() override { return OscPlaythreadMgr::isOutputtingFeedback(); }
        void sendCommand(const PlString& path, const PlString& value) override {
            // The value is a scene number's text or 0 and 1.
            const double v = std::strtod(value.UTF8String(), nullptr);
            const platform::PlNumber number = value.containsString(".")
                                                  ? platform::PlNumber::numberWithDouble(v)
                                                  : platform::PlNumber::numberWithInt(static_cast<int>(v));
            OscPlaythreadMgr::instance().sendCommand(OscPlaythreadMgr::messageForPath(path, number));
        }
    } oscOut;

    // MIDI: the engine's trigger tasks go into the MIDI input's tables with a
    // target that hands a fired task back to the engine.
    struct MidiTarget final : platform::PlBase, MidiProtocol {
        explicit MidiTarget(DScenesPlaythread& e) : engine(e) {}
        void midiControlParam(const PlObject& value, const PlDictionary& task) override {
            engine.midiControlParam(value.intValue(), task);
        }
        PlDictionary midiTaskForControlName(const PlString& name, const PlDictionary& item) override {
            return engine.midiTaskForControlName(name, item);
        }
        const void* midiTaskOwner() const override { return &engine; }
        std::string className() const override { return "DScenesPlaythread"; }
        DScenesPlaythread& engine;
    };
    struct Midi final : DScenesMidiTasks {
        explicit Midi(DScenesPlaythread& e) : target(platform::PlMake<MidiTarget>(e)) {}
        void removeAllMidiTasksWithTarget(DScenesPlaythread* engine) override {
            if (MIDI_Input* input = MIDI_Input::instance())
                input->removeAllMidiTasksWithTarget(static_cast<const void*>(engine));
        }
        PlString addMidiTask(const PlDictionary& task, DScenesPlaythread*) override {
            MIDI_Input* input = MIDI_Input::instance();
            if (!input) return PlString();
            const PlDictionary withTarget = PlDictionary::mutableDictionaryWithDictionary(task);
            withTarget.setObject(PlObject(target), "Target");
            return input->addMidiTask(withTarget);
        }
        platform::PlRef<MidiTarget> target;
    } midi{artNet.engine};

    // Today's sun times at the timecode input's place.
    struct Sun final : DSceneSunTimes {
        explicit Sun(PexaTimeCodeInput* t) : timecode(t) {}
        double sunset() override {
            double rise = 0;
            return timecode ? VNSDateCategory::sunsetForLongitude(timecode->longitude.load(),
                                                                  timecode->latitude.load(), &rise)
                            : 0;
        }
        double sunrise() override {
            double rise = 0;
            if (timecode)
                VNSDateCategory::sunsetForLongitude(timecode->longitude.load(), timecode->latitude.load(),
                                                    &rise);
            return rise;
        }
        PexaTimeCodeInput* timecode;
    } sun;
};

DScenesAppGlue::DScenesAppGlue(PxOController& controller, PexaTimeCodeInput* timecode)
    : controller_(controller), timecode_(timecode) {
    editor_ = std::make_unique<DScenesViewController>(engine_);
    adapters_ = std::make_unique<Adapters>(controller, timecode, engine_, *editor_);
}

DScenesAppGlue::~DScenesAppGlue() {
    if (!installed_) return;
    if (DScenesViewController::instance() == editor_.get()) DScenesViewController::setInstance(nullptr);
    PxOServices services = controller_.services();
    if (services.sceneEditor == &adapters_->editorService) {
        services.sceneEditor = nullptr;
        controller_.installServices(services);
    }
    if (ArtNetTrigger::InstalledScenes() == &adapters_->artNet) ArtNetTrigger::InstallScenes(nullptr);
    FixtureEditServices edit = InstalledFixtureEditServices();
    if (edit.sceneList == &adapters_->sceneList) {
        edit.sceneList = nullptr;
        InstallFixtureEditServices(edit);
    }
    if (timecode_ && timecode_->services().sceneEditor == &adapters_->playState) {
        PexaTimeCodeInputServices t = timecode_->services();
        t.sceneEditor = nullptr;
        timecode_->installServices(t);
    }
    if (DScene::InstalledSunTimes() == &adapters_->sun) DScene::InstallSunTimes(nullptr);
    if (OscPlaythreadMgr::instance().services().scenes == &adapters_->oscScenes) {
        OscPlaythreadMgrServices osc = OscPlaythreadMgr::instance().services();
        osc.scenes = nullptr;
        OscPlaythreadMgr::instance().installServices(osc);
    }
    engine_.installOscFeedback(nullptr);
    if (engine_.midiTasksInstalled() == &adapters_->midi) {
        adapters_->midi.removeAllMidiTasksWithTarget(&engine_);
        engine_.installMidiTasks(nullptr);
    }
    controller_.setConsoleEventHandler(DScenesPlaythread::kSceneTriggeredNotificationType, nullptr);
    controller_.setConsoleEventHandler(18, nullptr);
    engine_.installHost(nullptr);
}

void DScenesAppGlue::install() {
    installed_ = true;
    DScenesViewController::setInstance(editor_.get());
    editor_->installHost(&adapters_->host);
    editor_->awakeFromNib();
    engine_.setPlaythreadLock(&controller_.playthreadLock);

    PxOServices services = controller_.services();
    services.sceneEditor = &adapters_->editorService;
    controller_.installServices(services);
    ArtNetTrigger::InstallScenes(&adapters_->artNet);
    FixtureEditServices edit = InstalledFixtureEditServices();
    edit.sceneList = &adapters_->sceneList;
    InstallFixtureEditServices(edit);
    if (timecode_) {
        PexaTimeCodeInputServices t = timecode_->services();
        t.sceneEditor = &adapters_->playState;
        timecode_->installServices(t);
    }
    DScene::InstallSunTimes(&adapters_->sun);
    OscPlaythreadMgrServices osc = OscPlaythreadMgr::instance().services();
    osc.scenes = &adapters_->oscScenes;
    OscPlaythreadMgr::instance().installServices(osc);
    engine_.installOscFeedback(&adapters_->oscOut);
    engine_.installMidiTasks(&adapters_->midi);
    editor_->setLastMidiProvider([] {
        DScenesViewController::LastMidi last;
        if (const MIDI_Input* input = MIDI_Input::instance()) {
            last.showControlCue = input->latestShowControlGoCue();
            const MidiRawInputData cc = input->latestControlChange();
            last.controlChange = cc.bytes[0] == 0xFF ? 65535 : cc.bytes[1];
            last.noteOn = input->latestNoteOnVelocity() == 255 ? -1 : input->latestNoteOn();
        }
        return last;
    });

    // A recall the play thread posted selects its row on the main thread; new
    // sun times move the anchored scenes.
    DScenesViewController& editor = *editor_;
    controller_.setConsoleEventHandler(
        DScenesPlaythread::kSceneTriggeredNotificationType,
        [&editor](const PlDictionary& request) { editor.handleSceneTriggeredNotification(request); });
    controller_.setConsoleEventHandler(18, [&editor](const PlDictionary&) { editor.sunsetChanged(); });
}

bool DScenesAppGlue::editorInstalled() const {
    return controller_.services().sceneEditor == &adapters_->editorService;
}
bool DScenesAppGlue::artNetTriggerInstalled() const {
    return ArtNetTrigger::InstalledScenes() == &adapters_->artNet;
}
bool DScenesAppGlue::fixtureSceneListInstalled() const {
    return InstalledFixtureEditServices().sceneList == &adapters_->sceneList;
}
bool DScenesAppGlue::playStateInstalled() const {
    return timecode_ && timecode_->services().sceneEditor == &adapters_->playState;
}
bool DScenesAppGlue::midiInstalled() const {
    return engine_.midiTasksInstalled() == &adapters_->midi;
}
bool DScenesAppGlue::oscInstalled() const {
    return OscPlaythreadMgr::instance().services().scenes == &adapters_->oscScenes &&
           engine_.oscFeedbackInstalled() == &adapters_->oscOut;
}
bool DScenesAppGlue::sunTimesInstalled() const {
    return DScene::InstalledSunTimes() == &adapters_->sun;
}
