/*
 * Checks the table view and the helpers that export, search and scroll tables. The fixture joins
 * an 8 x 3 model, a table that records which rows it marks and draws, and a delegate that counts
 * what it hears. Events are mostly sent directly to the table or its viewport, and the tests then
 * compare the table's state with these records. The records only grow, so a test clears them or
 * notes the counts before the step it measures. The export, search and scrolling tests use plain
 * QTableViews instead.
 */
#include "ui/windows/DTableView.h"

#include "ui/kit/UiTestKit.h"
#include "ui/util/TableViewUtil.h"

#include <QApplication>
#include <QFile>
#include <QEnterEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Overrides the redraw and row drawing hooks to record their calls, and makes enterEvent public so
// a test can call it directly.
class WatchedTable : public DTableView {
public:
    std::vector<int> redrawn;
    std::vector<int> drawnRows;
    using DTableView::enterEvent;

protected:
    // Noted first and then passed on, so the table still repaints as usual.
    void markRowForRedraw(int row) override {
        redrawn.push_back(row);
        DTableView::markRowForRedraw(row);
    }
    // Draws nothing itself. One entry goes into drawnRows and one into asked on each call, so
    // equal indexes in the two lists belong to the same row.
    void drawRow(QPainter&, int row, const QRect& rowRect) override {
        drawnRows.push_back(row);
        // What a cell asks while it draws.
        asked.push_back({convertRectCache().visRectIncrement, convertRectToWindow(rowRect), visibleRect(),
                         convertRectFromWindow(convertRectToWindow(rowRect)) == rowRect,
                         convertRectCache().clipBounds.topLeft()});
    }

public:
    // The answers a cell got during one drawRow call. They are kept by value because the table's
    // geometry cache may be taken anew by the next drawing.
    struct Asked {
        int increment;
        QRect inWindow, visible;
        bool backAgain;
        QPoint scrolled;
    };
    std::vector<Asked> asked;
};

// One object stands in for all three delegate roles. The pairs in single and multi are column
// first, then row.
struct Delegate : MouseHoverProtocol, DeleteKeyDelegate, DoubleClickTableDelegate {
    void showMouseHoverInfo(DTableView*, QPoint) override { ++shown; }
    void resetMouseHoverInfo(DTableView*) override { ++reset; }
    void deleteKeyPressed(DTableView* table, int row) override {
        deleted.push_back(row);
        // The event can be asked for only while the key is being handled, so its key and modifiers
        // are copied now and not the pointer.
        const QKeyEvent* key = table->currentKeyEvent();
        deleteKeys.push_back(key ? key->keyCombination() : QKeyCombination());
    }
    void doubleClickSingleRow(DTableView*, QMouseEvent&, int column, int row) override { single.push_back({column, row}); }
    void doubleClickMultiRows(DTableView*, QMouseEvent&, int column, int row) override { multi.push_back({column, row}); }
    int shown = 0, reset = 0;
    std::vector<int> deleted;
    std::vector<QKeyCombination> deleteKeys;
    std::vector<std::pair<int, int>> single, multi;
};

class TableViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        model.setRowCount(8);
        model.setColumnCount(3);
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 3; ++c) model.setItem(r, c, new QStandardItem(QString("r%1c%2").arg(r).arg(c)));
        table.setModel(&model);
        table.setTableDelegate(&delegate);
        // With rows of 20 the 8 rows end at y 160 in a table 400 high, which leaves empty space
        // below them to click in.
        table.verticalHeader()->setDefaultSectionSize(20);
        table.verticalHeader()->hide();
        table.horizontalHeader()->hide();
        table.resize(300, 400);
        // Its repaints reach the screen only once the server has exposed it.
        ASSERT_TRUE(uitest::ShowExposed(table));
    }
    // Sent straight to the viewport: on a real display a moved pointer
    // arrives late and may leave the window first.
    void moveTo(QPoint p) {
        // No button is held in this event; that makes it a plain move and not a drag.
        QMouseEvent move(QEvent::MouseMove, QPointF(p), table.viewport()->mapToGlobal(QPointF(p)), Qt::NoButton,
                         Qt::NoButton, {});
        QApplication::sendEvent(table.viewport(), &move);
    }
    // A point 5 to the right of and 5 below the cell's corner, in viewport coordinates. It follows
    // scrolling and moved columns, so ask for it just before use.
    QPoint cell(int row, int column) const {
        return QPoint(table.columnViewportPosition(column) + 5, table.rowViewportPosition(row) + 5);
    }
    QStandardItemModel model;
    WatchedTable table;
    Delegate delegate;
};

