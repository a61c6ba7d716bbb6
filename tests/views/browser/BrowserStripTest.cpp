// The browser strip: the collection view's layout maths, the tiles' widths
// and redraw rule, and the strip built from real fixtures (a server with
// its masters and layers as the fixture model files them), clicked through
// QTest and grabbed for people to look at.

#include "views/browser/BrowserController.h"

#include "app/netdmx/NetworkController.h"
#include "fixtures/EditingFadeMode.h"
#include "fixtures/FixtureEditTestSupport.h"
#include "fixtures/FixtureTestSupport.h"
#include "fixtures/PxCueDragData.h"
#include "servers/status/PexaImage.h"
#include "servers/status/PexaObject.h"
#include "servers/status/PxOStatWire.h"
#include "ui/windows/OverlayView.h"
#include "ui/fixturemenu/FixtureContextMenu.h"
#include "ui/kit/UiTestKit.h"

#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

using namespace browser;
using namespace fixturetest;

namespace {

// The rig's server "Halvor" (global master, output 1, layers 1 and 2),
// grown to the given layer count, and more servers like it.
class StripRig {
public:
    // Entries are only collected until rig.build() makes the fixtures, so servers, children and
    // extra layers must all be added before it. The first server comes with the rig, which is why
    // the loops over added servers start at 1.
    StripRig(int servers, int layers) {
        for (int s = 1; s < servers; ++s) {
            const std::string name = "Srv" + std::to_string(s);
            PlDictionary root = rig.addEntry(name, "Halvor", 0, 1);
            root.setObject(PlString(name), "fixtureNamePrefix");
            root.removeObjectForKey("Index");
            for (const char* child : {"Halvor Master", "Halvor Output 1", "Halvor Layer 1", "Halvor Layer 2"}) {
                // Cuts the six letters of "Halvor" and puts the new name before the rest, so
                // "Halvor Layer 1" becomes "Srv1 Layer 1".
                const std::string childName = name + std::string(child).substr(6);
                // The child keeps the sibling number of the one it is modelled on, so every server
                // has the same order of tiles.
                PlDictionary entry = rig.addEntry(childName, child,
                                                  rig.fixtureList.dictionaryForKey(child).intForKey("Sibling"), 1);
                entry.setObject(PlString(name), "Parent");
                entry.setObject(PlString(name), "fixtureNamePrefix");
            }
        }
        std::vector<std::string> parents = {"Halvor"};
        for (int s = 1; s < servers; ++s) parents.push_back("Srv" + std::to_string(s));
        for (const std::string& parent : parents)
            for (int l = 3; l <= layers; ++l) {
                // Layer l is filed as sibling l + 1, because the two masters take 0 and 1: layer 3
                // gets sibling 4. Two layers are there already, so a count of 2 adds none.
                const std::string like = parent == "Halvor" ? "Halvor Layer 1" : parent + " Layer 1";
                PlDictionary entry = rig.addEntry(parent + " Layer " + std::to_string(l), like, l + 1, 1);
                entry.setObject(PlString(parent), "Parent");
            }
        rig.build();
        // The callbacks hold a pointer to this rig, so it must not move while the controller
        // lives. What the controller reports is kept in the public fields below for the tests to
        // read.
        BrowserServices services;
        services.playthreadLock = &rig.lock;
        // Read at each call, so a test moves time on by changing the field.
        services.nowMs = [this] { return now; };
        services.sendOsc = [this](const std::string& path, float value) { osc.emplace_back(path, value); };
        services.oscFeedbackOn = [] { return true; };
        // A plain status has no link words and wipes those of an earlier note, so a test never
        // sees words left over from one.
        services.statusText = [this](const QString& text, bool yellow) {
            status = text;
            statusYellow = yellow;
            statusLink.clear();
        };
        services.fanHelpStatusText = [this](const QString& text, bool yellow, const QString& linkWords) {
            status = text;
            statusYellow = yellow;
            statusLink = linkWords;
        };
        // The block carries the edit itself, so it has to be run here as well as having its name
        // noted.
        services.undoableEdit = [this](const std::string& name, const std::function<void()>& block) {
            edits.push_back(name);
            block();
        };
        services.refreshOscFeedbackCache = [this] { ++cacheRefreshes; };
        services.userManual = [this] { ++manuals; };
        services.tipOfTheDay = [this] { ++tips; };
        services.addFixture = [this] { ++addCommands; };
        services.editingHold = [this] { return hold; };
        // Answers the first entry that matches both the fixture and the request type, and a nil
        // object when none does.
        services.freshImageOf = [this](FixtureCell* f, const PxReqV4& r) {
            for (const auto& [key, picture] : fresh)
                if (key.first == f && key.second == r.type) return platform::PlObject(picture);
            return platform::PlObject();
        };
        controller = std::make_unique<BrowserController>(services);
        BrowserView& view = controller->view(nullptr);
        view.resize(1000, 64);
        controller->updateFixtures(rig.roots);
    }
    // The controller goes before the fixtures it points at and the fields its callbacks write to.
    ~StripRig() { controller.reset(); }

    BrowserView& view() { return controller->view(); }
    // A frame is in the strip's own coordinates, which are the ones the mouse events need. The
    // strip must have been laid out for the frame to mean anything.
    QPoint centreOf(FPCollectionView& strip, int index) { return strip.item(index)->frame().center().toPoint(); }
    void click(FPCollectionView& strip, int index, Qt::KeyboardModifiers modifiers = {}) {
        // Worked out once before the press, so the release lands on the same point even if the
        // press changes the strip.
        const QPoint at = centreOf(strip, index);
        QTest::mousePress(&strip, Qt::LeftButton, modifiers, at);
        QTest::mouseRelease(&strip, Qt::LeftButton, modifiers, at);
    }

    MediaServerRig rig;
    uint64_t now = 1000;
    std::vector<std::pair<std::string, float>> osc;
    QString status;
    bool statusYellow = false;
    QString statusLink;
    std::vector<std::string> edits;
    int cacheRefreshes = 0;
    uint8_t hold = 0;
    int manuals = 0;
    int tips = 0;
    int addCommands = 0;
    // Pictures that arrived lately, by fixture and request type.
    std::vector<std::pair<std::pair<FixtureCell*, uint16_t>, platform::PlRef<PexaImage>>> fresh;
    std::unique_ptr<BrowserController> controller;
};

// Fixtures keep static state, so it is reset on both sides: no test starts with another's
// leftovers or leaves its own behind.
class BrowserStripTest : public ::testing::Test {
protected:
    void SetUp() override { ResetFixtureStatics(); }
    void TearDown() override { ResetFixtureStatics(); }
};

}  // namespace

