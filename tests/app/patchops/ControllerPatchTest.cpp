// Servers patched into the loaded show through the main controller: their
// fixture objects are built from the shipped library, laid out by the
// blueprint, share their server's support engine and run on the play
// thread; deleting a server takes its children first.

#include "app/StartupTestSupport.h"

#include "app/netdmx/NetworkController.h"
#include "app/PlaythreadTestSupport.h"
#include "app/patchops/PxO_support.h"
#include "app/patchops/PxPatchOperations.h"
#include "app/patchops/PxServerConnections.h"
#include "fixtures/CueValueController.h"
#include "fixtures/FixtureCell.h"
#include "fixtures/ValueEditEvent.h"
#include "platform/foundation/PlNotificationCenter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace startuptest;
using platform::PlArray;

namespace {

constexpr const char* kCollection = ".Pexa with Layers";

// The media-server engine's view of the controller: its scene mode, and a
// timecode input whose global time lock is on.
class ControllerEnvironment final : public PxOSupportEnvironment {
public:
    explicit ControllerEnvironment(const std::atomic<bool>& sceneMode) : sceneMode_(sceneMode) {}
    bool isInSceneMode() override { return sceneMode_.load(); }
    bool pausedWhileMouseDragging() override { return false; }
    bool globalTimeLock() override { return true; }
    int globalTimeLockIncrement() override { return 1; }

private:
    const std::atomic<bool>& sceneMode_;
};

// The current-type layout: the global master, then the outputs in the
// first universe, the layers from the next one on, each in a universe of
// its own once the next would pass slot 512.
PlDictionary Blueprints(int, int outputs, int layers, const PlDictionary& profiles, int type) {
    if (type != 16) return {};
    PlArray entries = PlArray::mutableArray();
    int offset = 0, address = 1, sibling = 0;
    auto add = [&](const char* profile, const std::string& suffix) {
        const int channels = profiles.dictionaryForKey(profile).intForKey("Channels");
        if (address + channels - 1 > 512) {
            ++offset;
            address = 1;
        }
        entries.addObject(
            PlDictionary::mutableDictionaryWith({{"Type", PlString(profile)},
                                                 {"suffix", PlString(suffix)},
                                                 {"Sibling", PlNumber::numberWithInt(sibling++)},
                                                 {"UniverseOffsetV4", PlNumber::numberWithInt(offset)},
                                                 {"DmxAddressOneBased", PlNumber::numberWithInt(address)}}));
        address += channels;
    };
    add("Pexa Global Master V4", "Master");
    for (int n = 1; n <= outputs; ++n) add("Pexa Master V4", "Output " + std::to_string(n));
    ++offset;
    address = 1;
    for (int n = 1; n <= layers; ++n) add("Pexa Layer V4", "Layer " + std::to_string(n));
    return PlDictionary::mutableDictionaryWith({{"kPxPatchKeyBlueprints", entries}});
}

class ControllerPatchTest : public StartupFixture {
protected:
    void SetUp() override {
        StartupFixture::SetUp();
        InstallPatchBlueprintMaker(&Blueprints);
    }
    void TearDown() override {
        // The fixtures go with the controller, before their engines' makers.
        StartupFixture::TearDown();
        network.reset();
        InstallPatchBlueprintMaker(nullptr);
        FixtureSupport::RemoveAllMakers();
    }

    // Start-up to the loaded (empty) show with the network DMX controller the
    // program has; the play thread is then ended so that the test runs its
    // frames.
    PxOController& StartWithNetwork() {
        controller = std::make_unique<PxOController>();
        network = std::make_unique<NetworkController>(controller->playthreadQueue);
        PxOServices services;
        services.tcInput = &timecode;
        services.NetControl = network.get();
        controller->installServices(services);
        controller->setEnvironment(Environment());
        engineEnvironment = std::make_unique<ControllerEnvironment>(controller->isInSceneMode);
        InstallFixtureSupportEngines(engineEnvironment.get());
        controller->awakeFromNib(false);
        controller->applicationWillFinishLaunching();
        controller->applicationWillUpdate();
        for (int i = 0; i < 3; ++i) controller->update();
        controller->stopPlaythread();
        return *controller;
    }

    void AddServer(PxOController& c, const char* name, int outputs, int layers,
                   const char* ip = "127.0.0.1") {
        c.patchOperations().addFixtureFromDialog(PlString(name), Location(1, 1, ip),
                                                 PlString(std::to_string(layers)), outputs, PlDictionary(),
                                                 16, PlString(kCollection), PlString());
    }

