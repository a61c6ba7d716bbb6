// Drops on browser tiles, worked out on strips of plain channel lists: which
// drags are offered a copy, which values go where, and what is reported.

#include "views/browser/BrowserDrops.h"

#include "fixtures/PxCueDragData.h"

#include <gtest/gtest.h>

using namespace browser;

namespace {

// Global master at child 0, then the layers (layer n at child n).
BrowserServerInfo Server(int layers) {
    BrowserServerInfo s;
    s.isServer = true;
    s.children.push_back({0, 0, -1});
    for (int l = 0; l < layers; ++l) s.children.push_back({0, -1, l});
    return s;
}

using Tile = BrowserTileRef;

struct Strips {
    BrowserSelectionModel model;
    Strips(std::vector<BrowserServerInfo> servers, std::vector<int> selectedServers, std::vector<int> children) {
        model.setServers(std::move(servers));
        model.serverStripSelectionChanged(selectedServers);
        model.layerStripSelectionChanged(children);
    }
};

BrowserDrag Several(Tile source, std::vector<int> indexes, std::optional<int> oneLayer = std::nullopt) {
    BrowserDrag d;
    d.kind = kCueDragSeveralFixtures;
    d.source = source;
    d.sourceIsFixture = true;
    d.sourceIndexes = std::move(indexes);
    d.oneLayer = oneLayer;
    return d;
}

BrowserDrag Item(int kind) {
    BrowserDrag d;
    d.kind = kind;
    return d;
}

}  // namespace

