// Click-to-edit fields driven as an operator would: clicks, typing, Return,
// Escape, and the copy-only menu.

#include "ui/kit/UiTestKit.h"
#include "ui/text/VEditableTextDelegate.h"
#include "ui/text/VEditableTextField.h"
#include "ui/text/VNumericTextField.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QTest>
#include <QWidget>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace {

struct RecordingDelegate : ui::VEditableTextFieldDelegate {
    int remembered = 0;
    int ending = 0;
    void rememberKeyFocus(ui::VEditableTextField*) override { ++remembered; }
    void keyFocusEnding(ui::VEditableTextField*) override { ++ending; }
};

class EditableTextFieldTest : public ::testing::Test {
protected:
    void SetUp() override {
        window.resize(300, 100);
        field = new ui::VEditableTextField(&window);
        field->setGeometry(10, 10, 120, 22);
        other = new ui::VEditableTextField(&window);
        other->setGeometry(10, 50, 120, 22);
        ui::VEditableTextDelegate::editableFieldSelectorDelegate(
            field, [this](ui::VEditableTextField& f) { sent.push_back(f.text()); }, &delegate);
        field->setText(QStringLiteral("7"));
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    void click(ui::VEditableTextField* f) { QTest::mouseClick(f, Qt::LeftButton, {}, QPoint(5, 10)); }
    void type(const QString& text) {
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, text);
    }

    QWidget window;
    ui::VEditableTextField* field = nullptr;
    ui::VEditableTextField* other = nullptr;
    RecordingDelegate delegate;
    std::vector<QString> sent;
};

TEST_F(EditableTextFieldTest, AnIdleFieldLooksLikeALabelAndAClickEditsWithTheTextSelected) {
    EXPECT_FALSE(field->acceptsFirstResponder());
    EXPECT_EQ(field->focusPolicy(), Qt::NoFocus);
    EXPECT_TRUE(field->isReadOnly());
    click(field);
    EXPECT_TRUE(field->isEditing());
    EXPECT_FALSE(field->isReadOnly());
    EXPECT_TRUE(field->hasFocus());
    EXPECT_EQ(field->selectedText(), QStringLiteral("7"));
    EXPECT_EQ(delegate.remembered, 1);
    // The editing band follows the bounds as wired (a field under 24 points).
    EXPECT_EQ(field->editingAlignmentRect(), QRectF(2, 2, 116, 20));
    uitest::GrabAndSave(window, "editable_text_field_editing");
}

TEST_F(EditableTextFieldTest, ReturnCommitsTypedArithmeticAndEscapeRestoresTheText) {
    field->setUsesArithmetic(true);
    click(field);
    type(QStringLiteral("2*8"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(field->text(), QStringLiteral("16"));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], QStringLiteral("16"));
    EXPECT_FALSE(field->isEditing());
    EXPECT_TRUE(field->isReadOnly());

    click(field);
    type(QStringLiteral("99"));
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(field->text(), QStringLiteral("16"));
    EXPECT_EQ(sent.size(), 1u);
    EXPECT_FALSE(field->isEditing());
    // Return ended the first edit through the key rules, Escape the second.
    EXPECT_EQ(delegate.ending, 2);
}

TEST_F(EditableTextFieldTest, ClickingAwayCommits) {
    click(field);
    type(QStringLiteral("12"));
    click(other);
    EXPECT_FALSE(field->isEditing());
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], QStringLiteral("12"));
    EXPECT_TRUE(other->isEditing());
}

