// The program's start-up composition, built as main builds it but on a home
// of its own: every service point the running program needs is installed
// (no default stand-in left but the ones that say why they stay idle), and
// once the program is gone no lower layer still points at it.

#include "NetDmxTestSupport.h"
#include "StartupTestSupport.h"

#include "app/PxProgram.h"
#include "app/VHelmarComm.h"
#include "app/netdmx/ArtNetTrigger.h"
#include "app/netdmx/NetworkController.h"
#include "app/playback/PxFixtureRunner.h"
#include "control/midi/MidiControl.h"
#include "control/midi/MidiPatch.h"
#include "control/midi/MidiPrefs.h"
#include "control/timecode/PexaTimeCodeInput.h"
#include "fixtures/MidiProtocol.h"
#include "editors/palettes/DPresetUtilization.h"
#include "foundation/VTaskManager.h"
#include "fixtures/FixtureServices.h"
#include "runtime/PexaEths.h"
#include "runtime/SbCitpClientLink.h"
#include "runtime/SbPGlue.h"
#include "runtime/SbTaskQueue.h"
#include "runtime/VMsgNSDispatcher.h"
#include "servers/citp/CitpClient.h"
#include "servers/remote/PexaRemote.h"
#include "servers/status/PxO_Control_Status.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using platform::PlDictionary;
using platform::PlNumber;
using platform::PlString;
using startuptest::StartupFixture;

// With the main-thread dispatcher main makes before the program.
class ProgramComposition : public StartupFixture {
protected:
    void SetUp() override {
        StartupFixture::SetUp();
        queue = SbTaskQueue::Create();
        dispatcher = std::make_unique<VMsgNSDispatcher>(nullptr, queue);
        gHIDispatcher = dispatcher.get();
    }
    void TearDown() override {
        program.reset();
        gHIDispatcher = nullptr;
        dispatcher.reset();
        SbTaskQueue::Delete(queue);
        StartupFixture::TearDown();
    }
    // The program started as main starts it, the update ticks driven here.
    PxOController& StartProgram() {
        program = std::make_unique<PxProgram>(Environment());
        program->install();
        program->wake(false);
        PxOController& c = program->controller();
        c.applicationWillUpdate();
        for (int i = 0; i < 3; ++i) c.update();
        return c;
    }
    SbTaskQueue* queue = nullptr;
    std::unique_ptr<VMsgNSDispatcher> dispatcher;
    std::unique_ptr<PxProgram> program;
};

TEST_F(ProgramComposition, EveryServicePointTheProgramNeedsIsInstalled) {
    PxProgram program(Environment());
    program.install();
    program.wake(false);
    const std::vector<PxProgram::ServicePoint> points = program.servicePoints();
    ASSERT_FALSE(points.empty());
    for (const PxProgram::ServicePoint& p : points) {
        if (p.idleBecause.empty())
            EXPECT_TRUE(p.installed) << p.name << " is left on its default";
        else {
            EXPECT_GT(p.idleBecause.size(), 10u) << p.name << " stays idle without saying why";
            EXPECT_FALSE(p.installed) << p.name << " is installed now: it no longer stays idle";
        }
    }
}

// The locations' own datagrams (a server's released streams) leave by the
// socket the frames go out by, and the listeners tell the program's own
// Art-Net by that socket's port: the network controller knows it from the
// start, and hands it to each location it makes.
TEST_F(ProgramComposition, TheNetworkControllerKnowsTheProgramsSendSocketFromTheStart) {
    PxOController& c = StartProgram();
    ASSERT_GT(c.tx_socket, 0);
    NetworkController& net = program->network();
    EXPECT_EQ(net.txSocket, c.tx_socket);
}

TEST_F(ProgramComposition, OnceTheProgramIsGoneNoLowerLayerPointsAtIt) {
    {
        PxProgram program(Environment());
        program.install();
        program.wake(false);
        ASSERT_TRUE(VTaskManager::Application().terminate);
        ASSERT_NE(DPresetUtilization::host(), nullptr);
    }
    EXPECT_FALSE(VTaskManager::Application().terminate);
    EXPECT_EQ(DPresetUtilization::host(), nullptr);
}

