#pragma once
// The keyboard and commit rules the controllers share for in-place text
// editing: how editing commands are classified, what committing a field
// means, how Tab, Shift-Tab and the arrow keys move an edit between the
// cells of a table or along the fields of a window, and how a click-to-edit
// field is wired to its controller.

#include <QPointer>
#include <QPersistentModelIndex>
#include <QString>
#include <QStyledItemDelegate>

#include <cstdint>

class QAbstractItemView;
class QTableView;

namespace ui {

class VEditableTextField;
class VEditableTextFieldDelegate;

enum : int32_t {
    kEditCommandOther = 0,
    kEditCommandReturn = 1,
    kEditCommandBacktab = 2,
    kEditCommandTab = 3,
    kEditCommandEscape = 4,
};

class VEditableTextDelegate {
public:
    VEditableTextDelegate() = delete;

    static int32_t cmdTypeForSelector(const QString& command);
    // True when the command was handled. The control is the field itself or
    // the table whose cell the field edits.
    static bool controlTextViewDoCommandBySelector(QWidget* control, VEditableTextField* editor,
                                                   const QString& command);
    // Always true; a field being edited (not a table) is committed first.
    static bool controlIsValidObject(QWidget* control);
    static void keypressEndedEditing(QWidget* control);
    // The controller becomes the field's delegate, the action its action,
    // and the editing band follows the field's bounds.
    static void editableFieldSelectorDelegate(VEditableTextField* field, std::function<void(VEditableTextField&)> action,
                                              VEditableTextFieldDelegate* delegate);
    static bool suppressSortWhileNavigating(const QAbstractItemView* table);
    static bool periodicUpdateSuppressSort(const QAbstractItemView* table);

private:
    static QPointer<QAbstractItemView>& flagged();
};

// The item delegate that edits a table's text cells with click-to-edit
// fields, so that the shared key rules reach the table: install it on the
// table (setItemDelegate) and the edited cell and its editor are known.
class VEditableTableDelegate : public QStyledItemDelegate {
public:
    explicit VEditableTableDelegate(QTableView* table);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override;
    bool eventFilter(QObject* object, QEvent* event) override;

    static VEditableTableDelegate* of(const QAbstractItemView* table);
    QTableView* table() const { return table_; }
    VEditableTextField* editor() const { return editor_; }
    QModelIndex editedIndex() const { return edited_; }
    // The editor's text goes into the model.
    void validateEditing();
    // The editor closes, committing when asked.
    void endEditing(bool commit);
    // Opens the editor of a cell with its text selected.
    void editCell(const QModelIndex& index);

private:
    QTableView* table_;
    mutable QPointer<VEditableTextField> editor_;
    mutable QPersistentModelIndex edited_;
};

} // namespace ui
