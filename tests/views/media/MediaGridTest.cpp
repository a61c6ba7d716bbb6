// The media grid: how cells are placed and counted, selected, paged by the
// wheel, clicked and dragged, how a media cell's title is shortened and its
// badge shared; and the page view over it: the file-number index, the
// column count that follows the window's width, paging, the click's recall
// and the dragged media item. Pictures of a grid of 200 media cells.

#include "views/media/MatrixView.h"
#include "views/media/MediaLibView.h"
#include "views/media/MediaPageSettings.h"

#include "fixtures/PxCueDragData.h"
#include "foundation/CapturedLog.h"
#include "platform/foundation/PlGeometry.h"
#include "ui/kit/LayoutCheck.h"
#include "ui/kit/UiTestKit.h"
#include "ui/theme/PexaHelmarColorCategory.h"
#include "ui/draw/Drawing.h"

#include <QBuffer>

#include <algorithm>
#include <QComboBox>
#include <QSpinBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QApplication>
#include <QStyle>

#include <gtest/gtest.h>

using platform::PlArray;
using platform::PlData;
using platform::PlDictionary;
using platform::PlNumber;
using platform::PlString;

namespace {

// Encodes a picture in memory as PNG, so the tests need no file on disk. The default 100 by 75 is
// the size the thumbnail test expects back after decoding. The white diagonal gives the flat
// colour some detail, and it crosses the middle of the picture, which matters to a test that
// samples a pixel.
PlData Png(QColor colour, int w = 100, int h = 75) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    QPainter p(&image);
    p.setPen(Qt::white);
    p.drawLine(0, 0, w, h);
    // Painting ends before the image is encoded, so the drawn line is part of the saved bytes and
    // no painter is still active on the image.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return PlData::dataWithBytes(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// Builds a cell's dictionary as the library holds it. Folder 2 and file 3 give "LibFile" the text
// "002.003", and the nested item's "file" is what follows the first four characters, "003". That
// offset fits folders of up to three digits. The same name serves as title, tool tip and item
// name.
PlDictionary Cell(int folder, int file, const std::string& name, bool withThumb = false) {
    char libFile[16];
    std::snprintf(libFile, sizeof libFile, "%03d.%03d", folder, file);
    PlDictionary d = PlDictionary::mutableDictionaryWith(
        {{"Title", PlString(name)},
         {"LibFile", PlString(libFile)},
         {"ToolTip", PlString(name)},
         {"RawMediaLibItem", PlDictionary::mutableDictionaryWith({{"file", PlString(libFile + 4)},
                                                                  {"name", PlString(name)}})}});
    if (withThumb) {
        // The hue steps by 37 degrees for each file number and wraps at 360, so neighbouring cells
        // differ in colour: file 3 gives 111, file 10 gives 10. The fixed saturation of 160 lets a
        // test tell a thumbnail from a grey background.
        d.setObject(Png(QColor::fromHsv((file * 37) % 360, 160, 200)), "thumb");
        // The path's ending matters as well as the bytes: the same PNG data under a ".gif" path
        // yields no image.
        d.setObject(PlString("media_thumbs/" + std::to_string(file) + ".png"), "thumbPath");
    }
    return d;
}

// A grid inside a scroll area, ready to be measured. The area takes ownership of the view through
// setWidget and deletes it, so a test must not delete the view itself.
struct Grid {
    Grid(int viewportWidth, int columns, int cells) {
        area.resize(viewportWidth, 400);
        area.setFrameShape(QFrame::NoFrame);
        area.setWidget(view);
        area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setMinCellSize(QSizeF(100, 95));
        view->setGridColumns(columns);
        for (int i = 0; i < cells; ++i) view->insertCell(QString("cell %1").arg(i), Cell(1, i, "cell"));
        view->resize(viewportWidth, 400);
        area.show();
        // Cells get their frames here, so this comes after the minimum size, the column count, the
        // cells and the view's size are set. A test that adds cells or resizes the view later
        // calls it again before reading frames.
        view->fitCellsToGrid();
    }
    QScrollArea area;
    MatrixView* view = new MatrixView;
};

// Delivers a mouse event in the widget's own coordinates and returns once it has been handled, so
// a test can check the result on the next line. The buttons argument is what is held after the
// event: left for a press or a move, none for a release. A move names no button as its cause, as
// Qt itself reports it.
void Send(QWidget* w, QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
    QMouseEvent e(type, at, w->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

TEST(MatrixView, PlacesCellsInRowsThatTouchFromTheTopLeft) {
    Grid g(600, 5, 7);
    const int scroller = g.view->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // The scroll bar's extent is asked of the style, since it differs between platforms. With an
    // extent of 16 the width is (600 - 36) / 5 in whole numbers, which is 112, and it may not fall
    // below the minimum of 100.
    const double width = std::max(100, (600 - (scroller + 20)) / 5);
    EXPECT_EQ(g.view->rows(), 2);
    EXPECT_EQ(g.view->cellAtIndex(0)->frame, QRectF(10, 10, width, 95));
    EXPECT_EQ(g.view->cellAtIndex(4)->frame, QRectF(10 + 4 * width, 10, width, 95));
    // The sixth cell opens the second row: the top margin of 10 plus one cell height of 95, with
    // no gap between the rows.
    EXPECT_EQ(g.view->cellAtIndex(5)->frame, QRectF(10, 105, width, 95));
    // Narrower than the minimum: the minimum width.
    Grid narrow(300, 5, 5);
    // With a scroll bar of 16 the share would be (300 - 36) / 5 = 52, so the minimum of 100
    // applies and the second cell starts at 10 + 100. All five cells stay in one row although they
    // are wider than the viewport.
    EXPECT_EQ(narrow.view->cellAtIndex(1)->frame.x(), 110);
    EXPECT_EQ(narrow.view->rows(), 1);
    // A view lower than one cell holding exactly one row starts at 5.
    narrow.view->resize(300, 60);
    narrow.view->fitCellsToGrid();
    EXPECT_EQ(narrow.view->cellAtIndex(0)->frame.y(), 5);
    Grid empty(600, 5, 0);
    EXPECT_EQ(empty.view->rows(), 0);
}

TEST(MatrixView, SelectsByIndexAndTitleAndSaysWhetherTheSelectionChanged) {
    Grid g(600, 5, 3);
    EXPECT_TRUE(g.view->selectMatrixItemAtIndex(1));
    // The return value reports a change, not success: choosing the cell that is already selected
    // answers false and leaves it selected.
    EXPECT_FALSE(g.view->selectMatrixItemAtIndex(1));
    EXPECT_EQ(g.view->indexOfSelectedCell(), 1);
    g.view->selectItemWithTitle("cell 2");
    EXPECT_EQ(g.view->indexOfSelectedCell(), 2);
    // A title that matches no cell clears the selection instead of keeping the previous one.
    g.view->selectItemWithTitle("nothing");
    EXPECT_EQ(g.view->indexOfSelectedCell(), -1);
    // Something must be selected first, or the next call with an index past the end could not be
    // seen to clear it.
    g.view->selectMatrixItemAtIndex(0);
    g.view->selectMatrixItemAtIndex(9);
    EXPECT_EQ(g.view->selectedCell(), nullptr);
    // Indexes on either side of the range give null, so callers can test the pointer instead of
    // checking bounds first.
    EXPECT_EQ(g.view->cellAtIndex(-1), nullptr);
    EXPECT_EQ(g.view->cellAtIndex(3), nullptr);
}

// Horizontal movement is summed over several wheel events. When the sum passes forty points in
// either direction the grid pages once and keeps what is left over.
TEST(MatrixView, HorizontalWheelMovementPagesEveryFortyPoints) {
    Grid g(600, 5, 3);
    int previous = 0, next = 0;
    g.view->selectPreviousPane = [&] { ++previous; };
    g.view->selectNextPane = [&] { ++next; };
    EXPECT_TRUE(g.view->scrollWheel(25, 0));
    // 25 + 20 makes 45: one page back, with 5 carried over to the next event.
    EXPECT_TRUE(g.view->scrollWheel(20, 1));
    EXPECT_EQ(previous, 1);
    EXPECT_DOUBLE_EQ(g.view->xScroll(), 5);
    // The 5 carried over counts against the opposite direction: 5 - 50 = -45, which pages forward
    // once and leaves -5.
    EXPECT_TRUE(g.view->scrollWheel(-50, 0));
    EXPECT_EQ(next, 1);
    EXPECT_DOUBLE_EQ(g.view->xScroll(), -5);
    // Mostly vertical: ordinary scrolling, no paging.
    EXPECT_FALSE(g.view->scrollWheel(30, 31));
    // A movement that the grid turns down must not add to the sum, or vertical scrolling would
    // slowly build up to a page change.
    EXPECT_DOUBLE_EQ(g.view->xScroll(), -5);
}

// Notes which cells the grid asks to have written and puts a marker format into the drag's data,
// so a test can tell that the data came through the delegate.
class RecordingDelegate final : public MatrixViewDelegate {
public:
    bool matrixViewWriteItemsWithIndexes(MatrixView*, const std::vector<int>& indexes, QMimeData* data) override {
        written = indexes;
        data->setData("application/x-test", "x");
        return true;
    }
    std::vector<int> written;
};

// Press, move and release are sent by hand to tell a click from a drag. The three counters
// separate the action sent by a click, the browsing call made when the selection changes, and the
// drags started.
TEST(MatrixView, AClickSendsTheActionOnceAndADragOfFourPointsSendsNone) {
    Grid g(600, 5, 3);
    RecordingDelegate delegate;
    g.view->setDelegate(&delegate);
    g.view->setIsCopyable(true);
    int actions = 0, browsing = 0, drags = 0;
    g.view->action = [&](MatrixView*) { ++actions; };
    g.view->smartLiveUpdateOrBrowsing = [&](MatrixView*) { ++browsing; };
    // Takes the place of the real drag. It counts a drag only if the data holds the delegate's
    // marker format, so one started without asking the delegate would leave the count at 0.
    MatrixView::setDragRunnerForTesting([&](QMimeData* data) { drags += data->hasFormat("application/x-test"); });
    const QPointF inCell1 = g.view->cellAtIndex(1)->frame.center();
    Send(g.view, QEvent::MouseButtonPress, inCell1, Qt::LeftButton);
    Send(g.view, QEvent::MouseButtonRelease, inCell1, Qt::NoButton);
    EXPECT_EQ(actions, 1);
    EXPECT_EQ(browsing, 1);
    EXPECT_EQ(g.view->indexOfSelectedCell(), 1);
    // The selected cell again: no browsing; three points: still a click.
    Send(g.view, QEvent::MouseButtonPress, inCell1, Qt::LeftButton);
    // The distance is the sum of both axes, 2 + 1 = 3, which is below the four points that start a
    // drag.
    Send(g.view, QEvent::MouseMove, inCell1 + QPointF(2, 1), Qt::LeftButton);
    Send(g.view, QEvent::MouseButtonRelease, inCell1 + QPointF(2, 1), Qt::NoButton);
    EXPECT_EQ(actions, 2);
    EXPECT_EQ(browsing, 1);
    const QPointF inCell2 = g.view->cellAtIndex(2)->frame.center();
    Send(g.view, QEvent::MouseButtonPress, inCell2, Qt::LeftButton);
    // 3 + 1 = 4 reaches the limit, though the straight-line distance is only about 3.2. The
    // release that follows must then send no action.
    Send(g.view, QEvent::MouseMove, inCell2 + QPointF(3, 1), Qt::LeftButton);
    Send(g.view, QEvent::MouseButtonRelease, inCell2 + QPointF(3, 1), Qt::NoButton);
    EXPECT_EQ(actions, 2);
    EXPECT_EQ(drags, 1);
    EXPECT_EQ(delegate.written, std::vector<int>{2});
    // The runner is static and holds a reference to a local counter, so it has to be taken out
    // before the test returns. The checks above use EXPECT, which goes on after a failure, so this
    // line is still reached.
    MatrixView::setDragRunnerForTesting({});
}

TEST(MatrixView, KeepsTheDragTargetAnOwnerMarksOnOrBetweenCells) {
    Grid g(600, 5, 3);
    MatrixElement* second = g.view->cellAtIndex(1);
    const QRectF f = second->frame;
    // The right quarter of a cell stands for the place after it.
    EXPECT_EQ(g.view->indexFromDragTarget(second, f.topLeft() + QPointF(f.width() * 0.5, 5)), 1);
    EXPECT_EQ(g.view->indexFromDragTarget(second, f.topLeft() + QPointF(f.width() * 0.8, 5)), 2);
    // A point to the right of the last cell gives 3, the cell count. It is a valid place to insert
    // at, though not the index of a cell.
    EXPECT_EQ(g.view->indexFromDragTarget(g.view->cellAtIndex(2), f.topLeft() + QPointF(f.width() * 2.9, 5)), 3);
    EXPECT_EQ(g.view->indexFromDragTarget(nullptr, f.center()), MatrixView::kNotFound);
    // One case of marking a drop place: the operation and index given, the cell that carries the
    // mark, the kind of mark it gets, and the index read back from the marks.
    struct Row {
        unsigned long long dropOperation;
        int index;
        int markedCell;
        int kind;
        int answer;
    };
    // Operation 0 marks the cell itself with kind 3. Operation 1 marks cell 1 with kind 1, which
    // reads back as 1. Index 3 has no cell of its own, so the last cell, 2, carries kind 2, which
    // reads back as one past it, 3.
    const Row rows[] = {{0, 1, 1, 3, 1}, {1, 1, 1, 1, 1}, {1, 3, 2, 2, 3}};
    for (const Row& r : rows) {
        g.view->setDropOperation(r.dropOperation);
        g.view->setDragTarget(r.index);
        EXPECT_EQ(g.view->cellAtIndex(r.markedCell)->dragTargetType, r.kind) << r.index;
        EXPECT_EQ(g.view->dragTargetIndex(), r.answer) << r.index;
        g.view->setIndexIsDragTarget(r.index, false);
        EXPECT_EQ(g.view->dragTargetIndex(), MatrixView::kNotFound);
    }
    // Moving the mark clears the one before.
    g.view->setDropOperation(0);
    g.view->setDragTarget(0);
    g.view->setDragTarget(2);
    EXPECT_EQ(g.view->cellAtIndex(0)->dragTargetType, 0);
    EXPECT_EQ(g.view->dragTargetIndex(), 2);
}

// The length that counts is that of the whole title, number included. The file number is dropped
// only if the title begins with it, and the dot after it goes too when there is one.
TEST(MatrixView, AMediaTitleLosesItsFileNumberOnlyWhenLongerThanTenCharacters) {
    struct Row {
        const char* title;
        const char* file;
        const char* shown;
    };
    const Row rows[] = {
        {"003.ab.mov", "003", "003.ab.mov"},      // exactly 10
        {"003.abc.mov", "003", "abc.mov"},        // 11
        {"003 abcdefgh", "003", " abcdefgh"},     // no dot after the number
        {"Sky and sea.mov", "003", "Sky and sea.mov"},
    };
    // A bare element is enough here, because the title is worked out from its text and dictionary
    // without a grid.
    for (const Row& r : rows) {
        MatrixElement cell;
        cell.title = r.title;
        cell.dict = PlDictionary::dictionaryWith(
            {{"RawMediaLibItem", PlDictionary::dictionaryWith({{"file", PlString(r.file)}})}});
        EXPECT_EQ(MatrixView::mediaTitle(cell).toStdString(), r.shown) << r.title;
    }
    // The item's file is held as a number here, not as text. It does not match the title's leading
    // "003", so the title stays whole even though it has 11 characters.
    MatrixElement numbered;
    numbered.title = "003.abc.mov";
    numbered.dict = PlDictionary::dictionaryWith(
        {{"RawMediaLibItem", PlDictionary::dictionaryWith({{"file", PlNumber::numberWithInt(3)}})}});
    EXPECT_EQ(MatrixView::mediaTitle(numbered).toStdString(), "003.abc.mov");
}

// The grid paints its titles itself; the layout check sees each on the
// grid's colour and finds every one within its cell: a name of wide letters
// that the shortening by letter count leaves too wide is narrowed to the
// cell as well.
TEST(MatrixView, TheLayoutCheckSeesEveryTitleWithinItsCell) {
    // The grid starts empty so that cell i matches row i of the table below, which the loop over
    // the cells relies on.
    Grid g(600, 5, 0);
    const QColor ground = ui::ToQColor(PexaHelmarColorCategory::floatingWindowColor());
    g.view->setColour(ground);
    const struct {
        const char* name;
        bool thumb;
    } cells[] = {{"Clip 3.mov", true},
                 {"WWWWWWWWWWWWW", true},
                 {"Sky and sea at dusk over the bay, take two.mov", true},
                 {"MMMMMMMMMMMMM.mov", false}};
    int file = 0;
    for (const auto& c : cells) g.view->insertCell(c.name, Cell(1, ++file, c.name, c.thumb));
    // The constructor fitted an empty grid, so the cells added since then have no place until this
    // call.
    g.view->fitCellsToGrid();
    std::vector<ui::PaintedText> painted;
    {
        // The capture has to exist while the grab paints, as it gathers the texts drawn in that
        // time. Its inner scope ends it before the results are examined.
        uitest::PaintedTextCapture capture;
        g.area.grab();
        painted = capture.take();
    }
    for (int i = 0; i < g.view->count(); ++i) {
        SCOPED_TRACE(cells[i].name);
        const QRectF frame = g.view->cellAtIndex(i)->frame;
        // Room rectangles are relative to the widget that painted them, so the widget is compared
        // as well as the position. Otherwise a text from another widget could be taken for this
        // cell's title.
        const auto seen = std::find_if(painted.begin(), painted.end(), [&](const ui::PaintedText& t) {
            return t.widget == g.view && frame.contains(t.room.center());
        });
        // This one must stop the test, because the lines below read through the iterator.
        ASSERT_NE(seen, painted.end()) << "no title noted in the cell";
        EXPECT_EQ(seen->background, ground);
        EXPECT_LE(seen->rect.width(), frame.width());
    }
    const std::vector<uitest::LayoutFinding> found = uitest::CheckLayout(g.area, painted);
    EXPECT_TRUE(found.empty()) << uitest::LayoutReport(found);
}

// A given title wins. An empty one falls back to the dictionary's tool tip, and without a
// dictionary the cell gets a fixed placeholder.
TEST(MatrixView, CellsTakeTheirTitleTheirToolTipOrNoneAndDecodeTheirThumbnail) {
    MatrixView view;
    view.insertCell("given", PlDictionary::dictionaryWith({{"ToolTip", PlString("tip")}}));
    view.insertCell("", PlDictionary::dictionaryWith({{"ToolTip", PlString("tip")}}));
    view.insertCell("", nullptr);
    view.insertCell("png", Cell(1, 4, "png", true));
    PlDictionary misnamed = Cell(1, 5, "misnamed", true);
    // The bytes are still PNG and only the ending of the path changes, so the null image expected
    // below comes from the path and not from damaged data.
    misnamed.setObject(PlString("media_thumbs/5.gif"), "thumbPath");
    view.insertCell("gif", misnamed);
    EXPECT_EQ(view.cellAtIndex(0)->title, "given");
    EXPECT_EQ(view.cellAtIndex(1)->title, "tip");
    EXPECT_EQ(view.cellAtIndex(2)->title, "<No Title>");
    EXPECT_EQ(view.cellAtIndex(3)->image.size(), QSize(100, 75));
    EXPECT_TRUE(view.cellAtIndex(4)->image.isNull());
    view.removeAllCells();
    EXPECT_EQ(view.count(), 0);
    EXPECT_EQ(view.indexOfSelectedCell(), -1);
}

// Badges are kept by the low eight bits of the file number: 201 + 256 = 457 leads back to 201, so
// both calls return the same object.
TEST(MatrixView, CellsWithOneFileNumberShareOneBadge) {
    // The counter is static and other tests may have raised it, so only the increase is checked.
    // The increase is 1 only if 201 had no badge yet; the cells built in this file use numbers
    // below 200.
    const int before = MatrixView::badgeImagesMade();
    const QImage& a = MatrixView::badgeForFileNumber(201);
    const QImage& b = MatrixView::badgeForFileNumber(201 + 256);
    EXPECT_EQ(&a, &b);
    EXPECT_EQ(MatrixView::badgeImagesMade(), before + 1);
    EXPECT_FALSE(a.isNull());
    // The badge must have something drawn on it: an image that is not null could still be fully
    // transparent.
    EXPECT_GT(uitest::OpaqueBounds(a).width(), 10);
}

// ---------------------------------------------------------------------------

class RecordingClient final : public MediaLibViewClient {
public:
    void selectRow(int row, bool) override { rows.push_back(row); }
    void executeMediaLibEntry(const PlDictionary& item) override { executed.push_back(item); }
    void smartLiveUpdateOrBrowsing(QObject*) override { ++browsing; }
    PlString mediaTabCueValName() override { return cueValName; }
    QStringList pageSubjects() override { return subjects; }
    std::vector<int> rows;
    QStringList subjects;
    std::vector<PlDictionary> executed;
    int browsing = 0;
    PlString cueValName = PlString("Library");
};

// Wraps each list of cells in a page with a numbered title, a cell size and an image size 20
// points lower than the cell.
PlDictionary Library(std::vector<PlArray> pages) {
    PlArray list = PlArray::mutableArray();
    int n = 0;
    for (const PlArray& contents : pages)
        list.addObject(PlDictionary::mutableDictionaryWith({{"Title", PlString("page " + std::to_string(n++))},
                                                            {"Contents", contents},
                                                            {"CellSize", PlString("{100, 95}")},
                                                            {"CellImageSize", PlString("{100, 75}")}}));
    // The current page is stored as text and counts from zero, so "1" means the second page. Tests
    // that pass a single page keep this value too, and the view then shows the page that exists.
    return PlDictionary::mutableDictionaryWith({{"CurrentPage", PlString("1")}, {"Pages", list}});
}

// A cell that cannot be indexed is still shown. The page holds two good cells, one duplicate, four
// malformed numbers, one without a number and one holding a single cue: nine in all.
TEST(MediaLibView, IndexesItsCellsByFileNumberAndLogsTheMalformedOnes) {
    QWidget window;
    window.resize(1000, 500);
    auto* view = new MediaLibView(&window);
    view->resize(800, 400);
    RecordingClient client;
    PlArray contents = PlArray::mutableArray();
    contents.addObject(Cell(2, 3, "three"));
    contents.addObject(Cell(2, 4, "four"));
    PlDictionary duplicate = Cell(2, 3, "again");
    contents.addObject(duplicate);
    for (const char* bad : {"2.x", "2.300", "nodot", "1.2.3"}) {
        // The cell is built well formed and then only its "LibFile" is replaced, so nothing but
        // that entry can cause the log line.
        PlDictionary c = Cell(2, 9, bad);
        c.setObject(PlString(bad), "LibFile");
        contents.addObject(c);
    }
    PlDictionary missing = Cell(2, 9, "missing");
    missing.removeObjectForKey("LibFile");
    contents.addObject(missing);
    PlDictionary single = Cell(2, 7, "single");
    // This entry is what keeps the cell out of the index: its file number 7 is well formed, yet
    // looking it up gives -1.
    single.setObject(PlString("x"), "SingleCueData");
    contents.addObject(single);
    const auto lines = CapturedLogLines([&] { view->initWith(Library({PlArray::mutableArray(), contents}), &client); });
    EXPECT_EQ(view->currPane(), 1);
    EXPECT_EQ(client.rows.back(), 1);
    EXPECT_EQ(view->matrix()->count(), 9);
    // The first cell with a number keeps it: the duplicate at index 2 is logged and does not
    // replace index 0.
    EXPECT_EQ(view->lookup(3), 0);
    EXPECT_EQ(view->lookup(4), 1);
    EXPECT_EQ(view->lookup(7), -1);
    std::string all;
    for (const auto& l : lines) all += l + "\n";
    for (const char* text : {"malformed Media Library: duplicate lib/file 002.003", "lib/file entry 2.x",
                             "lib/file entry 2.300 (file # > 255)", "lib/file entry nodot", "lib/file entry 1.2.3",
                             "lib/file entry missing!"})
        EXPECT_NE(all.find(text), std::string::npos) << text << "\n" << all;

    EXPECT_TRUE(view->selectMatrixItemWithIdentifier(4));
    // File numbers end at 255, so 300 is refused outright and the selection made just before
    // stays.
    EXPECT_FALSE(view->selectMatrixItemWithIdentifier(300));
    EXPECT_EQ(view->matrix()->indexOfSelectedCell(), 1);
    // 12 is in range but no cell has it. Unlike the refused 300, it clears the selection.
    view->selectMatrixItemWithIdentifier(12);
    EXPECT_EQ(view->matrix()->indexOfSelectedCell(), -1);

    // A click recalls the selected cell through the picker.
    view->selectMatrixItemWithIdentifier(3);
    view->actionProc(view->matrix());
    // Stops the test if nothing was recalled, as the next line reads the first entry.
    ASSERT_EQ(client.executed.size(), 1u);
    EXPECT_EQ(client.executed[0].stringForKey("Title").str(), "three");
}

// A keyed archive of one colour as the platform's own colour class writes it.
PlData ForeignColourArchive(int space, const char* componentsKey, const std::string& componentsBase64) {
    const std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\"><dict>"
        "<key>$archiver</key><string>NSKeyedArchiver</string>"
        "<key>$objects</key><array><string>$null</string>"
        "<dict><key>$class</key><dict><key>CF$UID</key><integer>2</integer></dict>"
        "<key>NSColorSpace</key><integer>" + std::to_string(space) + "</integer>"
        "<key>" + componentsKey + "</key><data>" + componentsBase64 + "</data></dict>"
        "<dict><key>$classes</key><array><string>NSColor</string><string>NSObject</string></array>"
        "<key>$classname</key><string>NSColor</string></dict></array>"
        "<key>$top</key><dict><key>root</key><dict><key>CF$UID</key><integer>1</integer></dict></dict>"
        "<key>$version</key><integer>100000</integer></dict></plist>\n";
    return PlData::dataWithBytes(xml.data(), xml.size());
}

TEST(MediaLibView, APagesColourIsAnArchivedColourAndOlderAndForeignFormsReadBack) {
    QWidget window;
    window.resize(1000, 500);
    auto* view = new MediaLibView(&window);
    view->resize(800, 400);
    RecordingClient client;
    // A page shown for the first time takes the floating-window colour and
    // holds it as an archive.
    view->initWith(Library({PlArray::mutableArray()}), &client);
    const QColor floating = ui::ToQColor(PexaHelmarColorCategory::floatingWindowColor());
    ASSERT_TRUE(view->currDict().objectForKey("Colour").isData());
    EXPECT_EQ(MediaLibView::storedColour(view->currDict()).rgba(), floating.rgba());
    EXPECT_EQ(view->matrix()->colour().rgba(), floating.rgba());
    // A colour set on the page comes back from what the page holds.
    const QColor chosen(64, 128, 192, 200);
    view->setColour(chosen);
    ASSERT_TRUE(view->currDict().objectForKey("Colour").isData());
    EXPECT_EQ(MediaLibView::storedColour(view->currDict()).rgba(), chosen.rgba());

    struct Row {
        const char* what;
        platform::PlObject stored;
        QColor expected; // invalid: the page has no usable colour
    };
    // A white colour uses its first component for all three channels and the second as alpha. The
    // hex text puts alpha first: "#80336699" is alpha 80, red 33, green 66, blue 99. The rows that
    // expect an invalid colour must not fall back to some default.
    const Row rows[] = {
        // "0.25 0.5 0.75" with its terminating zero
        {"foreign calibrated RGB", ForeignColourArchive(1, "NSRGB", "MC4yNSAwLjUgMC43NQA="),
         QColor::fromRgbF(0.25f, 0.5f, 0.75f)},
        // "0.5 0.25"
        {"foreign device white with alpha", ForeignColourArchive(4, "NSWhite", "MC41IDAuMjUA"),
         QColor::fromRgbF(0.5f, 0.5f, 0.5f, 0.25f)},
        {"older hex text", PlString("#80336699"), QColor(0x33, 0x66, 0x99, 0x80)},
        // "0.1 x"
        {"damaged components", ForeignColourArchive(1, "NSRGB", "MC4xIHgA"), QColor()},
        // a named catalogue colour is not read here
        {"unknown colour space", ForeignColourArchive(6, "NSRGB", "MC4yNSAwLjUgMC43NQA="), QColor()},
        {"text that is no colour", PlString("teal-ish"), QColor()},
        {"bytes that are no archive", PlData::dataWithBytes("abc", 3), QColor()},
    };
    for (const Row& r : rows) {
        const PlDictionary page = PlDictionary::mutableDictionaryWith({{"Colour", r.stored}});
        QColor read;
        // The read runs inside the log capture and the captured lines are dropped, since only the
        // colour is judged here.
        CapturedLogLines([&] { read = MediaLibView::storedColour(page); });
        EXPECT_EQ(read.isValid(), r.expected.isValid()) << r.what;
        if (r.expected.isValid()) {
            // Compared as eight bits per channel, so that components read from text need not match
            // the expected floating-point values exactly.
            EXPECT_EQ(read.rgba(), r.expected.rgba()) << r.what;
        }
    }
}

TEST(MediaLibView, ThePageSettingsSheetWritesThePageOnlyWhenConfirmed) {
    QWidget window;
    window.resize(1000, 500);
    auto* view = new MediaLibView(&window);
    view->resize(800, 400);
    RecordingClient client;
    view->initWith(Library({PlArray::mutableArray()}), &client);
    MediaLibView::PageSettings settings;
    settings.cellWidth = 10; // below the smallest cell
    settings.cellHeight = 130;
    settings.columns = 7;
    settings.subjectTitle = QStringLiteral("TexEffects");
    settings.subjectIndex = 2;
    settings.pageNumber = 12;
    // A code of 0 means cancelled: the page keeps the size it was loaded with, whatever the
    // settings hold. The code 1000 used below confirms them.
    view->settingsDidEnd(0, settings);
    EXPECT_EQ(view->currDict().stringForKey("CellSize").str(), "{100, 95}");
    view->settingsDidEnd(1000, settings);
    const PlDictionary page = view->currDict();
    EXPECT_EQ(page.stringForKey("CellSize").str(), "{20, 130}");
    // The image size follows from the cell: the same width, and 20 less in height, so 130 gives
    // 110. It uses the width after it was raised from 10 to 20.
    EXPECT_EQ(page.stringForKey("CellImageSize").str(), "{20, 110}");
    EXPECT_EQ(page.stringForKey("GridSize").str(), "{7, 1}");
    // The type is the chosen subject's index written as text, beside the subject's title.
    EXPECT_EQ(page.stringForKey("LibraryType").str(), "2");
    EXPECT_EQ(page.stringForKey("LibrarySubject").str(), "TexEffects");
    EXPECT_EQ(page.intForKey("PageNumber"), 12);
    // A page of no subject keeps its page number.
    settings.subjectIndex = 0;
    settings.pageNumber = 40;
    view->settingsDidEnd(1000, settings);
    // With subject index 0 the 40 in the settings is ignored and the 12 stored before remains.
    EXPECT_EQ(view->currDict().intForKey("PageNumber"), 12);
}

TEST(MediaLibView, TheSettingsSheetShowsThePageAndItsOkStoresWhatItHolds) {
    QWidget window;
    window.resize(1000, 500);
    auto* view = new MediaLibView(&window);
    view->resize(800, 400);
    RecordingClient client;
    // "Textures" is listed twice on purpose, to show that the pop-up drops repeats and keeps the
    // order of first appearance.
    client.subjects = {QStringLiteral("Textures"), QStringLiteral("Effects"), QStringLiteral("Textures")};
    view->initWith(Library({PlArray::mutableArray()}), &client);
    // The dictionary is a handle to the page the view holds, so the entries set below change the
    // page itself. The cancelled case depends on this: it expects to find exactly these values
    // afterwards.
    PlDictionary shown = view->currDict();
    shown.setObject(PlString("{7, 1}"), "GridSize");
    shown.setObject(PlString("1"), "LibraryType");
    shown.setObject(PlString("Effects"), "LibrarySubject");
    shown.setObject(PlNumber::numberWithInt(3), "PageNumber");

    struct Case {
        const char* what;
        bool ok;
        int width, height, columns, subject, page;
        const char* cellSize;
        const char* imageSize;
        const char* gridSize;
        const char* libraryType;
        const char* librarySubject;
        int pageNumber;
    } cases[] = {
        {"cancelled", false, 300, 300, 2, 1, 9, "{100, 95}", "{100, 75}", "{7, 1}", "1", "Effects", 3},
        {"a subject and its folder", true, 140, 120, 4, 1, 9, "{140, 120}", "{140, 100}", "{4, 1}", "1", "Textures", 9},
        {"a page of one's own", true, 80, 60, 0, 0, 50, "{80, 60}", "{80, 40}", "{0, 1}", "0", "", 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MediaPageSettingsSheet* sheet = view->showSettingsSheet();
        ASSERT_NE(sheet, nullptr);
        auto* subject = qobject_cast<QComboBox*>(sheet->controlWithTag(4));
        ASSERT_NE(subject, nullptr);
        // The pop-up offers no subject first, then each subject once.
        ASSERT_EQ(subject->count(), 3);
        EXPECT_EQ(subject->itemText(0), MediaPageSettingsSheet::noSubjectTitle());
        EXPECT_EQ(subject->itemText(1), QStringLiteral("Textures"));
        EXPECT_EQ(subject->itemText(2), QStringLiteral("Effects"));
        const PlDictionary before = view->currDict();
        const platform::PlSize cell = platform::PlSizeFromString(before.stringForKey("CellSize").str());
        // The controls are found by tag: 1 is the cell width, 2 the height, 3 the columns, 4 the
        // subject and 5 the page number.
        EXPECT_EQ(qobject_cast<QSpinBox*>(sheet->controlWithTag(1))->value(), static_cast<int>(cell.width));
        EXPECT_EQ(qobject_cast<QSpinBox*>(sheet->controlWithTag(2))->value(), static_cast<int>(cell.height));
        qobject_cast<QSpinBox*>(sheet->controlWithTag(1))->setValue(c.width);
        qobject_cast<QSpinBox*>(sheet->controlWithTag(2))->setValue(c.height);
        qobject_cast<QSpinBox*>(sheet->controlWithTag(3))->setValue(c.columns);
        subject->setCurrentIndex(c.subject);
        // Setting a value from code works on a disabled spin box too, so this also runs in the
        // case without a subject.
        qobject_cast<QSpinBox*>(sheet->controlWithTag(5))->setValue(c.page);
        if (c.ok)
            sheet->accept();
        else
            sheet->reject();
        const PlDictionary page = view->currDict();
        EXPECT_EQ(page.stringForKey("CellSize").str(), c.cellSize);
        EXPECT_EQ(page.stringForKey("CellImageSize").str(), c.imageSize);
        EXPECT_EQ(page.stringForKey("GridSize").str(), c.gridSize);
        EXPECT_EQ(page.stringForKey("LibraryType").str(), c.libraryType);
        EXPECT_EQ(page.stringForKey("LibrarySubject").str(), c.librarySubject);
        EXPECT_EQ(page.intForKey("PageNumber"), c.pageNumber);
        // No event loop runs in the test, so objects waiting for deferred deletion are freed by
        // this call, before the next case opens its sheet.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The sheet as it opens on the page now shown.
    MediaPageSettingsSheet* sheet = view->showSettingsSheet();
    ASSERT_NE(sheet, nullptr);
    // The last case left a page without a subject, and a page number has no use there, so its
    // control is disabled.
    EXPECT_FALSE(sheet->controlWithTag(5)->isEnabled());
    sheet->adjustSize();
    uitest::GrabAndSave(*sheet, "media_page_settings");
    sheet->reject();
}

// The column count switches between 5 and 10 at a fixed width. The page index moves by one at a
// time and stays put at the first and last page.
TEST(MediaLibView, TheColumnsFollowTheWindowsWidthAndPagingStopsAtTheEnds) {
    QWidget window;
    window.resize(1300, 500);
    auto* view = new MediaLibView(&window);
    view->resize(1200, 400);
    window.show();
    RecordingClient client;
    view->initWith(Library({PlArray::mutableArray(), PlArray::mutableArray(), PlArray::mutableArray()}), &client);
    EXPECT_EQ(view->matrix()->columns(), 10);
    // 1240 still gives 5 columns and 1241 gives 10, so the two sizes pin down the exact boundary.
    // The view is resized along with the window, and viewWillDraw makes it work out the columns
    // again.
    window.resize(1240, 500);
    view->resize(1100, 400);
    view->viewWillDraw();
    EXPECT_EQ(view->matrix()->columns(), 5);
    window.resize(1241, 500);
    view->resize(1101, 400);
    view->viewWillDraw();
    EXPECT_EQ(view->matrix()->columns(), 10);

    view->selectMediaLibsPane(2);
    view->selectNextPane();
    EXPECT_EQ(view->currPane(), 2);
    // The view connects its grid's paging to its own pages: 45 points exceed the forty needed, so
    // this goes back from page 2 to page 1.
    view->matrix()->scrollWheel(45, 0);
    EXPECT_EQ(view->currPane(), 1);
    view->selectMediaLibsPane(0);
    view->selectPreviousPane();
    EXPECT_EQ(view->currPane(), 0);
    EXPECT_EQ(view->titleOfPane(2).str(), "page 2");
    // An index past the last page gives a nil string and not an empty title.
    EXPECT_TRUE(view->titleOfPane(3).isNil());
    // The current page is kept in the library dictionary.
    view->selectMediaLibsPane(2);
    // This view lives on the stack although it has a parent. It is declared after the window and
    // so is destroyed first, which removes it from the window's children before the window deletes
    // those.
    MediaLibView again(&window);
    PlDictionary dictionary = Library({PlArray::mutableArray(), PlArray::mutableArray(), PlArray::mutableArray()});
    dictionary.setObject(PlString("2"), "CurrentPage");
    // The same view is loaded three times from here on, and each load must replace the pages of
    // the one before.
    again.initWith(dictionary, &client);
    EXPECT_EQ(again.currPane(), 2);
    // No pages: an empty page; no "Pages" at all: nothing.
    again.initWith(PlDictionary::mutableDictionaryWith({{"Pages", PlArray::mutableArray()}}), &client);
    EXPECT_EQ(again.numberOfPanes(), 1);
    EXPECT_EQ(again.titleOfPane(0).str(), "New Media Library Folder");
    again.initWith(PlDictionary::mutableDictionary(), &client);
    EXPECT_EQ(again.numberOfPanes(), 0);
    EXPECT_FALSE(again.isLoaded());
}

TEST(MediaLibView, ADraggedCellIsAMediaItemWithTheTabsCueValueNameWhenItIsAServerFile) {
    QWidget window;
    auto* view = new MediaLibView(&window);
    RecordingClient client;
    PlArray contents = PlArray::mutableArray();
    contents.addObject(Cell(2, 3, "three"));
    PlDictionary own = Cell(2, 4, "own");
    // Without the raw library item the cell does not count as a server file, and its drag must
    // leave out the cue value name.
    own.removeObjectForKey("RawMediaLibItem");
    contents.addObject(own);
    view->initWith(Library({contents}), &client);
    const QString mime = QString("application/x-") + kPxOConsoleCueDataType;
    struct Row {
        int index;
        bool named;
    };
    // Both cells are dragged in turn, and the index also picks the expected "LibFile": 0 stands
    // for "002.003", 1 for "002.004".
    for (const Row r : {Row{0, true}, Row{1, false}}) {
        QMimeData data;
        ASSERT_TRUE(view->writeItemsWithIndexes({r.index}, &data));
        const QByteArray bytes = data.data(mime);
        const PlDictionary drag =
            PxCueDragData::decode(PlData::dataWithBytes(bytes.constData(), static_cast<std::size_t>(bytes.size())));
        // A failed decoding shows up as a nil dictionary, so the test stops before reading entries
        // from it.
        ASSERT_FALSE(drag.isNil());
        EXPECT_EQ(drag.intForKey("PxDragDataType"), kCueDragMediaItem);
        EXPECT_EQ(drag.intForKey("Index"), r.index);
        EXPECT_EQ(drag.intForKey("CueCount"), 0);
        EXPECT_EQ(drag.dictionaryForKey("paletteItem").stringForKey("LibFile").str(), r.index ? "002.004" : "002.003");
        EXPECT_EQ(drag.containsKey("kMediaTabCueValName"), r.named);
        if (r.named) {
            EXPECT_EQ(drag.stringForKey("kMediaTabCueValName").str(), "Library");
        }
    }
    QMimeData none;
    // Index 5 lies beyond the two cells. Such an index and an empty list both answer false, which
    // tells the caller there is nothing to drag.
    EXPECT_FALSE(view->writeItemsWithIndexes({5}, &none));
    EXPECT_FALSE(view->writeItemsWithIndexes({}, &none));
}

TEST(MediaLibView, APictureOfTwoHundredMediaCells) {
    QWidget window;
    window.resize(1000, 700);
    auto* view = new MediaLibView(&window);
    view->setGeometry(0, 0, 1000, 700);
    window.show();
    RecordingClient client;
    PlArray contents = PlArray::mutableArray();
    // Every seventh cell, starting with index 6, has no thumbnail, so the picture shows both
    // kinds. File numbers run from 0 to 199 and stay within the limit of 255.
    for (int i = 0; i < 200; ++i) contents.addObject(Cell(1, i, "Clip " + std::to_string(i) + ".mov", i % 7 != 6));
    view->initWith(Library({contents}), &client);
    view->selectMatrixItemWithIdentifier(3);
    // The window is 1000 wide, which gives five columns, and 200 / 5 makes 40 rows.
    EXPECT_EQ(view->matrix()->rows(), 40);
    EXPECT_GE(view->matrix()->height(), 40 * 95);
    // The grid itself is grabbed, not the view around it, so the picture also holds the rows that
    // are scrolled out of sight.
    const QImage shot = uitest::GrabAndSave(*view->matrix(), "media_matrix_200");
    EXPECT_EQ(shot.width(), view->matrix()->width());
    // The first cell's picture stands inside its frame; the background is
    // the floating-window colour.
    const QRectF first = view->matrix()->cellAtIndex(0)->frame;
    // The sample is taken off centre because a white line crosses the middle of each thumbnail,
    // and white has no saturation.
    const QColor inside = uitest::PixelAt(shot, static_cast<int>(first.center().x()) - 20, static_cast<int>(first.center().y()) - 10);
    EXPECT_GT(inside.saturation(), 60);
    // The point (3, 3) lies in the margin of 10 before the first cell, so it shows the bare
    // background, which has to be dark.
    EXPECT_LT(uitest::PixelAt(shot, 3, 3).value(), 60);
}

} // namespace