// Binding the CITP port alone (no sharing): 0, or the error that stopped it.
int BindCitpPortAlone() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return errno;
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(4809);
    at.sin_addr.s_addr = htonl(INADDR_ANY);
    const int result = ::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 ? 0 : errno;
    ::close(fd);
    return result;
}

// The server side's process-wide services end with the program, as main
// ends it: the CITP endpoint's port is free again, the status controller,
// the CITP client and the Remote window are gone, and nothing that stays
// (the communication object main made before the program, the lower
// layers' links) still points at them.
TEST_F(ProgramComposition, TheServerServicesEndWithTheProgramAndNothingStillReachesThem) {
    PX_NEED_PRIVATE_NETWORK();
    // As main: the communication object, made before the program, makes the
    // CITP client when its services start.
    PxProgram::InstallProcessHooks();
    SbPGlue::CreateQueueRecord();
    VHelmarComm comm;
    comm.MainPostInit();
    ASSERT_TRUE(CitpClient::exists());
    ASSERT_NE(comm.citp(), nullptr);
    StartProgram();
    ASSERT_NE(PxO_Control_Status::current(), nullptr);
    ASSERT_NE(PexaRemote::instance(), nullptr);
    ASSERT_NE(SbCitpClientLink::Installed(), nullptr);
    ASSERT_NE(PexaEthsServerStatusLink::Installed(), nullptr);
    ASSERT_EQ(BindCitpPortAlone(), EADDRINUSE) << "the endpoint listens while the program runs";

    program->stop();
    EXPECT_EQ(BindCitpPortAlone(), 0) << "the endpoint's sockets are closed";
    EXPECT_FALSE(CitpClient::exists());
    EXPECT_EQ(PxO_Control_Status::current(), nullptr);
    EXPECT_EQ(PexaRemote::instance(), nullptr);
    EXPECT_EQ(comm.citp(), nullptr);
    EXPECT_EQ(SbCitpClientLink::Installed(), nullptr);
    EXPECT_EQ(PexaEthsServerStatusLink::Installed(), nullptr);
    // The communication object's once-a-second service and an interface
    // rescan reach nothing that went (the sanitizers watch).
    comm.ServiceConnections();
    PexaEths::scanForInterfaces();
    program.reset();
    EXPECT_FALSE(CitpClient::exists()) << "nothing made them again while the program went";
    EXPECT_EQ(PxO_Control_Status::current(), nullptr);
}

TEST_F(ProgramComposition, TheTimecodeInputStartsWithTheStoredSourceAndKeepsItsSettingsInTheProgramsDefaults) {
    defaults->setInteger(kTimeCodeSourceTimeOfDay, "tc_source");
    defaults->synchronize();
    PxOController& c = StartProgram();
    ASSERT_TRUE(c.isFinishedLaunching() & kLaunchStartupComplete);
    PexaTimeCodeInput& tc = program->timecode();
    EXPECT_TRUE(tc.isRunning());
    EXPECT_EQ(tc.timeCodeSource(), kTimeCodeSourceTimeOfDay);
    // Its own keys reach the program's settings, not some other store.
    EXPECT_EQ(defaults->integerForKey("source_id"), kTimeCodeSourceTimeOfDay);
    EXPECT_TRUE(defaults->boolForKey("tc_global_timelock"));
    EXPECT_TRUE(tc.globalTimeLock());

    tc.setTimeCodeSource(kTimeCodeSourceGenerator, false);
    c.savePreferencesAndState();
    EXPECT_EQ(defaults->integerForKey("tc_source"), kTimeCodeSourceGenerator);
}