TEST_F(EditableTextFieldTest, OnDemandNumbersLoseTheirGroupingSeparators) {
    field->setUsesOnDemandFormatter(true);
    click(field);
    type(QStringLiteral("1,234"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(field->text(), QStringLiteral("1234"));
    click(field);
    type(QStringLiteral("abc"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(field->text(), QStringLiteral("abc"));
}

TEST_F(EditableTextFieldTest, TabMovesTheEditToTheNextFieldAndSendsOnlyWhenChanged) {
    other->setText(QStringLiteral("x"));
    click(field);
    QTest::keyClick(field, Qt::Key_Tab);
    EXPECT_TRUE(sent.empty()); // nothing typed: Tab only moves on
    EXPECT_FALSE(field->isEditing());
    EXPECT_TRUE(other->isEditing());
    EXPECT_EQ(other->selectedText(), QStringLiteral("x"));

    click(field);
    QTest::keyClick(field, Qt::Key_Return); // Return sends even unchanged
    EXPECT_EQ(sent.size(), 1u);
    click(field);
    type(QStringLiteral("5"));
    QTest::keyClick(field, Qt::Key_Tab);
    EXPECT_EQ(sent.size(), 2u);
}

TEST_F(EditableTextFieldTest, ANumberFormatterClampsRejectedValues) {
    // A 0..1 value shown as a percentage: rejected entries take the limit.
    struct Case {
        const char* typed;
        const char* shown;
        double value;
    };
    const Case cases[] = {{"150", "100", 1}, {"-3", "0", 0}, {"50", "50", 0.5}};
    auto percent = std::make_shared<ui::VNumberFormatter>();
    percent->minimum = 0;
    percent->maximum = 1;
    percent->multiplier = 100;
    field->setFormatter(percent);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        click(field);
        type(QString::fromUtf8(c.typed));
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_EQ(field->text().toStdString(), c.shown);
        QVariant value;
        ASSERT_TRUE(percent->getObjectValue(&value, field->text(), nullptr));
        EXPECT_DOUBLE_EQ(value.toDouble(), c.value);
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.back().toStdString(), c.shown);
    }
}

TEST_F(EditableTextFieldTest, ACopyOnlyFieldOffersOneMenuItemInsteadOfEditing) {
    field->allowCopyToClipboardOnly();
    field->setText(QStringLiteral("Server 3"));
    click(field);
    EXPECT_FALSE(field->isEditing());
    QMenu* menu = field->menuForEvent();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->title(), QStringLiteral("Table Menu"));
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Copy To Clipboard"));
    menu->close();
    menu->actions()[0]->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Server 3"));
}

// The window system turns a press that comes within its double-click time
// of the last one, at the same place, into a double click in place of the
// press. An operator who commits a value and clicks the field again at once
// (or a script that types fast) sends that; it must edit as a click does.
TEST(EditableTextFieldQuickClick, AClickSoonAfterTheCommitOpensTheEditorAgain) {
    struct Case {
        const char* kind;
        std::function<ui::VEditableTextField*(QWidget*)> make;
        bool copyOnly;
    };
    const Case cases[] = {
        {"plain", [](QWidget* w) { return new ui::VEditableTextField(w); }, false},
        {"numeric",
         [](QWidget* w) {
             auto* f = new ui::VNumericTextField(w);
             f->maxVal = 255;
             return f;
         },
         false},
        {"copy-only", [](QWidget* w) { return new ui::VEditableTextField(w); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        QWidget window;
        window.resize(200, 60);
        ui::VEditableTextField* field = c.make(&window);
        field->setGeometry(10, 10, 120, 22);
        field->setText(QStringLiteral("7"));
        std::vector<QString> sent;
        field->setAction([&](ui::VEditableTextField& f) { sent.push_back(f.text()); });
        if (c.copyOnly) field->allowCopyToClipboardOnly();
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        const QPoint at = field->mapTo(&window, QPoint(20, 10));
        // Through the window system, as the operator's clicks come.
        auto click = [&](bool soon) {
            if (soon) QTest::lastMouseTimestamp -= QTest::mouseDoubleClickInterval;
            QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, at);
        };

        click(false);
        if (c.copyOnly) {
            EXPECT_FALSE(field->isEditing());
            click(true);
            EXPECT_FALSE(field->isEditing());
            EXPECT_TRUE(field->isReadOnly());
            continue;
        }
        ASSERT_TRUE(field->isEditing());
        QTest::keyClicks(field, QStringLiteral("30"));
        QTest::keyClick(field, Qt::Key_Return);
        ASSERT_FALSE(field->isEditing());
        click(true);
        ASSERT_TRUE(field->isEditing()) << "the quick second click left the field idle";
        EXPECT_EQ(field->selectedText(), QStringLiteral("30"));
        QTest::keyClicks(field, QStringLiteral("41"));
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_EQ(field->text(), QStringLiteral("41"));
        EXPECT_EQ(sent, (std::vector<QString>{QStringLiteral("30"), QStringLiteral("41")}));
        // A double click inside the open editor stays the editor's: the
        // field keeps editing with the word under the pointer selected.
        click(false);
        ASSERT_TRUE(field->isEditing());
        QTest::keyClicks(field, QStringLiteral("52"));
        QTest::mouseDClick(window.windowHandle(), Qt::LeftButton, {}, at);
        EXPECT_TRUE(field->isEditing());
        EXPECT_EQ(field->selectedText(), QStringLiteral("52"));
    }
}

TEST(EditableTextFieldArithmetic, WritesOneLineToStandardOutputPerCalculation) {
    std::vector<QString> shown;
    ui::VEditableTextField::InstallArithmeticStatus([&](const QString& line) { shown.push_back(line); });
    testing::internal::CaptureStdout();
    EXPECT_EQ(ui::VEditableTextField::applyArithmetic(QStringLiteral("10/4")), QStringLiteral("2.500000"));
    EXPECT_EQ(ui::VEditableTextField::applyArithmetic(QStringLiteral("42")), QStringLiteral("42"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "textViewArithmetic: 10/4 = 2.500000\n");
    ASSERT_EQ(shown.size(), 1u);
    ui::VEditableTextField::InstallArithmeticStatus(nullptr);
}

} // namespace
