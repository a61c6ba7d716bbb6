// Drags out of the palette window's item grid and drops onto it, through
// the pasteboard as the grid hands it over (QMimeData with the cue-data
// payload).

#include "editors/palettes/PaletteWindowTestSupport.h"

#include "fixtures/PxCueData.h"
#include "fixtures/PxCueDragData.h"

#include <QDropEvent>
#include <QMimeData>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <unistd.h>

namespace {

using namespace palettetest;
using platform::PlArray;

std::unique_ptr<QMimeData> Pasteboard(const PlDictionary& drag) {
    auto mime = std::make_unique<QMimeData>();
    const PlData payload = PxCueDragData::encode(drag);
    mime->setData(CGridView::cueDataMimeType(),
                  QByteArray(reinterpret_cast<const char*>(payload.bytes()), static_cast<int>(payload.length())));
    return mime;
}

PlDictionary Drag(int kind) {
    PlDictionary d = PlDictionary::mutableDictionary();
    d.setObject(PlNumber::numberWithInt(kind), "PxDragDataType");
    return d;
}

PlDictionary ItemDrag(int kind, int paletteClass, int itemID) {
    PlDictionary d = Drag(kind);
    d.setObject(PlNumber::numberWithInt(paletteClass), "paletteClass");
    d.setObject(PlNumber::numberWithInt(itemID), "paletteItemID");
    PlDictionary item = PlDictionary::mutableDictionary();
    item.setObject(PlString::stringWithFormat("%d\r\r\r", itemID), "Title");
    d.setObject(item, "paletteItem");
    return d;
}

// A cue of a fixture type with one extra byte pattern to tell cues apart.
PlData CueOfType(uint16_t type, uint8_t mark = 0) {
    const uint8_t bytes[] = {0x09, 0x00, uint8_t(type & 0xFF), uint8_t(type >> 8), mark, 0, 0, 0, 0};
    return PlData::mutableDataWithBytes(bytes, sizeof bytes);
}

class PaletteDropTest : public PaletteWindowTest {
protected:
    void SetUp() override {
        PaletteWindowTest::SetUp();
        PxPaletteWindowServices s = PxPaletteController::services();
        s.threeLineLabel = [](const QString& d) { return "T:" + d; };
        s.mergeCueData = [this](uint16_t type, const PlData& existing, const PlData& added) {
            merges.push_back(type);
            PlData m = PlData::mutableDataWithData(existing);
            m.appendBytes(added.bytes(), added.length());
            return m;
        };
        s.updatePresetOfFixture = [this](const PlString& name, int preset, int kind, const PlDictionary&) {
            fixtureStores.push_back(name.str() + " " + std::to_string(preset) + " kind " + std::to_string(kind));
            return true;
        };
        s.withEditLock = [this](const std::function<void()>& block) {
            fixtureStores.push_back("lock");
            block();
            fixtureStores.push_back("unlock");
        };
        s.dragSourceFixtureName = [this] { return sourceFixture; };
        PxPaletteController::installServices(s);
    }
    // The target raw index of an item of bank 1.
    static int64_t Raw(int itemID) { return itemID - 1; }
    bool Drop(const PlDictionary& drag, int itemID, uint64_t operation = 0) {
        return c->gridViewAcceptDrop(*c->presetGrid(), *Pasteboard(drag), Raw(itemID), operation);
    }
    bool Accepts(const PlDictionary& drag, int itemID) {
        return c->gridViewValidateDrop(*c->presetGrid(), *Pasteboard(drag), Raw(itemID), 0) != Qt::DropActions();
    }
    PlDictionary Item(int itemID, int paletteClass) { return store.__showDataForItemID(itemID, paletteClass); }