TEST_F(ProgramComposition, TheCurrentSequencesRangeIsTheTimecodesChaseWindow) {
    PlDictionary main = PlDictionary::mutableDictionaryWith(
        {{"Begins", PlString("02000000")}, {"Ends", PlString("02100000")}, {"Active", PlString("1")},
         {"Chase", PlString("1")}});
    PlDictionary show = PlDictionary::mutableDictionaryWith(
        {{"kPxProfilesVersion", PlNumber::numberWithInt(kPxProfilesVersion)},
         {"kPxShowMode", PlString("kPxShowSequenceMode")},
         {"CurrentShow", PlString("Main")},
         {"ShowTimes", PlDictionary::mutableDictionaryWith({{"Main", main}})}});
    defaults->setObject(show, "Data");
    defaults->synchronize();
    StartProgram();
    PexaTimeCodeInput& tc = program->timecode();
    std::lock_guard lock(tc.timecodeSemaphore);
    EXPECT_EQ(tc.fromTcInt, 0x02000000);
    EXPECT_EQ(tc.toTcInt, 0x02100000);
    EXPECT_TRUE(tc.can_chase.load());
}

TEST_F(ProgramComposition, TheFixturesEditLockHoldsThePlaythreadLockUntilTheEditIsApplied) {
    PxOController& c = StartProgram();
    PxOControllerInterface* host = InstalledFixtureServices().controller;
    ASSERT_NE(host, nullptr);
    c.isInSceneMode = false;
    host->prepareForApplyEdits();
    EXPECT_EQ(c.isPreparedForApplyEdits(), 1);
    EXPECT_TRUE(c.playthreadLock.IsHeldByCurrentThread());
    host->applyEdits(nullptr);
    EXPECT_EQ(c.isPreparedForApplyEdits(), 0);
    EXPECT_FALSE(c.playthreadLock.IsHeldByCurrentThread());
}

TEST_F(ProgramComposition, TheShowsArtNetTriggerSettingsReachTheNetworkController) {
    ArtNetTrigger::ResetForTesting();
    PlDictionary trigger = PlDictionary::mutableDictionaryWith(
        {{ArtNetTrigger::kEnabledKey, PlNumber::numberWithBool(true)},
         {ArtNetTrigger::kSACNEnabledKey, PlNumber::numberWithBool(false)},
         {ArtNetTrigger::kUniverseKey, PlNumber::numberWithInt(5)},
         {ArtNetTrigger::kChannelKey, PlNumber::numberWithInt(10)},
         {ArtNetTrigger::kNumFractionDigitsKey, PlNumber::numberWithInt(2)}});
    PlDictionary show = PlDictionary::mutableDictionaryWith(
        {{"kPxProfilesVersion", PlNumber::numberWithInt(kPxProfilesVersion)}, {ArtNetTrigger::kShowDataKey, trigger}});
    defaults->setObject(show, "Data");
    defaults->synchronize();
    StartProgram();
    const ArtNetTrigger::State state = ArtNetTrigger::getArtNet();
    EXPECT_TRUE(state.preferenceEnabled);
    EXPECT_EQ(state.universe, 5);
    ArtNetTrigger::ResetForTesting();
}

} // namespace

namespace {

TEST_F(ProgramComposition, TheShippedMidiPatchReachesTheTimecodeTransport) {
    StartProgram();
    MidiControl* midi = MidiControl::instance();
    ASSERT_NE(midi, nullptr);
    midi->loadMidiPatch(PlString("Default"), PlString());
    // The patch's timecode rows found their target (none is left refused or
    // without a task).
    int timecodeRows = 0;
    for (const PlDictionary& row : MidiPrefs::patchTable().rows()) {
        if (row.stringForKey("Object").str() != "PexaTimeCodeInput") continue;
        ++timecodeRows;
        EXPECT_EQ(row.stringForKey("IsValid").str(), kMidiRowValid) << row.stringForKey("Parameter").str();
        EXPECT_FALSE(row.dictionaryForKey("task").isNil()) << row.stringForKey("Parameter").str();
    }
    EXPECT_EQ(timecodeRows, 5);

    MidiProtocol* target = midi->midiTargetForObject("PexaTimeCodeInput");
    ASSERT_NE(target, nullptr);
    const PlDictionary play = target->midiTaskForControlName(PlString("Play/Pause"), PlDictionary());
    ASSERT_FALSE(play.isNil());
    target->midiControlParam(PlNumber::numberWithInt(127), play);
    EXPECT_TRUE(program->timecode().isPlaying());
    target->midiControlParam(PlNumber::numberWithInt(127), play);
    EXPECT_FALSE(program->timecode().isPlaying());
}

} // namespace
