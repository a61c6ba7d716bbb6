#include "ui/grid/CGridView.h"

#include "ui/kit/UiTestKit.h"

#include <QMimeData>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

class Cells : public CGridViewDataSource {
public:
    Cells(int cols, int rows) : cols_(cols), rows_(rows) {
        for (int i = 0; i < cols * rows; ++i)
            cells_.push_back(std::make_unique<CGridCell>(0, QStringList{QString::number(i)}));
    }
    int32_t numberOfRowsInGridView(CGridView&) override { return rows_; }
    int32_t numberOfColumnsInGridView(CGridView&) override { return cols_; }
    CGridCell* gridViewCellAtColumnRow(CGridView&, int32_t c, int32_t r) override {
        return cells_[size_t(r * cols_ + c)].get();
    }
    std::vector<CGridCell*> cellsForGridView(CGridView&) override {
        std::vector<CGridCell*> all;
        for (auto& c : cells_) all.push_back(c.get());
        return all;
    }
    CGridCell* at(int c, int r) { return cells_[size_t(r * cols_ + c)].get(); }

private:
    int cols_, rows_;
    std::vector<std::unique_ptr<CGridCell>> cells_;
};

class Delegate : public CGridViewDelegate {
public:
    bool gridViewWriteItemsWithIndexes(CGridView&, const std::vector<int64_t>& indexes,
                                       QMimeData& pb) override {
        written = indexes;
        pb.setData(CGridView::cueDataMimeType(), QByteArray("x"));
        return false; // no platform drag in the tests
    }
    Qt::DropActions gridViewValidateDrop(CGridView& grid, const QMimeData&, int64_t index,
                                         uint64_t) override {
        validated = index;
        grid.setDropOperation(insert ? 1 : 0);
        return Qt::MoveAction;
    }
    bool gridViewAcceptDrop(CGridView&, const QMimeData&, int64_t index, uint64_t op) override {
        accepted = index;
        acceptedOp = op;
        return true;
    }
    std::vector<int64_t> written;
    int64_t validated = -1, accepted = -1;
    uint64_t acceptedOp = 99;
    bool insert = false;
};

// A grid that counts its drag starts.
class CountingGrid : public CGridView {
public:
    int drags = 0;
    CGridCell* dragged = nullptr;
    void startDrag(CGridCell* cell) override {
        ++drags;
        dragged = cell;
        CGridView::startDrag(cell);
    }
};

struct Grid {
    Grid(int w, int h, int cols, int rows) : cells(cols, rows) {
        grid.resize(w, h);
        grid.setDataSource(&cells);
        grid.setPasteboardDelegate(&delegate);
    }
    // The widget point (y-down) of a y-up point.
    QPoint at(double x, double y) const { return grid.widgetRect(QRectF(x, y, 0, 0)).topLeft().toPoint(); }
    Cells cells;
    Delegate delegate;
    CountingGrid grid;
};

} // namespace

