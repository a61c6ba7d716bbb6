/*
 * Drives a DScenesWindow with synthetic mouse, key, drag and menu events, then reads the outcome
 * from the editor, the host double, the defaults and the pasteboard rather than from the window
 * alone. The fixture makes a new window for each test; a test loads its scenes, clicks a row to
 * select it, acts, and checks. Rows count from 0 while scenes are recorded by id or key, so row 2
 * of a list numbered from 1 is recalled as "3". Frame rate, window services, alert records and the
 * system clipboard are shared by the whole process, so tests that change them reset them first or
 * put them back. Drawing is part of the behaviour under test: several checks force a repaint or
 * read pixels from a grab.
 */
#include "scenes/EditorTestSupport.h"

#include "fixtures/PxCueDragData.h"
#include "scenes/window/DScenesTimelineRow.h"
#include "scenes/window/DScenesWindow.h"
#include "scenes/window/DScenesPrinting.h"
#include "PxToolCheck.h"
#include "platform/foundation/PlNotificationCenter.h"
#include "app/window/PxEditCommands.h"
#include "app/window/PxMenus.h"
#include "ui/kit/LayoutCheck.h"
#include "ui/kit/UiTestKit.h"
#include "ui/draw/Drawing.h"
#include "ui/image/ImageUtilCategory.h"
#include "ui/windows/WindowServices.h"
#include "ui/theme/PexaHelmarColorCategory.h"
#include "ui/theme/DkThemePexa.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QPdfWriter>
#include <QDropEvent>
#include <QMimeData>
#include <QTest>
#include <QScrollBar>
#include <QToolButton>

#include <gtest/gtest.h>

namespace scenetest {
namespace {

using platform::PlData;

// Adds a shown, active window to the editor, host and defaults of EditorFixture. The helpers go
// through Table(), which asks the current window each time, so they keep working in tests that
// replace the window with one built on their own services.
class SceneWindowTest : public EditorFixture {
protected:
    void SetUp() override {
        // The base comes first because the window below is built from the editor, host and
        // defaults.
        EditorFixture::SetUp();
        // A static call: what it resets belongs to no single window and would otherwise carry over
        // from one test to the next.
        DScenesListOperations::resetAlertsForTesting();
        uitest::Alerts().clear();
        window = std::make_unique<DScenesWindow>(editor, &host, defaults.get());
        // Tests click at pixel positions worked out from the table's layout, so the size must
        // leave the rows they use inside the viewport.
        window->resize(720, 520);
        window->show();
        // Qt gives keyboard focus only inside the active window. Without this the hasFocus()
        // assertions and the focus-dependent keys in the tests below would fail.
        QApplication::setActiveWindow(window.get());
    }
    void TearDown() override {
        // The window goes before the alerts are examined, so an alert raised while it is being
        // destroyed is counted as well.
        window.reset();
        // A test that provokes an alert on purpose has to queue an answer for it or clear the
        // record before it ends; anything left over as unexpected fails here.
        EXPECT_TRUE(uitest::Alerts().unexpected().empty());
        uitest::Alerts().clear();
    }
    DScenesView& Table() { return window->table(); }
    // Gives viewport coordinates. The index rectangle takes in the separator and link strips of a
    // tall row, so tests that aim at a button inside the cell line narrow it with adjustCellFrame
    // first.
    QPoint CellCentre(int row, int column) {
        return Table().visualRect(Table().dataSource().index(row, column)).center();
    }
    void Click(int row, int column, Qt::KeyboardModifiers mods = {}) {
        // Item views take their mouse events through the viewport, so the click goes there and not
        // to the table widget. The row must be scrolled into view.
        QTest::mouseClick(Table().viewport(), Qt::LeftButton, mods, CellCentre(row, column));
    }
    // Reads the order from the editor's sorted scenes, not from the table, so a move, paste or
    // delete is checked in the data itself.
    std::vector<std::string> Names() {
        std::vector<std::string> names;
        for (const auto& s : editor.scenes().sortedScenes()) names.push_back(s->name().str());
        return names;
    }
    void Load(std::initializer_list<S> rows) {
        LoadRows(rows);
        // The rows go straight into the editor, so the table is told to read them again before a
        // test measures or clicks a cell. A test may load a second time to start over, as the
        // delete test does.
        Table().reloadData();
    }
    // Replaced in the clipboard tests. On such an assignment the new window is built before the
    // old one is destroyed, so two of them exist briefly over the same editor.
    std::unique_ptr<DScenesWindow> window;
};

TEST_F(SceneWindowTest, ClicksSelectAndRecallRows) {
    Load({{1, "1) a"}, {2, "2) b"}, {3, "3) c"}, {4, "4) d"}});
    Click(2, DScenesTableDataSource::kName);
    EXPECT_EQ(Table().selectedRow(), 2);
    // Recalls are recorded by scene key: row 2 holds the scene with id 3.
    EXPECT_EQ(host.Recalls(), (std::vector<std::string>{"3"}));
    EXPECT_EQ(Table().flashRow(), 2);
    // Shift-click extends the multi-selection without recalling.
    Click(0, DScenesTableDataSource::kName, Qt::ShiftModifier);
    // The range runs from the row clicked first to the one shift-clicked, 2 back to 0, both ends
    // included.
    EXPECT_EQ(Table().sceneSelectedRows(), (std::set<std::int64_t>{0, 1, 2}));
    EXPECT_EQ(host.Recalls().size(), 1u);
    // The deselect strip at the bottom clears the selection.
    QTest::mouseClick(Table().viewport(), Qt::LeftButton, {}, Table().deselectRect().center());
    // -1 is the value for no selected row.
    EXPECT_EQ(Table().selectedRow(), -1);
}

// The selected row stands out from the others over its whole width, in
// the program's cell highlight colour, by mouse and by keys alike.
TEST_F(SceneWindowTest, TheSelectedRowIsFilledWithTheHighlightColour) {
    Load({{1, "1) a"}, {2, "2) b"}, {3, "3) c"}});
    // Taken from the theme, so the test follows a change of the highlight colour. An invalid
    // colour would make the comparisons below meaningless, hence the ASSERT after it.
    const QColor highlight = ui::ToQColor(DkThemePexa::instance()->cellHighlightColor());
    ASSERT_TRUE(highlight.isValid());
    // Away from any text: the empty duration cell and the gap right of the name.
    auto colourAt = [&](int row, int column) {
        // Each call grabs the viewport anew, which paints it at once, so the colour belongs to the
        // current selection without waiting for the event loop. The sample lies 3 pixels in from
        // the cell's right edge and 2 below its top. View coordinates serve as image pixels, which
        // agree at a device pixel ratio of 1.
        const QImage shot = Table().viewport()->grab().toImage();
        const QRect cell = Table().visualRect(Table().dataSource().index(row, column));
        return shot.pixelColor(cell.right() - 3, cell.top() + 2);
    };
    // Each channel may differ by up to 6: a red of 100 matches 106 but not 107.
    auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) <= 6 && std::abs(a.green() - b.green()) <= 6 &&
               std::abs(a.blue() - b.blue()) <= 6;
    };
    // Sampled before the first click, while no row is selected. If it were close to the highlight,
    // the checks for a highlighted and for a plain row could both pass on the same colour.
    const QColor plain = colourAt(1, DScenesTableDataSource::kDuration);
    ASSERT_FALSE(near(plain, highlight)) << "a row nobody chose is not highlighted";
    Click(1, DScenesTableDataSource::kName);
    // The name, duration and timecode cells are sampled separately, so a highlight that covers
    // only the clicked cell fails.
    for (int column : {DScenesTableDataSource::kName, DScenesTableDataSource::kDuration,
                       DScenesTableDataSource::kTimecode}) {
        EXPECT_TRUE(near(colourAt(1, column), highlight))
            << "column " << column << " of the selected row is " << colourAt(1, column).name().toStdString();
        EXPECT_TRUE(near(colourAt(0, column), plain)) << "column " << column << " of another row";
    }
    QTest::keyClick(&Table(), Qt::Key_Down);
    // An ASSERT, because the samples that follow are meant for rows 2 and 1 and say nothing if the
    // key moved elsewhere.
    ASSERT_EQ(Table().selectedRow(), 2);
    EXPECT_TRUE(near(colourAt(2, DScenesTableDataSource::kDuration), highlight)) << "the row the key moved to";
    EXPECT_TRUE(near(colourAt(1, DScenesTableDataSource::kDuration), plain)) << "the row it left";
    // Keys the table leaves to the item view move no highlight off the chosen row.
    for (Qt::Key key : {Qt::Key_Home, Qt::Key_End, Qt::Key_PageUp}) {
        // An item view would normally move its current cell on these keys. The selected row must
        // stay 2, and the fill must stay with it.
        QTest::keyClick(&Table(), key);
        EXPECT_EQ(Table().selectedRow(), 2);
        EXPECT_TRUE(near(colourAt(2, DScenesTableDataSource::kDuration), highlight)) << "after key " << key;
        EXPECT_TRUE(near(colourAt(0, DScenesTableDataSource::kDuration), plain)) << "after key " << key;
    }
    // Deselected, no row is highlighted.
    QTest::mouseClick(Table().viewport(), Qt::LeftButton, {}, Table().deselectRect().center());
    EXPECT_TRUE(near(colourAt(2, DScenesTableDataSource::kDuration), plain));
}

