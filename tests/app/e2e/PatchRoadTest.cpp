// The patch on the operator's road through the real program's window: a
// saved show is opened, a media server is patched through the patch dialog's
// fields at a chosen universe and channel, saved; opened again, the server's
// configuration moves it to another channel, its layers with it. After each
// restart the independent receiver (olad, in a namespace of its own with one
// address per server) sees each server's DMX where it was patched, and the
// saved show holds the patch.

#include "app/e2e/ProgramOnScreen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

using namespace roadtest;

namespace {

using platform::PlDictionary;

constexpr const char* kDemoServer = "10.77.24.2";
constexpr const char* kNewServer = "10.77.24.3";
constexpr int kNewUniverse = 2;
constexpr int kFirstChannel = 101;
constexpr int kMovedChannel = 301;
// The receiver's sACN universe.
constexpr int kSacnUniverse = 7;

class PatchRoad : public ProgramOnScreen {
protected:
    OlaPeer::Options Receiver() const override {
        OlaPeer::Options options{"pxq", "10.77.24", true};
        options.moreArtnetInputs = {kNewUniverse};
        return options;
    }
    void SetUp() override {
        ProgramOnScreen::SetUp();
        if (!ready) return;
        // The second server's address is the receiver's too.
        std::string out;
        ASSERT_EQ(ola->InPeer({"ip", "addr", "add", std::string(kNewServer) + "/24", "dev", "pxq1"}, &out), 0) << out;
    }

    // The universe once it holds anything from the slot on and nothing
    // before it; empty when the time ran out.
    std::vector<int> WaitForFrameFrom(int universe, int firstSlot, int seconds) {
        std::vector<int> held;
        for (int i = 0; i < seconds * 10; ++i) {
            held = ola->Dmx(universe);
            bool before = false, from = false;
            for (std::size_t s = 0; s < held.size(); ++s)
                (static_cast<int>(s) + 1 < firstSlot ? before : from) |= held[s] != 0;
            if (held.size() == 512 && from && !before) return held;
            program->WaitForTextMs("\x01", 100);
        }
        std::string nonzero;
        for (std::size_t s = 0; s < held.size(); ++s)
            if (held[s]) nonzero += " " + std::to_string(s + 1) + "=" + std::to_string(held[s]);
        ADD_FAILURE() << "universe " << universe << " never held values from slot " << firstSlot
                      << " alone; it held" << nonzero << "\n"
                      << program->Output();
        return {};
    }

    // The channel of the server and of each of its children in the saved show.
    static std::map<std::string, int> ChannelsOf(const std::string& show, const std::string& server) {
        std::map<std::string, int> channels;
        std::string error;
        const PlDictionary saved = ReadShowFile(show, &error);
        EXPECT_FALSE(saved.isNil()) << error;
        if (saved.isNil()) return channels;
        const PlDictionary fixtures = saved.dictionaryForKey("DataByFixtureName");
        for (const std::string& name : fixtures.keys()) {
            const PlDictionary entry = fixtures.dictionaryForKey(name);
            if (name != server && entry.stringForKey("Parent").str() != server) continue;
            const PlDictionary location = entry.dictionaryForKey("Location");
            EXPECT_EQ(location.stringForKey("IP_addr").str(), kNewServer) << name;
            EXPECT_EQ(location.intForKey("Universe") + location.intForKey("UniverseOffsetV4"), kNewUniverse) << name;
            channels[name] = location.intForKey("DmxAddressOneBased");
        }
        return channels;
    }

