// The browser's selection without windows: strips made of plain channel
// lists, clicks given as the strips' new index sets, hot keys as menu
// titles, remote buttons as values, and the feedback caught by a sink.

#include "views/browser/BrowserSelection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace browser;

namespace {

// A server's children as the patch orders them: the global master, the
// output masters, then the layers.
BrowserServerInfo Server(int layers, int outputMasters = 0) {
    // The position in this list is the child index that the strips and tiles use, so the push
    // order matters. Server(3, 2) gives child 0 as the global master, 1 and 2 as the output
    // masters and 3 to 5 as the layers; the layer entry itself counts from 0.
    BrowserServerInfo s;
    s.children.push_back({0, 0, -1});
    for (int m = 1; m <= outputMasters; ++m) s.children.push_back({0, m, -1});
    for (int l = 0; l < layers; ++l) s.children.push_back({0, -1, l});
    s.outputMasters = outputMasters;
    return s;
}

// Its child list is empty, so the tile that stands for it is the root, written with child -1 in
// the tests below.
BrowserServerInfo Childless() { return {}; }

// The child index of layer n (from 1) or of master m on a server made by
// Server().
int LayerChild(int n, int outputMasters = 0) { return outputMasters + n; }

// Keeps the tiles in the order they were opened, so a test can look at the last one or compare the
// whole list to show that nothing was opened.
struct Host : BrowserSelectionHost {
    std::vector<BrowserTileRef> opened;
    int changes = 0;
    void showFixtureController(BrowserTileRef tile) override { opened.push_back(tile); }
    void selectionChanged() override { ++changes; }
};

// Messages pile up here over several passes until clear() is called, so a test that expects an
// exact list must clear first. Control changes are expected on channel 0 alone.
struct Sink : BrowserFeedbackSink {
    std::vector<std::pair<int, int>> cc;
    std::vector<std::pair<std::string, float>> osc;
    void controlChange(int control, int value, int channel) override {
        EXPECT_EQ(channel, 0);
        cc.emplace_back(control, value);
    }
    void oscFeedback(const std::string& path, float value) override { osc.emplace_back(path, value); }
    void clear() {
        cc.clear();
        osc.clear();
    }
};

// Walks the selection in its own order. A spec whose parentID is 0 marks the end, which is why
// servers are numbered from 1 in channel specs; an empty selection gives an empty list at once.
std::vector<DChannelSpec> Channels(const DSelection& s) {
    std::vector<DChannelSpec> out;
    for (DChannelSpec c = s.firstChannelSpec(); c.parentID != 0; c = s.nextChannelSpec(c)) out.push_back(c);
    return out;
}

// Channel specs count servers from 1 while the strips count them from 0, so strip index 1 appears
// as L(2, n). Layers are written from 1 here and stored from 0: L(2, 3) is {2, -1, 2}.
DChannelSpec L(uint32_t server, int layerNumber) { return {server, -1, layerNumber - 1}; }
// Master 0 is the global master and the output masters follow from 1; -1 stands in the layer
// place.
DChannelSpec M(uint32_t server, int master) { return {server, master, -1}; }

// The model keeps the addresses of the lock and the host, so an object of this type has to stay
// where it was built. The lock is declared before the model and therefore outlives it.
struct Browser {
    platform::RecursiveLock lock;
    BrowserSelectionModel model{&lock};
    Host host;
    Sink sink;

    explicit Browser(std::vector<BrowserServerInfo> servers) {
        // The host goes in before the servers, so a call made on it while the servers are taken in
        // would be recorded too.
        model.setHost(&host);
        model.setServers(std::move(servers));
    }
    DSelection sel() const { return model.selectionCopy(); }
    // One tick's exchange between the main thread's selection and the play thread's, with the
    // feedback caught in the sink. The last argument is the number whose change stands for another
    // MIDI output.
    void pass(bool midi = true, bool osc = true, bool refresh = false, int outIncrement = 0) {
        model.updateFeedback({midi, osc, refresh, outIncrement}, sink);
    }
};

}  // namespace