TEST_F(SceneWindowTest, TimesAreTypedIntoTheirTwoDigitFields) {
    Load({{1, "1) a", At(1, 0, 0)}, {2, "2) b"}, {3, "3) c"}});
    // The plain click selects the row before the double click asks to edit its cell.
    Click(1, DScenesTableDataSource::kTimecode);
    QTest::mouseDClick(Table().viewport(), Qt::LeftButton, {}, CellCentre(1, DScenesTableDataSource::kTimecode));
    // The view creates the editor as a descendant widget when editing starts, so it can only be
    // looked up after the double click.
    auto* entry = Table().findChild<DScenesTimecodeEditor*>();
    ASSERT_NE(entry, nullptr);
    // Digits fill two-digit fields from the left and the entry moves on by itself when one is
    // full. "010020" becomes 01, 00 and 20, which leaves the entry on field 3, the frames, counted
    // from 0.
    QTest::keyClicks(entry, "010020");
    EXPECT_EQ(entry->text(), "01:00:20:00");
    EXPECT_EQ(entry->currField(), 3);
    QTest::keyClicks(entry, "05");
    QTest::keyClick(entry, Qt::Key_Return);
    QCoreApplication::processEvents(); // the item view commits on its next pass
    // Read back from the scene, which proves that the typed time was committed and not just
    // displayed.
    EXPECT_EQ(TCValToUserString(editor.sceneAtRow(1)->tcVal()).str(), "01:00:20:05");

    // Moving down while editing a name commits it and edits the next row's.
    Click(0, DScenesTableDataSource::kName);
    QTest::mouseDClick(Table().viewport(), Qt::LeftButton, {}, CellCentre(0, DScenesTableDataSource::kName));
    // The name editor is found as the widget holding the keys, so this also checks that the double
    // click handed the focus to it.
    auto* name = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(name, nullptr);
    name->setText("7 Opening");
    QTest::keyClick(name, Qt::Key_Down);
    // The commit normalises a leading number: "7 Opening" is stored as "7) Opening".
    EXPECT_EQ(editor.sceneAtRow(0)->name().str(), "7) Opening");
    EXPECT_EQ(Table().selectedRow(), 1);
    // The edit carries on in the same column one row down, so the current cell must still be in
    // the name column.
    EXPECT_EQ(Table().currentIndex().column(), DScenesTableDataSource::kName);
}

