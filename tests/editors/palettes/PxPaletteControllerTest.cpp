// The palette window driven as the operator drives it: clicks on the four
// grids (with modifier keys), the context menu, the lazy refresh, the
// layout, and a picture of the window.

#include "editors/palettes/PxPaletteController.h"
#include "platform/appkit/PlApplication.h"
#include "editors/palettes/PaletteWindowTestSupport.h"

#include "platform/foundation/PlNotificationCenter.h"
#include "ui/kit/LayoutCheck.h"
#include "ui/kit/UiTestKit.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QScrollArea>
#include <QStyle>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>

using platform::PlData;
using platform::PlDictionary;
using platform::PlNumber;
using platform::PlObject;
using platform::PlString;

namespace {

using namespace palettetest;

TEST_F(PaletteWindowTest, BanksRunDownTheColumnsAndACellNamesItsItemInTheBank) {
    // Column 1, row 3 is bank 14; its cell in row 4, column 7 is item 1348.
    Click(c->bankStrip(), 1, 3);
    EXPECT_EQ(c->selectedBankIndex(), 13);
    EXPECT_EQ(c->windowTitle(), "Preset - Bank 14");
    Click(c->presetGrid(), 7, 4);
    EXPECT_EQ(c->activePalettePosition(), 1348);
    EXPECT_EQ(c->presetGrid()->cellAtColumnRow(7, 4)->labels().front(), "1348");
    EXPECT_EQ(Calls(), std::vector<std::string>{"recallPreset 1348 mode 6"});
    EXPECT_EQ(c->rawIndexForColumnRow(*c->presetGrid(), 10, 0), -1);
    EXPECT_EQ(c->rawIndexForColumnRow(*c->bankStrip(), 1, 3), 13);

    // Banks past item 2000 cannot be chosen: all twenty reach exactly 2000.
    for (int b = 0; b < 20; ++b) EXPECT_TRUE(c->bankStrip()->cellAtRawIndex(b)->enabled()) << b;
    EXPECT_EQ(c->bankStrip()->cellAtColumnRow(1, 9)->labels().front(), "Bank 20");
}

TEST_F(PaletteWindowTest, ClicksRecallWithTheModeTheirModifiersAndTheActionStripSay) {
    StorePalette(3, "Warm");
    ChooseClass(1);
    struct Case {
        Qt::KeyboardModifiers mods;
        int stripTag; // an action cell chosen first (0 none)
        std::vector<std::string> recalled;
        int force; // the inspector notification's "Force", -1 none
    };
    const std::string warm = "recallPaletteItem '' mode ";
    const Case cases[] = {
        {{}, 0, {warm + std::to_string(6 | kFromPalette)}, 0},
        {Qt::ControlModifier, 0, {warm + std::to_string(78 | kFromPalette)}, 0},
        {Qt::ControlModifier | Qt::ShiftModifier, 0, {warm + std::to_string(14 | kFromPalette)}, 0},
        // Shift alone only brings the inspector up.
        {Qt::ShiftModifier, 0, {}, 1},
        {{}, 5, {warm + std::to_string(78 | kFromPalette)}, 0},
        {{}, 6, {warm + std::to_string(14 | kFromPalette)}, 0},
    };
    for (const Case& k : cases) {
        inspector.clear();
        if (k.stripTag) c->setActionStripState(kPaletteActionRecall, k.stripTag);
        Click(c->presetGrid(), 2, 0, k.mods);
        EXPECT_EQ(Calls(), k.recalled) << int(k.mods) << " tag " << k.stripTag;
        ASSERT_FALSE(inspector.empty());
        EXPECT_EQ(inspector.front().intForKey("Force"), k.force);
        EXPECT_EQ(inspector.front().intForKey("paletteItemID"), 3);
        if (!k.mods) {
            bool chosen = false;
            for (CGridCell* cell : c->actionStrip()->cells()) chosen = chosen || cell->state() == 2;
            EXPECT_FALSE(chosen) << "a click clears the action strip";
        }
        c->flagsChanged(0); // the keys are let go
    }

    // A double click recalls and brings the inspector up.
    inspector.clear();
    QTest::mouseDClick(c->presetGrid(), Qt::LeftButton, {}, CellCentre(c->presetGrid(), 2, 0));
    EXPECT_FALSE(Calls().empty());
    ASSERT_FALSE(inspector.empty());
    EXPECT_EQ(inspector.back().intForKey("Force"), 1);
}

TEST_F(PaletteWindowTest, ModifierKeysTurnTheActionStripAndItsActionsEditOrDelete) {
    StorePalette(5, "Cold");
    ChooseClass(1);
    struct Case {
        uint64_t flags;
        int action;
        int selectedTag; // tag of the selected action cell, -1 none
    };
    const Case cases[] = {
        {kPaletteOptionMask | kPaletteShiftMask, kPaletteActionDelete, 0},
        {kPaletteShiftMask, kPaletteActionEdit, 0},
        {kPaletteOptionMask | kPaletteCommandMask, kPaletteActionRecall, -1},
        {kPaletteCommandMask, kPaletteActionRecall, 5},
        {kPaletteCommandMask | kPaletteShiftMask, kPaletteActionRecall, 6},
        {0, kPaletteActionRecall, -1},
    };
    for (const Case& k : cases) {
        c->flagsChanged(k.flags);
        EXPECT_EQ(c->getRecallAction(), k.action) << k.flags;
        int tag = -1;
        for (CGridCell* cell : c->actionStrip()->cells())
            if (cell->state() == 2) tag = static_cast<int>(cell->tag());
        EXPECT_EQ(tag, k.selectedTag) << k.flags;
    }

    // Keys held anywhere in the program turn the strip the same way.
    QTest::keyPress(c->presetGrid(), Qt::Key_Alt, Qt::AltModifier);
    QTest::keyPress(c->presetGrid(), Qt::Key_Shift, Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_EQ(c->getRecallAction(), kPaletteActionDelete);
    QTest::keyRelease(c->presetGrid(), Qt::Key_Shift, Qt::AltModifier | Qt::ShiftModifier);
    QTest::keyRelease(c->presetGrid(), Qt::Key_Alt, Qt::AltModifier);
    EXPECT_EQ(c->getRecallAction(), kPaletteActionRecall);

    // Label: the inspector comes up forced, nothing is recalled.
    c->flagsChanged(kPaletteShiftMask);
    inspector.clear();
    Click(c->presetGrid(), 4, 0);
    EXPECT_TRUE(Calls().empty());
    ASSERT_EQ(inspector.size(), 1u);
    EXPECT_EQ(inspector[0].intForKey("Force"), 1);
    EXPECT_EQ(PlString(inspector[0].dictionaryForKey("CueInfo").stringForKey("Title")).str(), "Cold");

    // Delete: the item goes.
    c->flagsChanged(kPaletteOptionMask | kPaletteShiftMask);
    Click(c->presetGrid(), 4, 0);
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(store.__showDataForItemID(5, kPaletteClassPalette).count(), 0u);
    c->flagsChanged(0);
    EXPECT_EQ(c->getRecallAction(), kPaletteActionRecall);
}

TEST_F(PaletteWindowTest, TheContextMenuRecallsWithTheSameModesAsTheClicksItNames) {
    StorePalette(7, "Blue");
    ChooseClass(1);
    struct Case {
        const char* title;
        int mode;
    };
    const Case cases[] = {
        {"Recall Value Only", 6},
        {"Recall Timing Only", 78},
        {"Recall Value & Timing", 14},
    };
    for (const Case& k : cases) {
        QMenu* menu = c->gridViewMenuForEvent(*c->presetGrid(), CellCentre(c->presetGrid(), 6, 0));
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->title(), "Palette Options:");
        EXPECT_EQ(c->rightClickItemID(), 7);
        QAction* item = MenuItem(menu, k.title);
        ASSERT_NE(item, nullptr) << k.title;
        ASSERT_TRUE(item->isEnabled());
        item->trigger();
        EXPECT_EQ(Calls(), std::vector<std::string>{"recallPaletteItem '' mode " + std::to_string(k.mode | kFromPalette)})
            << k.title;
    }

    // In sequence mode the recalls are off even for an item with data; an
    // empty cell offers only export and import.
    sceneMode = false;
    QMenu* menu = c->gridViewMenuForEvent(*c->presetGrid(), CellCentre(c->presetGrid(), 6, 0));
    EXPECT_FALSE(MenuItem(menu, "Recall Value Only")->isEnabled());
    EXPECT_TRUE(MenuItem(menu, "Delete Item")->isEnabled());
    menu = c->gridViewMenuForEvent(*c->presetGrid(), CellCentre(c->presetGrid(), 0, 1));
    EXPECT_EQ(c->rightClickItemID(), 11);
    int enabled = 0;
    for (QAction* a : menu->actions()) enabled += a->isEnabled() && !a->isSeparator();
    EXPECT_EQ(enabled, 2);
    EXPECT_TRUE(MenuItem(menu, "Export All To File")->isEnabled());

    // The preset menu deletes from the selected fixtures only when asked.
    ChooseClass(0);
    store.storePaletteItem(PlDictionary(), 2, kPaletteClassPreset);
    layer->presets = {2};
    menu = c->gridViewMenuForEvent(*c->presetGrid(), CellCentre(c->presetGrid(), 1, 0));
    ASSERT_NE(MenuItem(menu, "Delete Preset from Selected Fixtures ONLY"), nullptr);
    MenuItem(menu, "Delete Preset from Selected Fixtures ONLY")->trigger();
    EXPECT_EQ(host.log.back(), "edit Delete Preset 2");
    EXPECT_EQ(Calls(), std::vector<std::string>{"deletePreset 2"});
}

TEST_F(PaletteWindowTest, EachClassKeepsItsBankAndItemAndThePresetClassIsPresetMode) {
    StorePalette(150, "Far");
    ChooseClass(1);
    EXPECT_EQ(fadeMode, 0);
    Click(c->bankStrip(), 0, 1);
    Click(c->presetGrid(), 9, 4);
    EXPECT_EQ(c->activePalettePosition(), 150);
    // The palette strip offers the two timing recalls; the others do not.
    EXPECT_EQ(c->actionStrip()->cells()[2]->tag(), 5);
    EXPECT_TRUE(c->actionStrip()->cells()[3]->enabled());

    ChooseClass(2);
    EXPECT_EQ(c->activePalettePosition(), -1);
    EXPECT_EQ(c->selectedBankIndex(), 0);
    EXPECT_FALSE(c->actionStrip()->cells()[2]->enabled());
    EXPECT_TRUE(c->actionStrip()->cells()[3]->hidden());
    EXPECT_EQ(c->windowTitle(), "Group - Bank 1");

    ChooseClass(0);
    EXPECT_EQ(fadeMode, 3) << "clicking the Preset class enters preset mode";
    ChooseClass(1);
    EXPECT_EQ(fadeMode, 0) << "leaving it ends preset mode";
    EXPECT_EQ(c->activePalettePosition(), 150);
    EXPECT_EQ(c->selectedBankIndex(), 1);
    EXPECT_EQ(c->presetGrid()->cellAtColumnRow(9, 4)->state(), 2);
    EXPECT_EQ(c->presetGrid()->cellAtColumnRow(9, 4)->labels()[1], "Far");

    // A reveal selects class, bank and cell.
    PxPaletteController::revealItemForPaletteItemID(1348, kPaletteClassPreset);
    EXPECT_EQ(c->selectedBankIndex(), 13);
    EXPECT_EQ(c->activePalettePosition(), 1348);
    EXPECT_EQ(c->windowTitle(), "Preset - Bank 14");
}

TEST_F(PaletteWindowTest, ChangesRefreshOnTheNextTickAndTheFocusedEditorTakesAPresetClick) {
    ChooseClass(0);
    store.storePaletteItem(PlDictionary(), 4, kPaletteClassPreset); // posts the change
    EXPECT_TRUE(c->needsRefresh());
    EXPECT_EQ(c->presetGrid()->cellAtColumnRow(3, 0)->textColor(), QColor(Qt::gray)) << "not before the tick";
    PxPaletteController::update();
    EXPECT_FALSE(c->needsRefresh());
    EXPECT_EQ(c->presetGrid()->cellAtColumnRow(3, 0)->textColor(), std::nullopt);

    // A focused parameter editor renames the window and takes the click.
    std::vector<std::string> asked;
    PxPaletteWindowServices services = PxPaletteController::services();
    services.presetActionForFocus = [&](const PlDictionary& focus, int tag, int preset, std::string* error) {
        asked.push_back(focus.stringForKey("rawTitle").str() + " " + std::to_string(tag) + " " +
                        std::to_string(preset));
        if (focus.stringForKey("rawTitle").str() == "Gone") *error = "Unknown parameter 'Gone'";
        return std::optional<std::string>("ok");
    };
    PxPaletteController::installServices(services);
    PlDictionary focus = PlDictionary::mutableDictionary();
    focus.setObject(PlString("Pan"), "rawTitle");
    focus.setObject(PlString("Layer 1"), "fixtureName");
    focus.setObject(PlNumber::numberWithInt(0), "actionTag");
    platform::PlNotificationCenter::defaultCenter().postNotificationName(kValueEditorKeyboardFocus, PlObject(), focus);
    PxPaletteController::update();
    EXPECT_EQ(c->windowTitle(), "Selective Recall 'Pan' from Preset");
    Click(c->presetGrid(), 3, 0);
    EXPECT_EQ(asked, std::vector<std::string>{"Pan 124 4"});
    EXPECT_TRUE(Calls().empty()) << "the selected fixtures are not recalled";

    focus.setObject(PlString("Gone"), "rawTitle");
    focus.setObject(PlNumber::numberWithInt(120), "actionTag");
    platform::PlNotificationCenter::defaultCenter().postNotificationName(kValueEditorKeyboardFocus, PlObject(), focus);
    PxPaletteController::update();
    EXPECT_EQ(c->windowTitle(), "Selective Store 'Gone' into Preset");
    Click(c->presetGrid(), 3, 0);
    EXPECT_EQ(status, std::vector<std::string>{"Unknown parameter 'Gone'"});

    // Losing the focus (no user information) returns the title.
    platform::PlNotificationCenter::defaultCenter().postNotificationName(kValueEditorKeyboardFocus);
    PxPaletteController::update();
    EXPECT_EQ(c->windowTitle(), "Preset - Bank 1");
}

// A click in the palette window commits a field edited in another window
// before the grid sees the press: the focus it ended still takes the click
// on the cell pressed, and only on that one, even when the committed field
// opens itself again for another action (a preset field left with no
// number turns to unlink) and announces that.
TEST_F(PaletteWindowTest, AFocusThatAPressOnACellEndsBeforeTheGridSeesItStillTakesThatCell) {
    ChooseClass(0);
    store.storePaletteItem(PlDictionary(), 4, kPaletteClassPreset);
    store.storePaletteItem(PlDictionary(), 6, kPaletteClassPreset);
    PxPaletteController::update();
    std::vector<std::string> asked;
    PxPaletteWindowServices services = PxPaletteController::services();
    services.presetActionForFocus = [&](const PlDictionary& focus, int tag, int preset, std::string*) {
        asked.push_back(focus.stringForKey("rawTitle").str() + " " + std::to_string(tag) + " " +
                        std::to_string(preset));
        return std::optional<std::string>("ok");
    };
    PxPaletteController::installServices(services);
    CGridView* grid = c->presetGrid();
    struct Case {
        const char* what;
        int pressedColumn;       // the cell under the press that ended the focus (-1: no press)
        Qt::MouseButton button;
        bool reopens;            // the ended field announces itself again for unlink
        const char* asked;       // what the click on cell 3 asks of a focus (null: a plain recall)
    };
    const Case cases[] = {
        {"a left press on the cell clicked", 3, Qt::LeftButton, false, "Pan 124 4"},
        {"a left press on another cell", 5, Qt::LeftButton, false, nullptr},
        {"a right press on the cell", 3, Qt::RightButton, false, nullptr},
        {"no press at all", -1, Qt::LeftButton, false, nullptr},
        {"a left press on the cell clicked, the field back for unlink", 3, Qt::LeftButton, true, "Pan 124 4"},
        {"a left press on another cell, the field back for unlink", 5, Qt::LeftButton, true, "Pan 122 4"},
    };
    for (const Case& k : cases) {
        asked.clear();
        // The last case's focus is gone, as after the field's edit ends.
        platform::PlNotificationCenter::defaultCenter().postNotificationName(kValueEditorKeyboardFocus);
        Calls();
        PlDictionary focus = PlDictionary::mutableDictionary();
        focus.setObject(PlString("Pan"), "rawTitle");
        focus.setObject(PlString("Layer 1"), "fixtureName");
        focus.setObject(PlNumber::numberWithInt(0), "actionTag");
        platform::PlNotificationCenter::defaultCenter().postNotificationName(kValueEditorKeyboardFocus, PlObject(),
                                                                             focus);
        {
            const QPoint at = k.pressedColumn >= 0 ? CellCentre(grid, k.pressedColumn, 0) : QPoint();
            QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), QPointF(grid->mapToGlobal(at)), k.button,
                              k.button, Qt::NoModifier);
            // The press is current while the edited field commits, as the
            // window system delivers it; the grid has not seen it yet.
            std::optional<platform::PlApplication::CurrentEventScope> current;
            if (k.pressedColumn >= 0) current.emplace(grid, &press);
            platform::PlNotificationCenter::defaultCenter().postNotificationName(kValueEditorKeyboardFocus);
            if (k.reopens) {
                PlDictionary unlink = PlDictionary::cast(focus.deepMutableCopy());
                unlink.setObject(PlNumber::numberWithInt(122), "actionTag");
                platform::PlNotificationCenter::defaultCenter().postNotificationName(kValueEditorKeyboardFocus,
                                                                                     PlObject(), unlink);
            }
        }
        // A tick while the button is held (the grid acts on the release)
        // keeps what the press kept.
        QTest::mousePress(grid, Qt::LeftButton, {}, CellCentre(grid, 3, 0));
        PxPaletteController::update();
        QTest::mouseRelease(grid, Qt::LeftButton, {}, CellCentre(grid, 3, 0));
        if (k.asked) {
            EXPECT_EQ(asked, std::vector<std::string>{k.asked}) << k.what;
            EXPECT_TRUE(Calls().empty()) << k.what;
        } else {
            EXPECT_TRUE(asked.empty()) << k.what;
            EXPECT_FALSE(Calls().empty()) << k.what << ": a plain recall of the selection";
        }
    }
}