// Chosen children apply to each chosen server: servers {0, 1} with layers 1 and 3 give four
// channels, listed server by server. The shown channel is the highest chosen child on the first
// chosen server, so L(1, 3) and not L(2, 3).
TEST(BrowserSelection, StripClicksMakeCrossProducts) {
    struct Case {
        const char* what;
        std::vector<int> servers;
        std::vector<int> children;  // of the first selected server's list
        std::vector<DChannelSpec> channels;
        DChannelSpec shown;
    };
    const std::vector<Case> cases = {
        {"two servers, layers 1 and 3 of the shown one",
         {0, 1},
         {LayerChild(1), LayerChild(3)},
         {L(1, 1), L(1, 3), L(2, 1), L(2, 3)},
         L(1, 3)},
        {"layers 2 and 5: the highest child is shown", {0}, {LayerChild(2), LayerChild(5)}, {L(1, 2), L(1, 5)}, L(1, 5)},
        {"master and a layer", {1}, {0, LayerChild(4)}, {M(2, 0), L(2, 4)}, L(2, 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh browser per case, since a selection left by the case before could be carried
        // over to the next server.
        Browser b({Server(6), Server(6), Server(6)});
        b.model.serverStripSelectionChanged(c.servers);
        // The layer strip shows the children of the first selected server, so the servers must be
        // chosen before child indexes mean anything.
        b.model.layerStripSelectionChanged(c.children);
        const DSelection s = b.sel();
        EXPECT_EQ(Channels(s), c.channels);
        EXPECT_EQ(s.currentShownChannelSpec, c.shown);
        // No feedback pass has run yet, so the selection still carries its mark of being
        // unpublished; a pass takes the mark away.
        EXPECT_TRUE(s.changed);
    }
}

// Without layers to pick, the selection falls back to master 0 of each server. Strip indexes 0 and
// 2 therefore give M(1, 0) and M(3, 0), with the first of them shown.
TEST(BrowserSelection, ServersAloneSelectTheirGlobalMasters) {
    // Servers with one child or none; one with layers gets its first layer.
    Browser b({Childless(), Server(0), Childless()});
    b.model.serverStripSelectionChanged({0, 2});
    const DSelection s = b.sel();
    EXPECT_EQ(Channels(s), (std::vector<DChannelSpec>{M(1, 0), M(3, 0)}));
    EXPECT_EQ(s.currentShownChannelSpec, M(1, 0));
    // The counter is compared with its earlier value and not with a fixed number, because one
    // click may raise it by more than one.
    const int before = s.changeIncrement;
    b.model.serverStripSelectionChanged({1});
    EXPECT_GT(b.sel().changeIncrement, before);
    EXPECT_GT(b.host.changes, 0);
}

// With two output masters the first layer sits at child 2 + 1 = 3, so this also shows that masters
// are stepped over when a default child is picked.
TEST(BrowserSelection, ClickingAServerWithLayersSelectsItsFirstLayerAndOpensIt) {
    Browser b({Server(4, 2), Childless()});
    b.model.serverStripSelectionChanged({0});
    EXPECT_EQ(b.model.selectedChildren(), (std::vector<int>{LayerChild(1, 2)}));
    ASSERT_FALSE(b.host.opened.empty());
    // The last opened tile is checked, not the number of calls.
    EXPECT_EQ(b.host.opened.back(), (BrowserTileRef{0, LayerChild(1, 2)}));
    // A childless root opens itself.
    b.model.serverStripSelectionChanged({1});
    EXPECT_EQ(b.host.opened.back(), (BrowserTileRef{1, -1}));
    EXPECT_EQ(b.model.boundServer(), 1);
    EXPECT_EQ(Channels(b.sel()), (std::vector<DChannelSpec>{M(2, 0)}));
}

// Children are matched by index. Layers 2 and 5 are chosen on a server of eight layers; the next
// server has children 0 to 4, so 5 finds no match and is dropped while 2 stays.
TEST(BrowserSelection, SwitchingServersCarriesMatchingChildrenOver) {
    Browser b({Server(8), Server(4)});
    b.model.serverStripSelectionChanged({0});
    b.model.layerStripSelectionChanged({LayerChild(2), LayerChild(5)});
    b.model.serverStripSelectionChanged({1});
    EXPECT_EQ(b.model.boundServer(), 1);
    EXPECT_EQ(b.model.selectedChildren(), (std::vector<int>{LayerChild(2)}));
    EXPECT_EQ(Channels(b.sel()), (std::vector<DChannelSpec>{L(2, 2)}));
}

// Each case plays its titles in order and checks the one channel left at the end. The times matter
// only for two-digit layer numbers, where a first digit waits a short while for a second.
TEST(BrowserSelection, HotKeyTitles) {
    struct Step {
        std::string title;
        // Passed in with the title, so the digit timing is tested without a clock or any sleeping.
        uint64_t atMs;
    };
    struct Case {
        const char* what;
        int servers;
        int layers;
        std::vector<Step> steps;
        DChannelSpec shown;
    };
    // A digit waits for a second one only if some layer number could start with it. With 12 layers
    // 1 can (10 to 12) but 2 cannot, so Layer 2 followed 10 ms later by Layer 3 is plain layer 3;
    // with 9 layers no digit waits. Master serves as the digit 0 after a waiting 1. A gap of 200
    // ms joins the digits and one of 300 ms does not.
    const std::vector<Case> cases = {
        {"Next Server wraps to the first", 3, 4, {{"Server 3", 0}, {"Next Server", 10}}, L(1, 1)},
        {"Previous Server wraps to the last", 3, 4, {{"Server 1", 0}, {"Previous Server", 10}}, L(3, 1)},
        {"a server number beyond the strip changes nothing", 2, 4, {{"Server 2", 0}, {"Server 7", 10}}, L(2, 1)},
        {"1 then 4 within 250 ms is layer 14", 1, 16, {{"Layer 1", 1000}, {"Layer 4", 1200}}, L(1, 14)},
        {"the second digit 300 ms later is layer 4", 1, 16, {{"Layer 1", 1000}, {"Layer 4", 1300}}, L(1, 4)},
        {"1 then Master is layer 10", 1, 16, {{"Layer 1", 1000}, {"Master", 1100}}, L(1, 10)},
        {"12 layers: 2 arms nothing", 1, 12, {{"Layer 2", 1000}, {"Layer 3", 1010}}, L(1, 3)},
        {"9 layers never arm", 1, 9, {{"Layer 1", 1000}, {"Layer 4", 1010}}, L(1, 4)},
        {"a missing layer changes nothing", 1, 4, {{"Layer 3", 0}, {"Layer 7", 10}}, L(1, 3)},
        {"Next Layer", 1, 4, {{"Layer 2", 0}, {"Next Layer", 10}}, L(1, 3)},
        {"Previous Layer past the first stays", 1, 4, {{"Layer 1", 0}, {"Previous Layer", 10}}, L(1, 1)},
        {"a server key keeps the layer", 2, 4, {{"Layer 3", 0}, {"Server 2", 10}}, L(2, 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<BrowserServerInfo> servers(static_cast<std::size_t>(c.servers), Server(c.layers));
        Browser b(servers);
        // Gives the steps a server and, through the default child, layer 1 to start from; the
        // layer titles act on that server.
        b.model.serverStripSelectionChanged({0});
        for (const Step& s : c.steps) b.model.selectFromMenu(s.title, s.atMs);
        EXPECT_EQ(b.sel().currentShownChannelSpec, c.shown);
        // A key replaces the selection, so exactly one channel must be left and not just the right
        // one shown.
        EXPECT_EQ(Channels(b.sel()), std::vector<DChannelSpec>{c.shown});
    }
}

// Server(3, 2) has children 0 to 5. The first press takes 3 to 5, the layers; the second adds 0 to
// 2, and the masters come first in the walk because their child indexes are lower.
TEST(BrowserSelection, AllLayersTwiceAddsTheMasters) {
    Browser b({Server(3, 2)});
    b.model.serverStripSelectionChanged({0});
    b.model.selectFromMenu("All Layers", 0);
    EXPECT_EQ(Channels(b.sel()), (std::vector<DChannelSpec>{L(1, 1), L(1, 2), L(1, 3)}));
    b.model.selectFromMenu("All Layers", 10);
    EXPECT_EQ(Channels(b.sel()),
              (std::vector<DChannelSpec>{M(1, 0), M(1, 1), M(1, 2), L(1, 1), L(1, 2), L(1, 3)}));
}

// A toggle title changes one child and keeps the others. Starting from layer 1, toggling 3 gives
// layers 1 and 3, and toggling 1 then leaves layer 3 alone.
TEST(BrowserSelection, ToggleTitlesAddAndRemoveOneChild) {
    Browser b({Server(4)});
    b.model.serverStripSelectionChanged({0});
    b.model.selectFromMenu("Layer 3+/-", 0);
    EXPECT_EQ(Channels(b.sel()), (std::vector<DChannelSpec>{L(1, 1), L(1, 3)}));
    b.model.selectFromMenu("Layer 1+/-", 10);
    EXPECT_EQ(Channels(b.sel()), (std::vector<DChannelSpec>{L(1, 3)}));
}

// A group is not widened to a cross product: servers 1 and 2 with layers 2 and 4 would make four
// channels, yet only the two listed may be selected.
TEST(BrowserSelection, GroupKeepsExactlyItsChannelsUntilTheNextClick) {
    Browser b({Server(4), Server(4)});
    b.model.serverStripSelectionChanged({0});
    b.model.selectGroup({{0, LayerChild(2)}, {1, LayerChild(4)}}, 7);
    DSelection s = b.sel();
    EXPECT_EQ(Channels(s), (std::vector<DChannelSpec>{L(1, 2), L(2, 4)}));
    EXPECT_EQ(s.groupPaletteID, 7);
    EXPECT_TRUE(b.model.isGroupSelected());
    EXPECT_EQ(b.model.selectedServers(), (std::vector<int>{0, 1}));
    // A click in the server strip ends the group, and palette ID 0 means that none is recalled.
    b.model.serverStripSelectionChanged({1});
    s = b.sel();
    EXPECT_EQ(s.groupPaletteID, 0);
    EXPECT_FALSE(b.model.isGroupSelected());
}

// Recalling a group that holds the shown child leaves its open panel alone;
// one that does not opens its first fixture's.
TEST(BrowserSelection, AGroupRecallOpensAPanelOnlyWhenTheShownChildChanges) {
    Browser b({Server(4), Server(4)});
    b.model.serverStripSelectionChanged({0});
    b.model.layerStripSelectionChanged({LayerChild(2)});
    // A copy of the whole list, so that the comparison after the first recall would notice any
    // extra call, even one that opened the same tile again.
    const std::vector<BrowserTileRef> before = b.host.opened;
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(before.back(), (BrowserTileRef{0, LayerChild(2)}));
    b.model.selectGroup({{0, LayerChild(2)}, {1, LayerChild(4)}}, 7);
    EXPECT_EQ(b.host.opened, before) << "the shown child is in the group: its panel stays as it is";
    // This group lacks layer 2 of the first server, which is the shown child, so exactly one panel
    // is opened, that of the group's first fixture.
    b.model.selectGroup({{1, LayerChild(4)}}, 8);
    ASSERT_EQ(b.host.opened.size(), before.size() + 1);
    EXPECT_EQ(b.host.opened.back(), (BrowserTileRef{1, LayerChild(4)}));
}

// Server 1 is the backup of server 0. Selecting it answers the primary under option 0 and the
// backup itself under option 1. Option 2 puts the selected server's own tile, child -1, ahead of
// its children's.
TEST(BrowserSelection, SelectedTilesAnswerPrimariesUnlessAskedForBackups) {
    std::vector<BrowserServerInfo> servers = {Childless(), Childless(), Server(2)};
    servers[0].backups = {1};
    servers[1].primary = 0;
    Browser b(servers);
    b.model.serverStripSelectionChanged({1});
    EXPECT_EQ(b.model.selectedTiles(0), (std::vector<BrowserTileRef>{{0, -1}}));
    EXPECT_EQ(b.model.selectedTiles(1), (std::vector<BrowserTileRef>{{1, -1}}));
    b.model.serverStripSelectionChanged({2});
    b.model.layerStripSelectionChanged({LayerChild(1), LayerChild(2)});
    EXPECT_EQ(b.model.selectedTiles(2), (std::vector<BrowserTileRef>{{2, -1}, {2, 1}, {2, 2}}));
    EXPECT_EQ(b.model.firstSelectedTile(), (BrowserTileRef{2, 1}));
    EXPECT_EQ(b.model.currentShownTile(), (BrowserTileRef{2, 1}));
}

// Asking for the backup at index 1 alone must also select its primary at index 0.
TEST(BrowserSelection, UpdateSelectedFixtureSelectsABackupWithItsPrimary) {
    std::vector<BrowserServerInfo> servers = {Server(2), Server(2)};
    servers[0].backups = {1};
    servers[1].primary = 0;
    Browser b(servers);
    b.model.updateSelectedFixture({1, -1});
    EXPECT_EQ(b.model.selectedServers(), (std::vector<int>{0, 1}));
}

// ---- Remote selection and feedback ----

TEST(BrowserRemote, ButtonNames) {
    struct Case {
        const char* name;
        BrowserButton::Kind kind;
        int index;
    };
    const Case cases[] = {
        {"Server 3", BrowserButton::Server, 2}, {"Server 70", BrowserButton::Server, 69},
        {"Master", BrowserButton::Master, 0},   {"Layer 25", BrowserButton::Layer, 25},
        {"Server 0", BrowserButton::None, -1},  {"Masters", BrowserButton::None, -1},
        {"Layer", BrowserButton::None, -1},     {"Serverx", BrowserButton::None, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BrowserButton b = BrowserButtonForName(c.name);
        EXPECT_EQ(b.kind, c.kind);
        // For a name that is no button only the kind counts; the -1 in the table is not compared.
        if (c.kind != BrowserButton::None) {
            EXPECT_EQ(b.index, c.index);
        }
    }
}

// A press and a release of the remote button go through the model and come back as 127 and 0 on
// its control. Control 20 is the sole control assigned, so the exact lists hold a single entry.
TEST(BrowserRemote, ServerButtonSelectsAndEchoes) {
    Browser b({Server(2), Server(2), Server(2)});
    const BrowserButton button = BrowserButtonForName("Server 3");
    ASSERT_TRUE(b.model.setButtonControl(button, 20));
    b.pass();  // the first pass with feedback on echoes the starting state
    b.sink.clear();
    b.model.remoteChangeSelection(button, true, false);
    b.pass();
    EXPECT_TRUE(b.model.isServerSelected(2));
    EXPECT_EQ(b.sink.cc, (std::vector<std::pair<int, int>>{{20, 127}}));
    const std::vector<std::pair<std::string, float>> on = {{"/wy/menu/server3", 1.0f}};
    // The tile's own change may show its master too; the server is echoed.
    ASSERT_FALSE(b.sink.osc.empty());
    // The server's message must come first in the pass; messages after it are allowed.
    EXPECT_EQ(b.sink.osc.front(), on.front());
    b.sink.clear();
    b.model.remoteChangeSelection(button, false, false);
    b.pass();
    EXPECT_FALSE(b.model.isServerSelected(2));
    EXPECT_EQ(b.sink.cc, (std::vector<std::pair<int, int>>{{20, 0}}));
    // Nothing changed: an idle pass sends nothing.
    b.sink.clear();
    b.pass();
    EXPECT_TRUE(b.sink.cc.empty());
    EXPECT_TRUE(b.sink.osc.empty());
}

// When nothing is selected, a button alone names half a channel, so the other half is taken from
// the last selection: Server 2 takes layers 2 and 3, and Layer 4 takes server 1.
TEST(BrowserRemote, StartingFromNothingTakesTheLastSelection) {
    struct Case {
        const char* what;
        const char* button;
        std::vector<DChannelSpec> expected;
    };
    const std::vector<Case> cases = {
        {"a server takes the last masters and layers", "Server 2", {L(2, 2), L(2, 3)}},
        {"a layer takes the last servers", "Layer 4", {L(1, 4)}},
        {"the master takes the last servers", "Master", {M(1, 0)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Browser b({Server(4), Server(4)});
        b.model.serverStripSelectionChanged({0});
        b.model.layerStripSelectionChanged({LayerChild(2), LayerChild(3)});
        // Publishes the two layers to the play thread, where the remote buttons act.
        b.pass();
        // Deselect everything remotely, then publish the empty selection.
        b.model.remoteChangeSelection(BrowserButtonForName("Server 1"), false, false);
        b.pass();
        // The rest of the case means something only if the selection really is empty here.
        ASSERT_TRUE(Channels(b.sel()).empty());
        b.model.remoteChangeSelection(BrowserButtonForName(c.button), true, false);
        // Read without another pass, because a remote change is made on the play thread's copy
        // first.
        EXPECT_EQ(Channels(b.model.playthreadSelection()), c.expected);
    }
}

// Remote changes wait in the play thread's copy until a pass brings them over. The strip still
// shows layer 1 after both presses, then shows all three together.
TEST(BrowserRemote, PlayThreadChangesReachTheStripsAtTheNextPass) {
    Browser b({Server(4), Server(4)});
    b.model.serverStripSelectionChanged({0});
    b.model.layerStripSelectionChanged({LayerChild(1)});
    b.pass();
    // Two layers in one tick: both end up selected in the layer strip.
    b.model.remoteChangeSelection(BrowserButtonForName("Layer 3"), true, false);
    b.model.remoteChangeSelection(BrowserButtonForName("Layer 4"), true, false);
    EXPECT_EQ(b.model.selectedChildren(), (std::vector<int>{LayerChild(1)}));
    b.pass();
    EXPECT_EQ(b.model.selectedChildren(), (std::vector<int>{LayerChild(1), LayerChild(3), LayerChild(4)}));
    EXPECT_EQ(Channels(b.sel()), (std::vector<DChannelSpec>{L(1, 1), L(1, 3), L(1, 4)}));
    // After the pass both copies agree, so no change is left waiting to be published.
    EXPECT_FALSE(b.sel().changed);
    EXPECT_EQ(Channels(b.model.playthreadSelection()), Channels(b.sel()));
}

// Three servers still give eight server messages, so that buttons without a server are reported as
// well, while twelve give twelve. Layers are sent for 24 buttons although these servers have no
// layer.
TEST(BrowserRemote, FullRefreshCoversAtLeastEightServers) {
    for (int servers : {3, 12}) {
        SCOPED_TRACE(servers);
        Browser b(std::vector<BrowserServerInfo>(static_cast<std::size_t>(servers), Childless()));
        b.pass(false, true, true);
        int serverMessages = 0, layerMessages = 0, masterMessages = 0;
        for (const auto& [path, value] : b.sink.osc) {
            // Searching backwards from position 0 can match only at the start, so this asks
            // whether the path begins with the given text.
            if (path.rfind("/wy/menu/server", 0) == 0) ++serverMessages;
            if (path.rfind("/wy/menu/layer", 0) == 0) ++layerMessages;
            if (path == "/wy/menu/master") ++masterMessages;
        }
        EXPECT_EQ(serverMessages, std::max(8, servers));
        EXPECT_EQ(layerMessages, 24);
        EXPECT_EQ(masterMessages, 1);
        EXPECT_TRUE(b.model.lastPassWasFullRefresh());
    }
}

// The same pass is silent the second time because the state has been sent. Moving the output
// number from 0 to 1 makes the model send again, and layer 1, which is not selected, goes out as
// 0.
TEST(BrowserRemote, AChangedMidiOutputResendsEverything) {
    Browser b({Server(2)});
    ASSERT_TRUE(b.model.setButtonControl(BrowserButtonForName("Layer 1"), 30));
    b.pass(true, false, false, 0);
    b.sink.clear();
    b.pass(true, false, false, 0);
    EXPECT_TRUE(b.sink.cc.empty());
    b.pass(true, false, false, 1);
    EXPECT_EQ(b.sink.cc, (std::vector<std::pair<int, int>>{{30, 0}}));
}

// Servers have 64 entries and children 32. Server 64 uses the last entry, 63, while Server 65 and
// Layer 32 each ask for one past the end and must be refused.
TEST(BrowserRemote, ButtonsOutsideTheTablesTouchNothing) {
    Browser b({Server(4), Server(4)});
    ASSERT_TRUE(b.model.setButtonControl(BrowserButtonForName("Server 64"), 5));
    ASSERT_TRUE(b.model.setButtonControl(BrowserButtonForName("Layer 24"), 6));
    struct Case {
        const char* name;
        bool stored;
    };
    // "Layer 25" fits the 32-entry table but names no layer button.
    const Case cases[] = {{"Server 70", false}, {"Server 65", false}, {"Layer 40", false},
                          {"Layer 32", false},  {"Layer 25", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BrowserButton button = BrowserButtonForName(c.name);
        EXPECT_EQ(b.model.setButtonControl(button, 99), c.stored);
        const DSelection before = b.model.playthreadSelection();
        b.model.remoteChangeSelection(button, true, false);
        // Not only must the channels stay: the counter may not move either, so a refused button
        // does not look like a new selection.
        EXPECT_EQ(b.model.playthreadSelection().channels, before.channels);
        EXPECT_EQ(b.model.playthreadSelection().changeIncrement, before.changeIncrement);
    }
    // Entries 0 to 62 must still be empty, which shows that no refused index landed elsewhere in
    // the table.
    for (int i = 0; i < 63; ++i) EXPECT_EQ(b.model.serverControl(i), 0) << i;
    EXPECT_EQ(b.model.serverControl(63), 5);
    EXPECT_EQ(b.model.childControl(24), 6);
    // A full refresh sends the state of the assigned controls, yet 99, stored for Layer 25, may
    // not appear since that button is never sent.
    b.pass(true, false, true);
    for (const auto& [control, value] : b.sink.cc) EXPECT_NE(control, 99);
}

// Marks are numbered from 1 like the paths. They were set as server, layer, master but go out as
// server, master, layer, so the pass decides the order. Nothing is selected, hence the zeros.
TEST(BrowserRemote, MarkedButtonsAreSentAgain) {
    Browser b({Server(2)});
    b.pass(false, true);
    b.sink.clear();
    b.model.markServerFeedback(2);
    b.model.markLayerFeedback(5);
    b.model.markMasterFeedback(0);
    b.pass(false, true);
    const std::vector<std::pair<std::string, float>> expected = {
        {"/wy/menu/server2", 0.0f}, {"/wy/menu/master", 0.0f}, {"/wy/menu/layer5", 0.0f}};
    EXPECT_EQ(b.sink.osc, expected);
}

// A frame under way holds the play-thread lock for as long as it runs. The
// main thread's ticks go on meanwhile: a remote change the frame made
// reaches the strips and its button is echoed, and a change made on the
// main thread is handed to the play thread, without waiting for the frame's
// end.
TEST(BrowserRemote, TicksGoOnWhileAFrameHoldsThePlayThreadLock) {
    Browser b({Server(4), Server(4), Server(4)});
    ASSERT_TRUE(b.model.setButtonControl(BrowserButtonForName("Server 2"), 21));
    b.model.serverStripSelectionChanged({0});
    b.model.layerStripSelectionChanged({LayerChild(1)});
    b.pass();
    b.sink.clear();
    // Hands the turns over: 1 means that the frame has made its change and holds the lock, 2 that
    // the main thread has finished its ticks.
    std::atomic<int> stage{0};
    std::atomic<bool> gaveUp{false};
    std::thread frame([&] {
        // Held until this function ends, and taken on another thread so that the ticks below meet
        // a lock they do not own.
        std::lock_guard guard(b.lock);
        b.model.remoteChangeSelection(BrowserButtonForName("Server 2"), true, false);
        stage = 1;
        // A tick that waited for the lock would never let the test go on:
        // the frame gives up at last, and the test fails instead of hanging.
        for (long spins = 0; stage.load() != 2; ++spins) {
            if (spins > 20000000) {
                gaveUp = true;
                break;
            }
            std::this_thread::yield();
        }
    });
    while (stage.load() != 1) std::this_thread::yield();
    b.pass();
    // The results are copied while the frame still holds the lock and checked after the join, so
    // they show what the ticks managed by themselves.
    const std::vector<int> afterRemote = b.model.selectedServers();
    const std::vector<std::pair<int, int>> echoed = b.sink.cc;
    b.model.serverStripSelectionChanged({2});
    b.pass();
    const DSelection handedOver = b.model.playthreadSelection();
    stage = 2;
    frame.join();
    EXPECT_FALSE(gaveUp.load()) << "a tick waited for the frame to end";
    // The remote press added the second server to the first, which was selected before.
    EXPECT_EQ(afterRemote, (std::vector<int>{0, 1}));
    EXPECT_EQ(echoed, (std::vector<std::pair<int, int>>{{21, 127}}));
    EXPECT_EQ(Channels(handedOver), Channels(b.sel()));
    EXPECT_EQ(handedOver.changeIncrement, b.sel().changeIncrement);
    EXPECT_FALSE(handedOver.changed);
}

// Readers on another thread see whole selections while the main thread
// changes and publishes them, and the play thread's own changes never tear.
TEST(BrowserRemote, PlayThreadReadsDuringMainThreadChanges) {
    Browser b({Server(4), Server(4), Server(4)});
    // Every selection the strips make is a whole cross product of servers,
    // masters and layers; half a copy is not.
    auto whole = [](const DSelection& s) {
        // Rebuilds the selection from the servers, masters and layers it names. Half of one
        // selection mixed with another, say L(1, 1), L(1, 2) and L(2, 2), would rebuild to four
        // channels and so differ from the three given.
        DSelection rebuilt;
        rebuilt.SetWithSimpleSelection(MasksOf(s));
        return rebuilt.channels == s.channels;
    };
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::atomic<int> reads{0};
    std::thread play([&] {
        while (!stop.load()) {
            if (!whole(b.model.selectionCopy())) ++torn;
            {
                std::lock_guard guard(b.lock);
                // Switches layer 4 on and off by turns, so the play thread writes its copy while
                // the main thread publishes into it.
                b.model.remoteChangeSelection(BrowserButtonForName("Layer 4"), reads % 2 == 0, false);
                if (!whole(b.model.playthreadSelection())) ++torn;
            }
            ++reads;
        }
    });
    for (int i = 0; i < 400; ++i) {
        if (i % 2 == 0) {
            b.model.serverStripSelectionChanged({0, 1});
            b.model.layerStripSelectionChanged({LayerChild(1)});
        } else {
            b.model.serverStripSelectionChanged({0, 1, 2});
            b.model.layerStripSelectionChanged({LayerChild(2), LayerChild(3)});
        }
        // Publishing, without the remote change's strip update: the main
        // copy changed in this tick, so it wins.
        b.pass(false, false);
    }
    while (reads.load() < 50) std::this_thread::yield();
    // Waiting for fifty reads first keeps the test from passing because the reader had hardly
    // started.
    stop = true;
    play.join();
    EXPECT_EQ(torn.load(), 0);
}
