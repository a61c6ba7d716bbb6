// The shared editing keys in a table: Tab, Shift-Tab and the arrows move the
// edit between cells, hidden and locked columns are passed over, and the
// ends of the table keep the edit where it is.

#include "ui/kit/UiTestKit.h"
#include "ui/text/VEditableTextDelegate.h"
#include "ui/text/VEditableTextField.h"

#include <QApplication>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(EditingKeysTest, CommandsFallIntoTheirClasses) {
    const std::pair<const char*, int> cases[] = {
        {"insertLineBreak:", 1}, {"insertNewline:", 1}, {"insertNewlineIgnoringFieldEditor:", 1},
        {"insertParagraphSeparator:", 1}, {"insertBacktab:", 2}, {"selectPreviousKeyView:", 2},
        {"insertTab:", 3}, {"selectNextKeyView:", 3}, {"insertTabIgnoringFieldEditor:", 3},
        {"cancelOperation:", 4}, {"moveUp:", 0}, {"deleteBackward:", 0},
    };
    for (const auto& [command, kind] : cases) {
        EXPECT_EQ(ui::VEditableTextDelegate::cmdTypeForSelector(QString::fromLatin1(command)), kind) << command;
    }
}

// Rows of four columns: 0 and 1 editable, 2 locked, 3 editable but hidden.
class EditingKeysTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        model.setRowCount(3);
        model.setColumnCount(4);
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 4; ++c) {
                auto* item = new QStandardItem(QStringLiteral("r%1c%2").arg(r).arg(c));
                if (c == 2) item->setFlags(item->flags() & ~Qt::ItemIsEditable);
                model.setItem(r, c, item);
            }
        }
        table.setModel(&model);
        table.setItemDelegate(new ui::VEditableTableDelegate(&table));
        table.setColumnHidden(3, true);
        table.resize(400, 200);
        table.show();
        table.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&table));
    }

    ui::VEditableTextField* editCell(int row, int column) {
        table.edit(model.index(row, column));
        return editor();
    }
    ui::VEditableTextField* editor() { return ui::VEditableTableDelegate::of(&table)->editor(); }
    QModelIndex edited() { return ui::VEditableTableDelegate::of(&table)->editedIndex(); }
    // Sends a key to the open editor and lets the closed one go.
    void key(Qt::Key k, Qt::KeyboardModifiers mods = {}) {
        ASSERT_NE(editor(), nullptr);
        QTest::keyClick(editor(), k, mods);
        QApplication::processEvents();
    }

    QStandardItemModel model;
    QTableView table;
};

TEST_F(EditingKeysTableTest, TabAndShiftTabWalkEditableVisibleCells) {
    editCell(0, 0);
    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        int row, column;
    };
    const Step steps[] = {
        {Qt::Key_Tab, {}, 0, 1},                  // next column
        {Qt::Key_Tab, {}, 1, 0},                  // locked and hidden columns passed: next row
        {Qt::Key_Backtab, Qt::ShiftModifier, 0, 1}, // back to the last usable column above
        {Qt::Key_Backtab, Qt::ShiftModifier, 0, 0},
        {Qt::Key_Backtab, Qt::ShiftModifier, 0, 0}, // row 0's first cell stays put
        {Qt::Key_Down, {}, 1, 0},
        {Qt::Key_Down, {}, 2, 0},
        {Qt::Key_Down, {}, 2, 0}, // the last row keeps the edit
        {Qt::Key_Tab, {}, 2, 1},
        {Qt::Key_Tab, {}, 2, 1}, // the last usable cell stays put
        {Qt::Key_Up, {}, 1, 1},
    };
    for (const auto& s : steps) {
        key(s.key, s.mods);
        ASSERT_NE(editor(), nullptr);
        EXPECT_EQ(edited().row(), s.row);
        EXPECT_EQ(edited().column(), s.column);
        EXPECT_TRUE(editor()->isEditing());
    }
    EXPECT_TRUE(ui::VEditableTextDelegate::suppressSortWhileNavigating(&table));
    key(Qt::Key_Escape);
    EXPECT_EQ(editor(), nullptr);
    EXPECT_FALSE(ui::VEditableTextDelegate::periodicUpdateSuppressSort(&table));
}

TEST_F(EditingKeysTableTest, MovingOnCommitsTheTypedTextAndEscapeDropsIt) {
    ui::VEditableTextField* field = editCell(0, 0);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->selectedText(), QStringLiteral("r0c0"));
    QTest::keyClicks(field, QStringLiteral("cue 1"));
    key(Qt::Key_Tab);
    EXPECT_EQ(model.item(0, 0)->text(), QStringLiteral("cue 1"));
    QTest::keyClicks(editor(), QStringLiteral("dropped"));
    key(Qt::Key_Escape);
    EXPECT_EQ(model.item(0, 1)->text(), QStringLiteral("r0c1"));
    editCell(1, 1);
    QTest::keyClicks(editor(), QStringLiteral("kept"));
    key(Qt::Key_Return);
    EXPECT_EQ(editor(), nullptr);
    EXPECT_EQ(model.item(1, 1)->text(), QStringLiteral("kept"));
}

} // namespace