TEST_F(PaletteWindowTest, TheGridsShareTheWidthInFourteenCellsAndTheHeightFollowsTheWidth) {
    const int s = QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    QWidget* content = c->presetGrid()->parentWidget()->parentWidget()->parentWidget();
    content->resize(14 * 40 + 2 * s + 2, 400);
    QApplication::processEvents();
    EXPECT_DOUBLE_EQ(c->tempCellWidth(), 40.0);
    const auto area = [](CGridView* g) { return g->parentWidget()->parentWidget()->geometry(); };
    EXPECT_EQ(area(c->bankStrip()), QRect(0, 0, 80 + s, 400));
    EXPECT_EQ(area(c->presetGrid()), QRect(82 + s, 0, 400 + s, 400));
    // The class strip: three cells of 40 / (12/11) points and 2, at the top.
    EXPECT_EQ(area(c->groupStrip()).height(), static_cast<int>(3 * 40 / (12.0 / 11.0) + 2));
    EXPECT_EQ(area(c->groupStrip()).top(), 0);
    EXPECT_EQ(c->presetGrid()->height(), static_cast<int>(std::lround(10 * 40 / (12.0 / 11.0))));
    EXPECT_EQ(PxPaletteController::cellHeightForWidth(40), 36);

    // A window proposed taller than its width allows snaps back.
    const QSize proposed(14 * 40 + 2 * s + 2, 2000);
    const QSize fitted = c->windowWillResize(nullptr, proposed);
    EXPECT_EQ(fitted.width(), proposed.width());
    EXPECT_LT(fitted.height(), 2000);
    EXPECT_EQ(c->windowWillResize(nullptr, QSize(proposed.width(), 100)), QSize(proposed.width(), 100));
}