    std::vector<uint16_t> merges;
    std::vector<std::string> fixtureStores;
    PlString sourceFixture;
};

TEST_F(PaletteDropTest, TheDropTableDecidesByClassAndDragKind) {
    struct Case {
        int classRow; // 0 Preset, 1 Palette, 2 Group
        PlDictionary drag;
        int target;
        bool accepted;
    };
    const Case cases[] = {
        {0, Drag(kCueDragOneFixture), 1, true},
        {1, Drag(kCueDragOneFixture), 1, true},
        {2, Drag(kCueDragOneFixture), 1, true},
        {0, Drag(kCueDragKeyframes), 1, false},
        {1, Drag(kCueDragScenes), 1, false},
        {1, Drag(kCueDragOneScene), 1, false},
        {0, Drag(kCueDragMediaItem), 1, false},
        {1, Drag(kCueDragMediaItem), 1, true},
        {2, Drag(kCueDragMediaItem), 1, false},
        {1, ItemDrag(kCueDragPalette, kPaletteClassPalette, 3), 4, true},
        {1, ItemDrag(kCueDragPalette, kPaletteClassPalette, 3), 3, false},
        {1, ItemDrag(kCueDragPreset, kPaletteClassPreset, 3), 4, false},
        {0, ItemDrag(kCueDragPreset, kPaletteClassPreset, 5), 9, true},
        {2, ItemDrag(kCueDragGroup, kPaletteClassGroup, 3), 4, true},
        {2, ItemDrag(kCueDragGroup, kPaletteClassGroup, 3), 3, false},
        {2, ItemDrag(kCueDragPalette, kPaletteClassPalette, 3), 4, false},
        {0, Drag(kCueDragSeveralFixtures), 1, false},
        {1, Drag(99), 1, false},
    };
    for (const Case& k : cases) {
        ChooseClass(k.classRow);
        EXPECT_EQ(Accepts(k.drag, k.target), k.accepted)
            << "class row " << k.classRow << " kind " << k.drag.intForKey("PxDragDataType") << " onto " << k.target;
    }
    // Several fixtures are taken only from a fixture.
    sourceFixture = "Layer 1";
    EXPECT_TRUE(Accepts(Drag(kCueDragSeveralFixtures), 1));

    // Nothing but this process's cue-data drag gets in.
    QMimeData text;
    text.setText("1");
    EXPECT_EQ(c->gridViewValidateDrop(*c->presetGrid(), text, 0, 0), Qt::DropActions());
    const auto fromElsewhere = Pasteboard(Drag(kCueDragOneFixture));
    PxCueDragData::setProcessIdentifierForTesting(::getpid() + 1);
    EXPECT_EQ(c->gridViewValidateDrop(*c->presetGrid(), *fromElsewhere, 0, 0), Qt::DropActions());
    EXPECT_FALSE(c->gridViewAcceptDrop(*c->presetGrid(), *fromElsewhere, 0, 0));
    PxCueDragData::setProcessIdentifierForTesting(0);
}

TEST_F(PaletteDropTest, ADraggedCellCarriesItsKindItsItemAndAMediaItemsParameter) {
    PlDictionary media = PlDictionary::mutableDictionary();
    media.setObject(PlDictionary::mutableDictionary(), "RawMediaLibItem");
    media.setObject(PlString("Movie"), "kMediaTabCueValName");
    media.setObject(PlString("Clip"), "Title");
    ASSERT_TRUE(store.setShowData(media, 2, kPaletteClassPalette));
    store.storePaletteItem(PlDictionary(), 2, kPaletteClassPreset);
    store.storePaletteItem(PlDictionary(), 2, kPaletteClassGroup);
    struct Case {
        int classRow;
        int kind;
        const char* name;
    };
    const Case cases[] = {{1, kCueDragMediaItem, "Movie"}, {0, kCueDragPreset, nullptr}, {2, kCueDragGroup, nullptr}};
    for (const Case& k : cases) {
        ChooseClass(k.classRow);
        EXPECT_TRUE(c->presetGrid()->isDraggable());
        QMimeData pasteboard;
        ASSERT_TRUE(c->gridViewWriteItemsWithIndexes(*c->presetGrid(), {1}, pasteboard));
        const PlDictionary drag =
            PxCueDragData::decode(PlData::dataWithBytes(pasteboard.data(CGridView::cueDataMimeType()).constData(),
                                                        pasteboard.data(CGridView::cueDataMimeType()).size()));
        ASSERT_FALSE(drag.isNil());
        EXPECT_EQ(drag.intForKey("PxDragDataType"), k.kind);
        EXPECT_EQ(drag.intForKey("paletteItemID"), 2);
        EXPECT_EQ(drag.stringForKey("kMediaTabCueValName").isNil(), k.name == nullptr);
        if (k.name) {
            EXPECT_EQ(drag.stringForKey("kMediaTabCueValName").str(), k.name);
        }
    }
}

TEST_F(PaletteDropTest, APaletteDropStoresTheCueDataAndMergesOnlyWithinOneFixtureType) {
    ChooseClass(1);
    PlDictionary drag = Drag(kCueDragOneFixture);
    drag.setObject(PlMake<PxCueData>(CueOfType(9187, 1)), "SingleCueData");
    drag.setObject(PlString("Red wash"), "CueDescription");
    EXPECT_TRUE(Drop(drag, 4));
    PlDictionary stored = Item(4, kPaletteClassPalette);
    EXPECT_EQ(stored.dataForKey("SingleCueData").length(), 9u);
    EXPECT_TRUE(stored.boolForKey("DoAutoTitle"));
    EXPECT_EQ(stored.stringForKey("ToolTip").str(), "Red wash");
    EXPECT_EQ(stored.stringForKey("Title").str(), "T:Red wash");
    EXPECT_EQ(c->activePalettePosition(), 4) << "the target cell is clicked";
    EXPECT_TRUE(Calls().empty()) << "the program's own click recalls nothing";

    // A master's data does not merge into a layer's.
    PlDictionary master = Drag(kCueDragOneFixture);
    master.setObject(PlMake<PxCueData>(CueOfType(9100, 2)), "SingleCueData");
    EXPECT_TRUE(Drop(master, 4));
    EXPECT_EQ(status.back(),
              "Warning: Fixture Types don't match.  Can't merge Master palette data with Layer palette data");
    EXPECT_TRUE(Item(4, kPaletteClassPalette).isEqual(stored));

    // The same type merges; a grown auto title falls back to the number.
    PlDictionary more = Drag(kCueDragOneFixture);
    more.setObject(PlMake<PxCueData>(CueOfType(9187, 3)), "SingleCueData");
    more.setObject(PlString("More"), "CueDescription");
    EXPECT_TRUE(Drop(more, 4));
    EXPECT_EQ(merges, std::vector<uint16_t>{9187});
    stored = Item(4, kPaletteClassPalette);
    EXPECT_EQ(stored.dataForKey("SingleCueData").length(), 18u);
    EXPECT_EQ(stored.stringForKey("Title").str(), "4\r\r\r");
    EXPECT_FALSE(stored.containsKey("ToolTip"));

    // Between cells nothing is stored.
    EXPECT_TRUE(Drop(drag, 6, 1));
    EXPECT_TRUE(Item(6, kPaletteClassPalette).isNil() || Item(6, kPaletteClassPalette).count() == 0);
}

TEST_F(PaletteDropTest, FixturesDroppedOnAGroupJoinItOnceInOrder) {
    ChooseClass(2);
    PlDictionary group = PlDictionary::mutableDictionary();
    group.setObject(PlArray::mutableArrayWithObjects({PlString("B")}), "FixtureNames");
    ASSERT_TRUE(store.setShowData(group, 8, kPaletteClassGroup));
    PlDictionary drag = Drag(kCueDragOneFixture);
    drag.setObject(PlArray::mutableArrayWithObjects({PlString("A"), PlString("B"), PlString("C")}),
                   "CueDataByFixNameOrderedKeys");
    EXPECT_TRUE(Drop(drag, 8));
    const PlArray names = Item(8, kPaletteClassGroup).arrayForKey("FixtureNames");
    ASSERT_EQ(names.count(), 3u);
    EXPECT_EQ(names.objectAtIndex(0).asString().str(), "B");
    EXPECT_EQ(names.objectAtIndex(1).asString().str(), "A");
    EXPECT_EQ(names.objectAtIndex(2).asString().str(), "C");
}

TEST_F(PaletteDropTest, PresetsAreStoredInTheFixturesAndCopiedThroughTheStore) {
    ChooseClass(0);
    PlDictionary drag = Drag(kCueDragOneFixture);
    drag.setObject(PlArray::mutableArrayWithObjects({PlString("Layer 1")}), "CueDataByFixNameOrderedKeys");
    EXPECT_TRUE(Drop(drag, 9));
    EXPECT_EQ(fixtureStores, (std::vector<std::string>{"lock", "Layer 1 9 kind 1", "unlock"}));
    EXPECT_EQ(Item(9, kPaletteClassPreset).stringForKey("Title").str(), "9\r\r\r");

    // Preset 5 onto preset 9, which a fixture holds: asked, merged, titled a copy.
    layer->presets = {5, 9};
    host.answers = {0};
    EXPECT_TRUE(Drop(ItemDrag(kCueDragPreset, kPaletteClassPreset, 5), 9, 1));
    EXPECT_NE(std::find_if(host.log.begin(), host.log.end(),
                           [](const std::string& l) { return l.rfind("alert Preset already exists", 0) == 0; }),
              host.log.end());
    EXPECT_EQ(Calls(), std::vector<std::string>{"copyPreset 5 9 merge"});
    EXPECT_EQ(Item(9, kPaletteClassPreset).stringForKey("Title").str(), "5 copy\r\r\r");

    // Scenes count as done and change nothing; keyframes fail.
    const PlDictionary before = PlDictionary::cast(store.showDataDict().deepMutableCopy());
    EXPECT_TRUE(Drop(Drag(kCueDragScenes), 10));
    EXPECT_FALSE(Drop(Drag(kCueDragKeyframes), 10));
    EXPECT_TRUE(store.showDataDict().isEqual(before));
}

TEST_F(PaletteDropTest, AWholeServerWithoutStoredDataIsRefusedWithAWarning) {
    ChooseClass(1);
    PxPaletteWindowServices s = PxPaletteController::services();
    s.storedCueDataOfFixture = [](const PlString&) { return PlData(); };
    s.fixtureHasChildren = [](const PlString&) { return true; };
    PxPaletteController::installServices(s);
    sourceFixture = "Server A";
    EXPECT_FALSE(Drop(Drag(kCueDragSeveralFixtures), 3));
    EXPECT_EQ(status.back(), "Warning: Cannot store palette data for an entire server (Server A)");

    // With stored data the source fixture's data is the palette.
    s.storedCueDataOfFixture = [](const PlString&) { return CueOfType(9187, 7); };
    PxPaletteController::installServices(s);
    EXPECT_TRUE(Drop(Drag(kCueDragSeveralFixtures), 3));
    EXPECT_EQ(Item(3, kPaletteClassPalette).stringForKey("ToolTip").str(), "Server A");
    EXPECT_EQ(status.back(), "Multiple fixtures selected.  Storing palette data from the drag source fixture (Server A)");
}

TEST_F(PaletteDropTest, ADropOnTheGridWidgetReachesTheCellUnderItAndADropFromElsewhereIsRefused) {
    ChooseClass(1);
    PlDictionary drag = Drag(kCueDragOneFixture);
    drag.setObject(PlMake<PxCueData>(CueOfType(9187, 1)), "SingleCueData");
    const auto pasteboard = Pasteboard(drag);
    CGridView* grid = c->presetGrid();
    const auto dropAt = [&](QPoint at) {
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, pasteboard.get(), Qt::LeftButton, {});
        QApplication::sendEvent(grid, &enter);
        QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, pasteboard.get(), Qt::LeftButton, {});
        QApplication::sendEvent(grid, &drop);
        return drop.isAccepted();
    };
    // Sent events carry no drag source: the grid takes them as coming from
    // another program and refuses.
    EXPECT_FALSE(dropAt(CellCentre(grid, 5, 0)));
    EXPECT_TRUE(Item(6, kPaletteClassPalette).isNil() || Item(6, kPaletteClassPalette).count() == 0);
    // The grid's own steps with this process's drag: the cell under the
    // point is the target.
    EXPECT_NE(grid->draggingUpdated(*pasteboard, CellCentre(grid, 5, 0), 1, true), Qt::DropActions());
    EXPECT_TRUE(grid->performDragOperation(*pasteboard, 1));
    EXPECT_EQ(Item(6, kPaletteClassPalette).dataForKey("SingleCueData").length(), 9u);
}

} // namespace