    static PlDictionary Location(int universe, int address, const char* ip = "127.0.0.1") {
        return PlDictionary::mutableDictionaryWith(
            {{"Protocol", PlString("ArtNet")},
             {"IP_addr", PlString(ip)},
             {"Universe", PlNumber::numberWithInt(universe)},
             {"DmxAddressOneBased", PlNumber::numberWithInt(address)}});
    }

    static FixtureCell* Cell(PxOController& c, const std::string& name) {
        for (const auto& f : c.fixtureCells())
            if (f->fixtureName().str() == name) return f.get();
        return nullptr;
    }

    std::unique_ptr<NetworkController> network;
    std::unique_ptr<ControllerEnvironment> engineEnvironment;
};

// Frames of the play thread, on the test's thread with a clock of the
// test's own.
struct Frames {
    explicit Frames(PxOController& c) : c(c), scope(clock) {
        c.preparePlaythreadLoop(platform::RunLoop::NewThreadLoop(&clock));
    }
    void Run(int n) {
        for (int i = 0; i < n; ++i) c.playthreadFrame();
    }
    PxOController& c;
    pttest::TestClock clock;
    platform::ScopedClock scope;
};

TEST_F(ControllerPatchTest, AServerAddedThroughTheControllerIsBuiltLaidOutAndRunsItsEngine) {
    struct Mode {
        const char* name;
        bool sceneMode;
        std::uint8_t locked; // the layers' time lock after the frames
    };
    const Mode modes[] = {{"sequence mode", false, 1}, {"scene mode", true, 0}};
    for (const Mode& mode : modes) {
        SCOPED_TRACE(mode.name);
        TearDown();
        SetUp();
        PxOController& c = StartWithNetwork();
        ASSERT_TRUE(c.fixtureCells().empty());
        c.isInSceneMode = mode.sceneMode;
        AddServer(c, "S", 1, 2);

        struct Expect {
            const char* name;
            int fixId;
            int universe; // base plus the blueprint's offset
            int address;  // 1-based
        };
        const Expect expected[] = {
            {"S", kPxFixIdServer, 1, 1},
            {"S Master", kPxFixIdGlobalMaster, 1, 1},
            {"S Output 1", kPxFixIdOutputMaster, 1, 51},
            {"S Layer 1", kPxFixIdLayer, 2, 1},
            {"S Layer 2", kPxFixIdLayer, 2, 82},
        };
        ASSERT_EQ(c.fixtureCells().size(), std::size(expected)) << testing::PrintToString(AlertTitles());
        FixtureCell* server = Cell(c, "S");
        ASSERT_NE(server, nullptr);
        auto* engine = dynamic_cast<PxO_support*>(server->getFixtureSupport());
        ASSERT_NE(engine, nullptr) << "the server's profile names the media-server engine";
        for (const Expect& e : expected) {
            FixtureCell* f = Cell(c, e.name);
            ASSERT_NE(f, nullptr) << e.name;
            EXPECT_EQ(f->pxFixId(), e.fixId) << e.name;
            EXPECT_EQ(f->universe(), e.universe) << e.name;
            EXPECT_EQ(f->dmxOffset(), e.address - 1) << e.name;
            EXPECT_EQ(f->getFixtureSupport(), engine) << e.name;
            EXPECT_TRUE(c.fixtureList.containsKey(e.name)) << e.name;
            if (f != server) {
                EXPECT_NE(f->dmxBufferPtr(), nullptr) << e.name;
            }
        }
        EXPECT_EQ(server->numChildren(), 4);
        EXPECT_EQ(server->numLayerChildren(), 2);
        EXPECT_EQ(server->numOutputMasterChildren(), 1);
        EXPECT_EQ(c.serverConnections().rootFixtures().size(), 1u);
        EXPECT_TRUE(c.playthreadCanRun.load()) << "the play thread runs again after the patch";

        // Every layer told the engine where its opacity (support value 4)
        // lies, as its control has it.
        FixtureCell* layer1 = Cell(c, "S Layer 1");
        CueValueController* opacity = layer1->getControllerByName(PlString("Opacity"), nullptr);
        ASSERT_NE(opacity, nullptr);
        for (int layer : {0, 1}) {
            ASSERT_NE(engine->layerDmx(layer), nullptr) << layer;
            EXPECT_EQ(engine->layerDmx(layer)[4], opacity->dmxAddress) << layer;
        }
        EXPECT_EQ(engine->layer(0).locked, 0);

        // The layer's opacity at full reaches its slot; the play thread's
        // frames run the engine's step, which locks the layers in sequence
        // mode only.
        auto edit = ValueEditEvent::event();
        edit->setPbmode(kEditModeValue);
        edit->setFanFactor(1);
        edit->setEditValue(true);
        edit->setAbsoluteValue(100000);
        opacity->executeEditEvent(*edit);
        Frames frames(c);
        frames.Run(3);
        EXPECT_EQ(layer1->dmxBufferPtr()[opacity->dmxAddress], 255);
        EXPECT_EQ(engine->layer(0).locked, mode.locked);
        EXPECT_EQ(engine->layer(1).locked, mode.locked);
    }
}

TEST_F(ControllerPatchTest, ADeleteRequestTakesTheServerWithItsChildrenAndOffersOneRelaunch) {
    PxOController& c = StartWithNetwork();
    c.isInSceneMode = false;
    AddServer(c, "S", 1, 2);
    AddServer(c, "T", 0, 1, "127.0.0.2");
    ASSERT_EQ(c.fixtureCells().size(), 8u) << testing::PrintToString(AlertTitles());
    alerts.clear();
    alerts.answer("Finish deleting fixture(s) (Relaunch)");

    // The server browser's delete reaches the controller as a console
    // request.
    c.installPatchConsoleHandlers();
    c.handleNotification(platform::PlNotification(
        PlString(kConsoleNotification), platform::PlObject(),
        PlDictionary::mutableDictionaryWith(
            {{"NotificationType", PlNumber::numberWithInt(1)}, {"FixtureName", PlString("S")}})));
    c.handleConsoleEvents();
    for (const char* gone : {"S", "S Master", "S Output 1", "S Layer 1", "S Layer 2"}) {
        EXPECT_FALSE(c.fixtureList.containsKey(gone)) << gone;
        EXPECT_EQ(Cell(c, gone), nullptr) << gone;
    }
    ASSERT_EQ(c.fixtureCells().size(), 3u);
    EXPECT_EQ(c.serverConnections().rootFixtures().size(), 1u);
    EXPECT_EQ(Cell(c, "T")->numChildren(), 2);
    EXPECT_EQ(AlertTitles(), std::vector<std::string>{"Relaunch Required"});
    EXPECT_TRUE(alerts.unexpected().empty()) << testing::PrintToString(alerts.unexpected());
    EXPECT_EQ(relaunches, 1);
    EXPECT_TRUE(gRelaunchRequiredForPatchChg.load());

    // The play thread runs what is left: the remaining server's engine
    // takes its layer's time lock.
    auto* engine = dynamic_cast<PxO_support*>(Cell(c, "T")->getFixtureSupport());
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->layer(0).locked, 0);
    Frames frames(c);
    frames.Run(2);
    EXPECT_EQ(engine->layer(0).locked, 1);
}

