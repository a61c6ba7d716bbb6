// The program's start-up composition: what each later subsystem installs in
// the lower ones, section by section in the order of building.

#include "app/PxProgram.h"

#include "app/netdmx/NetworkController.h"
#include "app/patchops/PxO_support.h"
#include "app/patchops/PxPatchOperations.h"
#include "control/ltc/PexaAudioDevices.h"
#include "control/ltc/PexaTimecodeReader.h"
#include "control/midi/MidiStartup.h"
#include "control/timecode/PexaTimeCodeInput.h"
#include "control/timecode/PexaTimeCodeSupportEnvironment.h"
#include "fixtures/FixtureServices.h"
#include "fixtures/FixtureSupport.h"
#include "foundation/VTaskManager.h"
#include "patch/VShowDataPatchLink.h"
#include "profiles/PXShowData.h"
#include "runtime/SbPModelTask.h"
#include "servers/PxPatchCommon.h"
#include "showfiles/SbDataLog.h"
#include "showfiles/SbDataMgr.h"
#include "showfiles/SbShowFileMgr.h"

// What the program keeps beside the controller for its whole run.
struct PxProgram::Parts {
    explicit Parts(PxProgram& program) : supportEnvironment(program.controller_->isInSceneMode, program.timecode_) {}

    // The media-server engines read the timecode input's time lock and the
    // controller's mode through it.
    PexaTimeCodeSupportEnvironment supportEnvironment;
};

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
    VTaskManager::InstallApplication({});
    FixtureSupport::RemoveAllMakers();
    timecode_->setPlaythreadQueue(nullptr);
}

void PxProgram::install() {
    installed_ = true;
    PxOController& c = *controller_;

    // ---- Model task and queues --------------------------------------------
    InstallModelHooks();

    // ---- Process supervisor -------------------------------------------------
    VTaskManagerApplication app;
    app.savePreferencesAndState = [&c] { c.savePreferencesAndState(); };
    app.hasFinishedLaunching = [&c] { return (c.isFinishedLaunching() & kLaunchStartupComplete) != 0; };
    app.terminate = [&c] { c.terminate(); };
    VTaskManager::InstallApplication(app);

    // ---- Application and playback ------------------------------------------
    PxOServices services = c.services();
    services.NetControl = network_.get();
    services.tcInput = timecode_;
    // MIDI entries of the play-thread queue go to the running MIDI input.
    services.midi = &MidiStartup::instance();
    c.installServices(services);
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
    // LTC from audio: the reader decodes the chosen input channel and hands
    // its records to the input; the device list says which inputs exist.
    PexaTimeCodeInputServices tc = timecode_->services();
    tc.reader = &PexaTimecodeReader::instance();
    tc.audioDevices = &PexaAudioDeviceList::instance();
    // MIDI timecode: the source switch makes sure a MIDI input runs.
    tc.midi = &MidiStartup::instance();
    MidiStartup::instance().setAlerts(c.services().alerts);
    timecode_->installServices(tc);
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
}

void PxProgram::stop() {
    if (stopped_) return;
    stopped_ = true;
    controller_->stopPlaythread();
    timecode_->stopGeneratorThread();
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
        {"PexaTimeCodeInput::setPlaythreadQueue", timecode_->playthreadQueue() != nullptr, {}},
        {"PexaTimeCodeInputServices::reader", timecode_->services().reader != nullptr, {}},
        {"PexaTimeCodeInputServices::audioDevices", timecode_->services().audioDevices != nullptr, {}},
        {"PexaTimeCodeInputServices::midi", timecode_->services().midi != nullptr, {}},
        {"PxOServices::midi", s.midi != nullptr, {}},
    };
    return points;
}