    // Show > Add Server... (its key): the name proposed, on over the kind
    // and protocol to the address, the universe, the channel, two layers;
    // Return adds, Escape closes the dialog. The server's name.
    std::string AddServer(const std::string& title) {
        FocusMain(title);
        Do("key --clearmodifiers ctrl+shift+a");
        FocusWindow("^Add Fixture$");
        Do("key Tab Tab Tab ctrl+a");
        Do(std::string("type ") + kNewServer);
        Do("key Tab ctrl+a");
        Do("type " + std::to_string(kNewUniverse));
        Do("key Tab ctrl+a");
        Do("type " + std::to_string(kFirstChannel));
        Do("key Tab Tab Down Down Return");
        const std::string added = std::string("': IP:") + kNewServer + ", Univ " + std::to_string(kNewUniverse) +
                                  ", Chan " + std::to_string(kFirstChannel);
        EXPECT_TRUE(program->WaitForText(added, 30)) << program->Output();
        const std::string& out = program->Output();
        const auto line = out.find(added);
        const auto open = line == std::string::npos ? line : out.rfind("selected 1 = '", line);
        if (open == std::string::npos) {
            ADD_FAILURE() << "no server added\n" << out;
            return {};
        }
        const std::string server = out.substr(open + 14, line - open - 14);
        EXPECT_TRUE(program->WaitForText("Adding PExaV3 fixture '" + server + " Layer 2'", 30)) << program->Output();
        Do("key Escape");
        EXPECT_TRUE(WaitUntilGone("^Add Fixture$", 10)) << "the patch dialog stayed open";
        return server;
    }

    // The server's Change Configuration, the second item of its tile's
    // menu; the dialog has the keys on its name field.
    void OpenConfiguration(const std::string& title, const std::string& server) {
        std::smatch tile;
        ASSERT_TRUE(WaitForMatch(std::regex("browser server tile '" + server + "' at (-?[0-9]+),(-?[0-9]+)"), &tile, 30))
            << program->Output();
        FocusMain(title);
        Click(QPoint(std::stoi(tile[1]), std::stoi(tile[2])), 3);
        Do("key Down Down Return");
        // The quotes around the name stand as any character: the pattern
        // goes to the shell in quotes of its own.
        FocusWindow("^Change Configuration for Pexa ." + server + ".$");
    }

