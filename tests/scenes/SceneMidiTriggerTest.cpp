// Scene triggers through the program's own MIDI input: the scene editor and
// engine as start-up installs them register each scene's trigger in the MIDI
// input's tables, and a note, a control change or a show-control GO that
// arrives (from a stand-in MIDI system) recalls its scene; the trigger menu
// offers what was received last.

#include "SceneTestSupport.h"

#include "app/StartupTestSupport.h"
#include "control/midi/MIDI_Input.h"
#include "control/midi/MidiPort.h"
#include "platform/midi/FakeMidiHardware.h"
#include "scenes/DScenesAppGlue.h"

#include <mutex>

namespace {

using namespace scenetest;

class SceneMidiTriggers : public startuptest::StartupFixture {
protected:
    void TearDown() override {
        glue.reset();
        MIDI_Input::destroyInstance();
        StartupFixture::TearDown();
    }
    void Deliver(int status, std::uint64_t bytes, std::uint64_t stamp) {
        std::lock_guard guard(controller->playthreadLock);
        input->handleMsgInPlaythread(status, static_cast<std::uintptr_t>(bytes),
                                     static_cast<std::uintptr_t>(stamp));
    }

    platform::FakeMidiHardware hardware;
    MIDI_Input* input = nullptr;
    std::unique_ptr<DScenesAppGlue> glue;
};

TEST_F(SceneMidiTriggers, ANoteAControlChangeAndAGoRecallTheirScenes) {
    PxOController& c = Wake();
    // The test delivers the MIDI messages on its own thread, as the play
    // thread would; the scene glue's neighbours go in while no frame runs.
    c.stopPlaythread();
    input = MIDI_Input::create(
        &hardware, [](std::function<void()> fn) { fn(); }, [] { return MIDIConfig{}; });
    ASSERT_EQ(MIDI_Input::instance(), input);
    glue = std::make_unique<DScenesAppGlue>(c, nullptr);
    glue->install();
    DScenesViewController& editor = glue->editor();

    PlDictionary main = ScenesMain({SceneDict(1, 0, "1) Note"), SceneDict(2, 1, "2) Control"),
                                    SceneDict(3, 2, "4.5 Go"), SceneDict(4, 3, "4) Loud")});
    main.dictionaryForKey("1").setObject(PlString("NT 60"), "trigger");
    main.dictionaryForKey("2").setObject(PlString("CC 7"), "trigger");
    main.dictionaryForKey("3").setObject(PlString("GO <cue # from scene name>"), "trigger");
    main.dictionaryForKey("4").setObject(PlString("NT 200"), "trigger");
    editor.setScenes(main, &c.playthreadLock);
    EXPECT_EQ(editor.sceneForKey("4")->triggerError().str(), "? <0-127>");
    EXPECT_TRUE(editor.sceneForKey("1")->triggerError().isNil());

    Deliver(0x90, 0x90 | 60 << 8 | 100 << 16, 1'000'000);
    EXPECT_EQ(editor.lastRecalledSceneKey(), 1u);
    Deliver(0xB0, 0xB0 | 7 << 8 | 127 << 16, 2'000'000);
    EXPECT_EQ(editor.lastRecalledSceneKey(), 2u);
    Deliver(0xF0, kMSCcmd_Go, 450);
    EXPECT_EQ(editor.lastRecalledSceneKey(), 3u);

    // A rebuild registers the tasks again, not twice.
    editor.forceReloadAndRedraw();
    Deliver(0x90, 0x90 | 60 << 8 | 90 << 16, 3'000'000);
    EXPECT_EQ(editor.lastRecalledSceneKey(), 1u);

    // The trigger menu takes the last control change received.
    editor.selectRow(3, 0, false, false);
    editor.editTrigger("MIDI Control Change: CC");
    EXPECT_EQ(editor.sceneForKey("4")->trigger().str(), "CC 7");

    // Once the scenes' part is gone, their tasks are too.
    glue.reset();
    Deliver(0xB0, 0xB0 | 7 << 8 | 1 << 16, 4'000'000);
}

} // namespace
