// A scene-mode show played by the timecode generator through the program's
// own composition: start-up installs the scene editor and engine, loading
// hands them the show's three timed scenes, and the play thread's frames
// (run here, on the test's clock) recall each scene when the playhead
// reaches its time. What reaches the network is read off the wire: the
// Art-Net datagrams the program sends to this computer, captured on a socket
// of the test's own on loopback.

#include "SceneShowSupport.h"

#include "app/NetDmxTestSupport.h"
#include "app/PlaythreadTestSupport.h"
#include "app/PxProgram.h"
#include "app/StartupTestSupport.h"
#include "control/osc/OscPlaythreadMgr.h"
#include "control/osc/OscPrefs.h"
#include "control/timecode/PexaTimeCodeInput.h"
#include "fixtures/CueRecord.h"
#include "foundation/VTaskManager.h"
#include "platform/runloop/RunLoop.h"
#include "platform/undo/UndoManager.h"
#include "scenes/DScenesViewController.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <cstring>
#include <fstream>
#include <optional>

namespace {

using namespace scenetest;

// Art-Net as it arrives at this computer's port 6454.
class ArtNetCapture {
public:
    bool Open() {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        int on = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(6454);
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0;
    }
    ~ArtNetCapture() {
        if (fd_ >= 0) ::close(fd_);
    }
    // The slot's value in the last ArtDmx of universe 1 that came since the
    // last call, if any came.
    std::optional<int> Drain(int slot) {
        std::optional<int> last;
        std::uint8_t packet[1024];
        for (;;) {
            const ssize_t n = ::recv(fd_, packet, sizeof packet, 0);
            if (n < 0) return last;
            // "Art-Net", ArtDmx (0x5000), universe 1 as the program counts it.
            if (n < 18 + 512 || std::memcmp(packet, "Art-Net", 8) != 0 || packet[8] != 0x00 ||
                packet[9] != 0x50)
                continue;
            ++datagrams;
            last = packet[18 + slot - 1];
        }
    }
    int datagrams = 0;

private:
    int fd_ = -1;
};

class SceneShowPlayback : public startuptest::StartupFixture {
protected:
    void TearDown() override {
        if (program) {
            program->controller().playthreadCanRun.store(false);
            program->controller().playthreadRunning.store(false);
            program.reset();
        }
        // The OSC side reads its settings once a run: the next program of
        // this process reads its own show's.
        OscPrefs::resetForTests();
        OscPlaythreadMgr::instance().resetForTests();
        StartupFixture::TearDown();
    }
    std::unique_ptr<PxProgram> program;
};

TEST_F(SceneShowPlayback, TheGeneratorRecallsEachTimedSceneOnTheWireAtItsTime) {
    PX_NEED_PRIVATE_NETWORK();
    gFPS = gFPS_Types[0];
    ArtNetCapture wire;
    ASSERT_TRUE(wire.Open()) << "port 6454 on loopback";

    defaults->setObject(SceneShow(), "Data");
    defaults->synchronize();
    program = std::make_unique<PxProgram>(Environment());
    program->install();
    program->wake(false);
    PxOController& c = program->controller();
    c.applicationWillUpdate();
    for (int i = 0; i < 3; ++i) c.update();
    ASSERT_TRUE(c.isInSceneMode.load());
    ASSERT_TRUE(c.playthreadCanRun.load()) << (AlertTitles().empty() ? "" : AlertTitles().front());
    DScenesViewController* editor = DScenesViewController::instance();
    ASSERT_EQ(editor->scenes().count(), 3u) << "loading handed the scenes to the editor";
    EXPECT_EQ(c.minTimelineValue.tcInt, TCValWithDouble(3601).tcInt) << "the timeline spans the scenes";

    // From here the frames run on this thread, on the test's clock, and the
    // generator runs on the same clock.
    PexaTimeCodeInput& input = program->timecode();
    input.stopGeneratorThread();
    c.stopPlaythread();
    pttest::TestClock clock;
    platform::ScopedClock scope(clock);
    c.preparePlaythreadLoop(platform::RunLoop::NewThreadLoop(&clock));
    input.setTimeCodeSource(kTimeCodeSourceGenerator, false);
    input.start();
    input.allowChasing(true, false, TCValWithDouble(0), TCValWithDouble(86399));
    // Start-up went to the show's start, the first scene. A jump past the
    // last scene recalls it; the jump back before the first recalls nothing,
    // so the last scene's value stays out until the first scene's time.
    ASSERT_TRUE(input.goToTime(TCValWithDouble(3603.5), true, kPlayThreadGoToTime));
    c.playthreadFrame();
    ASSERT_TRUE(input.goToTime(TCValWithDouble(3600.5), true, kPlayThreadGoToTime));
    c.playthreadFrame();
    c.playthreadFrame();
    const std::uint64_t recallsBefore =
        DScenesViewController::instance()->engine().lastRecalledSceneKeyIncrement();
    input.play(true);

    // The value each frame puts on the wire, against the playhead.
    std::vector<std::pair<double, int>> seen;
    std::optional<int> value;
    for (int pass = 0; pass < 600; ++pass) {
        input.generatorPass();
        c.playthreadFrame();
        c.playthreadFrame();
        const double head = c.playHeadTimeOnPlaythread().tcDouble - 3600;
        if (const std::optional<int> v = wire.Drain(kLayerSlot)) value = v;
        if (value) seen.emplace_back(head, *value);
        if (head > 3.5) break;
        // The recalls the play thread posted reach the editor on the main thread.
        c.update();
    }
    ASSERT_GT(wire.datagrams, 0) << "Art-Net reached this computer";
    ASSERT_FALSE(seen.empty());
    EXPECT_GT(seen.back().first, 3.5) << "the generator carried the playhead past the last scene";

    // Until the first scene's time the last scene's value stays out; from
    // each scene's time (within a frame of the play thread) its value is.
    constexpr double kFrame = 1.0 / 30;
    for (const auto& [head, v] : seen) {
        int expected = kSceneValues[2];
        for (int i = 0; i < 3; ++i)
            if (head >= kSceneTimes[i] + kFrame) expected = kSceneValues[i];
        const bool nearAScene = std::any_of(std::begin(kSceneTimes), std::end(kSceneTimes),
                                            [&](double t) { return std::abs(head - t) < kFrame; });
        if (nearAScene) continue;
        EXPECT_EQ(v, expected) << "at " << head;
    }
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(
            std::any_of(seen.begin(), seen.end(), [&](const auto& s) { return s.second == kSceneValues[i]; }))
            << "scene " << i + 1 << " reached the wire";
    EXPECT_EQ(editor->engine().lastRecalledSceneKey(), 103u);
    EXPECT_EQ(editor->engine().lastRecalledSceneKeyIncrement() - recallsBefore, 3u) << "each scene once";
    EXPECT_EQ(editor->firstAndOnlySelectedSceneInTable(), editor->scenes().sceneAtRow(2))
        << "the last recall selected its row";
}

// The value of the layer's first parameter in a cue's data, if it holds one.
std::optional<int> LayerValueIn(const platform::PlData& cue, int ident) {
    CueRecordWalker walk(cue.bytes(), cue.length());
    if (!walk.valid()) return std::nullopt;
    while (const std::uint8_t* r = walk.next())
        if (CueRecordControlIdent(r) == ident) return CueRecordValueWord(r);
    return std::nullopt;
}

TEST_F(SceneShowPlayback, ApplyingStoresTheLiveStateIntoTheSceneOnTheFixturesAndUndoGivesTheOldOneBack) {
    defaults->setObject(SceneShow(), "Data");
    defaults->synchronize();
    program = std::make_unique<PxProgram>(Environment());
    program->install();
    program->wake(false);
    PxOController& c = program->controller();
    c.applicationWillUpdate();
    for (int i = 0; i < 3; ++i) c.update();
    ASSERT_TRUE(c.isInSceneMode.load());
    DScenesViewController& editor = *DScenesViewController::instance();
    ASSERT_EQ(editor.scenes().count(), 3u);
    const PlDictionary layerScenes =
        c.fixtureList.dictionaryForKey("Demo Layer 1").dictionaryForKey("ScenesMain");
    const platform::PlData first = layerScenes.dataForKey("101");
    CueRecordWalker walk(first.bytes(), first.length());
    ASSERT_TRUE(walk.valid());
    const int ident = CueRecordControlIdent(walk.next());
    ASSERT_EQ(LayerValueIn(first, ident), kSceneValues[0]);

    // The third scene plays; the first is chosen and the live state applied
    // to it with the apply button.
    // Start-up's go-to the show's start reaches the play thread in its own
    // time and recalls the scene there; the operator's recall comes after it.
    const auto waitFrames = [](std::uint64_t n) {
        const std::uint64_t frame = gThreadHeartbeat3.load();
        for (int i = 0; i < 500 && gThreadHeartbeat3.load() - frame < n; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    };
    for (int i = 0; i < 500 && editor.engine().lastRecalledSceneKey() != 101u; ++i) waitFrames(1);
    ASSERT_EQ(editor.engine().lastRecalledSceneKey(), 101u);
    waitFrames(3);
    editor.selectRow(2, 0.1f, false, true);
    // The live state is what the next frames make of the recall.
    waitFrames(3);
    ASSERT_EQ(editor.engine().lastRecalledSceneKey(), 103u) << "nothing recalled over the operator's choice";
    editor.selectRow(0, 0.1f, false, false);
    editor.applyEdits(DScenesApplySender::make(DScenesApplySender::kApplyButton));
    EXPECT_EQ(LayerValueIn(layerScenes.dataForKey("101"), ident), kSceneValues[2]);
    EXPECT_EQ(c.isPreparedForApplyEdits(), 0) << "the apply let go of the edit lock";

    platform::UndoManager* um = c.undoManager();
    ASSERT_NE(um, nullptr);
    um->processEndOfEvent();
    ASSERT_TRUE(um->canUndo());
    ASSERT_TRUE(um->undo());
    EXPECT_EQ(LayerValueIn(layerScenes.dataForKey("101"), ident), kSceneValues[0])
        << "the fixture's own undo";
    EXPECT_FALSE(c.playthreadLock.IsHeldByCurrentThread())
        << "the undo bracket let go of the play-thread lock";
}

} // namespace