TEST_F(PaletteWindowTest, TheMenuExportsThePalettesAndImportsThemBack) {
    StorePalette(3, "Warm");
    ChooseClass(1);
    const std::string file = testing::TempDir() + "palette-window-export.plist";
    std::remove(file.c_str());
    const std::size_t asked = uitest::FileChooser().shown().size();
    uitest::FileChooser().answer(file);
    c->gridViewMenuForEvent(*c->presetGrid(), CellCentre(c->presetGrid(), 2, 0));
    MenuItem(c->lastMenu(), "Export All To File")->trigger();
    ASSERT_EQ(uitest::FileChooser().shown().size(), asked + 1);
    const platform::PlFileChooserRequest request = uitest::FileChooser().shown().back();
    EXPECT_EQ(request.title, "Export Palette");
    EXPECT_EQ(request.extension, "plist");
    EXPECT_EQ(request.suggestedName, "Palette");

    // Gone from the show, back from the file.
    c->flagsChanged(kPaletteOptionMask | kPaletteShiftMask);
    Click(c->presetGrid(), 2, 0);
    c->flagsChanged(0);
    ASSERT_EQ(store.__showDataForItemID(3, kPaletteClassPalette).count(), 0u);
    uitest::FileChooser().answer(file);
    c->gridViewMenuForEvent(*c->presetGrid(), CellCentre(c->presetGrid(), 2, 0));
    MenuItem(c->lastMenu(), "Import All From File")->trigger();
    EXPECT_EQ(uitest::FileChooser().shown().back().title, "Import Palette");
    EXPECT_EQ(store.titleForItemID(3, kPaletteClassPalette).str(), "Warm");
    EXPECT_EQ(c->presetGrid()->cellAtColumnRow(2, 0)->labels()[1], "Warm") << "the grid shows the import at once";
    std::remove(file.c_str());
}