TEST_F(TableViewTest, HoverRedrawsOnlyTheTwoRowsConcerned) {
    moveTo(cell(3, 0));
    // Putting the hover on row 3 marked rows too; only the step from 3 to 4 is to be counted.
    table.redrawn.clear();
    const int shownBefore = delegate.shown;
    moveTo(cell(4, 0));
    // The row left behind comes first, then the row entered.
    EXPECT_EQ(table.redrawn, (std::vector<int>{3, 4}));
    EXPECT_EQ(delegate.shown, shownBefore + 1);
    EXPECT_EQ(table.mouseHoverRow(), 4);
    table.redrawn.clear();
    // Still inside the same cell: nothing is redrawn, yet the delegate hears of the move again.
    moveTo(cell(4, 0) + QPoint(3, 2));
    EXPECT_TRUE(table.redrawn.empty());
    EXPECT_EQ(delegate.shown, shownBefore + 2);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&table, &leave);
    EXPECT_EQ(table.mouseHoverRow(), -1);
    EXPECT_EQ(delegate.reset, 1);
}

TEST_F(TableViewTest, AFlashingFrameAlternatesYellowAndWhiteAndASteadyOneStaysWhite) {
    table.setFlashType(1);
    table.setFlashRow(2);
    std::vector<QColor> colours;
    for (int i = 0; i < 2; ++i) {
        // repaint() paints at once. Two update() calls could be merged into one painting, and the
        // colour would not alternate.
        table.viewport()->repaint();
        colours.push_back(table.lastFlashColour());
    }
    // Either colour may come first; only the change from one painting to the next is fixed.
    EXPECT_NE(colours[0], colours[1]);
    for (const QColor& c : colours) EXPECT_TRUE(c == QColor(Qt::yellow) || c == QColor(Qt::white));
    table.setFlashType(0);
    table.viewport()->repaint();
    EXPECT_EQ(table.lastFlashColour(), QColor(Qt::white));
    // The frame is on screen: the row's top edge is white.
    const QImage image = table.viewport()->grab().toImage();
    const qreal dpr = image.devicePixelRatio();
    EXPECT_TRUE(uitest::ColorsNear(uitest::PixelAt(image, int(50 * dpr), int((table.rowViewportPosition(2)) * dpr)),
                                   Qt::white, 40));
    table.redrawn.clear();
    table.setFlashRow(-1);
    // The old row and the new one are both marked, even when the new one is -1 for none, so
    // markRowForRedraw has to accept -1.
    EXPECT_EQ(table.redrawn, (std::vector<int>{2, -1}));
}

TEST_F(TableViewTest, DeleteKeysReportTheSelectedRow) {
    table.setFocus();
    // Nothing is selected yet: the delegate is still told, with row -1.
    QTest::keyClick(&table, Qt::Key_Delete);
    table.selectRow(2);
    QTest::keyClick(&table, Qt::Key_Backspace);
    EXPECT_EQ(delegate.deleted, (std::vector<int>{-1, 2}));
}

TEST_F(TableViewTest, DoubleClicksGoToTheSingleOrMultiRowDelegateAndNothingBelowTheRows) {
    table.setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Otherwise the double click could open a cell editor.
    table.setEditTriggers(QAbstractItemView::NoEditTriggers);
    QTest::mouseDClick(table.viewport(), Qt::LeftButton, {}, cell(5, 1));
    ASSERT_EQ(delegate.single.size(), 1u);
    EXPECT_EQ(delegate.single[0], std::make_pair(1, 5));
    table.selectRow(1);
    // Shift extends the selection from row 1 to row 3. The double click below also holds Shift, so
    // more than one row stays selected and the multi-row delegate is called.
    QTest::mouseClick(table.viewport(), Qt::LeftButton, Qt::ShiftModifier, cell(3, 0));
    QTest::mouseDClick(table.viewport(), Qt::LeftButton, Qt::ShiftModifier, cell(2, 2));
    ASSERT_EQ(delegate.multi.size(), 1u);
    EXPECT_EQ(delegate.multi[0], std::make_pair(2, 2));
    // y = 200, below the last row's end at 160. Neither count may grow.
    QTest::mouseDClick(table.viewport(), Qt::LeftButton, {}, QPoint(10, 8 * 20 + 40));
    EXPECT_EQ(delegate.single.size(), 1u);
    EXPECT_EQ(delegate.multi.size(), 1u);
}