    // File > Save (its key) of the opened show.
    void Save(const std::string& title, const std::string& show) {
        const std::string written = "Success writing to show file " + show;
        const int saves = program->Count(written);
        FocusMain(title);
        Do("key --clearmodifiers ctrl+s");
        for (int i = 0; i < 300 && program->Count(written) == saves; ++i) program->WaitForTextMs("\x01", 100);
        ASSERT_GT(program->Count(written), saves) << program->Output();
    }
};

TEST_F(PatchRoad, AServerPatchedAndMovedThroughTheDialogIsSentThereAfterEachRestartAndSaved) {
    ASSERT_TRUE(ready);
    const std::string show = DemoShowCopy(home, kDemoServer);
    Start(show);
    ASSERT_TRUE(program->WaitForText("window title: Demo", 30)) << program->Output();
    ASSERT_NE(WaitForValue(kDemoKeyframedSlot, kDemoFirstKeyframeValue, 20), 0) << program->Output();

    const std::string server = AddServer("Demo");
    ASSERT_FALSE(HasFailure());

    // Its frame leaves for its own universe from its channel on; the demo
    // server keeps its own.
    const std::vector<int> first = WaitForFrameFrom(kNewUniverse, kFirstChannel, 20);
    ASSERT_FALSE(first.empty()) << program->Output();
    Save("Demo", show);
    ASSERT_EQ(QuitFrom("Demo"), 0);
    const std::map<std::string, int> patched = ChannelsOf(show, server);
    ASSERT_EQ(patched.size(), 4u) << "the server, its master and two layers";
    EXPECT_EQ(patched.at(server), kFirstChannel);

    // Opened again: the new server's configuration from its tile's menu.
    Start(show);
    ASSERT_TRUE(program->WaitForText("window title: Demo", 30)) << program->Output();
    EXPECT_EQ(WaitForFrameFrom(kNewUniverse, kFirstChannel, 20), first) << "the reopened show sends another frame";
    OpenConfiguration("Demo", server);
    // From the name, over the protocol, the address and the universe.
    Do("key Tab Tab Tab Tab ctrl+a");
    Do("type " + std::to_string(kMovedChannel));
    Do("key Return");
    const std::string update = "[Patch] update '" + server + "' univ " + std::to_string(kNewUniverse) + " addr " +
                              std::to_string(kMovedChannel);
    ASSERT_TRUE(program->WaitForText(update, 30)) << program->Output();
    Do("key Escape");
    ASSERT_TRUE(WaitUntilGone("^Change Configuration", 10)) << "the configuration dialog stayed open";

    // The whole frame moved by the change of channel, nothing left behind.
    const std::vector<int> shifted = WaitForFrameFrom(kNewUniverse, kMovedChannel, 20);
    ASSERT_FALSE(shifted.empty()) << program->Output();
    const int by = kMovedChannel - kFirstChannel;
    for (int s = kFirstChannel; s + by <= 512; ++s)
        EXPECT_EQ(shifted[static_cast<std::size_t>(s + by - 1)], first[static_cast<std::size_t>(s - 1)]) << "slot " << s;
    Save("Demo", show);
    ASSERT_EQ(QuitFrom("Demo"), 0);

    // The saved patch: the server and each of its children moved by as much.
    const std::map<std::string, int> moved = ChannelsOf(show, server);
    ASSERT_EQ(moved.size(), patched.size());
    for (const auto& [name, channel] : patched) EXPECT_EQ(moved.at(name), channel + by) << name;

    // Started on the saved file: both servers where they were patched.
    Start(show);
    EXPECT_EQ(WaitForFrameFrom(kNewUniverse, kMovedChannel, 20), shifted);
    EXPECT_EQ(WaitForValue(kDemoKeyframedSlot, kDemoFirstKeyframeValue, 20), kDemoKeyframedSlot);
    ASSERT_EQ(QuitFrom("Demo"), 0);
}

// A server added through the patch dialog is in the browser at once, its
// master and layers with it, and its first layer's panel opens: the
// operator goes on with the server just made.
TEST_F(PatchRoad, ANewServersTilesShowAtOnceAndItsFirstLayersPanelOpens) {
    ASSERT_TRUE(ready);
    const std::string show = DemoShowCopy(home, kDemoServer);
    Start(show);
    ASSERT_TRUE(program->WaitForText("main window drawn", 60)) << program->Output();
    ASSERT_TRUE(program->WaitForText("fixture panel of 'Demo Layer 1' shown", 30)) << program->Output();
    const std::string server = AddServer("Demo");
    ASSERT_FALSE(HasFailure());
    std::smatch tile;
    EXPECT_TRUE(WaitForMatch(std::regex("browser server tile '" + server + "' at (-?[0-9]+),(-?[0-9]+)"), &tile, 30))
        << program->Output();
    // Both servers' tiles, and the new server's master and two layers.
    std::smatch strips;
    const std::regex both("browser tiles on screen: servers -?[0-9]+,-?[0-9]+ -?[0-9]+,-?[0-9]+; layers"
                          "((?: -?[0-9]+,-?[0-9]+)+)\n");
    EXPECT_TRUE(WaitForMatch(both, &strips, 30)) << program->Output();
    if (!strips.empty()) {
        const std::string layers = strips[1];
        EXPECT_EQ(std::count(layers.begin(), layers.end(), ','), 3) << layers;
    }
    EXPECT_TRUE(program->WaitForText("fixture panel of '" + server + " Layer 1' shown", 30)) << program->Output();
}

// The server tiles keep the show's order over a restart: a server added
// after the demo stays after it, though its name sorts before it.
TEST_F(PatchRoad, TheServerTilesKeepTheShowsOrderAfterARestart) {
    ASSERT_TRUE(ready);
    const std::string show = DemoShowCopy(home, kDemoServer);
    Start(show);
    ASSERT_TRUE(program->WaitForText("window title: Demo", 30)) << program->Output();
    const std::string server = AddServer("Demo");
    ASSERT_FALSE(HasFailure());
    ASSERT_LT(server, std::string("Demo")) << "the test needs a name that sorts first";
    // The x of each tile where it last settled.
    auto tileX = [this](const std::string& name) {
        std::smatch at;
        const bool found =
            WaitForMatch(std::regex("browser server tile '" + name + "' at (-?[0-9]+),(-?[0-9]+)"), &at, 30);
        return found ? std::stoi(at[1]) : -1;
    };
    const int demo = tileX("Demo"), added = tileX(server);
    ASSERT_GE(demo, 0) << program->Output();
    EXPECT_LT(demo, added) << "the added server's tile comes after the demo's";
    Save("Demo", show);
    ASSERT_EQ(QuitFrom("Demo"), 0);

    Start(show);
    ASSERT_TRUE(program->WaitForText("main window drawn", 60)) << program->Output();
    ASSERT_TRUE(program->WaitForText("browser server tile '" + server + "'", 30)) << program->Output();
    const int demoAgain = tileX("Demo"), addedAgain = tileX(server);
    EXPECT_LT(demoAgain, addedAgain) << "after the restart\n" << program->Output();
}

TEST_F(PatchRoad, AServerSwitchedFromArtNetToSacnIsSentSoAtOnceAndAfterARestart) {
    ASSERT_TRUE(ready);
    const std::string show = DemoShowCopy(home, kDemoServer);
    Start(show);
    ASSERT_TRUE(program->WaitForText("window title: Demo", 30)) << program->Output();
    const std::string server = AddServer("Demo");
    ASSERT_FALSE(HasFailure());
    const std::vector<int> frame = WaitForFrameFrom(kNewUniverse, kFirstChannel, 20);
    ASSERT_FALSE(frame.empty());

    // Its configuration: from the name to the protocol, one down to sACN;
    // over the address to the universe, the receiver's sACN one.
    OpenConfiguration("Demo", server);
    Do("key Tab Down Tab Tab ctrl+a");
    Do("type " + std::to_string(kSacnUniverse));
    Do("key Return");
    ASSERT_TRUE(program->WaitForText("[Patch] update '" + server + "' univ " + std::to_string(kSacnUniverse), 30))
        << program->Output();
    Do("key Escape");
    ASSERT_TRUE(WaitUntilGone("^Change Configuration", 10)) << "the configuration dialog stayed open";
    // At once, without a restart.
    EXPECT_EQ(WaitForFrameFrom(kSacnUniverse, kFirstChannel, 20), frame) << "no sACN of the server";
    Save("Demo", show);
    ASSERT_EQ(QuitFrom("Demo"), 0);

    std::string error;
    const PlDictionary saved = ReadShowFile(show, &error);
    ASSERT_FALSE(saved.isNil()) << error;
    const PlDictionary location =
        saved.dictionaryForKey("DataByFixtureName").dictionaryForKey(server).dictionaryForKey("Location");
    EXPECT_EQ(location.stringForKey("Protocol").str(), "sACN");
    EXPECT_EQ(location.intForKey("Universe"), kSacnUniverse);

    // A receiver that heard nothing before, and the program started again:
    // sACN, and no Art-Net of the server any more.
    ola.reset();
    // The old link goes with its namespace, which the kernel frees a moment later.
    for (int i = 0; i < 100 && RunCommand({"ip", "link", "show", "pxq0"}) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ola = std::make_unique<OlaPeer>(Receiver());
    std::string why;
    ASSERT_TRUE(ola->Start(&why)) << why;
    std::string out;
    ASSERT_EQ(ola->InPeer({"ip", "addr", "add", std::string(kNewServer) + "/24", "dev", "pxq1"}, &out), 0) << out;
    Start(show);
    EXPECT_EQ(WaitForFrameFrom(kSacnUniverse, kFirstChannel, 20), frame) << "no sACN after the restart";
    ASSERT_NE(WaitForValue(kDemoKeyframedSlot, kDemoFirstKeyframeValue, 20), 0) << "the demo server's Art-Net";
    for (int i = 0; i < 10; ++i) {
        const std::vector<int> artnet = ola->Dmx(kNewUniverse);
        EXPECT_EQ(std::count(artnet.begin(), artnet.end(), 0), static_cast<long>(artnet.size()))
            << "Art-Net of the switched server";
        program->WaitForTextMs("\x01", 100);
    }
    ASSERT_EQ(QuitFrom("Demo"), 0);
}

} // namespace