TEST_F(PaletteWindowTest, APictureOfTheWindow) {
    StorePalette(1, "Warm\rWhite");
    StorePalette(12, "Deep\rBlue\rWash");
    ChooseClass(1);
    Click(c->presetGrid(), 1, 1);
    QApplication::processEvents();
    const QImage image = uitest::GrabAndSave(*c->baseView(), "palette_window");
    EXPECT_EQ(image.size(), c->baseView()->size() * image.devicePixelRatio());
    // An empty cell shows the palette class colour.
    const QWidget* grid = c->presetGrid();
    const QPoint inside = grid->mapTo(c->baseView(), CellCentre(c->presetGrid(), 8, 8) + QPoint(0, 10));
    EXPECT_TRUE(uitest::ColorsNear(uitest::PixelAt(image, inside.x(), inside.y()),
                                   *PxPaletteController::colorForClass(kPaletteClassPalette), 6));
}

// The class and action strips paint their key hints on the lines under
// their labels, in this desktop's words, within the cell and readable: for
// every class (the action strip changes with it) and at the window's first
// size and a larger one.
TEST_F(PaletteWindowTest, KeyHintsFitUnderTheLabelsAndReadAsThisDesktopsKeys) {
    for (const QSize size : {QSize(650, 480), QSize(1100, 810)}) {
        c->baseView()->resize(size);
        for (int row = 0; row < 3; ++row) {
            ChooseClass(row);
            QApplication::processEvents();
            const std::vector<uitest::LayoutFinding> found = uitest::CheckLayout(*c->baseView());
            EXPECT_TRUE(found.empty()) << size.width() << "x" << size.height() << ", class row " << row << ":\n"
                                       << uitest::LayoutReport(found);
            for (CGridView* strip : {c->groupStrip(), c->actionStrip()})
                for (CGridCell* cell : strip->cells())
                    if (cell) {
                        for (const char16_t sign : {u'\u2318', u'\u21E7', u'\u2325'})
                            EXPECT_FALSE(cell->toolTip().contains(QChar(sign))) << cell->toolTip().toStdString();
                    }
        }
    }
}