TEST(GridView, CellsTileTheGridWithTheLeftoverPixelsRightAndBelowTheTopRow) {
    Grid g(103, 103, 10, 10);
    struct Case {
        int col, row;
        QRectF frame;
    };
    const Case cases[] = {
        {0, 0, {0, 93, 10, 10}},  {6, 0, {60, 93, 10, 10}}, {7, 0, {70, 93, 11, 10}},
        {9, 0, {92, 93, 11, 10}}, {0, 1, {0, 82, 10, 11}},  {0, 3, {0, 60, 10, 11}},
        {0, 4, {0, 50, 10, 10}},  {0, 9, {0, 0, 10, 10}},   {8, 2, {81, 71, 11, 11}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(g.grid.cellFrameAtColumnRow(c.col, c.row), c.frame) << c.col << "," << c.row;

    // Every pixel belongs to exactly the cell the lookup finds.
    for (int y = 0; y < 103; ++y)
        for (int x = 0; x < 103; ++x) {
            int32_t c = -1, r = -1;
            const QPointF p(x + 0.5, y + 0.5);
            ASSERT_TRUE(g.grid.getColumnRowForPoint(&c, &r, p)) << x << "," << y;
            EXPECT_TRUE(g.grid.cellFrameAtColumnRow(c, r).contains(p)) << x << "," << y;
        }
    EXPECT_EQ(g.grid.cellAtColumnRow(10, 0), nullptr);
    EXPECT_EQ(g.grid.cellAtColumnRow(0, -1), nullptr);
    EXPECT_EQ(g.grid.cellForPoint(QPointF(200, 50)), nullptr);
}

TEST(GridView, CellLabelsKeepAtMostFourLines) {
    CGridCell fresh;
    EXPECT_EQ(fresh.labels(), (QStringList{"", "", ""}));
    QStringList six{"a", "b", "c", "d", "e", "f"};
    CGridCell cell;
    cell.setLabels(six);
    EXPECT_EQ(six, (QStringList{"a", "b", "c", "d"}));
    EXPECT_EQ(cell.labels(), six);
    cell.setLabelAtLine(4, "x");
    cell.setLabelAtLine(1, "B");
    EXPECT_EQ(cell.labels(), (QStringList{"a", "B", "c", "d"}));
    std::unique_ptr<CGridCell> made(CGridCell::gridCellWithState(2, "one\ntwo"));
    EXPECT_EQ(made->state(), 2);
    EXPECT_EQ(made->labels(), (QStringList{"one", "two"}));
}

TEST(GridView, ClicksSelectStickingOrMomentaryAndSkipDisabledCells) {
    Grid g(100, 100, 10, 10);
    int actions = 0;
    g.grid.action = [&](CGridView&) { ++actions; };
    const QPoint cell23 = g.at(35, 100 - 35); // column 3, row 3
    QTest::mouseClick(&g.grid, Qt::LeftButton, {}, cell23);
    EXPECT_EQ(g.cells.at(3, 3)->state(), 2);
    EXPECT_EQ(g.grid.selectedCell(), g.cells.at(3, 3));
    QTest::mouseClick(&g.grid, Qt::LeftButton, {}, cell23);
    EXPECT_EQ(g.cells.at(3, 3)->state(), 2);
    g.grid.secondClickDeselects = true;
    QTest::mouseClick(&g.grid, Qt::LeftButton, {}, cell23);
    EXPECT_EQ(g.cells.at(3, 3)->state(), 0);
    EXPECT_EQ(actions, 3);

    g.cells.at(5, 5)->setEnabled(false);
    QTest::mouseClick(&g.grid, Qt::LeftButton, {}, g.at(55, 100 - 55));
    EXPECT_EQ(g.cells.at(5, 5)->state(), 0);
    EXPECT_EQ(actions, 3);

    g.grid.clickMode = 0;
    QTest::mousePress(&g.grid, Qt::LeftButton, {}, g.at(15, 95));
    EXPECT_EQ(g.cells.at(1, 0)->state(), 2);
    QTest::mouseRelease(&g.grid, Qt::LeftButton, {}, g.at(15, 95));
    EXPECT_EQ(g.cells.at(1, 0)->state(), 0);

    g.grid.selectCellAtColumnRow(4, 4);
    g.grid.deselectAllCells();
    int32_t c, r;
    EXPECT_FALSE(g.grid.selectedCellColumnRow(&c, &r));
    EXPECT_EQ(g.cells.at(4, 4)->state(), 0);
}

TEST(GridView, ADragStartsOnceAfterFourPointsOfMovement) {
    Grid g(100, 100, 10, 10);
    g.grid.setIsDraggable(true);
    const QPoint start = g.at(25, 75);
    QTest::mousePress(&g.grid, Qt::LeftButton, {}, start);
    QTest::mouseMove(&g.grid, start + QPoint(2, 1));
    EXPECT_EQ(g.grid.drags, 0);
    QTest::mouseMove(&g.grid, start + QPoint(3, 1));
    EXPECT_EQ(g.grid.drags, 1);
    EXPECT_EQ(g.grid.dragged, g.cells.at(2, 2));
    EXPECT_EQ(g.delegate.written, (std::vector<int64_t>{22}));
    QTest::mouseMove(&g.grid, start + QPoint(9, 1));
    EXPECT_EQ(g.grid.drags, 1);
    QTest::mouseRelease(&g.grid, Qt::LeftButton, {}, start + QPoint(9, 1));

    // Not draggable: no drag at all.
    Grid still(100, 100, 10, 10);
    QTest::mousePress(&still.grid, Qt::LeftButton, {}, start);
    QTest::mouseMove(&still.grid, start + QPoint(20, 0));
    EXPECT_EQ(still.grid.drags, 0);
    QTest::mouseRelease(&still.grid, Qt::LeftButton, {}, start + QPoint(20, 0));
}

TEST(GridView, DropsMarkTheCellAndAreGuardedRightAfterADrop) {
    Grid g(100, 100, 10, 10);
    double now = 1000;
    CGridView::setClockForTesting([&] { return now; });
    g.grid.setAcceptsDrop(true);
    g.grid.setIsDraggable(false);
    EXPECT_TRUE(g.grid.registeredForDrags());
    QMimeData mime;
    mime.setData(CGridView::cueDataMimeType(), "payload");

    EXPECT_EQ(g.grid.draggingUpdated(mime, g.at(35, 65), 7, true), Qt::MoveAction);
    EXPECT_EQ(g.delegate.validated, 33);
    EXPECT_EQ(g.cells.at(3, 3)->dragTargetType(), 3);
    EXPECT_EQ(g.grid.dragTargetIndex(), 33);
    // Moving on moves the mark.
    g.grid.draggingUpdated(mime, g.at(45, 65), 7, true);
    EXPECT_EQ(g.cells.at(3, 3)->dragTargetType(), 0);
    EXPECT_EQ(g.cells.at(4, 3)->dragTargetType(), 3);

    EXPECT_TRUE(g.grid.prepareForDragOperation(mime));
    EXPECT_TRUE(g.grid.performDragOperation(mime, 7));
    EXPECT_EQ(g.delegate.accepted, 34);
    EXPECT_EQ(g.grid.dragTargetIndex(), kGridNotFound);
    now += 0.3;
    EXPECT_EQ(g.grid.draggingUpdated(mime, g.at(45, 65), 7, true), Qt::DropActions());
    EXPECT_EQ(g.grid.draggingUpdated(mime, g.at(45, 65), 8, true), Qt::MoveAction);
    now += 0.2;
    EXPECT_EQ(g.grid.draggingUpdated(mime, g.at(45, 65), 7, true), Qt::MoveAction);

    // An insertion mark, a drop from another process, a foreign pasteboard.
    g.delegate.insert = true;
    g.grid.draggingUpdated(mime, g.at(45, 65), 9, true);
    EXPECT_EQ(g.cells.at(4, 3)->dragTargetType(), 1);
    EXPECT_EQ(g.grid.draggingUpdated(mime, g.at(45, 65), 10, false), Qt::DropActions());
    EXPECT_EQ(g.grid.dragTargetIndex(), kGridNotFound);
    QMimeData other;
    other.setText("text");
    EXPECT_FALSE(g.grid.prepareForDragOperation(other));
    CGridView::setClockForTesting({});
}

TEST(GridView, BorderHighlightKeepsTheFillAndFramesTheSelectedCell) {
    Grid g(100, 100, 2, 2);
    g.cells.at(0, 0)->setBackgroundColor(QColor(0, 0, 255));
    g.cells.at(1, 1)->setHidden(true);
    g.grid.selectCellAtColumnRow(0, 0);
    QImage plain = uitest::GrabAndSave(g.grid, "grid_selected");
    EXPECT_TRUE(uitest::ColorsNear(uitest::PixelAt(plain, 10, 25), Qt::white)); // foreground fill
    g.grid.borderHighlight = true;
    QImage border = uitest::GrabAndSave(g.grid, "grid_border_highlight");
    EXPECT_TRUE(uitest::ColorsNear(uitest::PixelAt(border, 10, 25), QColor(0, 0, 255)));
    EXPECT_TRUE(uitest::ColorsNear(uitest::PixelAt(border, 1, 25), Qt::white));
    EXPECT_TRUE(uitest::ColorsNear(uitest::PixelAt(border, 75, 75), Qt::black)); // hidden cell
}

TEST(GridView, TheDragImageShowsTheDraggedCellHalfTransparent) {
    Grid g(100, 100, 10, 10);
    g.grid.show();
    QPointF at;
    const QImage image = g.grid.dragImageForIndexes({22}, &at);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(100, 100));
    EXPECT_EQ(at, QPointF(0, 0));
    // Cell (2, 2) covers y-up (20, 70)–(30, 80), that is rows 20 to 29 on screen.
    EXPECT_NEAR(qAlpha(image.pixel(25, 25)), 128, 2);
    EXPECT_EQ(qAlpha(image.pixel(55, 55)), 0);
    EXPECT_TRUE(g.grid.dragImageForIndexes({500}, &at).isNull());
}