TEST_F(TableViewTest, ARightClickSelectsTheRowUnderTheMouseAlone) {
    table.setSelectionMode(QAbstractItemView::ExtendedSelection);
    table.selectRow(1);
    // Rows 1 and 2 are selected now, and the right click on row 5 has to drop both.
    table.selectionModel()->select(model.index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QContextMenuEvent event(QContextMenuEvent::Mouse, cell(5, 0), table.viewport()->mapToGlobal(cell(5, 0)));
    QApplication::sendEvent(table.viewport(), &event);
    const QModelIndexList rows = table.selectionModel()->selectedRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.front().row(), 5);
}

// The pointer's way over the table, step by step: what the hover pair is
// after each step, and whether the delegate heard of it.
TEST_F(TableViewTest, TheHoverFollowsThePointerInAndOverTheRowsButNotADrag) {
    enum Kind { Enter, Move, Drag, Leave };
    // row and column are the hover pair expected after the step, -1 for none. shown and reset are
    // totals since the start of the table, not the calls of this one step.
    struct Step {
        const char* what;
        Kind kind;
        QPoint at;
        int row, column;
        int shown, reset;
    };
    // 5 past the viewport's right edge, at the height of the first row.
    const QPoint outside(table.viewport()->width() + 5, 10);
    // Counted from here: the display may have moved a pointer over the table.
    const int shown = delegate.shown, reset = delegate.reset;
    const Step steps[] = {
        {"coming in over a cell starts the hover there", Enter, cell(2, 1), 2, 1, 1, 0},
        {"a drag does not move it", Drag, cell(5, 0), 2, 1, 1, 0},
        {"a plain move does", Move, cell(5, 0), 5, 0, 2, 0},
        {"coming in beside the rows ends it", Enter, outside, -1, -1, 2, 1},
        {"back over a cell", Move, cell(6, 2), 6, 2, 3, 1},
        {"leaving ends it", Leave, {}, -1, -1, 3, 2},
    };
    for (const Step& step : steps) {
        const QPointF global = table.viewport()->mapToGlobal(QPointF(step.at));
        if (step.kind == Enter) {
            // The event goes to the table itself, so the point is turned from viewport into table
            // coordinates by way of the global one.
            QEnterEvent enter(table.mapFromGlobal(global), table.mapFromGlobal(global), global);
            table.enterEvent(&enter);
        } else if (step.kind == Leave) {
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(&table, &leave);
        } else {
            // The held button is the one difference between a drag and a plain move.
            const Qt::MouseButtons held = step.kind == Drag ? Qt::LeftButton : Qt::NoButton;
            QMouseEvent move(QEvent::MouseMove, QPointF(step.at), global, Qt::NoButton, held, {});
            QApplication::sendEvent(table.viewport(), &move);
        }
        EXPECT_EQ(table.mouseHoverRow(), step.row) << step.what;
        EXPECT_EQ(table.mouseHoverColumn(), step.column) << step.what;
        EXPECT_EQ(delegate.shown - shown, step.shown) << step.what;
        EXPECT_EQ(delegate.reset - reset, step.reset) << step.what;
        // The cells ask whether they are the hovered one.
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(table.isMouseHoverCell(model.index(r, c)), r == step.row && c == step.column)
                    << step.what << ": cell " << r << "," << c;
    }
}

TEST_F(TableViewTest, LeavingTheTableGivesTheArrowBack) {
    moveTo(cell(1, 0));
    // Set after the move, so the hover can't change it again before the leave event.
    table.viewport()->setCursor(Qt::PointingHandCursor);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&table, &leave);
    EXPECT_EQ(table.viewport()->cursor().shape(), Qt::ArrowCursor);
}