// A reconfiguration request moves the server and its children to the new
// universe, each keeping its place in the blueprint, and the play thread
// keeps running them there.
TEST_F(ControllerPatchTest, AReconfigureRequestMovesTheServerAndItsChildren) {
    PxOController& c = StartWithNetwork();
    c.isInSceneMode = false;
    AddServer(c, "S", 1, 2);
    ASSERT_EQ(c.fixtureCells().size(), 5u);
    alerts.clear();
    c.installPatchConsoleHandlers();
    c.handleNotification(platform::PlNotification(
        PlString(kConsoleNotification), platform::PlObject(),
        PlDictionary::mutableDictionaryWith({{"NotificationType", PlNumber::numberWithInt(2)},
                                             {"FixtureName", PlString("S")},
                                             {"Location", Location(7, 1)},
                                             {"PexaProfileType", PlNumber::numberWithInt(16)},
                                             {"NewLayerCount", PlNumber::numberWithInt(2)},
                                             {"NewOutputCount", PlNumber::numberWithInt(1)},
                                             {"NewChildCount", PlNumber::numberWithInt(4)}})));
    c.handleConsoleEvents();
    EXPECT_TRUE(alerts.shown().empty()) << testing::PrintToString(AlertTitles());
    EXPECT_FALSE(gRelaunchRequiredForPatchChg.load());
    struct Expect {
        const char* name;
        int universe;
        int address;
    };
    const Expect expected[] = {
        {"S", 7, 1}, {"S Master", 7, 1}, {"S Output 1", 7, 51}, {"S Layer 1", 8, 1}, {"S Layer 2", 8, 82},
    };
    ASSERT_EQ(c.fixtureCells().size(), std::size(expected));
    for (const Expect& e : expected) {
        FixtureCell* f = Cell(c, e.name);
        ASSERT_NE(f, nullptr) << e.name;
        EXPECT_EQ(f->universe(), e.universe) << e.name;
        EXPECT_EQ(f->dmxOffset(), e.address - 1) << e.name;
        EXPECT_EQ(c.fixtureList.dictionaryForKey(e.name).dictionaryForKey("Location").intForKey("Universe"),
                  7)
            << e.name;
    }
    EXPECT_TRUE(c.playthreadCanRun.load());
    auto* engine = dynamic_cast<PxO_support*>(Cell(c, "S")->getFixtureSupport());
    ASSERT_NE(engine, nullptr);
    Frames frames(c);
    frames.Run(2);
    EXPECT_EQ(engine->layer(1).locked, 1);
}