TEST_F(SceneWindowTest, RowsDraggedBetweenRowsMove) {
    Load({{1, "a"}, {2, "b"}, {3, "c"}, {4, "d"}});
    // The payload comes from the window's own operations, so the drop is tested against the format
    // the program itself writes.
    const PlData payload = window->operations().writeRow(0);
    QMimeData mime;
    // The pasteboard type is wrapped as a MIME type under "application/x-". The bytes are copied
    // into the QByteArray, so the MIME data does not depend on the payload's lifetime.
    mime.setData(QString("application/x-") + kPxOConsoleCueDataType,
                 QByteArray(reinterpret_cast<const char*>(payload.bytes()), static_cast<qsizetype>(payload.length())));
    const QRect row2 = Table().visualRect(Table().dataSource().index(2, 1));
    // The last pixels of row 2 count as the gap below it. The middle of the same row, used further
    // down, counts as a drop onto the scene and is refused.
    const QPoint betweenRows2And3 = QPoint(row2.center().x(), row2.bottom() - 1);
    // A drag enters before it moves or drops. The events are sent in that order, straight to the
    // viewport, because no real drag is running.
    QDragEnterEvent enter(betweenRows2And3, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(Table().viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDragMoveEvent onto(row2.center(), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(Table().viewport(), &onto);
    EXPECT_FALSE(onto.isAccepted()); // a scene is not dropped onto a scene
    QDropEvent drop(QPointF(betweenRows2And3), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(Table().viewport(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    // The gap before row 3 is position 3 in the old order. With "a" taken out of row 0 it becomes
    // position 2, so "a" lands between "c" and "d".
    EXPECT_EQ(Names(), (std::vector<std::string>{"b", "c", "a", "d"}));

    // The right type with unreadable contents: the drop has to be refused and the order left
    // alone, not merely end without a crash.
    QMimeData junk;
    junk.setData(QString("application/x-") + kPxOConsoleCueDataType, QByteArray("not a plist"));
    QDropEvent bad(QPointF(betweenRows2And3), Qt::CopyAction, &junk, Qt::LeftButton, {});
    QApplication::sendEvent(Table().viewport(), &bad);
    EXPECT_FALSE(bad.isAccepted());
    EXPECT_EQ(Names(), (std::vector<std::string>{"b", "c", "a", "d"}));
}

TEST_F(SceneWindowTest, ADraggedRowShowsItsPictureFadedElseItsName) {
    // The second and third rows have names that give nothing to show, one empty and one made of
    // dashes, to reach the fallback picture.
    Load({{1, "7) Intro"}, {2, ""}, {3, "--"}});
    QImage picture(24, 16, QImage::Format_RGB32);
    picture.fill(QColor(0, 200, 0));
    // Scenes hold encoded image data, so the picture is written as a PNG into memory first.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    DScene* first = editor.sceneAtRow(0);
    // Taken before the scene gets a picture, which makes the method fall back to drawing the name.
    const QImage named = DScenesView::imageForDragging(*first);
    EXPECT_FALSE(named.isNull());
    EXPECT_GT(named.width(), named.height()) << "a line of text";
    // Rows without a usable name are drawn as the word "scene", so their pictures must equal this
    // one pixel for pixel.
    const QImage word = ui::ImageUtilCategory::imageWithString("scene", nullptr);
    for (int row : {1, 2}) EXPECT_EQ(DScenesView::imageForDragging(*editor.sceneAtRow(row)), word) << row;
    first->setImageData(PlData::dataWithBytes(png.constData(), static_cast<std::size_t>(png.size())));
    const QImage pictured = DScenesView::imageForDragging(*first);
    // The picture keeps its own size of 24 by 16. The pixel at (5, 5) is read next, so a wrong
    // size ends the test here.
    ASSERT_EQ(pictured.size(), QSize(24, 16));
    // Half of 255 cannot be stored exactly in eight bits; the tolerance allows for that rounding.
    EXPECT_NEAR(pictured.pixelColor(5, 5).alphaF(), 0.5, 0.02) << "at half strength";
    // The green put in was 200. Fading has to lower the alpha and leave the colour, whereas a
    // picture darkened by half would give about 100 and fail.
    EXPECT_GT(pictured.pixelColor(5, 5).green(), 150);
}

TEST_F(SceneWindowTest, TheFindStripSearchesAndRecalls) {
    // "Intro" occurs in rows 2 and 4, so the order of the hits can be followed. The 112 and the 12
    // are there for the search by number, where one contains the digits of the other.
    Load({{1, "1) Opening"}, {2, "112) Outro"}, {3, "12) Intro", At(1, 0, 12)}, {4, "13) Finale"}, {5, "14) Intro"}});
    window->search().setSearchRecallsScene(false);
    Table().setFocus();
    // Sent to the table and not to the field: the shortcut has to work from the list and move the
    // keys into the search field itself.
    QTest::keyClick(&Table(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(window->findDisclosed()) << "the Find key opens the strip";
    EXPECT_TRUE(window->searchField().hasFocus());
    EXPECT_TRUE(window->findDisclosed());
    EXPECT_FALSE(window->optionsStrip().isHidden());
    // Kept so that the test can show that stepping through hits leaves the selection where it was.
    const std::int64_t selectedBefore = Table().selectedRow();
    QTest::keyClicks(&window->searchField(), "intro");
    QTest::keyClick(&window->searchField(), Qt::Key_Return);
    // Lower-case "intro" finds "Intro", so letter case does not count. A second Return goes on
    // from the last hit and reaches row 4.
    EXPECT_EQ(window->search().lastHitRow(), 2);
    QTest::keyClick(&window->searchField(), Qt::Key_Return);
    EXPECT_EQ(window->search().lastHitRow(), 4);
    // A recall for a hit is carried out during drawing. Forcing the paint here shows that none is
    // pending while the option is off.
    Table().viewport()->repaint();
    EXPECT_TRUE(host.Recalls().empty());
    EXPECT_EQ(Table().selectedRow(), selectedBefore) << "a hit is shown, never selected without a recall";
    // The tests that look at or use undo end the host's event first, so steps made during it are
    // in the undo manager when it is asked.
    host.EndEvent();
    EXPECT_FALSE(host.undo->canUndo()) << "nothing to undo";

    // By cue number: 12 finds "12) Intro" every time, not "112) Outro".
    window->search().setSearchByCueNumber(true);
    window->searchField().clear();
    QTest::keyClicks(&window->searchField(), "12");
    // Just one scene has the number 12, so a repeated Return must come back to row 2 instead of
    // ending without a hit.
    for (int i = 0; i < 2; ++i) {
        QTest::keyClick(&window->searchField(), Qt::Key_Return);
        EXPECT_EQ(window->search().lastHitRow(), 2);
    }
    // With the recall option, the Return recalls the scene found as it is drawn.
    window->search().setSearchRecallsScene(true);
    double clock = 100;
    // The search takes its time from this function. With the clock held at 100, no time passes
    // between the Return and the two repaints.
    window->search().now = [&] { return clock; };
    window->searchField().setFocus();
    // The search reads this flag instead of asking Qt for the focus, so the test sets it directly.
    window->search().searchFieldHasFocus = true;
    QTest::keyClick(&window->searchField(), Qt::Key_Return);
    // Return marks the hit and the paint performs the recall. Without this line the list of
    // recalls would still be empty.
    Table().viewport()->repaint();
    EXPECT_EQ(host.Recalls(), (std::vector<std::string>{"3"}));
    EXPECT_EQ(Table().selectedRow(), 2) << "the recall option selects what it recalls";
    // A further paint must not recall again: the request is used up by the first one.
    Table().viewport()->repaint();
    EXPECT_EQ(host.Recalls().size(), 1u);
}

// A click into the find field opens the options strip, as the Find key does.
TEST_F(SceneWindowTest, ClickingIntoTheFindFieldOpensTheOptionsStrip) {
    Load({{1, "1) Opening"}, {2, "2) Intro"}});
    window->show();
    // The strip must start closed, or the click would have nothing to prove.
    ASSERT_FALSE(window->findDisclosed());
    QTest::mouseClick(&window->searchField(), Qt::LeftButton);
    // Gives the field the focus with a mouse reason. If the click has already done so, the call
    // changes nothing.
    window->searchField().setFocus(Qt::MouseFocusReason);
    EXPECT_TRUE(window->findDisclosed());
    EXPECT_FALSE(window->optionsStrip().isHidden());
}

TEST_F(SceneWindowTest, TheSearchFieldsMenuOffersRecentSearches) {
    Load({{1, "1) Opening"}, {2, "2) Intro"}, {3, "3) Finale"}});
    window->search().setSearchRecallsScene(false);
    window->find();
    // "intro" is searched twice with "fin" in between. The repeat must move it to the front of the
    // recent list and not add a second entry.
    for (const char* text : {"intro", "fin", "intro"}) {
        window->searchField().clear();
        QTest::keyClicks(&window->searchField(), text);
        QTest::keyClick(&window->searchField(), Qt::Key_Return);
    }
    auto menu = window->searchMenu();
    std::vector<std::pair<std::string, int>> items;
    // Pairs of title and number. The heading and the untitled item carry 1000, recent texts carry
    // 1001 and Clear carries 1002.
    for (QAction* a : menu->actions()) items.emplace_back(a->text().toStdString(), a->data().toInt());
    EXPECT_EQ(items, (std::vector<std::pair<std::string, int>>{
                         {"Recent Searches", 1000}, {"intro", 1001}, {"fin", 1001}, {"", 1000}, {"Clear", 1002}}))
        << "the latest first, once each";
    // Index 2 is "fin". Choosing it both fills the field and runs the search, which finds "3)
    // Finale" in row 2.
    menu->actions()[2]->trigger();
    EXPECT_EQ(window->searchField().text(), "fin");
    EXPECT_EQ(window->search().lastHitRow(), 2);
    menu->actions()[4]->trigger();
    // A menu describes the searches at the time it was built, so a new one is asked for: five
    // items less the two searches leave three.
    EXPECT_EQ(window->searchMenu()->actions().size(), 3) << "cleared";
}

TEST_F(SceneWindowTest, HoverHelpWarnsOfClashingTimes) {
    // Rows 0 and 1 share 10 seconds, row 2 at 30 comes before row 3 at 20, and row 4 has no time.
    // That gives one duplicate pair, one pair out of order and one scene that cannot clash.
    Load({{1, "1) a", At(1, 0, 10)}, {2, "2) b", At(1, 0, 10)}, {3, "3) c", At(1, 0, 30)}, {4, "4) d", At(1, 0, 20)},
          {5, "5) e"}});
    const std::string duplicate = "Other scenes with the same timecode exist.  May yield unpredictable results.";
    const std::string outOfOrder = "Timecode out of order.  Expect jumps.";
    std::vector<std::string> shown;
    for (int row = 0; row < 5; ++row) shown.push_back(Table().hoverInfoAt(CellCentre(row, DScenesTableDataSource::kName)).first.toStdString());
    EXPECT_EQ(shown[1], duplicate);
    // Either scene of the pair that is out of order may carry the warning; the test does not fix
    // which.
    EXPECT_TRUE(shown[2] == outOfOrder || shown[3] == outOfOrder) << shown[2] << " / " << shown[3];
    EXPECT_EQ(shown[4], "") << "no time, no warning";

    // Over the pointer: the info bar says it, and clears it off the row.
    auto moveTo = [&](QPoint at) {
        // The event is built by hand without a button and sent directly, so hovering is tested
        // without moving the real pointer.
        QMouseEvent move(QEvent::MouseMove, QPointF(at), Table().viewport()->mapToGlobal(QPointF(at)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(Table().viewport(), &move);
    };
    moveTo(CellCentre(1, DScenesTableDataSource::kName));
    EXPECT_EQ(window->infoText().toStdString(), duplicate);
    // Moving to a scene with nothing to report must empty the info bar. Otherwise the warning of
    // the row just left would appear to belong to this one.
    moveTo(CellCentre(4, DScenesTableDataSource::kName));
    EXPECT_TRUE(window->infoText().isEmpty());

    // The selected row's camera button explains itself.
    Click(4, DScenesTableDataSource::kName);
    const QRect preview = Table().visualRect(Table().dataSource().index(4, DScenesTableDataSource::kPreview));
    // Compares the first 27 characters, so whatever follows them in the help text is free to
    // change. A point 30 pixels in from the preview cell's left edge lies on the camera button.
    EXPECT_EQ(Table().hoverInfoAt(QPoint(preview.left() + 30, preview.center().y())).first.left(27),
              "Add/Update preview thumbnai");
}

// A scene command with no scene to act on says so in yellow.
TEST_F(SceneWindowTest, ACommandWithoutATargetSaysNoSceneSelectedInYellow) {
    Load({{1, "1) a"}});
    // Loading could leave a row selected; the command must find neither a selection nor a clicked
    // scene.
    editor.deselectRow();
    window->mainMenuAction(201);
    // back() on an empty list is undefined, so the test stops here if nothing was reported.
    ASSERT_FALSE(host.status.empty());
    EXPECT_EQ(host.status.back(), "(yellow) No scene selected");
}

// The camera button of the selected row takes a preview when a click on it
// ends there; a press that ends elsewhere takes none.
TEST_F(SceneWindowTest, TheCameraButtonTakesAPreviewOnlyForAClickThatEndsOnIt) {
    Load({{1, "1) a"}, {2, "2) b"}, {3, "3) c"}});
    Click(2, DScenesTableDataSource::kName);
    const QRect preview = Table().visualRect(Table().dataSource().index(2, DScenesTableDataSource::kPreview));
    const QPoint camera(preview.left() + 30, preview.center().y());
    // Help text at this point proves that it is on the button. Without the check, the two negative
    // expectations below could pass simply because the clicks missed.
    ASSERT_FALSE(Table().hoverInfoAt(camera).first.isEmpty()) << "the camera button is there";
    // This test has no image feedback, so the message saying so is the sign that the button really
    // did try to take a preview.
    const QString noPicture = QStringLiteral("Image feedback not available");
    QTest::mousePress(Table().viewport(), Qt::LeftButton, {}, camera);
    EXPECT_FALSE(window->infoText().startsWith(noPicture)) << "nothing on the press";
    // Released over the name cell of the same row, so what cancels the button is leaving it, not a
    // change of row.
    QTest::mouseRelease(Table().viewport(), Qt::LeftButton, {}, CellCentre(2, DScenesTableDataSource::kName));
    EXPECT_FALSE(window->infoText().startsWith(noPicture)) << "released elsewhere";
    QTest::mouseClick(Table().viewport(), Qt::LeftButton, {}, camera);
    EXPECT_TRUE(window->infoText().startsWith(noPicture)) << window->infoText().toStdString();
}

TEST_F(SceneWindowTest, HoverHelpWaitsUntilDrawingIsSafeAndLightsTheButtonUnderThePointer) {
    Load({{1, "1) a", At(1, 0, 10)}, {2, "2) b", At(1, 0, 10)}, {3, "3) c"}});
    auto moveTo = [&](QPoint at) {
        QMouseEvent move(QEvent::MouseMove, QPointF(at), Table().viewport()->mapToGlobal(QPointF(at)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(Table().viewport(), &move);
    };
    // The services are global to the process, so the current ones are kept, one function is
    // replaced in a copy, and the originals are installed again at the end.
    const DkWindowServices saved = WindowServices();
    bool safe = false;
    DkWindowServices services = saved;
    services.isSafeToDraw = [&] { return safe; };
    InstallWindowServices(services);
    // Row 1 shares its time with row 0, so it does have a warning to show; the empty info bar is
    // due to drawing being unsafe.
    moveTo(CellCentre(1, DScenesTableDataSource::kName));
    EXPECT_TRUE(window->infoText().isEmpty()) << "a show being switched says nothing";
    safe = true;
    // One pixel further along, so this is a real move within the same cell and not a repeat of the
    // position already handled.
    moveTo(CellCentre(1, DScenesTableDataSource::kName) + QPoint(1, 0));
    EXPECT_FALSE(window->infoText().isEmpty());

    // The selected row's camera button is drawn brighter under the pointer.
    Click(2, DScenesTableDataSource::kName);
    const QRect preview = Table().visualRect(Table().dataSource().index(2, DScenesTableDataSource::kPreview));
    const QRect cell = Table().adjustCellFrame(preview, 2);
    const int side = Table().baseRowHeight();
    // A point on the button's face. The button is a square whose side is the base row height,
    // starting 18 pixels into the cell and centred vertically. The sample lies 4 pixels inside its
    // left edge and 7 below its top; in a cell as high as the button that is simply 7 below the
    // cell's top.
    const QPoint onButtonFace(cell.left() + 18 + 4, cell.top() + (cell.height() - side) / 2 + 7);
    auto brightness = [&] {
        Table().viewport()->repaint();
        return Table().viewport()->grab().toImage().pixelColor(onButtonFace).lightness();
    };
    // Measured while the pointer is elsewhere, as the reference for the lit state and for the
    // return to normal.
    const int unlit = brightness();
    moveTo(QPoint(preview.left() + 30, preview.center().y()));
    EXPECT_TRUE(Table().previewButtonLit());
    // Lightness runs from 0 to 255. The margin of 30 asks for a difference a user can see and not
    // a rounding effect.
    EXPECT_GT(brightness(), unlit + 30);
    moveTo(CellCentre(2, DScenesTableDataSource::kName));
    EXPECT_FALSE(Table().previewButtonLit());
    // Exact equality: once the pointer has left, no trace of the lighting may remain.
    EXPECT_EQ(brightness(), unlit);
    EXPECT_EQ(Table().viewport()->cursor().shape(), Qt::BitmapCursor) << "a menu is offered over a scene";
    // And the deselect strip, where the arrow is the arrow again.
    moveTo(Table().deselectRect().center());
    EXPECT_TRUE(Table().deselectLit());
    EXPECT_EQ(Table().viewport()->cursor().shape(), Qt::ArrowCursor);
    // When the pointer leaves the table altogether no further move event arrives, so the highlight
    // of the strip has to be cleared by the leave event.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&Table(), &leave);
    EXPECT_FALSE(Table().deselectLit());
    // The local services refer to variables of this test and must not outlive it. The test makes
    // its checks with EXPECT and not ASSERT, so a failed one does not return before this line.
    InstallWindowServices(saved);
}

TEST_F(SceneWindowTest, DeleteKeysAndMenus) {
    // The last value given for "b" is the id its link points to, here scene 1.
    Load({{1, "a", At(1, 0, 0)}, {2, "b", std::nullopt, nullptr, 1}, {3, "c"}});
    Click(1, DScenesTableDataSource::kName);
    Table().setFocus();
    ASSERT_TRUE(Table().hasFocus());
    // The row goes without a question being answered: no answer is queued, and an unexpected alert
    // would fail in TearDown.
    QTest::keyClick(&Table(), Qt::Key_Delete, Qt::ShiftModifier);
    EXPECT_EQ(Names(), (std::vector<std::string>{"a", "c"}));

    // Loaded again because "b" has just been deleted and is needed for its link.
    Load({{1, "a", At(1, 0, 0)}, {2, "b", std::nullopt, nullptr, 1}, {3, "c"}});
    auto withoutLink = window->menuForRow(0);
    // The order of these two calls matters. Building a menu makes its row the target of later
    // commands, so after this line the target is row 1, the scene with the link.
    auto withLink = window->menuForRow(1);
    auto titles = [](QMenu& m) {
        std::vector<std::string> t;
        for (QAction* a : m.actions()) t.push_back(a->text().toStdString());
        return t;
    };
    const auto a = titles(*withoutLink), b = titles(*withLink);
    EXPECT_EQ(std::count(a.begin(), a.end(), "Delete Link"), 0);
    EXPECT_EQ(std::count(a.begin(), a.end(), "Link To Scene"), 1);
    EXPECT_EQ(std::count(b.begin(), b.end(), "Delete Link"), 1);
    // Acts on the target set by the menu built last, and so removes the link of row 1. A link id
    // of 0 means no link.
    window->menuAction(212);
    EXPECT_EQ(editor.sceneAtRow(1)->linkUniqueID(), 0u);

    // From the main menu with nothing selected only three commands work.
    window->setRightClickedSceneKey(PlString());
    editor.deselectRow();
    std::vector<int> enabled;
    for (int tag : {201, 202, 203, 210, 211, 212, 220, 221, 301, 302, 303, 304, 305, 308, 309})
        if (window->isTagEnabled(tag)) enabled.push_back(tag);
    // Of the 15 commands asked about, these three need no scene. 303, for one, makes a new scene
    // at the play head.
    EXPECT_EQ(enabled, (std::vector<int>{220, 221, 303}));
}

TEST_F(SceneWindowTest, TheContextMenuIsBuiltFromTheSceneMenu) {
    Load({{1, "a", At(1, 0, 10)}, {2, "b", std::nullopt, nullptr, 1}, {3, "c"}});
    // Set before the menu is built, because the tick on item 221 is read from this default.
    defaults->setObject(platform::PlNumber::numberWithBool(true), "kRecallPreviousSceneOnTimecodeRestart");
    auto menu = window->menuForRow(0);
    // Groups items by command number. Separators have no data and land under 0, which the loop
    // below skips.
    std::map<int, std::vector<QAction*>> byTag;
    for (QAction* a : menu->actions()) byTag[a->data().toInt()].push_back(a);
    // Every tagged command of the menu bar's Scene menu, once, under its
    // title there (the menu words its own selection, recall and links).
    int commands = 0;
    for (const PxMenuItemSpec& item : PxMenuTable()) {
        if (item.menu != "Scene" || item.tag == 0) continue;
        ++commands;
        if (item.tag == 212) continue; // only for a scene with a link
        // Indexing the map with a missing number creates an empty list, so an absent command fails
        // here by its size. The ASSERT also protects the reading of element 0 below.
        ASSERT_EQ(byTag[item.tag].size(), 1u) << item.title;
        // These three have wordings of their own in the context menu, so just their presence is
        // compared.
        if (item.tag != 301 && item.tag != 302 && item.tag != 211) {
            EXPECT_EQ(byTag[item.tag][0]->text().toStdString(), item.title);
        }
    }
    // Guards the loop itself: if no entry matched the menu name, it would check nothing and pass.
    EXPECT_GE(commands, 17);
    EXPECT_EQ(menu->actions()[0]->data().toInt(), 301);
    EXPECT_EQ(menu->actions()[1]->text(), "Recall");
    EXPECT_TRUE(byTag[212].empty()) << "no link, no Delete Link";
    // Enabled by the scene's state, the option ticked as the default says.
    EXPECT_FALSE(byTag[201][0]->isEnabled()) << "no preview to remove";
    EXPECT_TRUE(byTag[202][0]->isEnabled());
    EXPECT_TRUE(byTag[221][0]->isChecked());
    // An item of it runs its command on the menu's scene.
    byTag[202][0]->trigger();
    EXPECT_FALSE(DSceneTimeIsValid(editor.sceneAtRow(0)->tcVal()));
    EXPECT_FALSE(window->menuForRow(2)->actions()[0]->isEnabled()) << "no time: nothing to select in the timeline";
}

TEST_F(SceneWindowTest, TheContextMenusGroupsAreThoseOfTheSceneMenu) {
    Load({{1, "a", At(1, 0, 10)}, {2, "b", std::nullopt, nullptr, 1}});
    using Groups = std::vector<std::vector<int>>;
    // Command numbers in the order shown, one inner list for each run between separators. A
    // command moved to another group fails even if the menu still contains it.
    const Groups shared = {{301, 302}, {303, 304}, {305, 306, 307}, {308, 309, 310}, {202, 201, 210, 203}, {220, 221}};
    const struct {
        int row;
        std::vector<int> links;
    } rows[] = {{0, {211}}, {1, {212, 211}}};
    for (const auto& r : rows) {
        auto menu = window->menuForRow(r.row);
        // Starts with one open group, and each separator opens another. A separator at either end
        // or a doubled one therefore shows up as an empty group and fails the comparison.
        Groups groups(1);
        for (QAction* a : menu->actions()) {
            if (a->isSeparator())
                groups.emplace_back();
            else
                groups.back().push_back(a->data().toInt());
        }
        Groups expected = shared;
        expected.push_back(r.links);
        EXPECT_EQ(groups, expected) << "row " << r.row;
    }
}

TEST_F(SceneWindowTest, TimelineCommandsReachTheSceneRow) {
    // Fixes the rate because the nudges below are counted in frames: a second is 25 of them.
    gFPS = gFPS_Types[2]; // 25 frames per second
    std::vector<std::int32_t> revealed;
    int focused = 0;
    DScenesTimelineRowServices services;
    // Keeps the integer form of each time shown, which can be compared exactly, unlike the
    // floating-point seconds.
    services.revealInTimeline = [&](TCVal t, double) { revealed.push_back(t.tcInt); };
    services.focusTimeline = [&] { ++focused; };
    DScenesTimelineRow row(editor, services);
    row.setScale(At(1, 0, 0), 10);
    Load({{1, "1) a", At(1, 0, 10)}, {2, "2) b", At(1, 0, 20)}, {3, "3) c", At(1, 0, 40)}, {4, "4) d"}});
    // Frames after 01:00:20, which is 3620 seconds. A scene at 3620.6 gives 0.6 times 25, or 15;
    // rounding removes the small error of the floating-point time.
    auto frames = [&](const char* key) { return std::lround((editor.sceneForKey(PlString(key))->tcVal().tcDouble - 3620) * 25); };

    // A click without modifiers: the nudges below read the keys held.
    Click(1, DScenesTableDataSource::kName);
    // From the timeline's own menu: the scene at the timeline's time, its
    // recall named for the double click.
    row.selectCue(At(1, 0, 20), {}, 0);
    // There is no event to take a pointer position from, so the menu is for the scene just
    // selected.
    QMenu* menu = row.menuForEvent(nullptr);
    ASSERT_NE(menu, nullptr);
    std::vector<std::string> titles;
    for (QAction* a : menu->actions()) titles.push_back(a->text().toStdString());
    EXPECT_EQ(std::count(titles.begin(), titles.end(), "Recall <double click>"), 1);
    // The timeline's menu sets the same target as the table's own menu, so window commands act on
    // the scene chosen there.
    EXPECT_EQ(Table().rightClickTargetRow(), 1);

    // Nudges: the item's unit, else the modifier keys.
    const struct {
        int tag;
        const char* title;
        long frames; // after 01:00:20
    } nudges[] = {
        {306, "Nudge Later", 1},
        {305, "Nudge Earlier", 0},
        {307, "Nudge Later 1 second", 25},
        {305, "Nudge Earlier 10 frames", 15},
    };
    for (const auto& n : nudges) {
        // The title is passed with the number because 305 and 306 also occur without an amount.
        // "Nudge Earlier" moves one frame while no modifier is held, but "Nudge Earlier 10 frames"
        // moves ten under the same number.
        window->menuAction(n.tag, n.title);
        EXPECT_EQ(frames("2"), n.frames) << n.title;
    }
    window->menuAction(306, "Nudge Later");
    EXPECT_EQ(frames("2"), 16) << "the moved scene stays the target";
    // Guards the back() below, which needs at least one entry.
    ASSERT_FALSE(revealed.empty());
    EXPECT_EQ(revealed.back(), editor.sceneForKey(PlString("2"))->tcVal().tcInt) << "the timeline shows it";

    // Going to a scene's time moves the play head there and shows it,
    // leaving the timeline's selection as it was.
    std::vector<std::int64_t> goTo;
    // The observer writes into a local list and is registered under the test's own pointer. It is
    // removed right after the command, so later commands do not add to the list.
    platform::PlNotificationCenter::defaultCenter().addObserver(
        this, "OrvelConsoleFixtureControllerNotification", PlObject(), [&](const platform::PlNotification& n) {
            // Other kinds of notification share the name; type 7 is the one that carries the time
            // to go to.
            if (n.userInfo().intForKey("NotificationType") == 7) goTo.push_back(n.userInfo().integerForKey("Time"));
        });
    const std::set<DSceneID> selectedBefore = editor.timelineSelectedScenes;
    // Scene 3 is the target while scene 2 is still selected on the timeline, so a command that
    // changed the selection would be noticed.
    window->setRightClickedSceneKey(PlString("3"));
    window->menuAction(308);
    platform::PlNotificationCenter::defaultCenter().removeObserver(this);
    EXPECT_EQ(goTo, std::vector<std::int64_t>{At(1, 0, 40).tcInt});
    EXPECT_EQ(revealed.back(), At(1, 0, 40).tcInt);
    EXPECT_EQ(editor.timelineSelectedScenes, selectedBefore);

    // Next and previous in time.
    window->setRightClickedSceneKey(PlString());
    window->menuAction(309);
    EXPECT_EQ(editor.timelineSelectedScenes, (std::set<DSceneID>{3}));
    window->menuAction(310);
    window->menuAction(310);
    EXPECT_EQ(editor.timelineSelectedScenes, (std::set<DSceneID>{1}));

    // Select in timeline from the table's scene: the keys go on to the
    // timeline when they were the table's.
    Click(2, DScenesTableDataSource::kName);
    // The target is given by key, the selection by row. Both name scene 3, as after a right click
    // on the selected row.
    window->setRightClickedSceneKey(editor.sceneAtRow(2)->key());
    window->searchField().setFocus();
    window->menuAction(301);
    EXPECT_EQ(editor.timelineSelectedScenes, (std::set<DSceneID>{3}));
    EXPECT_EQ(Table().timelineSelectedRows(), (std::set<std::int64_t>{2}));
    // The timeline may take the keys from the table but not from a field the user is typing in.
    EXPECT_EQ(focused, 0) << "the search field keeps the keys";
    Table().setFocus();
    ASSERT_TRUE(Table().hasFocus());
    window->menuAction(301);
    EXPECT_EQ(focused, 1);

    // Adding at the play head: a time another scene holds asks first, and
    // the new scene goes among the timecoded scenes by its time.
    window->setRightClickedSceneKey(PlString());
    Click(0, DScenesTableDataSource::kName);
    // Scene 3 already holds this time, which is what brings up the question.
    host.playhead = At(1, 0, 40);
    // The answer is queued before the command, because the question is asked and settled inside
    // menuAction.
    uitest::Alerts().answer("Place After");
    window->menuAction(303);
    ASSERT_EQ(editor.scenes().count(), 5u);
    DScene* added = editor.sceneAtRow(3);
    ASSERT_NE(added, nullptr);
    // 01:00:40 is 3640 seconds, and one frame at 25 a second is 0.04, so the new scene stands at
    // 3640.04.
    EXPECT_EQ(std::lround((added->tcVal().tcDouble - 3640) * 25), 1) << "a frame after the scene at 40 s";
    EXPECT_EQ(editor.sceneAtRow(2)->uniqueID(), 3u) << "right after the scene before it in time";
    // No scene is at 5 seconds, so no answer is queued and a question here would count as
    // unexpected.
    host.playhead = At(1, 0, 5);
    window->menuAction(303);
    EXPECT_EQ(editor.sceneAtRow(0)->tcVal().tcInt, At(1, 0, 5).tcInt) << "before the first timecoded scene";
    uitest::Alerts().answer("Cancel");
    host.playhead = At(1, 0, 10);
    window->menuAction(303);
    // Four scenes were loaded and two added; the cancelled command must not leave a seventh, nor a
    // half-made one.
    EXPECT_EQ(editor.scenes().count(), 6u) << "cancelled";
    // Setting a scene's time to the play head asks the same; "Duplicate" shares it.
    window->setRightClickedSceneKey(PlString("4"));
    uitest::Alerts().answer("Duplicate");
    window->menuAction(304);
    EXPECT_EQ(editor.sceneForKey(PlString("4"))->tcVal().tcInt, At(1, 0, 10).tcInt);
    EXPECT_EQ(editor.sceneForKey(PlString("1"))->tcVal().tcInt, At(1, 0, 10).tcInt);
    // The rate is global and the other tests here do not set it, so it goes back to entry 0 for
    // them.
    gFPS = gFPS_Types[0];
}

// The clipboard's pasteboard for the pane made by the test below.
class MemoryPasteboard final : public DScenesPasteboard {
public:
    // The count comes first because indexing a map inserts a missing key. A mere read would then
    // make contents non-empty, and the tests that expect an untouched pasteboard would fail. An
    // unknown type gives empty data.
    PlData dataForType(const std::string& type) override { return contents.count(type) ? contents[type] : PlData(); }
    // The whole map is replaced, so the pasteboard holds what was written last under a single
    // type.
    void setData(const std::string& type, const PlData& data) override { contents = {{type, data}}; }
    std::map<std::string, PlData> contents;
};

TEST_F(SceneWindowTest, TheTablesCopyAndPasteKeysUseTheSceneClipboard) {
    // Shared, so the test can look into the pasteboard while the window uses it.
    auto pasteboard = std::make_shared<MemoryPasteboard>();
    DScenesWindowServices services;
    services.pasteboard = pasteboard;
    // Services are given at construction, so the fixture's window is replaced and then sized,
    // shown and activated as in SetUp.
    window = std::make_unique<DScenesWindow>(editor, &host, defaults.get(), services);
    window->resize(720, 520);
    window->show();
    QApplication::setActiveWindow(window.get());
    Load({{1, "1) a", At(1, 0, 10)}, {2, "2) b"}, {3, "3) c"}});
    Click(0, DScenesTableDataSource::kName);
    Table().setFocus();
    ASSERT_TRUE(Table().hasFocus());
    // Off by default: the keys leave the pasteboard alone.
    QTest::keyClick(&Table(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(pasteboard->contents.empty());

    // The window already exists, so this also shows that the default is read when the key is
    // pressed and not once at construction.
    defaults->setObject(PlString("YES"), "sBetaFeatureSceneCopy");
    QTest::keyClick(&Table(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(pasteboard->contents.count(kDScenesViewPasteboardType), 1u);
    // The paste goes in after the selected row: with row 2 selected the copy becomes row 3.
    Click(2, DScenesTableDataSource::kName);
    Table().setFocus();
    QTest::keyClick(&Table(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Names(), (std::vector<std::string>{"1) a", "2) b", "3) c", "1) a"}));
    // The id 1 still belongs to the original, so the copy needs another one, while its name and
    // time are taken over.
    EXPECT_NE(editor.sceneAtRow(3)->uniqueID(), 1u) << "a new id";
    EXPECT_EQ(editor.sceneAtRow(3)->tcVal().tcInt, At(1, 0, 10).tcInt);
    EXPECT_FALSE(uitest::Alerts().shown().empty()) << "the note that no fixture data came along";
    // The note is wanted here; clearing the record keeps it out of the check in TearDown.
    uitest::Alerts().clear();
}

TEST_F(SceneWindowTest, TheEditMenusClipboardCommandsReachTheTableWhileItHasTheKeys) {
    auto pasteboard = std::make_shared<MemoryPasteboard>();
    DScenesWindowServices services;
    services.pasteboard = pasteboard;
    window = std::make_unique<DScenesWindow>(editor, &host, defaults.get(), services);
    window->resize(720, 520);
    window->show();
    QApplication::setActiveWindow(window.get());
    Load({{1, "1) a", At(1, 0, 10)}, {2, "2) b"}, {3, "3) c"}});
    Click(0, DScenesTableDataSource::kName);
    // This text stays in the field for the whole test and is what the copy from the field must
    // yield later.
    window->searchField().setText("1) a");
    // EmptySearch means the search field without selected text; the field itself still holds "1)
    // a".
    enum class Focus { Table, EmptySearch, SearchWithSelection };
    const struct {
        bool allowed;
        Focus focus;
        bool cut, copy, paste;
    } rows[] = {
        // The scene clipboard's three follow the default alone.
        {false, Focus::Table, false, false, false},
        {true, Focus::Table, true, true, true},
        // The search field has its own, whatever the default says.
        {true, Focus::EmptySearch, false, false, true},
        {false, Focus::SearchWithSelection, true, true, true},
    };
    for (const auto& r : rows) {
        // The default is changed before each check on the same window, so the enabled state has to
        // follow it at once.
        defaults->setObject(PlString(r.allowed ? "YES" : "NO"), "sBetaFeatureSceneCopy");
        if (r.focus == Focus::Table) {
            Table().setFocus();
        } else {
            window->searchField().setFocus();
            if (r.focus == Focus::SearchWithSelection)
                window->searchField().selectAll();
            else
                window->searchField().deselect();
        }
        // The position in the table, worked out from the element's address, names the failing
        // case. It relies on the loop variable being a reference into the array.
        const int at = static_cast<int>(&r - rows);
        // The commands go to the widget that has the keys in this window, whether that is the
        // table or the search field.
        QWidget* keys = window->focusWidget();
        EXPECT_EQ(PxEditCommandEnabled(keys, PxEditCommand::Cut), r.cut) << at;
        EXPECT_EQ(PxEditCommandEnabled(keys, PxEditCommand::Copy), r.copy) << at;
        EXPECT_EQ(PxEditCommandEnabled(keys, PxEditCommand::Paste), r.paste) << at;
    }
    EXPECT_FALSE(PxEditCommandEnabled(nullptr, PxEditCommand::Copy)) << "nothing has the keys";

    // Copy from the search field is the field's text, not the scenes.
    QGuiApplication::clipboard()->setText("before");
    EXPECT_TRUE(PxPerformEditCommand(window->focusWidget(), PxEditCommand::Copy));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("1) a"));
    // The two clipboards are separate: text goes to the system clipboard, and the scene pasteboard
    // stays empty.
    EXPECT_TRUE(pasteboard->contents.empty());

    // Off: the table's own keys copy no cell either.
    defaults->setObject(PlString("NO"), "sBetaFeatureSceneCopy");
    Click(0, DScenesTableDataSource::kName);
    Table().setFocus();
    QGuiApplication::clipboard()->setText("before");
    // An item view has a copy of its own for this key that takes the cell's text. It must not come
    // through while scene copying is off.
    QTest::keyClick(&Table(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    // false reports that the command was not carried out, so the caller can tell a refusal from a
    // copy.
    EXPECT_FALSE(PxPerformEditCommand(&Table(), PxEditCommand::Copy));
    EXPECT_TRUE(pasteboard->contents.empty());

    // On: the menu's commands take the keys' path, the table's selection.
    defaults->setObject(PlString("YES"), "sBetaFeatureSceneCopy");
    EXPECT_TRUE(PxPerformEditCommand(window->focusWidget(), PxEditCommand::Copy));
    EXPECT_EQ(pasteboard->contents.count(kDScenesViewPasteboardType), 1u);
    // Row 1 is selected, so the pasted scene becomes row 2, in front of "3) c".
    Click(1, DScenesTableDataSource::kName);
    Table().setFocus();
    EXPECT_TRUE(PxPerformEditCommand(window->focusWidget(), PxEditCommand::Paste));
    EXPECT_EQ(Names(), (std::vector<std::string>{"1) a", "2) b", "1) a", "3) c"}));
    // Drops the note shown by the paste, so the record is empty before the cut asks its question.
    uitest::Alerts().clear();
    Click(0, DScenesTableDataSource::kName);
    Table().setFocus();
    // Whether the cut has already asked is remembered outside the window. The reset makes it ask
    // here, whichever test ran before, so that the queued answer is used.
    DScenesClipboard::resetCutAlertForTesting();
    uitest::Alerts().answer("Cut");
    EXPECT_TRUE(PxPerformEditCommand(window->focusWidget(), PxEditCommand::Cut));
    EXPECT_EQ(Names(), (std::vector<std::string>{"2) b", "1) a", "3) c"}));
    uitest::Alerts().clear();
    // The platform's other cut key is the table's delete key still.
    const PlData cut = pasteboard->contents[kDScenesViewPasteboardType];
    Click(2, DScenesTableDataSource::kName);
    Table().setFocus();
    QTest::keyClick(&Table(), Qt::Key_Delete, Qt::ShiftModifier);
    EXPECT_EQ(Names(), (std::vector<std::string>{"2) b", "1) a"}));
    EXPECT_TRUE(pasteboard->contents[kDScenesViewPasteboardType].isEqualToData(cut));
}

TEST_F(SceneWindowTest, TheBlindSceneAndTheLinkingSceneAreMarked) {
    Load({{1, "1) a"}, {2, "2) b"}, {3, "3) c"}});
    // Counts matching pixels from the preview cell to the name cell of a row in a new grab. Text
    // and marks are antialiased, so tests compare counts and not single pixels.
    auto countInRow = [&](int row, const std::function<bool(QColor)>& match) {
        const QImage shot = Table().viewport()->grab().toImage();
        const QRect rowRect = Table().visualRect(Table().dataSource().index(row, DScenesTableDataSource::kPreview))
                                  .united(Table().visualRect(Table().dataSource().index(row, DScenesTableDataSource::kName)));
        int n = 0;
        for (int y = rowRect.top(); y <= rowRect.bottom(); ++y)
            for (int x = rowRect.left(); x <= rowRect.right(); ++x)
                if (shot.valid(x, y) && match(shot.pixelColor(x, y))) ++n;
        return n;
    };
    // Needs strong red and green with little blue. White text has a high blue as well and does not
    // match.
    const auto yellow = [](QColor c) { return c.red() > 200 && c.green() > 200 && c.blue() < 80; };
    // Green has to lead both other channels by more than 40, which leaves out greys and whites,
    // where the channels are about equal.
    const auto greenish = [](QColor c) { return c.green() > c.red() + 40 && c.green() > c.blue() + 40; };
    Click(1, DScenesTableDataSource::kName);
    // No yellow before the switch, so whatever is found after it belongs to the blind mark.
    EXPECT_EQ(countInRow(1, yellow), 0);
    editor.setBlind(true);
    EXPECT_GT(countInRow(1, yellow), 0) << "\"blind\" over the held scene's preview";
    editor.setBlind(false);
    EXPECT_EQ(countInRow(1, yellow), 0);

    // The row may contain some green already, so the linking mark is proved by an increase over
    // this count.
    const int before = countInRow(2, greenish);
    window->setRightClickedSceneKey(editor.sceneAtRow(2)->key());
    // Begins the choice of a link destination for the clicked scene; the row is marked while that
    // choice is open.
    window->menuAction(211);
    EXPECT_GT(countInRow(2, greenish), before) << "the linking scene's row";
    // Ends the choice begun above, since no destination is picked.
    window->operations().resetChoosingLinkDestination();
}

TEST_F(SceneWindowTest, ARightClickOnTheTimelineOpensTheMenuOfTheSceneUnderThePointer) {
    DScenesTimelineRowServices services;
    // The row's time area starts 132 pixels to the right of the view's left edge, so pointer
    // positions are shifted by that much before they are read as time.
    services.toTimeArea = [](QPointF p) { return QPointF(p.x() - 132, p.y()); };
    DScenesTimelineRow row(editor, services);
    // Starts at 01:00:00 with 10 pixels to the second, the scale the click helper below counts
    // with.
    row.setScale(At(1, 0, 0), 10);
    Load({{1, "1) a", At(1, 0, 10)}, {2, "2) b", At(1, 0, 20)}, {3, "3) c", At(1, 0, 40)}});
    auto rightClickAt = [&](double seconds) {
        // 10 seconds gives 132 + 100 + 3, an x of 235. Less the offset that is 103 pixels into the
        // time area, 3 pixels to the right of the scene's exact time.
        const QPointF at(132 + seconds * 10 + 3, 30);
        QMouseEvent press(QEvent::MouseButtonPress, at, at, Qt::RightButton, Qt::RightButton, Qt::NoModifier);
        return row.menuForEvent(&press);
    };
    // On a scene of a selected group: the group stays, the menu is that scene's.
    row.selectCue(At(1, 0, 10), {}, 0);
    // The command flag adds scene 2 to the selection instead of replacing scene 1.
    row.selectCue(At(1, 0, 20), {}, DScenesTimelineRow::kCommandFlag);
    ASSERT_NE(rightClickAt(10), nullptr);
    EXPECT_EQ(editor.timelineSelectedScenes, (std::set<DSceneID>{1, 2}));
    // The table's target is the scene under the pointer, row 0, even though two scenes are
    // selected.
    EXPECT_EQ(Table().rightClickTargetRow(), 0);
    // On another scene: that scene alone.
    ASSERT_NE(rightClickAt(40), nullptr);
    EXPECT_EQ(editor.timelineSelectedScenes, (std::set<DSceneID>{3}));
    EXPECT_EQ(Table().rightClickTargetRow(), 2);
    // Between scenes: an empty menu.
    row.selectCue(kTCValInvalid, {}, 0);
    QMenu* none = rightClickAt(30);
    // Between scenes the result is a menu without items and not null.
    ASSERT_NE(none, nullptr);
    EXPECT_TRUE(none->actions().isEmpty());
}

TEST_F(SceneWindowTest, KeysReachingTheTableAreItsWhileTheWindowIsStillBeingActivated) {
    Load({{1, "a"}, {2, "b"}, {3, "c"}});
    Click(1, DScenesTableDataSource::kName);
    Table().setFocus();
    // The window system has not yet said the window is active: the table is
    // its window's focus widget all the same, and the keys come to it.
    QApplication::setActiveWindow(nullptr);
    // hasFocus() is false without an active window, though the table remains its window's focus
    // widget. isFirstResponder() has to tell the two apart, or the first keys after a window
    // change would be lost.
    ASSERT_FALSE(Table().hasFocus());
    ASSERT_TRUE(Table().isFirstResponder());
    QTest::keyClick(&Table(), Qt::Key_Delete, Qt::ShiftModifier);
    EXPECT_EQ(Names(), (std::vector<std::string>{"a", "c"}));
    window->searchField().setFocus();
    EXPECT_FALSE(Table().isFirstResponder()) << "the search field has the keys";
}

TEST_F(SceneWindowTest, TheSelectedRowsTriggerButtonOpensTheTriggerMenu) {
    Load({{1, "12) Intro"}, {2, "b"}});
    DScenesViewController::LastMidi last;
    last.controlChange = 12;
    editor.setLastMidi(last);
    std::vector<int> asked;
    // Replaces the handler, so a click on the button is recorded instead of opening a menu that
    // would wait for the user. The menu itself is asked for directly further down.
    Table().triggerMenuRequested = [&](const QPoint&, int row) { asked.push_back(row); };
    // The button sits at the right end of the trigger cell, so the point is taken 8 pixels in from
    // there, on the cell line without the strips.
    auto gear = [&](int row) {
        const QRect cell = Table().adjustCellFrame(
            Table().visualRect(Table().dataSource().index(row, DScenesTableDataSource::kTrigger)), row);
        return QPoint(cell.right() - 8, cell.center().y());
    };
    QTest::mouseClick(Table().viewport(), Qt::LeftButton, {}, gear(1));
    EXPECT_TRUE(asked.empty()) << "a row not selected is selected first";
    EXPECT_EQ(Table().selectedRow(), 1);
    Click(0, DScenesTableDataSource::kName);
    QTest::mouseClick(Table().viewport(), Qt::LeftButton, {}, gear(0));
    EXPECT_EQ(asked, std::vector<int>{0});
    // An editor may exist without being shown. The list is tested for emptiness first, as front()
    // needs an element.
    EXPECT_TRUE(Table().findChildren<QLineEdit*>().empty() ||
                !Table().findChildren<QLineEdit*>().front()->isVisible())
        << "the button does not edit the text";

    // Built for the selected scene, row 0. The 12 in the first title is read from its name, "12)
    // Intro".
    auto menu = window->triggerMenu();
    EXPECT_EQ(menu->title(), "Contextual Menu");
    std::vector<std::pair<std::string, bool>> items;
    for (QAction* a : menu->actions()) items.emplace_back(a->text().toStdString(), a->isEnabled());
    EXPECT_EQ(items, (std::vector<std::pair<std::string, bool>>{
                         {"MIDI Show Control: GO 12 <cue # from scene name>", true},
                         {"Latest Received MIDI Show Control: <none>", false},
                         {"Latest Received MIDI Control Change: CC 12", true},
                         {"Latest Received MIDI Note On: <none>", false},
                         {"MIDI Show Control Cue: GO", true},
                         {"MIDI Control Change: CC", true},
                         {"MIDI Note On: NT", true},
                         {"No Trigger", true}}));
    // The tick shows the trigger in force. The scene has none yet; after the item is chosen below
    // it must be ticked.
    EXPECT_FALSE(menu->actions()[0]->isChecked());
    // Each item sets the scene's trigger as it says.
    const struct {
        int item;
        const char* trigger;
    } picks[] = {{2, "CC 12"}, {0, "GO <cue # from scene name>"}, {7, ""}, {4, "GO 1"}};
    for (const auto& pick : picks) {
        // The menu is built again for each pick, because ticks and titles reflect the scene at the
        // time of building.
        window->triggerMenu()->actions()[pick.item]->trigger();
        EXPECT_EQ(editor.sceneAtRow(0)->trigger().str(), pick.trigger) << pick.item;
        if (pick.item == 0) {
            EXPECT_TRUE(window->triggerMenu()->actions()[0]->isChecked());
        }
    }
}

TEST_F(SceneWindowTest, TheSeparatorButtonsAddRemoveAndChooseSeparators) {
    Load({{1, "1) a"}, {2, "2) b"}, {3, "3) c"}});
    // The same two buttons serve whichever row is selected, so their state and tool tips are
    // checked again after each change.
    QToolButton& toggle = window->separatorToggle();
    QToolButton& chooser = window->separatorChooser();
    EXPECT_FALSE(toggle.isEnabled()) << "no scene selected";
    EXPECT_FALSE(chooser.isEnabled()) << "no separators";
    Click(1, DScenesTableDataSource::kName);
    EXPECT_TRUE(toggle.isEnabled());
    EXPECT_EQ(toggle.toolTip(), "Insert Separator");
    QTest::mouseClick(&toggle, Qt::LeftButton);
    // Closes the insertion as an undo step of its own, apart from the removal later in the test.
    host.EndEvent();
    // A separator inserted by the button starts with the text "*", which is also how the chooser
    // lists it.
    EXPECT_EQ(editor.sceneAtRow(1)->separator().str(), "*");
    EXPECT_EQ(Table().rowHeight(1), 2 * Table().baseRowHeight()) << "the strip above the row";
    EXPECT_EQ(toggle.toolTip(), "Remove Separator");
    EXPECT_TRUE(chooser.isEnabled());
    // The chooser lists the scenes with separators and recalls the one chosen.
    Click(0, DScenesTableDataSource::kName);
    EXPECT_EQ(toggle.toolTip(), "Insert Separator") << "follows the selection";
    auto menu = window->separatorMenu();
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), "*");
    menu->actions()[0]->trigger();
    EXPECT_EQ(Table().selectedRow(), 1);
    // The chooser recalls as well as selects: the scene in row 1 has the key "2".
    EXPECT_EQ(host.Recalls().back(), "2");
    // Choosing the separator has made row 1 the selected one, so the same button now removes it.
    QTest::mouseClick(&toggle, Qt::LeftButton);
    EXPECT_TRUE(editor.sceneAtRow(1)->separator().isNil());
    EXPECT_FALSE(chooser.isEnabled());
    host.EndEvent();
    // A single undo takes back the removal alone; the insertion was closed earlier and stays.
    host.undo->undo();
    EXPECT_EQ(editor.sceneAtRow(1)->separator().str(), "*") << "undoable";
}

TEST_F(SceneWindowTest, SeparatorTextsAndLoopCountsAreEditedInPlace) {
    // Enough rows below to scroll.
    std::vector<S> rows{{1, "1) a"}, {2, "2) b", std::nullopt, nullptr, 1, 2}, {3, "3) c"}};
    for (unsigned i = 0; i < 40; ++i) rows.push_back({10 + i, "more"});
    // The list is built at run time, so it goes to LoadRows directly, and the reload further down
    // does what Load would have done.
    LoadRows(rows);
    editor.sceneAtRow(0)->setSeparator(PlString("Act one"));
    Table().reloadData();
    const int h = Table().baseRowHeight();
    auto clickAt = [&](QPoint at) { QTest::mouseClick(Table().viewport(), Qt::LeftButton, {}, at); };
    // A click on the separator strip of a row that is not selected selects it.
    const QPoint onStrip(Table().separatorEditRect(0).left() + 10, Table().rowViewportPosition(0) + h / 2);
    clickAt(onStrip);
    EXPECT_EQ(Table().selectedRow(), 0);
    EXPECT_TRUE(Table().separatorField() == nullptr || Table().separatorField()->isHidden());
    // On the selected row it opens the field with the text.
    clickAt(onStrip);
    // The field is looked up once it has been opened; the same pointer serves for the edits that
    // follow.
    DScenesInPlaceField* field = Table().separatorField();
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(field->isVisible());
    EXPECT_EQ(field->text(), "Act one");
    EXPECT_EQ(field->geometry(), Table().separatorEditRect(0));
    // Typing replaces the old text, because the field opens with its text selected: the result
    // below is "Prologue" alone.
    QTest::keyClicks(field, "Prologue");
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_FALSE(field->isVisible());
    EXPECT_EQ(editor.sceneAtRow(0)->separator().str(), "Act one") << "Escape abandons";
    clickAt(onStrip);
    ASSERT_TRUE(field->isVisible());
    QTest::keyClicks(field, "Prologue");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(editor.sceneAtRow(0)->separator().str(), "Prologue");
    EXPECT_TRUE(Table().hasFocus()) << "the table has the keys again";
    // Scrolling the rows away ends the edit as leaving the field does.
    clickAt(onStrip);
    ASSERT_TRUE(field->isVisible());
    // Changed but not confirmed, so the new text can only reach the scene through the commit made
    // by scrolling.
    field->setText("Scrolled");
    Table().verticalScrollBar()->setValue(Table().verticalScrollBar()->maximum());
    EXPECT_FALSE(field->isVisible());
    EXPECT_EQ(editor.sceneAtRow(0)->separator().str(), "Scrolled");
    // Back to the top, or the stored click position would hit another row.
    Table().verticalScrollBar()->setValue(0);
    clickAt(onStrip);
    field->clear();
    QTest::keyClick(field, Qt::Key_Return);
    // The separator must become nil and not an empty text, since a scene counts as having one by
    // its presence.
    EXPECT_TRUE(editor.sceneAtRow(0)->separator().isNil()) << "an empty text removes the separator";

    // The loop count of a linked row: at the right end of its link strip.
    Click(1, DScenesTableDataSource::kName);
    // The count has its own small rectangle in the link strip, so the row must be selected before
    // the click, as for the separator.
    const QPoint onLoops = Table().loopEditRect(1).center();
    clickAt(onLoops);
    DScenesInPlaceField* loops = Table().loopField();
    ASSERT_NE(loops, nullptr);
    ASSERT_TRUE(loops->isVisible());
    EXPECT_EQ(loops->text(), "2");
    QTest::keyClicks(loops, "0");
    QTest::keyClick(loops, Qt::Key_Return);
    EXPECT_EQ(editor.sceneAtRow(1)->loopCount(), 0u) << "0: endlessly";
    clickAt(onLoops);
    // One value with too many digits, one with a trailing letter and one negative. The field stays
    // open for correction and the stored count keeps its 0.
    for (const char* refused : {"1000000", "12x", "-1"}) {
        loops->setText(refused);
        QTest::keyClick(loops, Qt::Key_Return);
        EXPECT_TRUE(loops->isVisible()) << refused << ": a refused count keeps the field";
        EXPECT_EQ(editor.sceneAtRow(1)->loopCount(), 0u) << refused;
    }
    QTest::keyClick(loops, Qt::Key_Escape);
    EXPECT_FALSE(loops->isVisible());
    // Over the "loops: " label a click does nothing, elsewhere it selects as ever.
    clickAt(Table().loopEditRect(1).center() - QPoint(75, 0));
    EXPECT_FALSE(loops->isVisible());
    EXPECT_EQ(Table().selectedRow(), 1);
}

TEST_F(SceneWindowTest, RowHeightsAndCountdowns) {
    Load({{1, "a"}, {2, "b", std::nullopt, nullptr, 1}, {3, "c"}});
    editor.sceneAtRow(1)->setSeparator(PlString("Act two"));
    Table().reloadData();
    const int h = Table().baseRowHeight();
    EXPECT_EQ(Table().rowHeight(0), h);
    // The row has both a separator above and a link below, and each strip adds one base height to
    // the cell line.
    EXPECT_EQ(Table().rowHeight(1), 3 * h);
    // With the frame at y 100 and three heights tall, the cells start one height down and are one
    // height tall; x and width stay as given.
    const QRect cells = Table().adjustCellFrame(QRect(0, 100, 50, 3 * h), 1);
    EXPECT_EQ(cells, QRect(0, 100 + h, 50, h));
    // Seconds are shown as they are below a minute, and the rest is dropped above it: 75 gives
    // "1m". The change to hours comes after the full hour, so 3600 is still "60m" and 3660 is
    // "1h".
    const std::pair<int, const char*> countdowns[] = {{59, "59"}, {75, "1m"}, {3600, "60m"}, {3660, "1h"}};
    for (const auto& [seconds, text] : countdowns) EXPECT_EQ(DScenesView::countdownText(seconds), text);
}

TEST_F(SceneWindowTest, PictureOfTheSceneWindowWithTwentyScenes) {
    std::vector<PlDictionary> dicts;
    // The scenes are built as dictionaries because this list needs keys, such as maxtime and
    // autoFollowTime, next to the names and times.
    scenesMain = PlDictionary::mutableDictionary();
    for (unsigned i = 0; i < 20; ++i) {
        const std::string name = std::to_string(i + 1) + ") Scene " + std::to_string(i + 1);
        // Ids start at 100, and every third scene, from the first on, has no time. The others
        // stand 10 seconds times their index after 01:00:00.
        PlDictionary d = SceneDict(100 + i, i, name.c_str(), i % 3 == 0 ? PlString() : Key(At(1, 0, 10.0 * i)));
        if (i == 4) d.setObject(PlString("Act two"), "separator");
        // Links are stored as the text of the target's id; 101 is the second scene.
        if (i == 6) d.setObject(PlString("101"), "linkUniqueID");
        if (i == 8) d.setObject(Key(At(1, 0, 70)), "timecode"); // same time as scene 8
        if (i == 2) d.setObject(PlString("GO 3"), "trigger");
        if (i == 5) d.setObject(PlString("4.5"), "autoFollowTime");
        if (i % 4 == 1) d.setObject(PlString("2.5"), "maxtime");
        // The outer dictionary is keyed by the id as text, the same form the links use.
        scenesMain.setObject(d, std::to_string(100 + i));
    }
    editor.setScenes(scenesMain, &lock);
    Table().reloadData();
    // Selection, timeline selection and flash are put on different rows, 3, 7 and 10, so the
    // picture shows the three marks apart.
    editor.selectRow(3, 0, false, false);
    Table().setTimelineSelectedRows({7});
    Table().setFlashRow(10, 0);
    window->find();
    const QImage picture = uitest::GrabAndSave(*window, "scene-window-20");
    // The grab is in device pixels, so the window size is scaled by the picture's own ratio.
    EXPECT_EQ(picture.size(), window->size() * picture.devicePixelRatio());
    // The deselect strip floats at the bottom of the table, its fill the box colour.
    const QRect strip = Table().deselectRect();
    // The strip's rectangle belongs to the viewport but the picture shows the whole window, so the
    // point is mapped. It lies near the strip's lower left corner, away from the centred label.
    const QPoint inStrip = Table().viewport()->mapTo(window.get(), QPoint(strip.left() + 4, strip.bottom() - 2));
    EXPECT_TRUE(uitest::ColorsNear(uitest::PixelAt(picture, inStrip.x(), inStrip.y()),
                                   ui::ToQColor(PexaHelmarColorCategory::boxFillColor()), 12));
    // The separator row is taller by a row height.
    EXPECT_EQ(Table().rowHeight(4), 2 * Table().baseRowHeight());
    // Row 8 was given the time of row 7, 70 seconds, and a clash is shown by a colour of its own
    // on the timecode.
    EXPECT_EQ(Table().dataSource().objectValue(DScenesTableDataSource::kTimecode, 8).color.isValid(), true);
    // A time is shown whole, frames and all, in the table's font.
    EXPECT_GE(Table().columnWidth(DScenesTableDataSource::kTimecode) - 6,
              Table().fontMetrics().horizontalAdvance("01:00:10:00"));
    EXPECT_GE(Table().columnWidth(DScenesTableDataSource::kTimecode), 82);
}

// The rows paint their texts themselves; the layout check sees each kind
// (a name, a dim duration, a separator's title, a link's words and target,
// a broken link, the deselect strip) on the view's own row colours, and
// finds every one whole, in its room and readable.
TEST_F(SceneWindowTest, TheLayoutCheckSeesEveryKindOfRowText) {
    scenesMain = PlDictionary::mutableDictionary();
    for (unsigned i = 0; i < 6; ++i) {
        const std::string name = std::to_string(i + 1) + ") Scene " + std::to_string(i + 1);
        PlDictionary d = SceneDict(100 + i, i, name.c_str(), Key(At(1, 0, 10.0 * i)));
        if (i == 1) d.setObject(PlString("2.5"), "maxtime");
        if (i == 2) d.setObject(PlString("Act two"), "separator");
        // The target 101 exists and is shown by its name; 999 in the next line belongs to no scene
        // and has to appear as a broken link.
        if (i == 3) d.setObject(PlString("101"), "linkUniqueID");
        if (i == 4) d.setObject(PlString("999"), "linkUniqueID");
        scenesMain.setObject(d, std::to_string(100 + i));
    }
    editor.setScenes(scenesMain, &lock);
    Table().reloadData();
    editor.selectRow(0, 0, false, false);
    window->find();
    std::vector<ui::PaintedText> painted;
    {
        // Texts are noted while this object exists, so the grab that paints them must lie inside
        // the block. They are taken out before the object ends.
        uitest::PaintedTextCapture capture;
        window->grab();
        painted = capture.take();
    }
    QWidget* rows = Table().viewport();
    const struct {
        const char* text;
        int row; // whose colour lies under it; -1 for the deselect strip's
    } expected[] = {{"1) Scene 1", 0}, {"2) Scene 2", 1}, {"2.5", 1},          {"Act two", -1},
                    {"link to: ", 3},  {"2) Scene 2", 3}, {"<Broken link>", 4}, {"<deselect>", -1}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e.text);
        // The same text can be painted more than once: "2) Scene 2" is a name in row 1 and a link
        // target in row 3. The row's background is therefore compared as well; a row number of -1
        // leaves that comparison out.
        const auto seen = std::find_if(painted.begin(), painted.end(), [&](const ui::PaintedText& t) {
            return t.widget == rows && t.text == QString::fromUtf8(e.text) &&
                   (e.row < 0 || t.background == Table().rowBackground(e.row));
        });
        // An ASSERT, because the iterator is read in the next lines and must not be the end.
        ASSERT_NE(seen, painted.end()) << "not noted on the list's rows";
        EXPECT_GT(seen->room.width(), 0);
        EXPECT_TRUE(seen->background.isValid());
    }
    const std::vector<uitest::LayoutFinding> found = uitest::CheckLayout(*window, painted);
    // Findings about other controls of the window are passed over; the ones about painted texts
    // count here.
    for (const uitest::LayoutFinding& f : found)
        EXPECT_EQ(f.control.find(" painting "), std::string::npos) << f.control << " | " << f.measure;
}

// What pdftotext reads out of the file, or why it could not.
std::string PdfText(const std::string& path, int* pages) {
    // If the program cannot be started the text stays empty and the page count is 0. Its error
    // output is merged into the text, so a failing test prints the reason. The path is put in
    // single quotes and must not contain one.
    std::string text;
    if (FILE* p = ::popen(("pdftotext -layout '" + path + "' - 2>&1").c_str(), "r")) {
        char buffer[4096];
        // Reads until a block of length 0, appending by length, so a block need not end with a
        // zero byte.
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) text.append(buffer, n);
        ::pclose(p);
    }
    *pages = static_cast<int>(std::count(text.begin(), text.end(), '\f'));
    // The page count comes from the form feeds, as pdftotext writes one at the end of each page.
    return text;
}

// The printed scene list holds every row's number, name and time, page after
// page under the heading, as a PDF reader reads it back.
TEST_F(SceneWindowTest, ThePrintedListHoldsEveryRowOverAsManyPagesAsItTakes) {
    // PdfText runs this external program, so the test depends on it being installed.
    PX_NEED_TOOLS("pdftotext");
    // Keeps the names alive while the rows point into them. The list is filled completely before
    // the first pointer is taken, because a growing vector moves its strings. The names are
    // distinct: 1 gives "1) Scene Bx7" and 26 gives "26) Scene Ax182".
    std::vector<std::string> names;
    std::vector<S> rows;
    for (unsigned i = 1; i <= 90; ++i)
        names.push_back(std::to_string(i) + ") Scene " + std::string(1, char('A' + i % 26)) + "x" +
                        std::to_string(i * 7));
    // Scene i stands i seconds after 01:00:00, so the times differ too and the last, 3690 seconds,
    // marks the final row.
    for (unsigned i = 1; i <= 90; ++i) rows.push_back({i, names[i - 1].c_str(), TCValWithDouble(3600 + i)});
    LoadRows(rows);
    Table().reloadData();
    // The process id keeps test runs going on at the same time from writing the same file.
    const std::string path = testing::TempDir() + "/scenes-" + std::to_string(::getpid()) + ".pdf";
    {
        // The inner block ends the writer's life before the file is read, so the PDF is complete
        // by then.
        QPdfWriter pdf(QString::fromStdString(path));
        pdf.setPageSize(QPageSize(QPageSize::A4));
        ASSERT_TRUE(PrintSceneTable(*Table().model(), pdf, QStringLiteral("Scenes")));
    }
    int pages = 0;
    const std::string text = PdfText(path, &pages);
    // Removed before the checks, so the file is gone even when one of them fails.
    std::remove(path.c_str());
    // Ninety rows do not fit on one A4 page, so a list cut off after the first page fails here and
    // in the search for the names.
    EXPECT_GE(pages, 2) << text;
    for (const std::string& name : names)
        EXPECT_NE(text.find(name), std::string::npos) << name << "\n" << text;
    EXPECT_NE(text.find(TCValToUserString(TCValWithDouble(3690)).str()), std::string::npos) << text;
    // The heading carries the page number. Finding the one for page 2 shows that it is printed
    // again after a page break.
    EXPECT_NE(text.find("Scenes (2)"), std::string::npos) << "each page has its heading\n" << text;
}

} // namespace
} // namespace scenetest