// The delete keys reach the delegate with the key itself, whose modifiers
// the delegate may read; other keys take the table's own course.
TEST_F(TableViewTest, TheDeleteKeysDelegateSeesTheKeyItIsToldOf) {
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool toDelegate;
    };
    const Case cases[] = {
        {Qt::Key_Delete, Qt::NoModifier, true},
        {Qt::Key_Delete, Qt::ShiftModifier, true},
        {Qt::Key_Backspace, Qt::AltModifier, true},
        {Qt::Key_Backspace, Qt::ControlModifier | Qt::ShiftModifier, true},
        {Qt::Key_Down, Qt::NoModifier, false},
        {Qt::Key_A, Qt::NoModifier, false},
    };
    table.setFocus();
    table.selectRow(3);
    for (const Case& c : cases) {
        // Cleared for each key, so that one entry below means exactly one call for this key.
        delegate.deleteKeys.clear();
        QTest::keyClick(&table, c.key, c.modifiers);
        if (!c.toDelegate) {
            EXPECT_TRUE(delegate.deleteKeys.empty()) << c.key;
            continue;
        }
        ASSERT_EQ(delegate.deleteKeys.size(), 1u) << c.key;
        // Compares the modifiers as well as the key: Shift+Delete must not arrive as a plain
        // Delete.
        EXPECT_EQ(delegate.deleteKeys[0], QKeyCombination(c.modifiers, c.key));
    }
    EXPECT_EQ(table.currentKeyEvent(), nullptr) << "no key is handled now";
}

// Undo while a cell is typed in undoes that typing only; the next edit
// starts with nothing to undo.
TEST_F(TableViewTest, EachInCellEditHasAnUndoStackOfItsOwn) {
    // Keeps key presses and clicks from opening an editor; the direct edit() call still does.
    table.setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Opens the cell's editor and returns it, or null if there is none. findChild takes the first
    // line edit below the viewport, so an earlier editor must be gone before the next call.
    const auto editCell = [&](int row) -> QLineEdit* {
        table.setFocus();
        table.setCurrentIndex(model.index(row, 1));
        table.edit(model.index(row, 1));
        return table.viewport()->findChild<QLineEdit*>();
    };
    QLineEdit* first = editCell(2);
    ASSERT_NE(first, nullptr);
    // Typing then replaces "r2c1" instead of adding to it.
    first->selectAll();
    QTest::keyClicks(first, "abc");
    EXPECT_TRUE(first->isUndoAvailable());
    QTest::keyClick(first, Qt::Key_Return);
    // The cell editor commits and goes in posted events.
    QCoreApplication::processEvents();
    // processEvents() leaves deferred deletes alone when called outside a nested event loop.
    // Without this line the old editor would still be a child of the viewport and could be found
    // as the second one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(model.item(2, 1)->text(), "abc");

    QLineEdit* second = editCell(4);
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(second->isUndoAvailable()) << "the last edit's typing is still there to undo";
    // Moves the cursor to the end and drops the selection, so the "x" is added to "r4c1" and does
    // not replace it.
    second->end(false);
    QTest::keyClicks(second, "x");
    second->undo();
    EXPECT_EQ(second->text(), "r4c1");
}