// Loading another show lets the fixture objects go; the patch operations
// drop them too, and a server of the same name can be patched again.
TEST_F(ControllerPatchTest, FixturesThatLoadingLetsGoLeaveThePatchOperations) {
    PxOController& c = StartWithNetwork();
    AddServer(c, "S", 1, 1);
    ASSERT_EQ(c.serverConnections().rootFixtures().size(), 1u);
    EXPECT_TRUE(c.cleanupFixtures());
    c.fixtureList.removeAllObjects();
    EXPECT_TRUE(c.serverConnections().rootFixtures().empty());
    EXPECT_TRUE(c.serverConnections().fixtures().empty());
    AddServer(c, "S", 1, 1);
    EXPECT_EQ(c.fixtureCells().size(), 4u) << testing::PrintToString(AlertTitles());
    EXPECT_EQ(c.serverConnections().rootFixtures().size(), 1u);
}

// A deferred delete detaches the fixtures at once, so that no lookup by name
// finds them; the next rebuild releases them, and the name can be patched
// again.
TEST_F(ControllerPatchTest, ADeferredDeleteHidesTheFixturesUntilTheNextRebuild) {
    PxOController& c = StartWithNetwork();
    AddServer(c, "S", 1, 1);
    ASSERT_EQ(c.fixtureCells().size(), 4u);
    c.patchOperations().deleteFixture("S", true);
    EXPECT_TRUE(c.fixtureCells().empty());
    for (const char* gone : {"S", "S Master", "S Output 1", "S Layer 1"})
        EXPECT_EQ(Cell(c, gone), nullptr) << gone;
    EXPECT_TRUE(alerts.shown().empty()) << "a deferred delete offers no relaunch";
    AddServer(c, "S", 1, 2);
    EXPECT_EQ(c.fixtureCells().size(), 5u) << testing::PrintToString(AlertTitles());
    EXPECT_EQ(c.serverConnections().fixtures().size(), 5u);
    EXPECT_EQ(Cell(c, "S")->numChildren(), 4);
}

// The patch operations' prompts reach the program's alert panels, here a
// script: a name that is taken offers restoring an autosaved show.
TEST_F(ControllerPatchTest, APatchPromptIsAnsweredByTheSharedAlertPanels) {
    struct Row {
        const char* answer;
        int relaunchesAfter;
        std::size_t openPanels;
    };
    const Row rows[] = {{"Cancel (Don't add fixture)", 0, 0}, {"Restore an autosaved showfile", 1, 1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.answer);
        TearDown();
        SetUp();
        PxOController& c = StartWithNetwork();
        AddServer(c, "S", 0, 1);
        ASSERT_EQ(c.fixtureCells().size(), 3u);
        alerts.clear();
        alerts.answer(row.answer);
        chooser.answer(std::nullopt);
        c.patchOperations().addFixtureFromDialog(PlString("S Layer 1"), Location(5, 1), PlString(), 0,
                                                 PlDictionary(), 0, PlString("Pexa Layer V4"), PlString());
        const std::vector<platform::PlAlertRequest> shown = alerts.shown();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].title, "ERROR adding existing Fixture");
        EXPECT_EQ(shown[0].text, "Error - Fixture 'S Layer 1' already exists!\n");
        EXPECT_EQ(shown[0].buttons,
                  (std::vector<std::string>{"Restore an autosaved showfile", "Cancel (Don't add fixture)"}));
        EXPECT_EQ(shown[0].style, platform::PlAlertStyle::Critical);
        EXPECT_EQ(shown[0].escapeButton, 1) << "Escape cancels";
        EXPECT_TRUE(alerts.unexpected().empty());
        EXPECT_EQ(c.fixtureCells().size(), 3u) << "nothing is added";
        EXPECT_EQ(relaunches, row.relaunchesAfter);
        EXPECT_EQ(chooser.shown().size(), row.openPanels);
    }
}

} // namespace