TEST(BrowserLayout, RowsAndWidths) {
    struct Case {
        const char* what;
        std::vector<double> widths;
        std::vector<bool> newRow;
        uint64_t rows;
        QSizeF minimum;
        double scrollWidth;
        std::vector<QPointF> origins;
    };
    // 68 + 136 + 68 = 272, plus 2, is 274. With widths of 68.7 the running total is cut to 68,
    // then 136, then 204, which gives 206, while the origins keep their fractions (137.4). In two
    // rows the wider one counts: 136 + 2 = 138. A minimum of 300 gives 302. An empty newRow list
    // starts no new row.
    const std::vector<Case> cases = {
        {"one row is the summed widths plus 2", {68, 136, 68}, {}, 1, {}, 274, {{0, 0}, {68, 0}, {204, 0}}},
        {"fractions are dropped after each addition", {68.7, 68.7, 68.7}, {}, 1, {}, 206, {{0, 0}, {68.7, 0}, {137.4, 0}}},
        {"the minimum width wins", {68}, {}, 1, {300, 0}, 302, {{0, 0}}},
        {"a new row moves down by the item's own height",
         {68, 68, 68, 68},
         {false, false, true, false},
         2,
         {},
         138,
         {{0, 0}, {68, 0}, {0, 60}, {68, 60}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FPLayoutInput in;
        for (double w : c.widths) in.desired.emplace_back(w, 60);
        in.startNewRow = c.newRow;
        in.maxRows = c.rows;
        in.maxColumns = 58;
        in.minimumSize = c.minimum;
        in.scrollSize = QSizeF(0, 60);
        const FPLayoutResult r = FPComputeLayout(in);
        EXPECT_DOUBLE_EQ(r.scrollSize.width(), c.scrollWidth);
        ASSERT_EQ(r.frames.size(), c.origins.size());
        for (std::size_t i = 0; i < c.origins.size(); ++i) {
            // A small tolerance, because sums such as 68.7 + 68.7 are not exact in binary.
            EXPECT_NEAR(r.frames[i].x(), c.origins[i].x(), 1e-4) << i;
            EXPECT_NEAR(r.frames[i].y(), c.origins[i].y(), 1e-4) << i;
        }
    }
    // Without items no frame is made and the scroll size comes back as it was given.
    FPLayoutInput empty;
    empty.scrollSize = QSizeF(10, 60);
    EXPECT_TRUE(FPComputeLayout(empty).frames.empty());
    EXPECT_EQ(FPComputeLayout(empty).scrollSize, QSizeF(10, 60));
}

// A grid needs at least one row and one column, so 0 is raised to 1 when it is stored.
TEST(BrowserLayout, LimitsOfZeroStoreOne) {
    FPCollectionView view;
    view.setMaxNumberOfRows(0);
    view.setMaxNumberOfColumns(0);
    EXPECT_EQ(view.maxNumberOfRows(), 1u);
    EXPECT_EQ(view.maxNumberOfColumns(), 1u);
}

namespace {

// Stands for an owner that can refuse a removal. The lists it was asked about are kept, which
// tells a refusal from a question that was never put.
struct RemovingTarget final : FPCollectionViewTarget {
    bool agree = true;
    std::vector<std::vector<int>> asked;
    bool shouldRemoveItemsAtIndexes(const std::vector<int>& indexes) override {
        asked.push_back(indexes);
        return agree;
    }
};

// Twelve 68-point items in a 200-point wide scroll area.
struct ScrolledStrip {
    QScrollArea scroll;
    FPCollectionView* view = new FPCollectionView;
    RemovingTarget target;
    ScrolledStrip() {
        scroll.resize(200, 80);
        // The scroll area takes ownership of the view, so the plain pointer is never deleted here.
        scroll.setWidget(view);
        view->setTarget(&target);
        view->setMaxNumberOfColumns(50);
        std::vector<std::unique_ptr<FPCollectionViewItem>> items;
        for (int i = 0; i < 12; ++i) {
            auto item = std::make_unique<FPCollectionViewItem>();
            item->setDefaultSize(QSizeF(68, 60));
            items.push_back(std::move(item));
        }
        view->setItems(std::move(items));
        // The frames are needed before the first question about what is in view, so the layout is
        // run at once.
        view->performLayout();
        scroll.show();
    }
    // A scrolled widget has a negative position in its viewport, so the negated position is the
    // corner of the visible part. The whole frame must lie inside; an item that is cut off does
    // not count.
    bool inView(int index) const {
        const QRectF visible(-view->pos(), scroll.viewport()->size());
        return visible.contains(view->item(index)->frame());
    }
};

}  // namespace

// A clicked item and one the arrow keys move to are scrolled into view.
TEST(FPCollectionView, AClickedOrKeyedItemIsScrolledIntoView) {
    ScrolledStrip strip;
    // Item 4 starts at 4 x 68 = 272, beyond the 200 points of the scroll area, so it cannot be in
    // view before anything has scrolled.
    ASSERT_FALSE(strip.inView(4));
    strip.view->itemClicked(2, {}, 1, {});
    for (int i = 0; i < 3; ++i) QTest::keyClick(strip.view, Qt::Key_Right);
    // Three steps to the right from item 2 end at item 5.
    EXPECT_EQ(strip.view->selectionIndexes(), std::vector<int>{5});
    EXPECT_TRUE(strip.inView(5));
    strip.view->itemClicked(0, {}, 1, {});
    EXPECT_TRUE(strip.inView(0));
    // A selection set from code scrolls as well, not only one made by click or key.
    strip.view->setSelectionIndexes({10});
    EXPECT_TRUE(strip.inView(10));
}

// Delete and Backspace remove what the owner agrees to remove, and only
// that; a view that keeps a selection then selects the item after
// (Delete) or before (Backspace) the removed ones.
TEST(FPCollectionView, DeleteKeysRemoveWhatTheOwnerAgreesToAndKeepASelection) {
    ScrolledStrip strip;
    // With a refusal the question is still put, once and for item 3, but the items stay.
    strip.target.agree = false;
    strip.view->itemClicked(3, {}, 1, {});
    QTest::keyClick(strip.view, Qt::Key_Delete);
    EXPECT_EQ(strip.view->count(), 12) << "the owner said no";
    EXPECT_EQ(strip.target.asked, std::vector<std::vector<int>>{{3}});

    strip.target.agree = true;
    strip.view->setAvoidsEmptySelection(true);
    // Item 3 is still selected after the refusal. Its removal moves the old item 4 into its place,
    // so the index selected stays 3. Backspace then removes that one and picks index 2.
    QTest::keyClick(strip.view, Qt::Key_Delete);
    EXPECT_EQ(strip.view->count(), 11);
    EXPECT_EQ(strip.view->selectionIndexes(), std::vector<int>{3}) << "forward: the item now in its place";
    QTest::keyClick(strip.view, Qt::Key_Backspace);
    EXPECT_EQ(strip.view->count(), 10);
    EXPECT_EQ(strip.view->selectionIndexes(), std::vector<int>{2}) << "backward: the item before";
    // Without this setting a removal leaves nothing selected.
    strip.view->setAvoidsEmptySelection(false);
    QTest::keyClick(strip.view, Qt::Key_Delete);
    EXPECT_EQ(strip.view->count(), 9);
    EXPECT_TRUE(strip.view->selectionIndexes().empty());
}

// A tile is 68 wide for one picture and 136 for two. A width that already fits the picture count
// is kept, so applying the rule twice does not double it again.
TEST(BrowserTile, WidthFollowsThePictureCount) {
    struct Case {
        double width;
        bool dual;
        double expected;
    };
    const Case cases[] = {{68, true, 136}, {136, false, 68}, {68, false, 68}, {136, true, 136}};
    for (const Case& c : cases) EXPECT_EQ(BrowserTileWidthFor(c.width, c.dual), c.expected) << c.width << c.dual;
}

// The item remembers the two counters it last drew with and asks for a redraw when either differs.
// The first look always differs, since nothing has been drawn.
TEST(BrowserTile, RedrawsOnlyWhenACounterMoves) {
    BrowserCollectionViewItem item(nullptr);
    EXPECT_TRUE(item.updateDisplay(5, 7, false));  // first sight
    EXPECT_FALSE(item.updateDisplay(5, 7, false));
    EXPECT_FALSE(item.updateDisplay(5, 7, false));
    EXPECT_TRUE(item.updateDisplay(6, 7, false));
    EXPECT_TRUE(item.updateDisplay(6, 8, false));
    EXPECT_FALSE(item.updateDisplay(6, 8, false));
    // A second picture: the tile grows and waits for the layout to redraw.
    bool sizeChanged = false;
    // The counter moved from 6 to 7, yet the answer is no: the tile must be laid out in its new
    // width before it is drawn. The same counters then answer yes, so the postponed redraw is not
    // lost.
    EXPECT_FALSE(item.updateDisplay(7, 8, true, &sizeChanged));
    EXPECT_TRUE(sizeChanged);
    EXPECT_EQ(item.desiredSize().width(), 136);
    EXPECT_TRUE(item.updateDisplay(7, 8, true, &sizeChanged));
    EXPECT_FALSE(sizeChanged);
    // Answers whether the width changed: the tile is 136 wide already, so asking for two pictures
    // again does nothing.
    EXPECT_FALSE(item.updateDesiredSize(true));
    EXPECT_TRUE(item.updateDesiredSize(false));
    EXPECT_EQ(item.desiredSize().width(), 68);
}

TEST_F(BrowserStripTest, EighteenChildrenMakeTwoRows) {
    for (int layers : {14, 15}) {
        SCOPED_TRACE(layers);
        // Global master, output 1 and the layers.
        StripRig strip(1, layers);
        // Wide enough for every tile, so no scroll bar adds to the height.
        strip.view().resize(3000, 130);
        strip.controller->performAdditionalLayout(nullptr);
        const int children = 2 + layers;
        ASSERT_EQ(strip.rig.roots.front()->numChildren(), children);
        const bool twoRows = children > 17;
        EXPECT_EQ(strip.controller->layerRows(), twoRows ? 2 : 1);
        EXPECT_EQ(strip.controller->browserHeight(), twoRows ? 120 : 60);
        FPCollectionView& layersStrip = strip.view().layerStrip();
        ASSERT_EQ(layersStrip.count(), children);
        layersStrip.performLayout();
        // Masters on the first row, layers from the second.
        EXPECT_EQ(layersStrip.item(2)->startNewRow(), twoRows);
        EXPECT_EQ(layersStrip.item(1)->frame().y(), 0);
        EXPECT_EQ(layersStrip.item(2)->frame().y(), twoRows ? 60 : 0);
    }
}

// A click goes through real mouse events, the model and the feedback of the next tick. Strip index
// 1 is reported as server2, because the paths count from 1.
TEST_F(BrowserStripTest, ClickingTilesSelectsAndEchoes) {
    StripRig strip(3, 2);
    FPCollectionView& servers = strip.view().serverStrip();
    ASSERT_EQ(servers.count(), 3);
    strip.click(servers, 1);
    FixtureCell* second = strip.rig.roots[1];
    EXPECT_EQ(strip.controller->servers()[1], second);
    // The server with layers shows its first layer.
    EXPECT_EQ(strip.controller->currentShownFixtureCell(), second->layerForNum(1));
    EXPECT_EQ(strip.controller->selectedFixtureCellsWithOptions(0), std::vector<FixtureCell*>{second->layerForNum(1)});
    // Shift-click a second layer tile in the layer strip.
    FPCollectionView& layers = strip.view().layerStrip();
    // In the layer strip a fixture's sibling number is also the index of its tile.
    const int layer2 = second->layerForNum(2)->sibling();
    strip.click(layers, layer2, Qt::ShiftModifier);
    EXPECT_EQ(strip.controller->selectedFixtureCellsWithOptions(0),
              (std::vector<FixtureCell*>{second->layerForNum(1), second->layerForNum(2)}));
    // Layer 1 was picked by the click on the server, and the shift-click keeps it, so two
    // neighbouring tiles are selected.
    EXPECT_EQ(layers.selectionIndexes(), (std::vector<int>{layer2 - 1, layer2}));
    // Clicks alone send nothing to the remotes; the tick runs the feedback pass.
    strip.controller->updateTick();
    auto sent = [&](const std::string& path, float value) {
        return std::find(strip.osc.begin(), strip.osc.end(), std::make_pair(path, value)) != strip.osc.end();
    };
    EXPECT_TRUE(sent("/wy/menu/server2", 1.0f));
    EXPECT_TRUE(sent("/wy/menu/layer1", 1.0f));
    EXPECT_TRUE(sent("/wy/menu/layer2", 1.0f));
    // Only buttons whose state changed are sent.
    EXPECT_FALSE(sent("/wy/menu/server1", 0.0f));
    // A second tick with no change in between must be silent.
    strip.osc.clear();
    strip.controller->updateTick();
    EXPECT_TRUE(strip.osc.empty());
    // An edit of a selected layer goes to both selected layers; of another
    // fixture, to that fixture alone.
    EXPECT_EQ(strip.controller->editTargetsFor(second->layerForNum(2)).size(), 2u);
    EXPECT_EQ(strip.controller->editTargetsFor(strip.rig.roots[0]->layerForNum(1)),
              std::vector<FixtureCell*>{strip.rig.roots[0]->layerForNum(1)});
}

// The same tile is clicked at two heights, first while selected and then while another server is.
// Only a click on the button of a tile that was already selected may open the configuration.
TEST_F(BrowserStripTest, TheFixButtonOfASelectedServerTileOpensItsConfiguration) {
    StripRig strip(2, 2);
    std::vector<FixtureCell*> opened;
    FixtureMenuServices menu;
    menu.showUpdateWindow = [&](FixtureCell& f, const PlDictionary&, int, int, uint8_t, const PlString&) {
        opened.push_back(&f);
    };
    // These services are installed for the whole program and the callback refers to a local list,
    // so they are taken out again at the end of the test.
    InstallFixtureMenuServices(menu);
    FPCollectionView& servers = strip.view().serverStrip();
    // Made large enough for the tile to be painted whole and for the click points to fall inside
    // the strip.
    servers.resize(servers.sizeHint().expandedTo(QSize(200, 60)));
    auto* tile = static_cast<BrowserCollectionViewItem*>(servers.item(0));
    // Height 15 lies on the picture and 32 on the button; the horizontal place is the tile's
    // middle in both.
    auto clickAt = [&](int y) {
        const QPoint at(static_cast<int>(tile->frame().center().x()), y);
        QTest::mousePress(&servers, Qt::LeftButton, {}, at);
        QTest::mouseRelease(&servers, Qt::LeftButton, {}, at);
    };
    // The first server is selected from the start and no server answers,
    // so its tile shows its status text with the button under it.
    ASSERT_TRUE(tile->isSelected());
    // Draws the tile without a window, so the question about the button is put to a tile that has
    // been painted in its present state. The same is done after the selection changes.
    servers.grab();
    ASSERT_TRUE(tile->cell().clickableWarningButton());
    clickAt(15);
    EXPECT_TRUE(opened.empty()) << "a click on the picture above the button opens nothing";
    clickAt(32);
    EXPECT_EQ(opened, std::vector<FixtureCell*>{tile->fixture()});
    EXPECT_TRUE(tile->isSelected());

    // Another server selected: the tile loses its button, and a click on
    // it only selects it.
    opened.clear();
    strip.click(servers, 1);
    servers.grab();
    EXPECT_FALSE(tile->cell().clickableWarningButton());
    // The height that opened the window before now only selects the tile.
    clickAt(32);
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(tile->isSelected());
    InstallFixtureMenuServices({});
}

// The answer of updateDisplay() is the number of tiles redrawn. The tick takes care of the first
// drawing, so the count starts at 0, is 1 for the single server whose status moved, and falls back
// to 0.
TEST_F(BrowserStripTest, AnIdleTickRedrawsNothing) {
    StripRig strip(2, 2);
    strip.view().show();
    strip.controller->updateTick();
    EXPECT_EQ(strip.controller->updateDisplay(), 0);
    strip.rig.roots[0]->incrementStatus();
    EXPECT_EQ(strip.controller->updateDisplay(), 1);
    EXPECT_EQ(strip.controller->updateDisplay(), 0);
}

// Ticks of a show that stands paint no tile: neither strip is repainted
// whole, nor any tile whose drawing would come out the same. A change the
// tiles show without any counter of theirs moving (blind output) repaints
// exactly the tiles that show it, and a new selection both tiles concerned.
TEST_F(BrowserStripTest, StandingTicksPaintNoTileAndAChangePaintsOnlyItsTiles) {
    StripRig strip(3, 2);
    FPCollectionView& servers = strip.view().serverStrip();
    FPCollectionView& layers = strip.view().layerStrip();
    strip.click(servers, 1);
    // Paint events reach only a window that is on screen, so a count of none would prove nothing
    // without this.
    ASSERT_TRUE(uitest::ShowExposed(strip.view()));
    uitest::PaintLog log({&servers, &layers});
    // The click and the first showing cause paints of their own. One tick and a flush let them
    // pass, and clearing the log leaves only the ticks that follow.
    strip.controller->updateTick();
    log.Flush();
    log.Clear();
    for (int tick = 0; tick < 8; ++tick) {
        strip.controller->updateTick();
        log.Flush();
    }
    EXPECT_EQ(log.Paints(&servers), 0) << "server strip painted over standing ticks";
    EXPECT_EQ(log.Paints(&layers), 0) << "layer strip painted over standing ticks";

    // Blind: the layers' and the output master's tiles say so.
    ASSERT_GT(layers.count(), 2);
    // Blind output is a program-wide switch and no fixture counter moves with it. It goes back to
    // 0 before anything is checked, so a failure cannot leave it on for other tests.
    NetworkController::sBlindMode.store(1);
    strip.controller->updateTick();
    log.Flush();
    NetworkController::sBlindMode.store(0);
    // Collects the tiles that show blind output. The painted region must equal it exactly: a
    // missing tile and one too many both fail.
    QRegion showing;
    for (int i = 0; i < layers.count(); ++i) {
        auto* item = static_cast<BrowserCollectionViewItem*>(layers.item(i));
        if (item->fixture()->isLayer() || item->fixture()->isOutputMaster())
            showing += item->frame().toAlignedRect();
    }
    EXPECT_FALSE(showing.isEmpty());
    EXPECT_EQ(log.Painted(&layers), showing);
    EXPECT_EQ(log.Paints(&servers), 0);

    // Leaving blind mode changes the same tiles back, so this tick's paints are cleared before the
    // next part.
    strip.controller->updateTick();
    log.Flush();
    log.Clear();
    // Chosen as a remote does it: a click would also repaint the strip
    // whole as it takes the keyboard focus.
    servers.setSelectionIndexes({2});
    strip.controller->updateTick();
    log.Flush();
    // Tile 1 loses the selection and tile 2 gains it. Cutting the painted region to a tile and
    // comparing with the whole tile shows that each was painted completely.
    for (int i : {1, 2}) {
        const QRect tile = servers.item(i)->frame().toAlignedRect();
        EXPECT_EQ(log.Painted(&servers) & tile, QRegion(tile)) << "server tile " << i;
    }
}

// A server patched for two pictures per layer: its layers' tiles take the
// second picture's width with the next pictures that arrive.
TEST_F(BrowserStripTest, ALayerTileWidensForASecondPictureWithItsNextPictures) {
    StripRig strip(1, 2);
    strip.view().show();
    strip.controller->updateTick();
    FPCollectionView& layers = strip.view().layerStrip();
    BrowserCollectionViewItem* tile = nullptr;
    for (int i = 0; i < layers.count(); ++i) {
        auto* item = static_cast<BrowserCollectionViewItem*>(layers.item(i));
        // The search goes on to the end, so the last layer's tile is the one used.
        if (item->fixture()->isLayer()) tile = item;
    }
    ASSERT_NE(tile, nullptr);
    const double single = tile->desiredSize().width();
    FixtureCell* layer = tile->fixture();
    // The kind of server whose layers each send two pictures.
    strip.rig.roots[0]->setPatchedPexaProfileType(9);
    ASSERT_TRUE(layer->isDualImage_V3());
    strip.controller->updateTick();
    EXPECT_FALSE(tile->isDualImage()) << "no new pictures yet";
    // Stands for the arrival of new pictures.
    ++layer->thumbIncrement;
    strip.controller->updateTick();
    EXPECT_TRUE(tile->isDualImage());
    EXPECT_EQ(tile->desiredSize().width(), BrowserTileWidthFor(single, true));
    EXPECT_GT(tile->desiredSize().width(), single);
    // And back to one with the pictures after a return to the plain kind.
    strip.rig.roots[0]->setPatchedPexaProfileType(8);
    ++layer->thumbIncrement;
    strip.controller->updateTick();
    EXPECT_FALSE(tile->isDualImage());
    EXPECT_EQ(tile->desiredSize().width(), single);
}

// A visible tile looks at its picture on every tick, so the server keeps
// being asked for it while nothing about the fixture changes (a paused
// layer).
TEST_F(BrowserStripTest, AVisibleTileKeepsItsPictureWantedWhileNothingChanges) {
    StripRig strip(2, 2);
    strip.view().show();
    strip.controller->updateTick();
    const platform::PlRef<PexaImage> picture = platform::PlMake<PexaImage>();
    // The thumbnail is set once and left alone for the whole loop.
    strip.rig.roots[0]->setThumbnail(platform::PlObject(picture));
    strip.controller->updateDisplay();
    // A redraw happens only when something changes, so a tile that looked at its picture just
    // while redrawing would stop wanting it during these ticks.
    for (int tick = 0; tick < 12; ++tick) {
        strip.controller->updateDisplay();
        // The live-image scheduler's look, once a tick.
        EXPECT_GT(picture->wanted(), 0) << "tick " << tick;
    }
}

// With two layers selected, the remote controllers' parameter feedback
// reports the first of them, and in scene mode the one whose panel is shown.
TEST_F(BrowserStripTest, InSceneModeParameterFeedbackFollowsTheShownFixture) {
    StripRig strip(2, 3);
    FPCollectionView& servers = strip.view().serverStrip();
    FPCollectionView& layers = strip.view().layerStrip();
    strip.click(servers, 0);
    FixtureCell* server = strip.rig.roots[0];
    // The order of the clicks separates the two answers. The plain click makes layer 3 the shown
    // fixture; the shift-click back to layer 1 makes that one the first selected without taking
    // the panel from layer 3.
    strip.click(layers, server->layerForNum(3)->sibling());
    strip.click(layers, server->layerForNum(1)->sibling(), Qt::ShiftModifier);
    ASSERT_EQ(strip.controller->firstSelectedFixtureCell(), server->layerForNum(1));
    ASSERT_EQ(strip.controller->currentShownFixtureCell(), server->layerForNum(3));
    for (const bool scene : {false, true}) {
        strip.rig.controller.sceneMode = scene;
        // Outside scene mode the target is layer 1, the first selected; in scene mode it is layer
        // 3, the one shown.
        EXPECT_EQ(strip.controller->parameterFeedbackTarget(), server->layerForNum(scene ? 3 : 1)) << scene;
    }
    strip.rig.controller.sceneMode = false;
}

// This controller gets nothing but a fixture list and no view, so the count of rebuilds comes from
// the list alone. The list is held by reference, and a change to it is seen at the next tick.
TEST_F(BrowserStripTest, PatchChangesRebuildTheStrips) {
    StripRig strip(2, 2);
    std::vector<FixtureCell*> all;
    for (auto& f : strip.rig.fixtures) all.push_back(f.get());
    BrowserServices services;
    services.fixtures = [&all] { return all; };
    BrowserController c(services);
    c.updateTick();
    EXPECT_EQ(c.rebuildCount(), 1);
    c.updateTick();
    EXPECT_EQ(c.rebuildCount(), 1);
    EXPECT_EQ(c.servers().size(), 2u);
    // Only the server itself leaves the list; its children stay in it, yet one server fewer is
    // shown.
    all.erase(std::remove(all.begin(), all.end(), strip.rig.roots[1]), all.end());
    c.updateTick();
    EXPECT_EQ(c.rebuildCount(), 2);
    EXPECT_EQ(c.servers().size(), 1u);
}

// A tick reads the fixture list again only after its generation moved or a
// server gained or lost a child; without a generation, every tick reads it.
TEST_F(BrowserStripTest, ATickReadsTheFixtureListOnlyWhenItMayHaveChanged) {
    StripRig strip(2, 2);
    std::vector<FixtureCell*> all;
    for (auto& f : strip.rig.fixtures) all.push_back(f.get());
    // Both ways of working run the same steps on the same rig, so each round must leave the
    // fixtures as it found them.
    for (const bool generations : {true, false}) {
        SCOPED_TRACE(generations ? "with a generation" : "without one");
        int reads = 0;
        uint64_t generation = 7;
        BrowserServices services;
        services.fixtures = [&] {
            ++reads;
            return all;
        };
        if (generations) services.fixturesGeneration = [&] { return generation; };
        BrowserController c(services);
        c.updateTick();
        c.updateTick();
        c.updateTick();
        // With a generation that stands at 7, three ticks read the list once; without one they
        // read it three times.
        EXPECT_EQ(reads, generations ? 1 : 3);
        EXPECT_EQ(c.servers().size(), 2u);

        // A server leaves the list and the generation says so.
        std::vector<FixtureCell*> kept = all;
        // The shortened list is swapped in and the full one is kept, to be swapped back below.
        std::erase(kept, strip.rig.roots[1]);
        std::swap(all, kept);
        // The callback gives no hint of its own, so the generation must move for the change to be
        // noticed. In the round without a generation nobody reads it.
        ++generation;
        c.updateTick();
        EXPECT_EQ(c.servers().size(), 1u);
        EXPECT_EQ(c.rebuildCount(), 2);
        std::swap(all, kept);
        ++generation;
        c.updateTick();
        ASSERT_EQ(c.servers().size(), 2u);

        // A server that loses its children is seen at once, generation or not.
        const int before = c.rebuildCount();
        FixtureCell* server = strip.rig.roots[1];
        // The children are noted before they are removed, because the server would no longer name
        // them afterwards.
        std::vector<FixtureCell*> children;
        for (int i = 0; i < server->numChildren(); ++i) children.push_back(server->child(i));
        // Neither the list nor the generation changes here; the number of children alone causes
        // the rebuild.
        server->removeAllChildren();
        c.updateTick();
        EXPECT_EQ(c.rebuildCount(), before + 1);
        // Puts the children back, which is a second change and so a second rebuild, and leaves the
        // rig whole for the next round.
        for (FixtureCell* child : children) server->addChildFixture(child);
        server->introduceChildrenToParent();
        c.updateTick();
        EXPECT_EQ(c.rebuildCount(), before + 2);
    }
}

// A server just patched is selected at once when asked for, before the
// tick that would have found it: the strips catch up with the patch first.
TEST_F(BrowserStripTest, AServerJustPatchedIsSelectedWithoutWaitingForATick) {
    StripRig strip(2, 2);
    std::vector<FixtureCell*> all;
    for (auto& f : strip.rig.fixtures) all.push_back(f.get());
    FixtureCell* added = strip.rig.roots[1];
    std::vector<FixtureCell*> listed = all;
    // The first tick sees a patch without the server, so the controller has a strip of one to
    // catch up from.
    std::erase(listed, added);
    uint64_t generation = 1;
    BrowserServices services;
    services.fixtures = [&] { return listed; };
    services.fixturesGeneration = [&] { return generation; };
    BrowserController c(services);
    c.updateTick();
    ASSERT_EQ(c.servers().size(), 1u);

    listed = all;
    ++generation;
    // No tick lies between the patch and this call, so the call itself has to read the list and
    // rebuild before it can find the fixture.
    c.updateSelectedFixture(added);
    ASSERT_EQ(c.servers().size(), 2u);
    const std::vector<int> selected = c.model().selectedServers();
    ASSERT_EQ(selected.size(), 1u);
    // The model answers with strip indexes; the controller's list turns the index back into the
    // fixture.
    EXPECT_EQ(c.servers()[static_cast<std::size_t>(selected[0])], added);
}

// The live server models are looked up once per registry generation and
// again for a server given another location; the status they carry still
// reaches the tiles on every tick in between.
TEST_F(BrowserStripTest, ATickLooksTheLiveModelsUpOnlyWhenTheyMayHaveChanged) {
    // Counts the lookups and answers the same live model for whatever address is asked, so the
    // status given to that model reaches both servers.
    struct CountingController : TestController {
        PlObject pexaObjectForAddress(uint32_t, bool) override {
            ++lookups;
            return server ? PlObject(server) : PlObject();
        }
        int lookups = 0;
        platform::PlRef<PexaObject> server = platform::PlMake<PexaObject>();
    };
    StripRig strip(2, 2);
    CountingController counting;
    // Copied so that lookups by name go on working as they did with the rig's own controller.
    counting.byName = strip.rig.controller.byName;
    strip.rig.services.controller = &counting;
    InstallFixtureServices(strip.rig.services);
    std::vector<FixtureCell*> all;
    for (auto& f : strip.rig.fixtures) all.push_back(f.get());

    for (const bool generations : {true, false}) {
        SCOPED_TRACE(generations ? "with a generation" : "without one");
        // Set back before each part, so the expected numbers count that part alone.
        counting.lookups = 0;
        uint64_t generation = 3;
        BrowserServices services;
        services.fixtures = [&] { return all; };
        services.fixturesGeneration = [] { return uint64_t{1}; };
        if (generations) services.liveModelsGeneration = [&] { return generation; };
        BrowserController c(services);
        c.updateTick();
        c.updateTick();
        // Each of the two servers costs one lookup. With a generation the second tick costs
        // nothing, giving 2; without one both ticks look up both, giving 4.
        EXPECT_EQ(counting.lookups, generations ? 2 : 4);

        // A status that changes the server's shape reaches its tile.
        FixtureCell* server = strip.rig.roots[0];
        const int status = server->statusIncrement();
        pxostat::GeneralStatus s;
        // One more than the count the model has now, so the status is a real change in each round
        // of the loop.
        s.bytes[25] = static_cast<uint8_t>(counting.server->layerCount() + 1);
        counting.server->setGeneralStatus(s);
        c.updateTick();
        EXPECT_GT(server->statusIncrement(), status);

        counting.lookups = 0;
        ++generation;
        c.updateTick();
        // Both rounds give 2: a moved generation looks both servers up again, and without one
        // every tick does.
        EXPECT_EQ(counting.lookups, 2);

        // Another location for one server: that one is looked up again.
        counting.lookups = 0;
        // Edited in a deep copy, so the fixture still holds its old location when the new one is
        // set and can be compared with it.
        PlDictionary location = server->fixdataDictionary().dictionaryForKey("Location").deepMutableCopy().asDictionary();
        location.setObject(PlString("10.9.8.7"), "IP_addr");
        server->setFixtureLocation(location, &strip.rig.network, PlString());
        c.updateTick();
        // With a generation only the server that moved is looked up; without one the other is as
        // well.
        EXPECT_EQ(counting.lookups, generations ? 1 : 2);
    }
    // The counting controller is about to go out of scope, so the rig's own is installed again
    // before the rig is taken down.
    strip.rig.services.controller = &strip.rig.controller;
    InstallFixtureServices(strip.rig.services);
}

// Titles are kept in the tiles and not read from the fixtures at each update. A new prefix changes
// the fixture's short name, but the tile shows it only after a refresh has been requested.
TEST_F(BrowserStripTest, ARefreshTitlesTheTilesAfterTheirFixturesAgain) {
    StripRig strip(2, 2);
    FPCollectionView& servers = strip.view().serverStrip();
    auto* tile = static_cast<BrowserCollectionViewItem*>(servers.item(1));
    FixtureCell* fixture = tile->fixture();
    const QString before = tile->cell().title();
    EXPECT_EQ(before, QString::fromStdString(fixture->shortName().str()));
    fixture->setFixtureNamePrefix(PlString("Stage Left"));
    strip.controller->updateDisplay();
    EXPECT_EQ(tile->cell().title(), before) << "titles stay until a refresh is asked for";
    strip.controller->setRefreshNeeded();
    strip.controller->updateDisplay();
    EXPECT_EQ(tile->cell().title(), QString::fromStdString(fixture->shortName().str()));
    // Shows that the new name differs from the old, so the comparison before it could not pass by
    // accident.
    EXPECT_NE(tile->cell().title(), before);
}

TEST_F(BrowserStripTest, ScreenshotWithEightServers) {
    StripRig strip(8, 4);
    strip.view().resize(1280, 64);
    strip.click(strip.view().serverStrip(), 2);
    // The widths of the two strips depend on the view's size, so the layout is run after the
    // resize and before the picture is taken.
    strip.controller->performAdditionalLayout(nullptr);
    const QImage image = uitest::GrabAndSave(strip.view(), "browser_strip_8_servers");
    EXPECT_EQ(image.width(), 1280);
    // The server strip takes at most half the width and scrolls beyond it.
    EXPECT_LE(strip.view().serverScroll().width(), 640);
    FPCollectionView& servers = strip.view().serverStrip();
    EXPECT_EQ(servers.count(), 8);
    // The selected tile is filled in the selection colour.
    // Between the tile's edge and its picture.
    auto fillOf = [&](int index) {
        // The point is 4 to the right of the tile's left edge and halfway down. It is mapped from
        // the strip to the whole view, because the picture is of the view and the strip may be
        // scrolled inside it.
        const QRectF f = servers.item(index)->frame();
        const QPoint at = servers.mapTo(&strip.view(), QPoint(static_cast<int>(f.x()) + 4, static_cast<int>(f.center().y())));
        return uitest::PixelAt(image, at.x(), at.y());
    };
    const QColor selected = fillOf(2);
    // An unselected tile in the same picture serves as the comparison, so no fixed colour has to
    // be known.
    const QColor other = fillOf(4);
    EXPECT_FALSE(uitest::ColorsNear(selected, other, 10));
    EXPECT_TRUE(strip.view().layerScroll().isVisibleTo(&strip.view()));
}

TEST_F(BrowserStripTest, DraggedLayersCarryNoValuesAndCopyWhenDropped) {
    StripRig strip(2, 3);
    strip.click(strip.view().serverStrip(), 0);
    FPCollectionView& layers = strip.view().layerStrip();
    FixtureCell* a = strip.rig.roots[0];
    const int l1 = a->layerForNum(1)->sibling();
    const int l3 = a->layerForNum(3)->sibling();
    // The click on the server picked layer 1, so the shift-click stretches the selection to layers
    // 1, 2 and 3.
    strip.click(layers, l3, Qt::ShiftModifier);
    ASSERT_EQ(layers.selectionIndexes().size(), 3u);

    QMimeData mime;
    ASSERT_TRUE(strip.controller->writeItemsWithIndexes(&layers, layers.selectionIndexes(), mime));
    platform::PlDictionary dict;
    // No source is given, so the drag knows the tiles it carries but not where it began.
    const BrowserDrag drag = strip.controller->readDrag(mime, nullptr, &dict);
    ASSERT_TRUE(drag.readable);
    EXPECT_EQ(drag.kind, 30);
    // The tile indexes travel with the drag, in strip order.
    EXPECT_EQ(drag.sourceIndexes, (std::vector<int>{l1, l1 + 1, l3}));
    EXPECT_EQ(dict.stringForKey("kControlSaveTiming").str(), "1");
    // A drag of several layers names them and leaves the values out, unlike the drag of one tile
    // further down.
    EXPECT_FALSE(dict.containsKey("SingleCueData"));
    // Nothing from outside the program is taken.
    QMimeData foreign;
    // Uses a format name of the program's own with contents that cannot be read as a cue, so the
    // refusal has to come from the contents.
    foreign.setData(QStringLiteral("application/x-PxOConsoleCueData"), QByteArray("bplist00garbage"));
    EXPECT_EQ(strip.controller->validateDrop(&strip.view().serverStrip(), foreign, nullptr, 1), Qt::IgnoreAction);

    // Dropped on the other server, as the strip's own drag.
    BrowserDrag fromStrip = drag;
    fromStrip.source = BrowserTileRef{0, l1};
    fromStrip.sourceIsFixture = true;
    const BrowserDropPlan plan = BrowserPlanDrop(strip.controller->model(), BrowserStrip::Servers, 1, fromStrip);
    // One copy for each of the three layers, matched on the second server, which has the same
    // layers.
    ASSERT_EQ(plan.copies.size(), 3u);
    EXPECT_TRUE(strip.controller->performDrop(plan, dict));
    EXPECT_EQ(strip.status, QStringLiteral("Note: copied 3 of 3 selected fixtures.\nCopied from Halvor to Srv1."));
    EXPECT_FALSE(strip.statusYellow);

    // One tile: its values travel with the drag.
    QMimeData one;
    ASSERT_TRUE(strip.controller->writeItemsWithIndexes(&layers, {l1}, one));
    platform::PlDictionary single;
    EXPECT_EQ(strip.controller->readDrag(one, nullptr, &single).kind, 1);
    EXPECT_TRUE(single.containsKey("SingleCueData"));
}

// The question must name the server chosen in the strip, here the second one, and cancelling must
// keep both servers.
TEST_F(BrowserStripTest, TheDeleteButtonAsksAboutTheSelectedServer) {
    StripRig strip(2, 2);
    uitest::Alerts().clear();
    // Set before the click, since the answer has to be ready when the question comes up.
    uitest::Alerts().answer("Cancel");
    strip.click(strip.view().serverStrip(), 1);
    strip.view().deleteButton().click();
    const std::vector<platform::PlAlertRequest> shown = uitest::Alerts().shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown.front().title, "Delete Fixture 'Srv1' ?");
    EXPECT_EQ(strip.controller->servers().size(), 2u);
    uitest::Alerts().clear();
}

TEST_F(BrowserStripTest, ADragFromAFixtureElsewhereNamesThatFixtureAsItsSource) {
    StripRig strip(2, 2);
    strip.click(strip.view().serverStrip(), 0);
    FixtureCell* layer = strip.rig.roots[0]->layerForNum(1);
    ASSERT_NE(layer, nullptr);
    // A panel's cue row writes a one-fixture drag of its layer.
    QMimeData mime;
    ASSERT_TRUE(strip.controller->writeItemsWithIndexes(&strip.view().layerStrip(), {layer->sibling()}, mime));

    // Read with nothing noted, the same data cannot tell which fixture it came from.
    const BrowserDrag anonymous = strip.controller->readDrag(mime, nullptr, nullptr);
    EXPECT_FALSE(anonymous.sourceIsFixture);
    EXPECT_FALSE(anonymous.source.has_value());
    {
        // Notes the fixture for as long as this object lives; after the closing brace the source
        // is empty again, as checked below.
        PxCueDragSource noted(layer);
        EXPECT_EQ(PxCueDragSource::current(), layer);
        platform::PlDictionary dict;
        const BrowserDrag drag = strip.controller->readDrag(mime, nullptr, &dict);
        EXPECT_TRUE(drag.sourceIsFixture);
        ASSERT_TRUE(drag.source.has_value());
        EXPECT_EQ(*drag.source, (BrowserTileRef{0, layer->sibling()}));
        // Dropped on the other server's tile, the values go to its layer of
        // the same channel and nowhere else.
        const BrowserDropPlan plan = BrowserPlanDrop(strip.controller->model(), BrowserStrip::Servers, 1, drag);
        ASSERT_TRUE(plan.accepted);
        // Exactly one tile receives the values, and it must have the same layer index on the
        // second server.
        ASSERT_EQ(plan.receivers.size(), 1u);
        EXPECT_EQ(strip.controller->model().specOf(plan.receivers.front()).layerIdx, layer->channelSpec().layerIdx);
        EXPECT_EQ(plan.receivers.front().server, 1);
    }
    EXPECT_EQ(PxCueDragSource::current(), nullptr);
    // A fixture the strips do not show is still a fixture's drag.
    const platform::PlRef<FixtureCell> stranger = platform::PlMake<FixtureCell>();
    PxCueDragSource noted(stranger.get());
    const BrowserDrag drag = strip.controller->readDrag(mime, nullptr, nullptr);
    EXPECT_TRUE(drag.sourceIsFixture);
    EXPECT_FALSE(drag.source.has_value());
}

TEST_F(BrowserStripTest, EveryDropIsOneUndoableEditNamedForWhatItDoes) {
    StripRig strip(2, 2);
    strip.click(strip.view().serverStrip(), 0);
    // The two tiles are layer 1 on either server, taken by sibling number since that is their
    // child index.
    const BrowserTileRef layer{0, strip.rig.roots[0]->layerForNum(1)->sibling()};
    const BrowserTileRef other{1, strip.rig.roots[1]->layerForNum(1)->sibling()};
    // A copy names pairs of tiles and a recall names receivers. A copy without any pair makes no
    // edit, while the scene list is noted as one edit although nobody receives it.
    struct Case {
        const char* what;
        int kind;
        std::vector<std::pair<BrowserTileRef, BrowserTileRef>> copies;
        std::vector<BrowserTileRef> receivers;
        std::vector<std::string> edits;
    } cases[] = {
        {"layers copied between servers", 30, {{layer, other}}, {}, {""}},
        {"a copy that found nothing to copy", 30, {}, {}, {}},
        {"a preset recalled on a layer", 4, {}, {layer}, {"Manual Change drag/drop"}},
        {"a scene list, taken without change", 11, {}, {}, {"Manual Change drag/drop"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        strip.edits.clear();
        // The plan is filled in by hand, so performDrop() is tested apart from the planning of
        // drops.
        BrowserDropPlan plan;
        plan.accepted = true;
        plan.copies = c.copies;
        plan.receivers = c.receivers;
        const platform::PlDictionary dict =
            platform::PlDictionary::mutableDictionaryWith({{"PxDragDataType", PlNumber::numberWithInt(c.kind)}});
        // The drop counts as taken in all four cases, including the one that had nothing to copy.
        EXPECT_TRUE(strip.controller->performDrop(plan, dict));
        EXPECT_EQ(strip.edits, c.edits);
    }
}

TEST_F(BrowserStripTest, APresetDroppedUnderANumberNoPresetCanBeRecallsNothing) {
    StripRig strip(1, 2);
    FixtureCell* layer = strip.rig.roots[0]->layerForNum(1);
    ASSERT_NE(layer, nullptr);
    // One record that puts controller 1 at 200, which the last case reads back.
    const PlRef<PxCueData> held = CueOfRecords(layer->pxFixId(), {{1, 0, 200}});
    layer->fixpresets = PlDictionary::mutableDictionary();
    layer->fixpresets.setObject(PlData::dataWithBytes(held->bytes(), held->length()), "5");
    // The preset was written straight into the dictionary, so the layer has to take note of which
    // presets it has.
    layer->updatePresetsDefined();
    const BrowserTileRef tile{0, layer->sibling()};
    // The drag is read from the pasteboard: 65541 and -65531 are preset 5
    // cut to 16 bits.
    const struct Case {
        // 65541 is 65536 + 5 and -65531 is 5 - 65536, so either would pass for preset 5 if it were
        // narrowed before its range was checked.
        int id;
        bool recalled;
    } cases[] = {{65541, false}, {-65531, false}, {5, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // Starts each case from 0. The last case then proves that the preset works, so the zeros
        // before it are refusals and not a preset that does nothing.
        layer->getController(1)->setCurrentVal(0);
        BrowserDropPlan plan;
        plan.accepted = true;
        plan.receivers = {tile};
        const PlDictionary dict = PlDictionary::mutableDictionaryWith(
            {{"PxDragDataType", PlNumber::numberWithInt(kCueDragPreset)}, {"paletteItemID", PlNumber::numberWithInt(c.id)}});
        EXPECT_TRUE(strip.controller->performDrop(plan, dict));
        EXPECT_EQ(layer->getController(1)->currentVal(), c.recalled ? 200 : 0);
    }
}

// The caches are refreshed in the passes with the second flag on; the first flag alone does not
// cause it. The tick counts too, because the rig reports OSC feedback as switched on.
TEST_F(BrowserStripTest, TheFeedbackPassEndsByRefreshingTheOscCaches) {
    StripRig strip(1, 2);
    strip.controller->updateMidiFeedbackTasks(false, false);
    EXPECT_EQ(strip.cacheRefreshes, 0);
    strip.controller->updateMidiFeedbackTasks(true, false);
    EXPECT_EQ(strip.cacheRefreshes, 0);
    strip.controller->updateMidiFeedbackTasks(false, true);
    EXPECT_EQ(strip.cacheRefreshes, 1);
    strip.controller->updateTick();
    EXPECT_EQ(strip.cacheRefreshes, 2);
}

TEST(BrowserEncoderNote, WhatRelativeAndFanDragsNeed) {
    const QString fan = QStringLiteral(
        "Note: 'Fan' does cool stuff only when 3 or more layers are selected, and you drag the numeric value field.");
    const QString relative = QStringLiteral("Note: 'relatiVe' preserves relative offsets between layers when you have "
                                            "MULTIPLE layers selected, and you drag the numeric value field.");
    // show tells whether the status line is touched at all. Shown with an empty text, the note
    // clears the line; not shown, it leaves what stands there.
    struct Case {
        uint8_t hold;
        int channels;
        bool show;
        QString text;
        bool yellow;
        QString linkWords;
    } cases[] = {
        {kHoldNone, 0, false, {}, false, {}},
        {kHoldNone, 5, false, {}, false, {}},
        {kHoldFan, 0, true, fan, true, QStringLiteral("cool stuff")},
        {kHoldFan, 2, true, fan, true, QStringLiteral("cool stuff")},
        {kHoldFan, 3, true, {}, false, {}},
        {kHoldRelative, 0, true, relative, true, {}},
        {kHoldRelative, 1, true, relative, true, {}},
        {kHoldRelative, 2, true, {}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "hold " << int(c.hold) << ", " << c.channels << " channels");
        const BrowserEncoderNote note = BrowserEncoderNoteFor(c.hold, c.channels);
        EXPECT_EQ(note.show, c.show);
        EXPECT_EQ(note.text, c.text);
        EXPECT_EQ(note.yellow, c.yellow);
        EXPECT_EQ(note.linkWords, c.linkWords);
        if (!c.linkWords.isEmpty()) {
            // The link is laid over words inside the text, so those words have to occur in it.
            EXPECT_TRUE(note.text.contains(c.linkWords));
        }
    }
}

TEST_F(BrowserStripTest, SelectingWithFanHeldShowsWhatFanNeeds) {
    StripRig strip(2, 3);
    strip.hold = kHoldFan;
    // Building the rig may already have written a status, so the line starts empty here.
    strip.status.clear();
    strip.click(strip.view().serverStrip(), 0);
    FPCollectionView& layers = strip.view().layerStrip();
    // One layer is selected at this point, two fewer than fan needs.
    strip.click(layers, strip.rig.roots[0]->layerForNum(1)->sibling());
    EXPECT_TRUE(strip.status.startsWith(QStringLiteral("Note: 'Fan' does cool stuff")));
    EXPECT_TRUE(strip.statusYellow);
    EXPECT_EQ(strip.statusLink, QStringLiteral("cool stuff")) << "the words lead to the fan editing help";
    // Three layers are what fan needs: the note goes.
    strip.click(layers, strip.rig.roots[0]->layerForNum(3)->sibling(), Qt::ShiftModifier);
    EXPECT_EQ(strip.status, QString());
    // Without a hold key the line is left as it is.
    strip.hold = kHoldNone;
    strip.status = QStringLiteral("kept");
    // A plain click changes the selection, so the note is worked out again and must decide to
    // leave the line alone.
    strip.click(layers, strip.rig.roots[0]->layerForNum(2)->sibling());
    EXPECT_EQ(strip.status, QStringLiteral("kept"));
}

// A picture is looked for by fixture and request type together. With own set, only the layer's own
// type, 0x8000, will do. Otherwise the server's type, 0x4000, is tried for the selected layer and
// then for the first server's master that has one.
TEST_F(BrowserStripTest, AFreshPreviewPictureComesFromTheSelectionOrAnyServersMaster) {
    StripRig strip(2, 2);
    FixtureCell* server = strip.rig.roots[0];
    FixtureCell* other = strip.rig.roots[1];
    FixtureCell* layer = server->layerForNum(1);
    server->imageRequest = PxReqV4{0x4000, 0, 0};
    layer->imageRequest = PxReqV4{0x8000, 1, 0};
    strip.click(strip.view().serverStrip(), 0);
    strip.click(strip.view().layerStrip(), layer->sibling());
    ASSERT_EQ(strip.controller->firstSelectedFixtureCell(), layer);
    // The image data is plain text and not a real picture, so each answer can be told by its word.
    auto picture = [](const char* bytes) {
        platform::PlRef<PexaImage> image = platform::PlMake<PexaImage>();
        image->setImageData(platform::PlData::dataWithBytes(reinterpret_cast<const uint8_t*>(bytes), std::strlen(bytes)));
        return image;
    };
    using Fresh = std::vector<std::pair<std::pair<FixtureCell*, uint16_t>, platform::PlRef<PexaImage>>>;
    struct Case {
        const char* what;
        bool own;
        Fresh fresh;
        const char* answer;  // null: none
    } cases[] = {
        {"the layer's own picture", true, {{{layer, 0x8000}, picture("layer")}}, "layer"},
        {"the layer's server's picture", false, {{{layer, 0x8000}, picture("layer")}, {{layer, 0x4000}, picture("srv")}},
         "srv"},
        {"no own picture: no master stands in", true, {{{other, 0x4000}, picture("other")}}, nullptr},
        {"no server picture: the first master there is", false, {{{other, 0x4000}, picture("other")}}, "other"},
        {"nothing arrived lately", false, {}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        strip.fresh = c.fresh;
        const platform::PlData data = strip.controller->freshImageData(c.own);
        if (!c.answer) {
            // No picture may be answered as nil or as empty data.
            EXPECT_TRUE(data.isNil() || data.length() == 0);
            continue;
        }
        ASSERT_FALSE(data.isNil());
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(data.bytes()), data.length()), c.answer);
    }
}

namespace {

// Looks only among the window's direct children and answers null while no tip is there.
OverlayView* AddServerTip(QWidget* window) {
    return window->findChild<OverlayView*>(QStringLiteral("addServerTip"), Qt::FindDirectChildrenOnly);
}

}  // namespace

TEST_F(BrowserStripTest, AnEmptyStripFlashesTheAddButtonThenOffersItsTipOncePerRun) {
    StripRig strip(1, 2);
    // The tip appears once per run, so an earlier test in the same program could have used it up.
    OverlayView::resetSuppressionsForTesting();
    strip.controller->updateFixtures({});
    QWidget* window = strip.view().window();
    QPushButton& add = strip.view().addButton();
    // Flashing: the button's highlight turns every second.
    std::vector<bool> highlight;
    // Six updates at 0 to 5 seconds: the highlight is on at the even seconds and off at the odd
    // ones. Five seconds is not yet more than five, so no tip may show in this loop.
    for (int tick = 0; tick < 6; ++tick) {
        strip.controller->updateDisplay();
        highlight.push_back(add.isDown());
        EXPECT_EQ(AddServerTip(window), nullptr);
        strip.now += 1000;
    }
    EXPECT_EQ(highlight, (std::vector<bool>{true, false, true, false, true, false}));
    // More than five seconds of it: the flashing stops and the tip shows.
    strip.controller->updateDisplay();
    OverlayView* tip = AddServerTip(window);
    ASSERT_NE(tip, nullptr);
    EXPECT_FALSE(add.isDown());
    EXPECT_EQ(tip->messageText(), QStringLiteral("Hit the '+' button to add an Pexa media server"));
    std::vector<QString> titles;
    for (ui::DkHUDButton* b : tip->buttons()) titles.push_back(b->cell().title());
    ASSERT_EQ(titles, (std::vector<QString>{"Quick Start Guide", "Tip of the Day", "Cancel"}));
    // The tip of the day leaves the overlay open, while the guide closes it; that is why they are
    // pressed in this order.
    tip->buttons()[1]->onClicked();
    EXPECT_EQ(strip.tips, 1);
    EXPECT_NE(AddServerTip(window), nullptr);
    tip->buttons()[0]->onClicked();
    EXPECT_EQ(strip.manuals, 1);
    // A closed overlay is deleted later by the event loop. None runs in this test, so the pending
    // deletions are carried out by hand before looking again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(AddServerTip(window), nullptr);

    // Servers come and go again: neither flashing nor the tip return.
    strip.controller->updateFixtures(strip.rig.roots);
    // A server appears and goes, which brings back the empty strip that started the prompt the
    // first time.
    strip.controller->updateFixtures({});
    // Eight seconds are longer than the whole flashing phase, so both a returning highlight and a
    // returning tip would be noticed.
    for (int tick = 0; tick < 8; ++tick) {
        strip.now += 1000;
        strip.controller->updateDisplay();
        EXPECT_FALSE(add.isDown());
    }
    EXPECT_EQ(AddServerTip(window), nullptr);
}

TEST_F(BrowserStripTest, UsingTheAddButtonEndsThePromptAndItsTip) {
    StripRig strip(1, 2);
    OverlayView::resetSuppressionsForTesting();
    strip.controller->updateFixtures({});
    QWidget* window = strip.view().window();
    // The updates fall at 0 to 6 seconds, so the seventh is the first past the limit and brings
    // the tip up.
    for (int tick = 0; tick < 7; ++tick, strip.now += 1000) strip.controller->updateDisplay();
    ASSERT_NE(AddServerTip(window), nullptr);
    // The button must still do its work, one add command, and take the tip away with it.
    strip.view().addButton().click();
    EXPECT_EQ(strip.addCommands, 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(AddServerTip(window), nullptr);
}

namespace {

// A bare collection view of three 68-point items that paints them grey.
struct MarkedView final : FPCollectionViewTarget {
    // The view keeps a pointer to this object as its target, so it must stay where it was built. A
    // drop operation of 0 marks the item dropped on, and 1 the gap between items.
    MarkedView(uint64_t dropOperation, uint64_t rows) {
        view.setTarget(this);
        view.setMaxNumberOfRows(rows);
        view.setMaxNumberOfColumns(10);
        view.setDropOperation(dropOperation);
        std::vector<std::unique_ptr<FPCollectionViewItem>> items;
        for (int i = 0; i < 3; ++i) {
            auto item = std::make_unique<FPCollectionViewItem>();
            item->setDefaultSize(QSizeF(kBrowserTileWidth, kBrowserRowHeight));
            items.push_back(std::move(item));
        }
        view.setItems(std::move(items));
        view.performLayout();
    }
    void drawItem(FPCollectionView*, int, QPainter& painter, const QRectF& frame) override {
        // Painted one point short on each side, so a mark along the edge of an item stands out
        // from the grey.
        painter.fillRect(frame.adjusted(1, 1, -1, -1), QColor(90, 90, 90));
    }
    // One number per item: 0 for no mark, 3 for a drop on it, 1 for the place before it and 2 for
    // the place after it.
    std::vector<int> kinds() const {
        std::vector<int> out;
        for (int i = 0; i < view.count(); ++i) out.push_back(view.item(i)->dragTargetType());
        return out;
    }
    FPCollectionView view;
};

}  // namespace

// The place after the last item has no item of its own, so index 3 of three items is marked on
// item 2 with kind 2. Index -1 takes the marks away.
TEST(BrowserCollectionView, DropMarksOnAndBetweenItems) {
    struct Case {
        uint64_t dropOperation;
        int index;
        std::vector<int> kinds;
        int answer;
    } cases[] = {
        {0, 1, {0, 3, 0}, 1}, {0, -1, {0, 0, 0}, -1}, {1, 0, {1, 0, 0}, 0},
        {1, 2, {0, 0, 1}, 2}, {1, 3, {0, 0, 2}, 3},   {1, -1, {0, 0, 0}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "operation " << c.dropOperation << ", index " << c.index);
        MarkedView marked(c.dropOperation, 1);
        // A mark is set on item 1 first, so each case also shows that the old mark is cleared when
        // the target moves.
        marked.view.setDragTarget(1);
        marked.view.setDragTarget(c.index);
        EXPECT_EQ(marked.kinds(), c.kinds);
        EXPECT_EQ(marked.view.dragTargetIndex(), c.answer);
    }
    // An empty view marks nothing and answers no place.
    FPCollectionView empty;
    empty.setDropOperation(1);
    empty.setDragTarget(0);
    EXPECT_EQ(empty.dragTargetIndex(), -1);
}

// Only for drops between items in two rows does the height matter: over item 1, y 10 proposes
// place 2 and y 40 proposes place 1. An index beyond the three items, such as 7, gives -1.
TEST(BrowserCollectionView, TheIndexADragProposes) {
    struct Case {
        uint64_t dropOperation;
        uint64_t rows;
        int index;
        double y;
        int answer;
    } cases[] = {
        {0, 1, 1, 10, 1}, {0, 2, 1, 10, 1}, {1, 1, 1, 10, 1},
        {1, 2, 1, 10, 2}, {1, 2, 1, 40, 1}, {1, 2, 2, 10, 2},
        {1, 2, 7, 10, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "operation " << c.dropOperation << ", rows " << c.rows << ", index "
                                        << c.index << ", y " << c.y);
        MarkedView marked(c.dropOperation, c.rows);
        EXPECT_EQ(marked.view.indexFromDragTarget(c.index, QPointF(80, c.y)), c.answer);
    }
}

TEST(BrowserCollectionView, PictureOfTheDropMarks) {
    MarkedView on(0, 1);
    MarkedView between(1, 1);
    on.view.setDragTarget(1);
    // Index 3 is the place after the third item.
    between.view.setDragTarget(3);
    const QImage a = on.view.grab().toImage();
    const QImage b = between.view.grab().toImage();
    // A white frame round the item dropped on; a black bar on the last
    // item for the place after it.
    EXPECT_TRUE(uitest::ColorsNear(uitest::PixelAt(a, 68, 30), Qt::white, 40));
    EXPECT_TRUE(uitest::ColorsNear(uitest::PixelAt(a, 4, 30), QColor(90, 90, 90)));
    EXPECT_TRUE(uitest::ColorsNear(uitest::PixelAt(b, 170, 0), Qt::black));
    // The first item is marked in neither view, so its top edge must look the same in both
    // pictures.
    EXPECT_TRUE(uitest::ColorsNear(uitest::PixelAt(b, 30, 0), uitest::PixelAt(a, 30, 0)));
    // The two grabs are set one above the other with a gap of 4, for people to compare in a single
    // file.
    QImage both(a.width(), a.height() + b.height() + 4, QImage::Format_RGB32);
    both.fill(QColor(30, 30, 30));
    QPainter painter(&both);
    painter.drawImage(0, 0, a);
    painter.drawImage(0, a.height() + 4, b);
    // The painter must let go of the image before it is saved.
    painter.end();
    uitest::SaveScreenshot(both, "browser_drop_marks");
}