// Each line of an action cell, label and hint, stands apart from the next
// in the picture (a blank row of pixels between their letters), the hint
// whole above the cell's bottom: counted as bands of rows with ink in them.
TEST_F(PaletteWindowTest, EveryLineOfAnActionCellStandsApartAndWholeInTheCell) {
    ChooseClass(1);
    const struct {
        const char* label;
        int lines; // label lines and hint lines
    } cases[] = {{"Label", 1 + 2}, {"Delete", 1 + 2}, {"Recall Timing", 2 + 1}, {"Recall Val & Timing", 3 + 1}};
    for (const QSize size : {QSize(650, 480), QSize(1100, 810)}) {
        c->baseView()->resize(size);
        QApplication::processEvents();
        CGridView* strip = c->actionStrip();
        const QImage shot = strip->grab().toImage();
        for (const auto& k : cases) {
            SCOPED_TRACE(std::string(k.label) + " at " + std::to_string(size.width()) + "x" +
                         std::to_string(size.height()));
            CGridCell* cell = nullptr;
            for (CGridCell* each : strip->cells())
                if (each && !each->hidden() && each->labels().join(' ').simplified() == QString::fromUtf8(k.label))
                    cell = each;
            ASSERT_NE(cell, nullptr);
            const QRect frame = strip->widgetRect(strip->cellFrameForCell(cell)).toAlignedRect();
            // Inside the grid lines; the fill is what the cell shows where nothing is written.
            const QRect inner = frame.adjusted(2, 2, -2, -2).intersected(shot.rect());
            const QColor fill = shot.pixelColor(inner.topLeft());
            const auto ink = [&](int y) {
                for (int x = inner.left(); x <= inner.right(); ++x) {
                    const QColor p = shot.pixelColor(x, y);
                    if (std::abs(p.red() - fill.red()) + std::abs(p.green() - fill.green()) +
                            std::abs(p.blue() - fill.blue()) > 60)
                        return true;
                }
                return false;
            };
            int bands = 0;
            bool inBand = false;
            for (int y = inner.top(); y <= inner.bottom(); ++y) {
                const bool now = ink(y);
                if (now && !inBand) ++bands;
                inBand = now;
            }
            EXPECT_EQ(bands, k.lines) << "lines that touch make one band";
            EXPECT_FALSE(ink(inner.bottom())) << "a hint cut at the cell's bottom";
        }
    }
}