TEST(BrowserDrops, WhichDragsAreOfferedACopy) {
    Strips s({Server(4), Server(4)}, {0}, {1, 2, 3});
    struct Case {
        const char* what;
        BrowserDrag drag;
        BrowserStrip strip;
        int index;
        bool offered;
    };
    BrowserDrag unreadable;
    unreadable.readable = false;
    const std::vector<Case> cases = {
        {"one fixture's values", Item(kCueDragOneFixture), BrowserStrip::Layers, 2, true},
        {"a media item", Item(kCueDragMediaItem), BrowserStrip::Servers, 1, true},
        {"a preset", Item(kCueDragPreset), BrowserStrip::Layers, 1, true},
        {"a palette", Item(kCueDragPalette), BrowserStrip::Servers, 0, true},
        {"a scene", Item(kCueDragOneScene), BrowserStrip::Layers, 3, true},
        {"keyframes", Item(kCueDragKeyframes), BrowserStrip::Layers, 1, false},
        {"a group", Item(kCueDragGroup), BrowserStrip::Layers, 1, false},
        {"several scenes", Item(kCueDragScenes), BrowserStrip::Servers, 1, false},
        {"an unknown kind", Item(12), BrowserStrip::Servers, 1, false},
        {"a kind above 30", Item(31), BrowserStrip::Servers, 1, false},
        {"no payload", unreadable, BrowserStrip::Servers, 1, false},
        {"three layers of A onto A", Several({0, 1}, {1, 2, 3}), BrowserStrip::Servers, 0, false},
        {"three layers of A onto B", Several({0, 1}, {1, 2, 3}), BrowserStrip::Servers, 1, true},
        {"several fixtures from outside the strips", Item(kCueDragSeveralFixtures), BrowserStrip::Servers, 1, false},
        {"several layers onto a layer tile", Several({0, 1}, {1, 2, 3}), BrowserStrip::Layers, 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(BrowserValidateDrop(s.model, c.strip, c.index, c.drag), c.offered);
    }
}

TEST(BrowserDrops, LayersOfOneServerCopyToTheSameLayersOfAnother) {
    Strips s({Server(4), Server(4)}, {0}, {1, 2, 3});
    const BrowserDropPlan plan = BrowserPlanDrop(s.model, BrowserStrip::Servers, 1, Several({0, 1}, {1, 2, 3}));
    EXPECT_TRUE(plan.accepted);
    const std::vector<std::pair<Tile, Tile>> copies = {
        {{0, 1}, {1, 1}}, {{0, 2}, {1, 2}}, {{0, 3}, {1, 3}}};
    EXPECT_EQ(plan.copies, copies);
    EXPECT_EQ(plan.report, BrowserDropPlan::Report::CopiedOfSelected);
    EXPECT_EQ(plan.copied, 3);
    EXPECT_EQ(plan.of, 3);
    EXPECT_EQ(plan.from, (Tile{0, -1}));
    EXPECT_EQ(plan.to, (Tile{1, -1}));
    // Back onto its own server: refused.
    EXPECT_FALSE(BrowserPlanDrop(s.model, BrowserStrip::Servers, 0, Several({0, 1}, {1, 2, 3})).accepted);
}

TEST(BrowserDrops, NoMatchingLayersReportsThatNothingWasCopied) {
    Strips s({Server(4), Server(2)}, {0}, {3, 4});
    const BrowserDropPlan plan = BrowserPlanDrop(s.model, BrowserStrip::Servers, 1, Several({0, 3}, {3, 4}));
    EXPECT_TRUE(plan.accepted);
    EXPECT_TRUE(plan.copies.empty());
    EXPECT_EQ(plan.report, BrowserDropPlan::Report::NothingCopied);
}

TEST(BrowserDrops, OneLayerOfSeveralServersCopiesToAnotherLayerOnEach) {
    Strips s({Server(6), Server(6), Server(6)}, {0, 1}, {2});
    std::optional<int> oneLayer;
    ASSERT_TRUE(BrowserIsSeveralFixtureDrag(s.model, BrowserStrip::Layers, {2}, &oneLayer));
    ASSERT_EQ(oneLayer, 2);
    const BrowserDrag drag = Several({0, 2}, {2}, oneLayer);
    EXPECT_TRUE(BrowserValidateDrop(s.model, BrowserStrip::Layers, 5, drag));
    EXPECT_FALSE(BrowserValidateDrop(s.model, BrowserStrip::Layers, 2, drag));
    const BrowserDropPlan plan = BrowserPlanDrop(s.model, BrowserStrip::Layers, 5, drag);
    EXPECT_TRUE(plan.accepted);
    const std::vector<std::pair<Tile, Tile>> copies = {{{0, 2}, {0, 5}}, {{1, 2}, {1, 5}}};
    EXPECT_EQ(plan.copies, copies);
    EXPECT_EQ(plan.report, BrowserDropPlan::Report::ServersCopied);
    EXPECT_EQ(plan.from, (Tile{0, 2}));
    EXPECT_EQ(plan.to, (Tile{0, 5}));
    // A tile beyond the strip changes nothing.
    EXPECT_FALSE(BrowserPlanDrop(s.model, BrowserStrip::Layers, 9, drag).accepted);
}

TEST(BrowserDrops, ItemsGoToTheMatchingChildOfEverySelectedServer) {
    struct Case {
        const char* what;
        std::vector<int> servers;
        std::vector<int> children;
        BrowserStrip strip;
        int index;
        std::vector<Tile> receivers;
    };
    const std::vector<Case> cases = {
        {"a layer tile with three servers selected", {0, 1, 2}, {3}, BrowserStrip::Layers, 3, {{0, 3}, {1, 3}, {2, 3}}},
        {"a layer tile with one server selected", {0}, {1}, BrowserStrip::Layers, 3, {{0, 3}}},
        {"an unselected server: its children matching the selection", {0}, {1, 2}, BrowserStrip::Servers, 2,
         {{2, 1}, {2, 2}}},
        {"a selected server: its selected children", {0, 1}, {2}, BrowserStrip::Servers, 1, {{1, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Strips s({Server(4), Server(4), Server(4)}, c.servers, c.children);
        for (int kind : {kCueDragPreset, kCueDragPalette, kCueDragMediaItem, kCueDragOneScene}) {
            const BrowserDropPlan plan = BrowserPlanDrop(s.model, c.strip, c.index, Item(kind));
            EXPECT_TRUE(plan.accepted) << kind;
            EXPECT_EQ(plan.receivers, c.receivers) << kind;
        }
    }
}

TEST(BrowserDrops, RefusedKindsChangeNothing) {
    Strips s({Server(4)}, {0}, {1});
    for (int kind : {int{kCueDragKeyframes}, int{kCueDragGroup}, 7, 29}) {
        const BrowserDropPlan plan = BrowserPlanDrop(s.model, BrowserStrip::Layers, 1, Item(kind));
        EXPECT_FALSE(plan.accepted) << kind;
        EXPECT_TRUE(plan.receivers.empty()) << kind;
    }
    // Several scenes are taken and do nothing.
    const BrowserDropPlan scenes = BrowserPlanDrop(s.model, BrowserStrip::Layers, 1, Item(kCueDragScenes));
    EXPECT_TRUE(scenes.accepted);
    EXPECT_TRUE(scenes.receivers.empty());
}

TEST(BrowserDrops, SeveralFixtureDrags) {
    Strips one({Server(4), Server(4)}, {0}, {1});
    Strips two({Server(4), Server(4)}, {0, 1}, {1});
    struct Case {
        const char* what;
        Strips* strips;
        BrowserStrip strip;
        std::vector<int> indexes;
        bool several;
        std::optional<int> oneLayer;
    };
    const std::vector<Case> cases = {
        {"two tiles", &one, BrowserStrip::Servers, {0, 1}, true, std::nullopt},
        {"one server tile", &two, BrowserStrip::Servers, {0}, false, std::nullopt},
        {"one layer tile, one server", &one, BrowserStrip::Layers, {1}, false, std::nullopt},
        {"one layer tile, two servers", &two, BrowserStrip::Layers, {1}, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<int> oneLayer;
        EXPECT_EQ(BrowserIsSeveralFixtureDrag(c.strips->model, c.strip, c.indexes, &oneLayer), c.several);
        EXPECT_EQ(oneLayer, c.oneLayer);
    }
}
