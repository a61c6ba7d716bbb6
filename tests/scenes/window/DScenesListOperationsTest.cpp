#include "scenes/EditorTestSupport.h"

#include "fixtures/PxCueDragData.h"
#include "scenes/window/DScenesListOperations.h"
#include "ui/kit/UiTestKit.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

namespace scenetest {
namespace {

using platform::PlData;

class ListOperationsTest : public EditorFixture {
protected:
    void SetUp() override {
        EditorFixture::SetUp();
        DScenesListOperations::resetAlertsForTesting();
        uitest::Alerts().clear();
    }
    void TearDown() override {
        EXPECT_TRUE(uitest::Alerts().unexpected().empty());
        uitest::Alerts().clear();
        PxCueDragData::setProcessIdentifierForTesting(0);
    }
    std::vector<std::string> Names() {
        std::vector<std::string> names;
        for (const auto& s : editor.scenes().sortedScenes()) names.push_back(s->name().str());
        return names;
    }
    void Select(std::set<std::int64_t> rows) {
        editor.setSceneSelectedRows(rows, false);
        table.selectRowAlone(*rows.begin());
    }
    DScenesListOperations ops{editor, &host};
};

TEST_F(ListOperationsTest, StoredScenesAreNamedAndPlacedAfterTheSelection) {
    struct Case {
        std::int64_t selected;
        const char* name;
        std::int64_t row;
    };
    const Case cases[] = {{0, "1.1) Scene", 1}, {1, "3) Scene", 2}, {2, "*  Outro", 3}, {-1, "*  Outro", 3}};
    for (const Case& c : cases) {
        LoadRows({{1, "1) Scene"}, {2, "2) Scene"}, {3, "Outro"}});
        if (c.selected >= 0)
            Select({c.selected});
        else
            editor.deselectRow();
        DScene* added = ops.addScene();
        ASSERT_NE(added, nullptr);
        EXPECT_EQ(added->name().str(), c.name) << c.selected;
        EXPECT_EQ(added->sortIndex(), c.row);
        EXPECT_EQ(table.selectedRow(), c.row);
        EXPECT_EQ(table.flashSeconds, 0.5);
        EXPECT_EQ(host.CountOf("update", 20), 1);
        for (std::int64_t r = 0; r < 4; ++r) EXPECT_EQ(editor.sceneAtRow(r)->sortIndex(), r);
    }
    LoadRows({});
    EXPECT_EQ(ops.addScene(false)->name().str(), "1) Scene");
}

TEST_F(ListOperationsTest, InsertionRowChosenByTheCallerIsUsedOnce) {
    LoadRows({{1, "1) A"}, {2, "2) B"}, {3, "3) C"}});
    Select({0});
    DScenesListOperations::setSceneInsertionRow(2);
    EXPECT_EQ(ops.addScene()->sortIndex(), 3);
    Select({0});
    EXPECT_EQ(ops.addScene()->sortIndex(), 1);
}

TEST_F(ListOperationsTest, DeletingTwoRowsRecallsTheRowsAroundThem) {
    LoadRows({{1, "a"}, {2, "b"}, {3, "c"}, {4, "d"}, {5, "e"}, {6, "f"}});
    Select({3, 4});
    DScenesKeyEvent shiftDelete;
    shiftDelete.shift = true;
    ops.deleteScenes(&shiftDelete);
    EXPECT_TRUE(uitest::Alerts().shown().empty());
    EXPECT_EQ(Names(), (std::vector<std::string>{"a", "b", "c", "f"}));
    EXPECT_EQ(host.Recalls(), (std::vector<std::string>{"6", "3"}));
    EXPECT_EQ(table.selectedRow(), 2);
    EXPECT_EQ(host.CountOf("update", 21), 2);
    // One undo step brings both back.
    host.EndEvent();
    host.undo->undo();
    EXPECT_EQ(Names(), (std::vector<std::string>{"a", "b", "c", "d", "e", "f"}));
}

TEST_F(ListOperationsTest, DeleteKeysChooseWhatHappens) {
    LoadRows({{1, "a", At(1, 0, 0)}, {2, "b", At(1, 0, 10)}});
    Select({0, 1});
    DScenesKeyEvent commandDelete;
    commandDelete.command = true;
    ops.deleteScenes(&commandDelete);
    EXPECT_EQ(Names().size(), 2u);
    EXPECT_FALSE(DSceneTimeIsValid(editor.sceneAtRow(0)->tcVal()));
    EXPECT_FALSE(DSceneTimeIsValid(editor.sceneAtRow(1)->tcVal()));

    // The backspace key: the first press does nothing, the second explains.
    DScenesKeyEvent backspace;
    backspace.keyCode = DScenesKeyEvent::kDeleteKeyCode;
    uitest::Alerts().answer("Cancel");
    ops.deleteScenes(&backspace);
    EXPECT_TRUE(uitest::Alerts().shown().empty());
    ops.deleteScenes(&backspace);
    ASSERT_EQ(uitest::Alerts().shown().size(), 1u);
    EXPECT_EQ(uitest::Alerts().shown()[0].title, "Wrong Delete Key");
    EXPECT_EQ(Names().size(), 2u);

    // A plain forward delete asks; a ticked box stops the asking.
    uitest::Alerts().clear();
    Select({0});
    uitest::Alerts().answer("Cancel", true);
    ops.deleteScenes(nullptr);
    EXPECT_EQ(Names().size(), 2u);
    Select({0});
    ops.deleteScenes(nullptr);
    EXPECT_EQ(Names(), (std::vector<std::string>{"b"}));
    EXPECT_EQ(uitest::Alerts().shown().size(), 1u);
}

TEST_F(ListOperationsTest, DropsOfFixtureDataAndScenes) {
    LoadRows({{1, "a"}, {2, "b"}, {3, "c"}});
    const PlData fixtureData = PxCueDragData::encode(PlDictionary::mutableDictionaryWith(
        {{"PxDragDataType", PlNumber::numberWithInt(1)}, {"Title", PlString("fixture 1")}}));
    EXPECT_TRUE(ops.validateDrop(fixtureData, false));
    uitest::Alerts().answer("OK");
    ASSERT_TRUE(ops.acceptDrop(fixtureData, 3, false));
    EXPECT_EQ(Names(), (std::vector<std::string>{"a", "b", "c", "*  c"})) << "named after the scene it follows";
    ASSERT_EQ(uitest::Alerts().shown().size(), 1u);
    EXPECT_EQ(uitest::Alerts().shown()[0].title, "Inserted Scene");
    EXPECT_EQ(host.CountOf("update", 1), 1);

    // A row dragged between rows moves; onto a row it is refused.
    const PlData rowDrag = ops.writeRow(0);
    EXPECT_FALSE(ops.validateDrop(rowDrag, true));
    EXPECT_TRUE(ops.validateDrop(rowDrag, false));
    ASSERT_TRUE(ops.acceptDrop(rowDrag, 3, false));
    EXPECT_EQ(Names(), (std::vector<std::string>{"b", "c", "a", "*  c"}));
    EXPECT_TRUE(ops.writeRow(9).isNil());

    // A scene row of another scene list (another show) naming an id this
    // list also has moves nothing here.
    PlDictionary foreign = PxCueDragData::decode(ops.writeRow(0)).deepMutableCopy().asDictionary();
    foreign.setObject(PlString("999:0x1"), "SceneDragOrigin");
    const PlData foreignDrag = PxCueDragData::encode(foreign);
    EXPECT_FALSE(ops.acceptDrop(foreignDrag, 3, false));
    foreign.removeObjectForKey("SceneDragOrigin");
    EXPECT_FALSE(ops.acceptDrop(PxCueDragData::encode(foreign), 3, false));
    EXPECT_EQ(Names(), (std::vector<std::string>{"b", "c", "a", "*  c"}));

    // Kinds the table does not take, and drops from another process.
    const PlData scenesDrag = PxCueDragData::encode(
        PlDictionary::mutableDictionaryWith({{"PxDragDataType", PlNumber::numberWithInt(11)}}));
    const PlData unknownDrag = PxCueDragData::encode(
        PlDictionary::mutableDictionaryWith({{"PxDragDataType", PlNumber::numberWithInt(42)}}));
    EXPECT_FALSE(ops.validateDrop(scenesDrag, false));
    EXPECT_FALSE(ops.validateDrop(unknownDrag, false));
    PxCueDragData::setProcessIdentifierForTesting(12345);
    EXPECT_FALSE(ops.validateDrop(fixtureData, false));
    EXPECT_FALSE(ops.acceptDrop(fixtureData, 0, false));
    EXPECT_FALSE(ops.validateDrop(PlData::dataWithBytes("junk", 4), false));
    EXPECT_EQ(Names().size(), 4u);
}

TEST_F(ListOperationsTest, LinksAreChosenByRowAndLoopCountsAreBounded) {
    LoadRows({{1, "a"}, {2, "b"}, {3, "c"}});
    DScene* a = editor.sceneAtRow(0);
    ops.beginChoosingLinkDestination(a);
    EXPECT_TRUE(ops.isChoosingLinkDestination());
    ops.finishChoosingLinkDestination(2);
    EXPECT_FALSE(ops.isChoosingLinkDestination());
    EXPECT_EQ(a->linkUniqueID(), 3u);
    EXPECT_EQ(ops.linkDestinationRow(a), 2); // loop count 0: endless
    EXPECT_EQ(ops.linkDestinationRow(editor.sceneAtRow(1)), 2);
    EXPECT_EQ(ops.linkDestinationRow(editor.sceneAtRow(2)), kSceneNotFound);

    EXPECT_TRUE(ops.editLoopCount(0, "3"));
    EXPECT_EQ(a->loopCount(), 3u);
    EXPECT_FALSE(ops.editLoopCount(0, "1000000"));
    EXPECT_FALSE(ops.editLoopCount(0, "-1"));
    EXPECT_EQ(a->loopCount(), 3u);

    // Choosing the linking scene itself removes the link.
    ops.beginChoosingLinkDestination(a);
    ops.finishChoosingLinkDestination(0);
    EXPECT_EQ(a->linkUniqueID(), 0u);
}

TEST_F(ListOperationsTest, SeparatorsToggleAndAreListedInRowOrder) {
    LoadRows({{1, "a"}, {2, "b"}, {3, "c"}});
    Select({2});
    ops.insertSeparatorItem();
    Select({0});
    ops.insertSeparatorItem();
    ops.editSeparator(2, "Act two");
    EXPECT_EQ(ops.separatorMenuItems(),
              (std::vector<std::pair<std::string, std::int64_t>>{{"*", 0}, {"Act two", 2}}));
    ops.insertSeparatorItem();
    ops.editSeparator(2, "");
    EXPECT_FALSE(ops.anySeparators());
}

TEST_F(ListOperationsTest, PreviewsNeedALivePicture) {
    LoadRows({{1, "a"}});
    Select({0});
    std::vector<std::string> info;
    PlData picture;
    DScenesWindowServices services;
    services.freshImage = [&](bool) { return picture; };
    services.showInfo = [&](const std::string& text, bool) { info.push_back(text); };
    DScenesListOperations withPictures(editor, &host, services);
    withPictures.updatePreview(nullptr);
    EXPECT_FALSE(editor.sceneAtRow(0)->hasImage());
    ASSERT_EQ(info.size(), 1u);
    picture = PlData::dataWithBytes("\xff\xd8\xff\xd9", 4);
    withPictures.updatePreview(nullptr);
    EXPECT_FALSE(editor.sceneAtRow(0)->hasImage()) << "bytes that are no picture are not kept";
    // A server's picture is kept redrawn at most 40 points high.
    auto jpeg = [](int w, int h) {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(QColor(20, 200, 40));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG");
        return PlData::dataWithBytes(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    };
    const struct {
        int w, h;
        QSize kept;
    } sizes[] = {{320, 180, {72, 40}}, {1920, 1080, {72, 40}}, {30, 20, {30, 20}}};
    for (const auto& c : sizes) {
        picture = jpeg(c.w, c.h);
        withPictures.updatePreview(nullptr);
        ASSERT_TRUE(editor.sceneAtRow(0)->hasImage());
        EXPECT_EQ(info.back(), "Preview thumbnail added/updated");
        const PlData kept = editor.sceneAtRow(0)->imageData();
        QImage shown;
        ASSERT_TRUE(shown.loadFromData(static_cast<const uchar*>(kept.bytes()), static_cast<int>(kept.length()), "JPEG"));
        EXPECT_EQ(shown.size(), c.kept) << c.w << "x" << c.h;
        EXPECT_GT(shown.pixelColor(5, 5).green(), 150);
    }
}

} // namespace
} // namespace scenetest