TEST(PaletteWindowClasses, ClassNamesColoursAndCellLabels) {
    EXPECT_EQ(PxPaletteController::classForString("Palette"), 125);
    EXPECT_EQ(PxPaletteController::classForString("Snaps"), 148);
    EXPECT_EQ(PxPaletteController::classForString("Bogus"), 124);
    EXPECT_FALSE(PxPaletteController::colorForClass(126).has_value());
    EXPECT_EQ(*PxPaletteController::colorForClass(137), QColor::fromRgbF(0.09f, 0.173f, 0.122f));

    struct Case {
        const char* title;
        QStringList labels;
        bool grey;
    };
    const Case cases[] = {
        {"\rRed\r", {"9", "Red", "", ""}, false},
        {"A\rB\rC\rD", {"9", "A", "B", "C"}, false},
        {"", {"9", "", "", ""}, true},
    };
    for (const Case& k : cases) {
        CGridCell cell;
        PxPaletteController::updateCell(cell, 9, 125, *k.title ? PlString(k.title) : PlString());
        EXPECT_EQ(cell.labels(), k.labels) << k.title;
        EXPECT_EQ(cell.textColor().has_value(), k.grey) << k.title;
    }

    LimitStrLenFormatter formatter(7);
    EXPECT_TRUE(formatter.isPartialStringValid("1234567"));
    EXPECT_FALSE(formatter.isPartialStringValid("12345678"));
    EXPECT_EQ(LimitStrLenFormatter::stringForObjectValue(PlNumber::numberWithInt(3)), "");
}

} // namespace