// A list draws over the rows being redrawn only, and the flash frame goes
// round the whole row even when one cell of it is redrawn: its sides stay
// at the row's ends, not at the cell's.
TEST_F(TableViewTest, RowDrawingAndTheFlashFrameFollowWhatIsRedrawn) {
    // A steady frame is white in every painting, so the pixels can be tested against one colour.
    table.setFlashType(0);
    table.setFlashRow(2);
    // A cell of the middle column: neither of its sides is an end of the row.
    const QRect oneCell = table.visualRect(model.index(2, 1));
    QImage image(table.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    table.drawnRows.clear();
    // The picture keeps the viewport's coordinates.
    table.viewport()->render(&image, oneCell.topLeft(), QRegion(oneCell));
    EXPECT_EQ(table.drawnRows, (std::vector<int>{2}));
    EXPECT_TRUE(uitest::ColorsNear(uitest::PixelAt(image, oneCell.center().x(), oneCell.top()), Qt::white, 40))
        << "the frame's top edge crosses the cell";
    EXPECT_FALSE(uitest::ColorsNear(uitest::PixelAt(image, oneCell.left(), oneCell.center().y()), Qt::white, 40))
        << "a side of the frame stands at the cell's left edge";

    // The band is 40 high and ends where row 6 begins, so row 6 must not be drawn.
    const QRect band(0, table.rowViewportPosition(4), table.viewport()->width(), 2 * table.rowHeight(4));
    table.drawnRows.clear();
    table.viewport()->render(&image, band.topLeft(), QRegion(band));
    EXPECT_EQ(table.drawnRows, (std::vector<int>{4, 5}));
}

// The geometry cells ask for while the table draws is taken once per
// drawing and agrees with what the widgets answer; the next drawing takes
// it again, after the rows scrolled.
TEST_F(TableViewTest, TheGeometryAskedWhileDrawingIsTakenOncePerDrawingAndIsRight) {
    // The 8 rows need 160, so at a height of 90 the table can scroll.
    table.resize(300, 90);
    QApplication::processEvents();
    QImage image(table.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (int drawing = 0; drawing < 2; ++drawing) {
        if (drawing == 1) {
            table.scrollTo(model.index(7, 0));
            // Without a real scroll the second drawing would repeat the first and prove nothing
            // about the geometry being taken again.
            ASSERT_LT(table.rowViewportPosition(0), 0) << "the rows scrolled";
        }
        table.asked.clear();
        table.drawnRows.clear();
        // Rows 1 to 3. After the scroll part of this band may lie above the viewport, so the
        // number of rows drawn is not fixed; there only has to be one record per row and at least
        // one row.
        const QRect band(0, table.rowViewportPosition(1), table.viewport()->width(), 3 * table.rowHeight(1));
        table.viewport()->render(&image, band.topLeft(), QRegion(band));
        ASSERT_EQ(table.asked.size(), table.drawnRows.size());
        ASSERT_FALSE(table.asked.empty());
        for (std::size_t i = 0; i < table.asked.size(); ++i) {
            const int row = table.drawnRows[i];
            const QRect rowRect(0, table.rowViewportPosition(row), table.viewport()->width(), table.rowHeight(row));
            // The increment is that of the cache in use, so equal values mean all rows of this
            // drawing shared one take.
            EXPECT_EQ(table.asked[i].increment, table.asked.front().increment) << "one take per drawing";
            EXPECT_EQ(table.asked[i].inWindow,
                      QRect(table.viewport()->mapTo(table.window(), rowRect.topLeft()), rowRect.size()))
                << "row " << row;
            EXPECT_EQ(table.asked[i].visible, table.viewport()->rect());
            EXPECT_TRUE(table.asked[i].backAgain) << "row " << row;
            // The clip's corner is the scroll offset: with row 0 at y -70 it is (0, 70).
            EXPECT_EQ(table.asked[i].scrolled, QPoint(0, -table.rowViewportPosition(0))) << "drawing " << drawing;
        }
        EXPECT_EQ(table.convertRectCache().visRectIncrement, DTableView::visRectIncrement());
    }
    // Outside a drawing the widgets answer.
    const int before = table.convertRectCache().visRectIncrement;
    EXPECT_EQ(table.convertPointToWindow(QPoint(3, 4)), table.viewport()->mapTo(table.window(), QPoint(3, 4)));
    // The conversion outside a drawing went past the cache and did not renew it.
    EXPECT_EQ(table.convertRectCache().visRectIncrement, before);
}

TEST_F(TableViewTest, ExportIsWrittenAsTabSeparatedTextAndReadsBack) {
    QStandardItemModel two(2, 3);
    // The empty string gets no item at all, so the export also meets a cell without data and has
    // to write an empty field between two tabs.
    const char* cells[2][3] = {{"a", "b", "c"}, {"d", "", "f"}};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            if (*cells[r][c]) two.setItem(r, c, new QStandardItem(cells[r][c]));
    QTableView view;
    view.setModel(&two);
    EXPECT_EQ(exportTable(view), "a\tb\tc\nd\t\tf\n");
    // Only the header's display order changes, not the model's, and the export has to follow the
    // display.
    view.horizontalHeader()->moveSection(2, 0); // display order c, a, b
    EXPECT_EQ(exportTable(view), "c\ta\tb\nf\td\t\n");
    QTemporaryDir dir;
    const std::string path = dir.filePath("table").toStdString();
    // The answer has to be ready before the export asks for a file. The path has no extension; the
    // export adds ".txt".
    uitest::FileChooser().answer(path);
    ASSERT_TRUE(exportToFile(view, "Documents"));
    QFile file(QString::fromStdString(path + ".txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()), "c\ta\tb\nf\td\t\n");
    EXPECT_EQ(uitest::FileChooser().shown().back().extension, "txt");
    uitest::FileChooser().answer(std::nullopt); // cancelled: nothing written
    EXPECT_FALSE(exportToFile(view, "Documents"));
    QStandardItemModel empty;
    view.setModel(&empty);
    EXPECT_EQ(exportTable(view), "");
}

class SearchModel : public QStandardItemModel, public TableSearchProtocol {
public:
    SearchModel() : QStandardItemModel(3, 2) {}
    std::vector<std::pair<int, int>> tried;
    // Says yes to any cell it is asked about, so the cell found depends on the search's own text
    // comparison. Arguments come column first, the record is row first.
    bool customMatchString(const QString&, const QString&, int column, int row) override {
        tried.push_back({row, column});
        return true;
    }
};

TEST(TableSearch, StartsAfterTheSelectionAndContinuesAfterTheLastMatch) {
    SearchModel model;
    // Every cell holds the text, so the custom match sees the order tried.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 2; ++c) model.setItem(r, c, new QStandardItem("x"));
    // The last of the 6 cells, so the first search has to go on through the rows after the
    // selected one.
    model.item(2, 1)->setText("target");
    QTableView view;
    view.setModel(&model);
    view.selectRow(0);
    // Only "target" contains "targ": the tries before it show the order.
    search(view, "targ");
    EXPECT_EQ(model.sbrlSearchRow, 2);
    EXPECT_EQ(model.sbrlSearchColumn, 1);
    EXPECT_EQ(model.sbrlSearchString, "targ");
    // The next search starts at row 0, column 0 and comes round to it again.
    model.item(0, 0)->setText("targ too");
    search(view, "targ");
    EXPECT_EQ(model.sbrlSearchRow, 0);
    EXPECT_EQ(model.sbrlSearchColumn, 0);
    search(view, "");
    EXPECT_FALSE(model.sbrlSearchString.has_value());
    search(view, "nowhere");
    EXPECT_FALSE(model.sbrlSearchRow.has_value());
    // A failed search clears the row but leaves the column of the last match.
    EXPECT_EQ(model.sbrlSearchColumn, 0);
}

TEST(TableRows, VisibleRowAndScrollingIntoTheUpperTwoThirds) {
    QStandardItemModel model(40, 1);
    QTableView view;
    view.setModel(&model);
    view.verticalHeader()->setDefaultSectionSize(20);
    // A style's own minimum could be above 20 and would then make the rows higher than the numbers
    // below assume.
    view.verticalHeader()->setMinimumSectionSize(1);
    view.horizontalHeader()->hide();
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Scroll bar values then count pixels; per item they would count rows.
    view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The frame is added on both sides, so the viewport is exactly 200 high and shows 10 rows.
    view.resize(200, 200 + 2 * view.frameWidth());
    view.show();
    QApplication::processEvents();
    view.verticalScrollBar()->setValue(10 * 20);
    // The pair is the first visible row and the number of rows.
    EXPECT_EQ(visibleRows(view), std::make_pair(10, 10));
    view.selectionModel()->clear();
    view.setCurrentIndex(QModelIndex());
    // With no selected or current row the middle of the view is taken: 10 + 10 / 2 = 15.
    EXPECT_EQ(visibleRow(view), 15);
    scrollRowToVisibleTwoThirds(view, 14); // d = 4 < 6: stays
    EXPECT_EQ(view.verticalScrollBar()->value(), 200);
    scrollRowToVisibleTwoThirds(view, 11); // d = 1: a quarter of the height below the top
    // The row's top at 220 less 200 / 4 = 50 gives 170.
    EXPECT_EQ(view.verticalScrollBar()->value(), 11 * 20 - 50);
    scrollRowToVisibleTwoThirds(view, 39); // past the end: the last row shows
    // 39 x 20 - 50 = 730 is beyond the scroll bar's end at 800 - 200 = 600, so the view stops
    // there with rows 30 to 39.
    EXPECT_EQ(visibleRows(view).first + visibleRows(view).second, 40);
    view.verticalScrollBar()->setValue(0);
    scrollRowToVisibleTwoThirds(view, 5); // at the top, inside the upper two thirds
    EXPECT_EQ(view.verticalScrollBar()->value(), 0);
}

} // namespace
